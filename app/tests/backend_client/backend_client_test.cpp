// The backend client against the real backend stand-in: sign-up, confirmation through the mailed link,
// sign-in, refresh, sign-out, the user stream and events, table rows, the account functions.
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/backend_functions.h"
#include "data/supabase/supabase.data_source.h"
#include "core/errors/supabase.exceptions.h"
#include "core/app_settings/app_settings.repository.h"
#include "support/backend_process.h"
#include "support/test_support.h"
#include "data/connection/connection.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>

namespace {

// Answers from a field and with a finished future, so a test decides what the client learns about
// the network and can see whether it asked.
class TFakeConnection : public TConnection {
 public:
  // Read at the time of the call, so a test can sign in first and go offline afterwards.
  bool online = true;
  int asked = 0;
  QFuture<bool> hasInternetAccess() override {
    ++asked;
    return QtFuture::makeReadyFuture(online);
  }
};

// Counts the calls in place of handling keys: the tests read from the two counters when the client
// fetches the key and when it drops it.
class TFakeKeyring : public TUserKeyring {
 public:
  int fetched = 0;
  int cleared = 0;
  // Set by a test to let the next fetches fail.
  bool fail = false;
  QFuture<void> fetchAndCacheKey() override {
    // Counted before the failure is considered, so a failed fetch counts as well.
    ++fetched;
    // The failure travels in the returned future; the call itself does not throw, so the client
    // meets it where it handles the future's result.
    if (fail) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("no key today")));
    return QtFuture::makeReadyFuture();
  }
  void clear() override { ++cleared; }
};

// The client with its real settings and preferences, and with fakes for the network check, the
// keyring and the session store. GoogleTest builds the fixture anew for each test, so counters,
// preferences and stored session start empty; the tests also use different mail addresses, so
// their accounts do not meet.
class BackendClient : public WithBackend<::testing::Test> {
 protected:
  // The order follows the dependencies: the settings read the loaded preferences, makeSource()
  // passes the settings on, and the functions work through the source and so share its session.
  void SetUp() override {
    preferences = std::make_shared<TSharedPrefsDataSource>(dir.path() + QStringLiteral("/prefs.json"));
    waitFor(preferences->initialize());
    // The callback hands in a fixed English locale in place of the machine's own.
    settings = std::make_shared<TAppSettingsRepository>(preferences, [] { return QLocale(QLocale::English); });
    source = makeSource();
    functions = std::make_shared<TBackendFunctions>(source);
  }

  // Builds a client on the fixture's shared parts and returns once it is initialized. Clients made
  // here share one session store, so a second one finds the session the first has left there.
  std::shared_ptr<TSupabaseDataSource> makeSource() {
    auto s = std::make_shared<TSupabaseDataSource>(settings, connection);
    // Set before initialize(), so the keyring is in place before a session can be restored.
    s->setUserEncryptionKeyRepository(keyring);
    waitFor(s->initialize(backend->url(), backend->anonKey(), sessions));
    return s;
  }

  // A confirmed account, signed out again.
  QString registered(const QString& email, const QString& password = QStringLiteral("password1")) {
    // The account is made on the server directly: the fixture's client is not involved and stays
    // signed out. The address is handed back so that the call can stand inside a signIn().
    backend->createUser(email, password);
    return email;
  }

  // Declared first and so destroyed last of these members: the directory is still there when the
  // preferences, whose file lies in it, are released.
  TTempDataDir dir;
  std::shared_ptr<TSharedPrefsDataSource> preferences;
  std::shared_ptr<TAppSettingsRepository> settings;
  std::shared_ptr<TFakeConnection> connection = std::make_shared<TFakeConnection>();
  std::shared_ptr<TFakeKeyring> keyring = std::make_shared<TFakeKeyring>();
  // Held by the fixture and not by a client, so a session outlasts the client that stored it.
  std::shared_ptr<TMemorySessionStore> sessions = std::make_shared<TMemorySessionStore>();
  std::shared_ptr<TSupabaseDataSource> source;
  std::shared_ptr<TBackendFunctions> functions;
};

// One account goes through its whole life here, and later steps rest on earlier ones: the link's
// token comes from the sign-up mail, and the user id read after the confirmation has to survive
// sign-out, sign-in, refresh and restoring.
TEST_F(BackendClient, SignUpConfirmThroughTheMailSignInRefreshAndSignOut) {
  // Has to come before the sign-up, which takes the language from the settings into the account
  // and the mail.
  waitFor(settings->setLocale(TAppLocale::canonical(QStringLiteral("de"))));
  const QString email = QStringLiteral("new@example.com");
  // Sign-up waits for the confirmation: the empty user, no keyring, a mail with the link.
  EXPECT_EQ(await(source->signUp(email, QStringLiteral("password1"), true)), TUser{});
  EXPECT_EQ(keyring->fetched, 0);
  EXPECT_FALSE(source->isSignedIn());
  // The password is right, so the refusal comes from the missing confirmation, and it has a text
  // of its own.
  EXPECT_EQ(failureOf(source->signIn(email, QStringLiteral("password1"))),
            QStringLiteral("Please confirm your email address before signing in."));

  const QString token = backend->linkToken(QStringLiteral("signup"), email);
  ASSERT_FALSE(token.isEmpty());
  await(source->completeSignup(token));
  ASSERT_TRUE(source->isSignedIn());
  // Kept for the comparisons below, since getUserId() is empty after the sign-out.
  const QString userId = source->getUserId();
  // The account keeps the language and the consent given at sign-up; the mail was in that language.
  const QJsonObject metadata = backend->request("GET", QStringLiteral("/auth/v1/user"), {}, source->auth().currentSession()->accessToken)
                                   .object().value(QStringLiteral("user_metadata")).toObject();
  // Compared with what the server returned for the session's token, not with the client's own copy
  // of the user.
  EXPECT_EQ(metadata.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
  // Compared as a JSON value: a missing entry or the text "true" would differ from the boolean.
  EXPECT_EQ(metadata.value(QStringLiteral("newsletter_consent")), QJsonValue(true));
  EXPECT_EQ(backend->mails().last().value(QStringLiteral("language")).toString(), QStringLiteral("de"));
  // The link works once.
  EXPECT_FALSE(failureOf(source->completeSignup(token)).isEmpty());

  await(source->signOut());
  EXPECT_FALSE(source->isSignedIn());
  EXPECT_EQ(source->getUserId(), QString());
  // One sign-out, one clearing: the refused sign-in and the confirmation before it have not
  // touched this counter.
  EXPECT_EQ(keyring->cleared, 1);

  const TUser user = await(source->signIn(email, QStringLiteral("password1")));
  // For this account the last two fields both hold the address.
  EXPECT_EQ(user, (TUser{userId, email, email}));
  // The count was 0 after the sign-up and is 1 now, so this sign-in fetched the key and completing
  // the sign-up did not, though it left the client signed in.
  EXPECT_EQ(keyring->fetched, 1);
  // The session keeps the sign-up choice, for the default of the user's settings.
  EXPECT_EQ(source->auth().currentSession()->user.metadata.value(QStringLiteral("newsletter_consent")), QJsonValue(true));

  const QString before = source->auth().currentSession()->accessToken;
  // A new token differs in its issue time, which counts in whole seconds: the wall clock is the subject here.
  const qint64 issuedBy = QDateTime::currentSecsSinceEpoch();
  // issuedBy is read after the token was issued, so it is never earlier than the token's second. A
  // token issued in second 100 and refreshed within second 100 could come out the same; once the
  // clock shows 101, the two must differ.
  waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > issuedBy; }, "the next second");
  await(source->refreshSession());
  EXPECT_NE(source->auth().currentSession()->accessToken, before);
  EXPECT_EQ(source->getUserId(), userId);

  // A second client restores the session from the store.
  const auto restored = makeSource();
  // This client has not signed in: its user comes from the session store it shares with the first
  // one.
  EXPECT_EQ(restored->getUserId(), userId);
  await(source->signOut());
}

TEST_F(BackendClient, SignUpWithoutConfirmationSignsInAtOnce) {
  // Whether an address must be confirmed is settled when the server starts, so this test runs a
  // second server beside the fixture's.
  TBackendProcess instant(TBackendOptions{.confirmEmail = false});
  ASSERT_TRUE(instant.isRunning());
  auto s = std::make_unique<TSupabaseDataSource>(settings, connection);
  s->setUserEncryptionKeyRepository(keyring);
  // The fixture's session store is not passed, so this session does not get into it.
  waitFor(s->initialize(instant.url(), instant.anonKey()));
  const QString email = QStringLiteral("instant@example.com");
  // Without confirmation the sign-up returns the user itself, where the test above gets the empty
  // one.
  EXPECT_EQ(await(s->signUp(email, QStringLiteral("password1"), false)).email, email);
  EXPECT_TRUE(s->isSignedIn());
  // A sign-up that signs in fetches the key just as a sign-in does. The fixture's own client
  // shares this keyring but has not signed in, so the one fetch belongs to this client.
  EXPECT_EQ(keyring->fetched, 1);
  // The address is taken now.
  EXPECT_EQ(failureOf(s->signUp(email, QStringLiteral("password1"), false)), QStringLiteral("User already exists."));
}

TEST_F(BackendClient, SignInFailuresAndAFailedKeyPrefetch) {
  const QString email = registered(QStringLiteral("signin@example.com"));
  EXPECT_EQ(failureOf(source->signIn(email, QStringLiteral("wrong-password"))), QStringLiteral("Invalid login credentials."));
  EXPECT_FALSE(source->isSignedIn());

  // Set after the refused sign-in, so it bears on the successful one below.
  keyring->fail = true;
  // Has to exist before the sign-in whose message it is to catch.
  TLogCapture log;
  // A failed key fetch does not fail the sign-in: the user is returned as usual and the failure
  // goes to the log.
  EXPECT_EQ(await(source->signIn(email, QStringLiteral("password1"))).email, email);
  EXPECT_TRUE(log.contains(QStringLiteral("Encryption key prefetch after sign-in: ")));
  await(source->signOut());

  // No answer at all is an authentication failure without a code.
  auto offline = std::make_unique<TSupabaseDataSource>(settings, connection);
  // Port 1 of the own machine, where no server is expected to listen, so the connection is refused
  // at once and no timeout has to pass.
  waitFor(offline->initialize(QUrl(QStringLiteral("http://127.0.0.1:1")), backend->anonKey()));
  EXPECT_EQ(failureOf(offline->signIn(email, QStringLiteral("password1"))), QStringLiteral("User login failed"));
}

TEST_F(BackendClient, UserStreamStartsWithTheCurrentUserAndDropsRepeats) {
  const QString email = registered(QStringLiteral("stream@example.com"));
  await(source->signIn(email, QStringLiteral("password1")));
  // Declared before the watch and so destroyed after it: the slot below writes into this list
  // through a reference.
  QList<TUser> seen;
  auto users = source->userStream();
  QObject::connect(users.get(), &TUserWatch::userChanged, [&](const TUser& u) { seen.append(u); });
  // The sign-in was over before the slot was connected, so this first entry is the current user
  // and not a change.
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen.first().email, email);

  // The backend's latest event reaches a new listener at once.
  QList<TAuthChangeEvent> events;
  // Declared after the list of events, so it is destroyed while the list its listener writes to
  // still exists.
  QObject context;
  source->auth().onAuthStateChange(&context, [&](const TAuthState& s) { events.append(s.event); });
  ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
  EXPECT_EQ(events.first(), TAuthChangeEvent::signedIn);

  await(source->refreshSession());
  // last() may be called without a check, as the wait above has left one event in the list.
  ASSERT_TRUE(waitUntil([&] { return events.last() == TAuthChangeEvent::tokenRefreshed; }, "the refresh announced"));
  // Lets what is still queued run, so that the count below also covers a repeat that would arrive
  // late.
  drainEvents();
  EXPECT_EQ(seen.size(), 1);  // same user: nothing new

  await(source->signOut());
  // Signing out is a change of user, so it adds the second entry, the empty user; the refresh in
  // between has added none.
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.last(), TUser{});
}

TEST_F(BackendClient, RefreshWithoutInternetLeavesTheSessionAlone) {
  await(source->signIn(registered(QStringLiteral("offline@example.com")), QStringLiteral("password1")));
  // A copy, so that the comparison after the refresh is with the session as it was.
  const TSession session = *source->auth().currentSession();
  // Switched off after the sign-in, which needs no answer from it; the server itself stays
  // reachable, so a refresh that was sent would succeed and change the session.
  connection->online = false;
  // Being offline is not a failure here: the refresh ends normally without having done its work.
  await(source->refreshSession());
  EXPECT_EQ(*source->auth().currentSession(), session);
  // The one question is the refresh's own; the sign-in did not ask.
  EXPECT_EQ(connection->asked, 1);
  await(source->signOut());
}

TEST_F(BackendClient, RowsOfTheBackendsTables) {
  await(source->signIn(registered(QStringLiteral("rows@example.com")), QStringLiteral("password1")));
  const TRow first = await(source->createRow(QStringLiteral("horoscopes"), {{QStringLiteral("name"), QStringLiteral("A")},
                                                                            {QStringLiteral("location"), QStringLiteral("X")}}));
  const TRow second = await(source->createRow(QStringLiteral("horoscopes"), {{QStringLiteral("name"), QStringLiteral("B")},
                                                                             {QStringLiteral("location"), QStringLiteral("X")}}));
  // The values written held no user_id, so the returned row is the stored one with what was filled
  // in on the way.
  EXPECT_EQ(first.value(QStringLiteral("user_id")).toString(), source->getUserId());
  const QString id = first.value(QStringLiteral("id")).toString();
  EXPECT_EQ(await(source->getRow(QStringLiteral("horoscopes"), id)).value(QStringLiteral("name")).toString(), QStringLiteral("A"));

  // The update filters on the condition's first pair only.
  const auto updated = await(source->updateRow({{QStringLiteral("name"), QStringLiteral("A2")}}, QStringLiteral("horoscopes"),
                                               {{QStringLiteral("id"), id}, {QStringLiteral("location"), QStringLiteral("elsewhere")}}));
  // Both rows have the location X. Had the second pair counted, "elsewhere" would have matched no
  // row and there would be nothing to return.
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->value(QStringLiteral("name")).toString(), QStringLiteral("A2"));
  // An empty condition is refused; it does not stand for all rows.
  EXPECT_EQ(failureOf(source->updateRow({{QStringLiteral("name"), QStringLiteral("Z")}}, QStringLiteral("horoscopes"), {})),
            QStringLiteral("updateRow needs a condition"));

  QList<QString> names;
  // The last argument asks for descending order.
  for (const auto& row : await(source->getRows(QStringLiteral("horoscopes"), QStringLiteral("name"), false))) {
    names.append(row.value(QStringLiteral("name")).toString());
  }
  // "B" comes after "A2" in text order, so it is first here. That it is still called B also shows
  // that the update reached the one row with the given id.
  EXPECT_EQ(names, (QList<QString>{QStringLiteral("B"), QStringLiteral("A2")}));

  await(source->deleteRow(QStringLiteral("horoscopes"), id));
  // A missing row fails with the backend's message as the user text.
  EXPECT_TRUE(failureOf(source->getRow(QStringLiteral("horoscopes"), id)).contains(QLatin1String("JSON object requested")));
  // The server's row rules refuse the insert, so a signed-in user cannot give itself a role, and
  // the refusal reaches the caller as text.
  EXPECT_TRUE(failureOf(source->createRow(QStringLiteral("user_roles"), {{QStringLiteral("role"), QStringLiteral("admin")}}))
                  .contains(QLatin1String("row-level security")));
  // The second row is still there at this point, so the empty result below is the work of this
  // call.
  await(source->deleteAllRows(QStringLiteral("horoscopes")));
  EXPECT_TRUE(await(source->getRows(QStringLiteral("horoscopes"))).isEmpty());
  Q_UNUSED(second);
  await(source->signOut());
}

// The server answers 1,000 rows at a time: the program's reads of a whole table go on page by page.
TEST_F(BackendClient, ReadsOfAWholeTablePassOneAnswer) {
  // The rows are written with this session's token straight to the server, so the client under
  // test does nothing but read.
  const QJsonObject session = backend->createUser(QStringLiteral("pages@example.com"));
  const QString token = session.value(QStringLiteral("access_token")).toString();
  QStringList written;
  // 11 posts of 100 rows make 1,100, which is 100 more than one answer holds, so a full read needs
  // a second page.
  for (int i = 0; i < 11; ++i) {
    QJsonArray rows;
    for (int j = 0; j < 100; ++j) {
      // UUID texts, as the program's ids are, in the order of their text.
      written.append(QStringLiteral("00000000-0000-4000-8000-%1").arg(i * 100 + j, 12, 10, QLatin1Char('0')));
      // With one name for all rows, sorting by name leaves every row tied. The pages fit together
      // only if the ties are broken the same way each time, and the check below expects the order
      // of the ids. Their zero-padding makes text order equal number order: i = 3, j = 7 ends in
      // 000000000307.
      rows.append(QJsonObject{{QStringLiteral("id"), written.last()}, {QStringLiteral("name"), QStringLiteral("same")}});
    }
    ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/events"), QJsonDocument(rows).toJson(QJsonDocument::Compact), token).status, 201);
  }
  await(source->signIn(QStringLiteral("pages@example.com"), QStringLiteral("password1")));
  QStringList read;
  for (const auto& row : await(source->getRows(QStringLiteral("events"), QStringLiteral("name")))) read.append(row.value(QStringLiteral("id")).toString());
  // Comparing the whole lists finds a row that was lost or read twice where the pages meet, and a
  // wrong order too.
  EXPECT_EQ(read, written);
  // A read with a limit of its own takes that many, from its offset.
  TRestRequest request;
  request.table = QStringLiteral("events");
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("id"));
  request.query.addQueryItem(QStringLiteral("offset"), QStringLiteral("50"));
  // More than one answer holds, so this read also takes several requests. It ends at 50 + 1020 =
  // 1070, short of the 1,100 rows, so it is the limit and not the end of the table that stops it.
  request.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1020"));
  const QJsonArray some = await(source->client().restAll(request));
  ASSERT_EQ(some.size(), 1020);
  EXPECT_EQ(some.first().toObject().value(QStringLiteral("id")).toString(), written[50]);
  // The last of 1,020 rows counted from 50: 50 + 1020 - 1 = 1069.
  EXPECT_EQ(some.last().toObject().value(QStringLiteral("id")).toString(), written[1069]);
  await(source->signOut());
}

TEST_F(BackendClient, WatchTableDeliversTheRowsAfterEveryChange) {
  await(source->signIn(registered(QStringLiteral("watch@example.com")), QStringLiteral("password1")));
  // The refusal is thrown by the call itself, before there is a watch that could report it.
  EXPECT_THROW(source->watchTable(QStringLiteral("horoscopes"), {QStringLiteral("user_id = ?"), {source->getUserId()}}), TNotImplemented);
  try {
    source->watchTable(QStringLiteral("horoscopes"), {QStringLiteral("user_id = ?")});
  } catch (const TNotImplemented& e) {
    EXPECT_STREQ(e.what(), "where is not implemented");
  }
  // Declared before the watch, whose slot writes here, so it is destroyed after it.
  QList<int> sizes;
  auto watch = source->watchTable(QStringLiteral("horoscopes"));
  QObject::connect(watch.get(), &TRowsWatch::rowsChanged, [&](const QList<QVariantMap>& rows) { sizes.append(int(rows.size())); });
  // The first delivery is the table as it stands, here empty, without waiting for a change.
  ASSERT_TRUE(waitUntil([&] { return sizes == QList<int>{0}; }));
  await(source->createRow(QStringLiteral("horoscopes"), {{QStringLiteral("name"), QStringLiteral("W")}}));
  ASSERT_TRUE(waitUntil([&] { return sizes.size() == 2; }));
  EXPECT_EQ(sizes.last(), 1);
  // Another user's change is not announced here.
  backend->createUser(QStringLiteral("other-watch@example.com"));
  // The other user's token is fetched by a plain request, so the client stays signed in as the one
  // who watches.
  const QString other = backend->request("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                         R"({"email":"other-watch@example.com","password":"password1"})").object()
                            .value(QStringLiteral("access_token")).toString();
  backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), R"({"name":"O"})", other);
  // The user's own later change is announced after anything the other's would have been.
  await(source->createRow(QStringLiteral("horoscopes"), {{QStringLiteral("name"), QStringLiteral("X")}}));
  // The other user's row is not counted: with it the size would be 3.
  ASSERT_TRUE(waitUntil([&] { return sizes.last() == 2; }, "the own later change"));
  drainEvents();
  // The full list is compared because an announcement of the other's insert would show as an
  // additional delivery, even with the number of rows unchanged, for instance 0, 1, 1, 2.
  EXPECT_EQ(sizes, (QList<int>{0, 1, 2}));
  watch.reset();
  await(source->signOut());
}

TEST_F(BackendClient, RefusedOperationsFailWithTheirMessages) {
  // The calls run while this table is being filled, one after the other, and the loop below merely
  // compares their texts. Nobody is signed in, which is what the password reset without an address
  // needs in order to fail.
  const struct {
    QString what;
    QString expected;
  } cases[] = {
      {failureOf(source->upsertRow({}, QStringLiteral("horoscopes"), {})),
       QStringLiteral("TSupabaseDataSource does not support upsertRow(). Use table-specific APIs or a local SQL-capable datasource (e.g. PowerSync).")},
      {failureOf(source->execute(QStringLiteral("SELECT 1"))),
       QStringLiteral("TSupabaseDataSource does not support raw SQL execution. Use table-based operations or a local SQL-capable datasource (e.g. PowerSync).")},
      {failureOf(functions->requestPasswordReset()), QStringLiteral("No signed-in user or user has no email.")},
      {failureOf(functions->resetPassword(QString(), QStringLiteral("x"))), QStringLiteral("Token and new password are required")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.what, c.expected);
}

TEST_F(BackendClient, PasswordResetThroughTheMailedLink) {
  const QString email = registered(QStringLiteral("reset@example.com"));
  // Given an address, the request works without a session.
  await(functions->requestPasswordReset(email));
  const QString token = backend->linkToken(QStringLiteral("recovery"), email);
  ASSERT_FALSE(token.isEmpty());
  await(functions->resetPassword(token, QStringLiteral("new-password")));
  // The new password replaces the old one, which from now on fails like any wrong password.
  EXPECT_EQ(failureOf(source->signIn(email, QStringLiteral("password1"))), QStringLiteral("Invalid login credentials."));
  EXPECT_EQ(await(source->signIn(email, QStringLiteral("new-password"))).email, email);
  // Signed in, the request takes the session's address.
  await(functions->requestPasswordReset());
  // The second request has sent a mail with a token of its own, and linkToken() now finds that one
  // for the same kind and address.
  EXPECT_NE(backend->linkToken(QStringLiteral("recovery"), email), token);
  // A used link: the backend's answer travels in the function error.
  EXPECT_THAT(failureOf(functions->resetPassword(token, QStringLiteral("another1"))).toStdString(),
              ::testing::HasSubstr("Invalid or expired password reset link."));
  await(source->signOut());
}

// The change takes two tokens: the first goes to the present address and is needed to name the new
// one, the second goes to the new address and completes the change.
TEST_F(BackendClient, EmailChangeThroughTheTwoMails) {
  const QString email = registered(QStringLiteral("change@example.com"));
  await(source->signIn(email, QStringLiteral("password1")));
  // No address is passed: the request is for the signed-in user.
  await(functions->requestEmailChange());
  const QString request = backend->linkToken(QStringLiteral("email_change_request"), email);
  const QString next = QStringLiteral("changed@example.com");
  await(functions->requestEmailChangeVerification(request, next));
  await(functions->completeEmailChange(backend->linkToken(QStringLiteral("email_change"), next)));
  await(source->signOut());
  // The account is the same under its new address, so the old password still opens it.
  EXPECT_EQ(await(source->signIn(next, QStringLiteral("password1"))).email, next);
  await(source->signOut());
}

TEST_F(BackendClient, AccountDeletionRemovesTheAccountAndItsRows) {
  const QString email = registered(QStringLiteral("delete@example.com"));
  await(source->signIn(email, QStringLiteral("password1")));
  // Gives the count at the end a row that the deletion has to remove.
  await(source->createRow(QStringLiteral("horoscopes"), {{QStringLiteral("name"), QStringLiteral("gone")}}));
  // Read while signed in, as it is empty after the sign-out and the query below needs it.
  const QString userId = source->getUserId();
  await(functions->requestAccountDeletion());
  await(functions->completeAccountDeletion(backend->linkToken(QStringLiteral("deletion"), email)));
  // The client still holds its session after the account is gone; signing out ends it.
  await(source->signOut());
  // A deleted account is answered with the same text as a wrong password.
  EXPECT_EQ(failureOf(source->signIn(email, QStringLiteral("password1"))), QStringLiteral("Invalid login credentials."));
  EXPECT_THAT(failureOf(functions->completeAccountDeletion(QStringLiteral("used"))).toStdString(),
              ::testing::HasSubstr("Invalid or expired account deletion token."));
  // Nothing of the account is left in the stand-in's database.
  EXPECT_EQ(backend->queryValue(QStringLiteral("SELECT (SELECT count(*) FROM horoscopes WHERE user_id = '%1') + "
                                               "(SELECT count(*) FROM auth_users WHERE id = '%1')").arg(userId)),
            QStringLiteral("0"));
}

TEST_F(BackendClient, FeedbackNamesTheSenderOrAnonymous) {
  // Sent without a signed-in user, which is why the sender is Anonymous below.
  await(functions->sendFeedback(QStringLiteral("Lovely"), QByteArray("png-bytes")));
  const QJsonObject mail = backend->mails().last();
  EXPECT_EQ(mail.value(QStringLiteral("kind")).toString(), QStringLiteral("feedback"));
  EXPECT_TRUE(mail.value(QStringLiteral("text")).toString().startsWith(QLatin1String("From: Anonymous")));
  // The mail record holds the file's name, and the file itself lies in the server's outbox
  // directory.
  QFile attachment(QDir(backend->dataDir() + QStringLiteral("/outbox")).filePath(mail.value(QStringLiteral("attachment")).toString()));
  ASSERT_TRUE(attachment.open(QIODevice::ReadOnly));
  // The bytes are no real image; they have to arrive unchanged.
  EXPECT_EQ(attachment.readAll(), QByteArray("png-bytes"));
}

TEST_F(BackendClient, PlaceLookupThroughTheProxy) {
  const QJsonObject data = await(source->getDataFromUrl(QStringLiteral("https://places.googleapis.com/v1/places:autocomplete"),
                                                        {{QStringLiteral("X-Goog-Api-Key"), QStringLiteral("placeholder")}},
                                                        QStringLiteral("POST"), std::nullopt,
                                                        QJsonObject{{QStringLiteral("input"), QStringLiteral("Zurich")}}));
  const QJsonArray suggestions = data.value(QStringLiteral("suggestions")).toArray();
  ASSERT_FALSE(suggestions.isEmpty());
  const QJsonObject first = suggestions.first().toObject().value(QStringLiteral("placePrediction")).toObject();
  // The input was typed without the umlaut and still finds the place under its proper spelling.
  EXPECT_EQ(first.value(QStringLiteral("text")).toObject().value(QStringLiteral("text")).toString(),
            QStringLiteral("Zürich, Switzerland"));
  EXPECT_FALSE(first.value(QStringLiteral("placeId")).toString().isEmpty());
  // An address outside the place service fails, and the reason follows this fixed beginning.
  EXPECT_TRUE(failureOf(source->getDataFromUrl(QStringLiteral("https://example.com/"), {})).startsWith(QLatin1String("Failed to fetch data: ")));
}

}  // namespace
