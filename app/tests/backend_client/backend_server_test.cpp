// The backend stand-in over raw HTTP: per-user rows, staff tables, the query syntax, sessions,
// replayed function calls, the place proxy and public storage, web links to charts, and configurations and
// themes that others read by id but never list.
#include "support/backend_process.h"
#include "support/postgres_cluster.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// Request bodies go out as compact JSON. The object form posts one row or one function call, the
// array form posts several rows in a single insert.
QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QByteArray json(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }
// Asks the server to answer a write with the rows it touched. The tests rely on this twice: they
// read the new id out of an insert's answer, and they take an empty array after a PATCH or DELETE
// as proof that no row was changed.
const QMap<QByteArray, QByteArray> representation{{"Prefer", "return=representation"}};

// Statements run on a stopped server's database, as an older server left its data.
bool writeStored(const TBackendProcess& server, const QString& sql) {
  // A database URL means the server keeps its data in PostgreSQL, so the statements go through the
  // test cluster. An empty URL means SQLite, whose file lies in the server's data folder.
  if (!server.databaseUrl().isEmpty()) return TThrowawayCluster::instance().run(server.databaseUrl(), sql);
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file makes the open fail. With it, a wrong path would
  // give a new empty database, and the failure would show up later and less clearly.
  const bool opened = sqlite3_open_v2(QDir(server.dataDir()).filePath(QStringLiteral("backend.db")).toUtf8().constData(), &db,
                                      SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  const bool ran = opened && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // The close also follows a failed open, because SQLite usually hands out a handle even then and
  // it has to be released. Closing a null handle does nothing.
  sqlite3_close(db);
  return ran;
}

// One server process and two signed-in users serve all tests of the suite, so rows written by one
// test are still there in the next. A test that counts rows must therefore use a table no other
// test fills for that user, filter by its own ids, or compare with a count taken beforehand. For
// example, the configuration tests expect bob to list nothing, which holds as long as no test
// creates a configuration as bob.
class BackendServer : public ::testing::Test {
 protected:
  // Runs once before the first test. A failed ASSERT leaves the function at once, so no user is
  // requested from a server that did not start, and the server's own error text is what gets
  // reported.
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    alice = backend->createUser(QStringLiteral("alice@example.com")).value(QStringLiteral("access_token")).toString();
    bob = backend->createUser(QStringLiteral("bob@example.com")).value(QStringLiteral("access_token")).toString();
    ASSERT_FALSE(alice.isEmpty());
    ASSERT_FALSE(bob.isEmpty());
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  // Sends a request to a table: the path begins with the table name and may carry a query. An
  // empty token makes the caller anonymous. The headers argument replaces the default map rather
  // than adding to it, so a caller who passes its own and still wants the written rows back must
  // repeat return=representation, as the upserts do.
  static TBackendReply rest(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = {},
                            const QMap<QByteArray, QByteArray>& headers = representation) {
    return backend->request(method, QStringLiteral("/rest/v1/") + path, body, token, headers);
  }
  // The server itself is asked whose token this is, so the tests need not know how a token is
  // built. An answer without an id gives an empty string.
  static QString userIdOf(const QString& token) {
    return backend->request("GET", QStringLiteral("/auth/v1/user"), {}, token).object().value(QStringLiteral("id")).toString();
  }

  // These are static because GoogleTest builds a new fixture object for each test, while the
  // process and the tokens have to last for the whole suite. The two strings hold access tokens,
  // not user ids; userIdOf turns one into the other.
  static inline TBackendProcess* backend = nullptr;
  static inline QString alice;
  static inline QString bob;
};

// Alice makes one row, then bob and an anonymous caller try to read, change, delete, overwrite or
// forge it. The last lines read the row again as alice, which is what proves that the earlier
// attempts left it alone.
TEST_F(BackendServer, OneUserCannotReadOrChangeAnotherUsersRows) {
  const TBackendReply created = rest("POST", QStringLiteral("horoscopes"), alice, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")}}));
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const QJsonObject row = created.json().array().first().toObject();
  const QString id = row.value(QStringLiteral("id")).toString();
  EXPECT_EQ(row.value(QStringLiteral("user_id")).toString(), userIdOf(alice));  // the owner defaults to the caller
  const QString byId = QStringLiteral("horoscopes?id=eq.") + id;

  // A row of another user is filtered out rather than refused: the answer is an empty list, the
  // same as for an id that does not exist.
  EXPECT_EQ(rest("GET", byId, bob).json().array().size(), 0);
  EXPECT_EQ(rest("GET", byId, {}).json().array().size(), 0);  // anonymous
  // The answer lists the rows that were changed, so an empty array means the name "Eve" was
  // written nowhere.
  EXPECT_EQ(rest("PATCH", byId, bob, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("Eve")}})).json().array().size(), 0);
  EXPECT_EQ(rest("DELETE", QStringLiteral("horoscopes"), bob).status, 200);  // deletes only bob's (none)

  // Writing a row in another user's name is refused with 42501; taking over an existing row answers as any taken id.
  const struct {
    // The same code 42501 comes with 403 for a signed-in caller and 401 for an anonymous one,
    // since signing in could help only the latter. The upsert gives 409 with the unique violation
    // 23505: merging would have to update a row bob does not own, so the id simply counts as
    // taken.
    const char* what;
    QString token;
    QJsonObject body;
    QMap<QByteArray, QByteArray> headers;
    int status;
    const char* code;
  } refused[] = {
      {"insert in alice's name", bob, {{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("user_id"), userIdOf(alice)}}, representation, 403, "42501"},
      {"upsert over alice's row", bob, {{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("x")}},
       {{"Prefer", "return=representation,resolution=merge-duplicates"}}, 409, "23505"},
      {"anonymous insert", {}, {{QStringLiteral("name"), QStringLiteral("x")}}, representation, 401, "42501"},
  };
  // EXPECT is used inside the loop so that one failing case does not hide the others, and the
  // description tells which case it was.
  for (const auto& c : refused) {
    const TBackendReply reply = rest("POST", QStringLiteral("horoscopes"), c.token, json(c.body), c.headers);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.object().value(QStringLiteral("code")).toString(), QLatin1String(c.code)) << c.what;
  }
  // Handing one's own row to another user is refused too.
  const TBackendReply handOver =
      rest("PATCH", byId, alice, json(QJsonObject{{QStringLiteral("user_id"), userIdOf(bob)}}));
  // The id filter does match here, because the row is alice's. What is refused is the new value:
  // after the change the row would belong to bob.
  EXPECT_EQ(handOver.object().value(QStringLiteral("code")).toString(), QStringLiteral("42501"));

  // The size is asserted before first() is called, because first() needs a non-empty array.
  // Finding "Ada" rules out "Eve" from the PATCH and "x" from the upsert, and finding the row at
  // all rules out bob's unfiltered DELETE and the hand-over.
  const QJsonArray still = rest("GET", byId, alice).json().array();
  ASSERT_EQ(still.size(), 1);
  EXPECT_EQ(still.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
}

// A message is posted with a chat_id and no user id, so the right to write it has to come from the
// owner of that chat. The same body is refused for bob and accepted for alice, which leaves the
// caller as the only difference.
TEST_F(BackendServer, MessagesBelongToTheOwnerOfTheirChat) {
  const QString chat = rest("POST", QStringLiteral("chats"), alice, json(QJsonObject{{QStringLiteral("title"), QStringLiteral("c")}}))
                           .json().array().first().toObject().value(QStringLiteral("id")).toString();
  const QJsonObject message{{QStringLiteral("chat_id"), chat}, {QStringLiteral("role"), QStringLiteral("user")},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("k"), 1}}}};
  EXPECT_EQ(rest("POST", QStringLiteral("messages"), bob, json(message)).object().value(QStringLiteral("code")).toString(),
            QStringLiteral("42501"));
  const TBackendReply mine = rest("POST", QStringLiteral("messages"), alice, json(message));
  ASSERT_EQ(mine.status, 201);
  // The nested object must come back as JSON, not as a string holding JSON. With a string,
  // toObject() would give an empty object and the number would read as 0.
  EXPECT_EQ(mine.json().array().first().toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("k")).toInt(), 1);
  // No filter is given, so this covers the whole table as bob sees it, including the message alice
  // has just written.
  EXPECT_EQ(rest("GET", QStringLiteral("messages"), bob).json().array().size(), 0);
}

TEST_F(BackendServer, StaffTablesAreWrittenByStaffOnly) {
  // Both bodies are sent twice, first by bob and then by carol, so that the refusal depends on the
  // caller's role and not on the content. The number 1 for is_active is intended: reading it back
  // further down must give a boolean.
  const QJsonObject role{{QStringLiteral("user_id"), userIdOf(bob)}, {QStringLiteral("role"), QStringLiteral("tester")}};
  const QJsonObject link{{QStringLiteral("key"), QStringLiteral("privacy")}, {QStringLiteral("url_en"), QStringLiteral("https://x")},
                         {QStringLiteral("is_active"), 1}};
  EXPECT_EQ(rest("POST", QStringLiteral("user_roles"), bob, json(role)).object().value(QStringLiteral("code")).toString(),
            QStringLiteral("42501"));  // nobody grants himself a role
  EXPECT_EQ(rest("POST", QStringLiteral("app_urls"), bob, json(link)).status, 403);

  TBackendProcess& b = *backend;
  // Carol's token is issued before she gets the role and is used unchanged afterwards. The grant
  // must therefore take effect for a token already handed out, without a new sign-in.
  const QString carol = b.createUser(QStringLiteral("carol@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_TRUE(b.grantRole(QStringLiteral("carol@example.com"), QStringLiteral("admin")));
  EXPECT_EQ(rest("POST", QStringLiteral("user_roles"), carol, json(role)).status, 201);
  EXPECT_EQ(rest("POST", QStringLiteral("app_urls"), carol, json(link)).status, 201);

  // Shared tables are read by everyone, booleans come back as booleans.
  const QJsonArray urls = rest("GET", QStringLiteral("app_urls?key=eq.privacy"), {}).json().array();
  ASSERT_EQ(urls.size(), 1);
  // Compared as a JSON value, so the number 1 that was sent in would not be equal; only a real
  // true passes.
  EXPECT_EQ(urls.first().toObject().value(QStringLiteral("is_active")), QJsonValue(true));
  // Roles: a user sees his own grants, staff see all.
  EXPECT_EQ(rest("GET", QStringLiteral("user_roles"), bob).json().array().size(), 1);
  EXPECT_EQ(rest("GET", QStringLiteral("user_roles"), alice).json().array().size(), 0);
  // At least bob's tester grant and carol's own admin grant are visible. The lower bound leaves
  // room for grants made by other tests on the shared server.
  EXPECT_GE(rest("GET", QStringLiteral("user_roles"), carol).json().array().size(), 2);
}

TEST_F(BackendServer, QuerySyntaxFiltersOrdersAndLimits) {
  QJsonArray groups;
  // The positions are inserted out of order and 4 is left out, so an answer in ascending order
  // cannot come from insertion order. 3, 1 and 5 get "and", 2 gets "or".
  for (int position : {3, 1, 2, 5}) {
    groups.append(QJsonObject{{QStringLiteral("position"), position}, {QStringLiteral("internal_operator"), position % 2 ? "and" : "or"}});
  }
  ASSERT_EQ(rest("POST", QStringLiteral("event_filter_groups"), alice, json(groups)).status, 201);
  // Reduces an answer to its positions in the order received. An error answer gives an empty list
  // and a row without the column gives 0, so neither can match the expected values.
  const auto positions = [](const TBackendReply& reply) {
    QList<int> out;
    for (const auto& v : reply.json().array()) out.append(v.toObject().value(QStringLiteral("position")).toInt());
    return out;
  };
  const struct {
    // With gte.3 the rows 3 and 5 remain; offset=1 skips 3 and limit=1 then takes 5, so the offset
    // has to be applied after the filter and the order. An order without a direction is ascending.
    // The lists are exact because these four rows are the only filter groups alice has in this
    // suite.
    const char* query;
    QList<int> expected;
  } cases[] = {
      {"order=position.asc", {1, 2, 3, 5}},
      {"order=position.desc&limit=2", {5, 3}},
      {"position=in.(1,5)&order=position", {1, 5}},
      {"internal_operator=eq.or", {2}},
      {"position=gte.3&order=position&limit=1&offset=1", {5}},
      {"select=position&position=neq.1&order=position", {2, 3, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(positions(rest("GET", QStringLiteral("event_filter_groups?") + QLatin1String(c.query), alice)), c.expected) << c.query;
  }
  const TBackendReply only = rest("GET", QStringLiteral("event_filter_groups?select=position&position=eq.2"), alice);
  // The key list must be exactly this one column, so select has to drop the id and the other
  // columns from the answer too.
  EXPECT_EQ(only.json().array().first().toObject().keys(), QStringList{QStringLiteral("position")});

  // Refusals name what was wrong.
  const struct {
    // An unknown column gives 42703 whether it stands in a filter or in the order. The text "abc"
    // for an integer gives 22P02, a fault of the value, while like on an integer column gives
    // PGRST100, a fault of the query.
    const char* query;
    int status;
    const char* code;
  } bad[] = {
      {"nosuch=eq.1", 400, "42703"},
      {"position=eq.abc", 400, "22P02"},
      {"order=nosuch.asc", 400, "42703"},
      {"position=like.1", 400, "PGRST100"},
  };
  for (const auto& c : bad) {
    const TBackendReply reply = rest("GET", QStringLiteral("event_filter_groups?") + QLatin1String(c.query), alice);
    EXPECT_EQ(reply.status, c.status) << c.query;
    EXPECT_EQ(reply.object().value(QStringLiteral("code")).toString(), QLatin1String(c.code)) << c.query;
  }
  EXPECT_EQ(rest("GET", QStringLiteral("nosuch_table"), alice).status, 404);
  // A number for an integer column is checked against its range before any cast.
  for (const char* body : {R"({"position":1e19})", R"({"position":-1e19})", R"({"position":9223372036854775808})",
                           R"({"position":-9.3e18})", R"({"position":1e308})", R"({"position":2.5})"}) {
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and -9.3e18 lies
    // just below its lower end near -9.22e18. 1e308 is still a finite double, and 2.5 is in range
    // but not whole. The bodies are literal text, so the digits reach the server exactly as
    // written.
    const TBackendReply reply = rest("POST", QStringLiteral("event_filter_groups"), alice, body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.object().value(QStringLiteral("code")).toString(), QStringLiteral("22P02")) << body;
  }
  const TBackendReply unknownColumn =
      rest("POST", QStringLiteral("event_filter_groups"), alice, json(QJsonObject{{QStringLiteral("colour"), 1}}));
  // An unknown column in a body has another code than one in a query, where it is 42703.
  EXPECT_EQ(unknownColumn.object().value(QStringLiteral("code")).toString(), QStringLiteral("PGRST204"));

  // One object asked for, none or several found.
  const QMap<QByteArray, QByteArray> single{{"Accept", "application/vnd.pgrst.object+json"}};
  // With this Accept header the body is the row itself instead of an array of one, so object()
  // reads it directly. Position 1 was inserted once, which makes it a single match.
  EXPECT_EQ(rest("GET", QStringLiteral("event_filter_groups?position=eq.1"), alice, {}, single).object().value(QStringLiteral("position")).toInt(), 1);
  // Without a filter all four rows match, so no single object can be given and the request fails
  // with 406 instead of returning the first one.
  const TBackendReply several = rest("GET", QStringLiteral("event_filter_groups"), alice, {}, single);
  EXPECT_EQ(several.status, 406);
  EXPECT_EQ(several.object().value(QStringLiteral("code")).toString(), QStringLiteral("PGRST116"));
}

// The body names no user. The owner is filled in from the caller, so the second post collides with
// the first on user_id and updates that row instead of adding another.
TEST_F(BackendServer, UpsertOnUserIdKeepsOneSettingsRowPerUser) {
  const QMap<QByteArray, QByteArray> upsert{{"Prefer", "return=representation,resolution=merge-duplicates"}};
  const QString path = QStringLiteral("user_settings?on_conflict=user_id");
  for (bool subscribed : {true, false}) {
    const TBackendReply reply = rest("POST", path, alice, json(QJsonObject{{QStringLiteral("newsletter_subscribed"), subscribed}}), upsert);
    // The second round updates an existing row, yet the status is 201 as for the first.
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
  }
  const QJsonArray rows = rest("GET", QStringLiteral("user_settings"), alice).json().array();
  ASSERT_EQ(rows.size(), 1);
  // The value of the last post wins: true was written first, then false.
  EXPECT_EQ(rows.first().toObject().value(QStringLiteral("newsletter_subscribed")), QJsonValue(false));
  // on_conflict has to name a column that is unique. created_at is not, so the server answers
  // 42P10, and no conflict could be detected on it.
  EXPECT_EQ(rest("POST", QStringLiteral("user_settings?on_conflict=created_at"), alice, "{}", upsert).object().value(QStringLiteral("code")).toString(),
            QStringLiteral("42P10"));
  // A plain insert of an existing id is a conflict.
  const QJsonObject again{{QStringLiteral("id"), rows.first().toObject().value(QStringLiteral("id"))}};
  EXPECT_EQ(rest("POST", QStringLiteral("user_settings"), alice, json(again)).status, 409);
}

TEST_F(BackendServer, RefreshTokensRotateAndSignOutEndsTheSession) {
  TBackendProcess& b = *backend;
  // The server is a parameter because the same steps run against two of them: the shared one with
  // its normal reuse window and a second one whose window is zero.
  const auto refreshWith = [](const TBackendProcess& server, const QString& token) {
    return server.request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                          json(QJsonObject{{QStringLiteral("refresh_token"), token}}));
  };
  const auto tokenOf = [](const TBackendReply& reply) { return reply.object().value(QStringLiteral("refresh_token")).toString(); };
  {
    // Within the reuse window a used token gets a token of its session once more (a client that lost the answer
    // to its refresh asks again, or two of its refreshes crossed), and the session goes on.
    const QString refresh = b.createUser(QStringLiteral("dave@example.com")).value(QStringLiteral("refresh_token")).toString();
    // A refresh token is used up by its first use and the answer carries its successor. The second
    // use of the old one, made right after, falls inside the reuse window and gets a third,
    // different token. The successor from the first answer must still work after that, so the
    // repeat may not revoke it.
    const TBackendReply first = refreshWith(b, refresh);
    ASSERT_EQ(first.status, 200);
    EXPECT_NE(tokenOf(first), refresh);
    const TBackendReply again = refreshWith(b, refresh);
    ASSERT_EQ(again.status, 200);
    EXPECT_NE(tokenOf(again), tokenOf(first));
    EXPECT_EQ(refreshWith(b, tokenOf(first)).status, 200);
  }
  {
    // Past it the used token shows up again: it was copied, so the whole session ends, the new token included.
    TBackendProcess strict(TBackendOptions{.settings = {{QStringLiteral("refresh_token_reuse_seconds"), 0}}});
    // With a window of 0 seconds the very next reuse already counts as too late, so the test need
    // not wait. This takes a server of its own, because the setting belongs to the whole process.
    ASSERT_TRUE(strict.isRunning()) << strict.error().toStdString();
    const QString refresh = strict.createUser(QStringLiteral("dave@example.com")).value(QStringLiteral("refresh_token")).toString();
    const TBackendReply first = refreshWith(strict, refresh);
    ASSERT_EQ(first.status, 200);
    // The reuse is answered as if the session were gone, and the next line shows that it is: even
    // the fresh successor, which nobody had used yet, is refused.
    EXPECT_EQ(refreshWith(strict, refresh).object().value(QStringLiteral("error_code")).toString(), QStringLiteral("session_not_found"));
    EXPECT_EQ(refreshWith(strict, tokenOf(first)).status, 400);
  }

  // Dave was created on the shared server in the first block above, and this sign-in opens a new
  // session for him. createUser was given no password, so this depends on "password1" being the
  // one it sets.
  const QJsonObject other = b.request("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                      json(QJsonObject{{QStringLiteral("email"), QStringLiteral("dave@example.com")},
                                                       {QStringLiteral("password"), QStringLiteral("password1")}})).object();
  const QString access = other.value(QStringLiteral("access_token")).toString();
  // The token is first shown to work, so that the 401 after signing out can be put down to the
  // sign-out and not to a bad token.
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes"), access).status, 200);
  EXPECT_EQ(b.request("POST", QStringLiteral("/auth/v1/logout"), {}, access).status, 204);
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes"), access).status, 401);  // not only at its expiry
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes"), QStringLiteral("not.a.token")).status, 401);
}

// The session of a table request is checked together with its first statements: one that has ended answers 401
// for every kind of request, even one that would have been refused for its body or that runs no statement, and
// changes nothing.
TEST_F(BackendServer, ASignedOutSessionRunsNothingOfAnyRequest) {
  TBackendProcess& b = *backend;
  b.createUser(QStringLiteral("erin@example.com"));
  // Each call opens another session of the same user. Two are needed: one to be ended, and one to
  // look at the data afterwards.
  const auto signIn = [&] {
    return b.request("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                     json(QJsonObject{{QStringLiteral("email"), QStringLiteral("erin@example.com")},
                                      {QStringLiteral("password"), QStringLiteral("password1")}}))
        .object().value(QStringLiteral("access_token")).toString();
  };
  const QString ended = signIn();
  const QString kept = signIn();
  // The horoscope and the chat are made while this session is still alive, so the update, delete,
  // upsert and message below aim at rows that exist and belong to the caller. Without them those
  // requests would have nothing to change even if they did run.
  const TBackendReply horoscope = rest("POST", QStringLiteral("horoscopes"), ended, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("Before")}}));
  ASSERT_EQ(horoscope.status, 201) << horoscope.body.toStdString();
  const QString id = horoscope.json().array().first().toObject().value(QStringLiteral("id")).toString();
  const TBackendReply chat = rest("POST", QStringLiteral("chats"), ended, json(QJsonObject{{QStringLiteral("title"), QStringLiteral("Mine")}}));
  ASSERT_EQ(chat.status, 201) << chat.body.toStdString();
  const QString chatId = chat.json().array().first().toObject().value(QStringLiteral("id")).toString();
  // scope=local ends this one session and leaves the other one of the same user alone.
  ASSERT_EQ(b.request("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, ended).status, 204);

  const QString byId = QStringLiteral("horoscopes?id=eq.") + id;
  const struct {
    // Several of these would give other answers in a live session: limit=x, the lone "{" and the
    // unknown column are faults of the request, and "[]" inserts nothing. All have to give the
    // same 401, so the state of the session must be settled before any other result is reported.
    const char* what;
    QByteArray method;
    QString path;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;
  } requests[] = {
      {"read", "GET", QStringLiteral("horoscopes"), {}, representation},
      {"read with an invalid limit", "GET", QStringLiteral("horoscopes?limit=x"), {}, representation},
      {"insert", "POST", QStringLiteral("horoscopes"), R"({"name":"After"})", representation},
      {"upsert of an existing row", "POST", QStringLiteral("horoscopes"), json(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("After")}}),
       {{"Prefer", "return=representation,resolution=merge-duplicates"}}},
      {"insert of nothing", "POST", QStringLiteral("horoscopes"), "[]", representation},
      {"body that is no JSON", "POST", QStringLiteral("horoscopes"), "{", representation},
      {"unknown column", "POST", QStringLiteral("horoscopes"), R"({"nonsense":1})", representation},
      {"update", "PATCH", byId, R"({"name":"After"})", representation},
      {"delete", "DELETE", byId, {}, representation},
      {"message in the own chat", "POST", QStringLiteral("messages"),
       json(QJsonObject{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("role"), QStringLiteral("user")}}), representation},
      {"staff table", "GET", QStringLiteral("user_roles"), {}, representation},
  };
  for (const auto& r : requests) {
    const TBackendReply reply = rest(r.method, r.path, ended, r.body, r.headers);
    EXPECT_EQ(reply.status, 401) << r.what << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.object().value(QStringLiteral("code")).toString(), QStringLiteral("PGRST301")) << r.what;
  }

  // The other session still works and finds everything as it was.
  const QJsonArray rows = rest("GET", QStringLiteral("horoscopes"), kept).json().array();
  // Exactly one row, still named "Before", shows that none of the inserts, the upsert, the update
  // or the delete above took effect.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Before"));
  EXPECT_EQ(rest("GET", QStringLiteral("messages"), kept).json().array().size(), 0);
  // A write in the surviving session succeeds, so the refusals came from the ended session and not
  // from the user or the table.
  EXPECT_EQ(rest("POST", QStringLiteral("horoscopes"), kept, R"({"name":"Kept"})").status, 201);
}

TEST_F(BackendServer, ARepeatedIdempotencyKeyGetsTheFirstAnswer) {
  TBackendProcess& b = *backend;
  // Counts just the mails of kind feedback, since the server may have sent other kinds. Each
  // comparison adds its bool as 0 or 1.
  const auto countFeedback = [&] {
    int n = 0;
    for (const auto& m : b.mails()) n += m.value(QStringLiteral("kind")).toString() == QLatin1String("feedback");
    return n;
  };
  // The server is shared, so the checks compare with this starting count instead of with fixed
  // numbers.
  const int before = countFeedback();
  // The address in the body belongs to neither alice nor bob, which lets the later check tell
  // where the reply address was taken from.
  const QByteArray body = json(QJsonObject{{QStringLiteral("email"), QStringLiteral("someone@else.com")},
                                           {QStringLiteral("feedbackText"), QStringLiteral("Nice")},
                                           {QStringLiteral("screenshot"), QStringLiteral("iVBORw0KGgo=")}});
  // The body is the same for every call, so that nothing but the key and the caller decides
  // whether a call counts as a repeat.
  const auto send = [&](const QByteArray& key, const QString& token) {
    return b.request("POST", QStringLiteral("/functions/v1/feedback-send-feedback"), body, token, {{"Idempotency-Key", key}});
  };
  const TBackendReply first = send("key-1", alice);
  const TBackendReply repeated = send("key-1", alice);
  EXPECT_EQ(first.status, 200);
  // The repeat gets the stored answer byte for byte and is marked by a header. The count below
  // rises by one for the two calls, so the function itself ran once.
  EXPECT_EQ(repeated.body, first.body);
  EXPECT_EQ(repeated.headers.value("idempotent-replayed"), "true");
  EXPECT_EQ(countFeedback(), before + 1);
  send("key-2", alice);
  send("key-1", bob);  // keys are per caller
  // One mail from the first pair of calls, one for the new key and one for bob, who uses a key
  // alice has already used: 1 + 1 + 1 = 3.
  EXPECT_EQ(countFeedback(), before + 3);

  // The sender of a signed-in user's feedback is the session's address, not the body's.
  QJsonObject mail;
  for (const auto& m : b.mails()) {
    if (m.value(QStringLiteral("kind")).toString() == QLatin1String("feedback")) mail = m;
  }
  // The loop above keeps the last feedback mail it meets. That is the one bob sent, provided
  // mails() lists them in the order they were sent.
  EXPECT_EQ(mail.value(QStringLiteral("reply_to")).toString(), QStringLiteral("bob@example.com"));
  EXPECT_TRUE(QFile::exists(QDir(b.dataDir() + QStringLiteral("/outbox")).filePath(mail.value(QStringLiteral("attachment")).toString())));
}

TEST_F(BackendServer, UserKeysAreMadeOnceAndPerUser) {
  TBackendProcess& b = *backend;
  // Takes the first key of the answer and decodes it from base64. An answer without keys, such as
  // a refusal, gives an empty array instead of calling first() on nothing.
  const auto keyOf = [&](const QString& token) {
    const QJsonArray keys = b.request("POST", QStringLiteral("/functions/v1/encryption-get-key"), {}, token)
                                .object().value(QStringLiteral("keys")).toArray();
    return keys.isEmpty() ? QByteArray() : QByteArray::fromBase64(keys.first().toObject().value(QStringLiteral("key")).toString().toLatin1());
  };
  const QByteArray aliceKey = keyOf(alice);
  // The decoded key has 32 bytes, that is 256 bits. The length also matters for the last check: an
  // empty key would be found in any data.
  EXPECT_EQ(aliceKey.size(), 32);
  EXPECT_EQ(keyOf(alice), aliceKey);
  EXPECT_NE(keyOf(bob), aliceKey);
  EXPECT_EQ(b.request("POST", QStringLiteral("/functions/v1/encryption-get-key")).status, 401);
  // The key is not stored in the clear.
  const QByteArray stored = b.storedBytes();
  // Nothing can be found in empty data, so without this line the next check would pass even if the
  // storage could not be read.
  ASSERT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains(aliceKey));
}

TEST_F(BackendServer, PlaceProxyAnswersOnlyPlaceLookups) {
  TBackendProcess& b = *backend;
  // The token defaults to none, so the suggestions and the refused addresses are asked for as a
  // guest, while the details request passes alice's token. The proxy has to answer both kinds of
  // caller.
  const auto proxy = [&](const QJsonObject& body, const QString& token = {}) {
    return b.request("POST", QStringLiteral("/functions/v1/utils-get-data-from-url"), json(body), token);
  };
  const QJsonObject suggestions =
      proxy({{QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
             {QStringLiteral("method"), QStringLiteral("POST")},
             {QStringLiteral("headers"), QJsonObject{{QStringLiteral("X-Goog-Api-Key"), QStringLiteral("placeholder")}}},
             {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), QStringLiteral("berl")}}}})
          .object().value(QStringLiteral("data")).toObject();
  // The answer keeps the shape of the place service under "data": a list of suggestions, each with
  // a placePrediction holding the shown text and the placeId. The id leads to the next request.
  const QJsonObject first = suggestions.value(QStringLiteral("suggestions")).toArray().first().toObject().value(QStringLiteral("placePrediction")).toObject();
  EXPECT_EQ(first.value(QStringLiteral("text")).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Berlin, Germany"));

  // The placeId becomes the last part of the address. This request names no method, while the
  // autocomplete above asks for POST.
  const QJsonObject details =
      proxy({{QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places/") + first.value(QStringLiteral("placeId")).toString()},
             {QStringLiteral("headers"), QJsonObject{}},
             {QStringLiteral("params"), QJsonObject{{QStringLiteral("sessionToken"), QStringLiteral("s")}}}},
            alice)
          .object().value(QStringLiteral("data")).toObject();
  EXPECT_NEAR(details.value(QStringLiteral("location")).toObject().value(QStringLiteral("latitude")).toDouble(), 52.5, 0.1);

  // Each address fails for another reason: a different host altogether, a host that merely starts
  // with the right name, the right host with another path, and a place path with one part too
  // many. Comparing just the beginning of the address would let some of them through.
  for (const char* url : {"http://127.0.0.1:1/", "https://places.googleapis.com.evil.example/v1/places:autocomplete",
                          "https://places.googleapis.com/v1/other", "https://places.googleapis.com/v1/places/a/b"}) {
    const TBackendReply reply = proxy({{QStringLiteral("baseURL"), QLatin1String(url)}, {QStringLiteral("headers"), QJsonObject{}}});
    EXPECT_EQ(reply.status, 400) << url;
  }
}

// The place suggestions for a typed text as the place field asks for them: each one's shown text and id.
QList<std::pair<QString, QString>> placeSuggestions(TBackendProcess& backend, const char* typed) {
  // The text is converted from UTF-8 explicitly, because the tests type umlauts and accents.
  // Neither a token nor a headers object is sent.
  const QJsonObject body{{QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
                         {QStringLiteral("method"), QStringLiteral("POST")},
                         {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), QString::fromUtf8(typed)}}}};
  const TBackendReply reply = backend.request("POST", QStringLiteral("/functions/v1/utils-get-data-from-url"), json(body));
  EXPECT_EQ(reply.status, 200) << typed;
  QList<std::pair<QString, QString>> found;
  // The order of the answer is kept, as the tests judge the first entry. Missing fields turn into
  // an empty list, which callers have to check before they use first().
  for (const QJsonValue& suggestion : reply.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("suggestions")).toArray()) {
    const QJsonObject prediction = suggestion.toObject().value(QStringLiteral("placePrediction")).toObject();
    found.append({prediction.value(QStringLiteral("text")).toObject().value(QStringLiteral("text")).toString(),
                  prediction.value(QStringLiteral("placeId")).toString()});
  }
  return found;
}

// Used in failure messages, so that a wrong first place is shown together with everything that was
// offered.
QString shownTexts(const QList<std::pair<QString, QString>>& suggestions) {
  QStringList texts;
  for (const auto& [text, id] : suggestions) texts << text;
  return texts.join(QStringLiteral(" | "));
}

// A place is found by its names in other languages (as a German user types them, in English, in its own
// language) and offered once, under its own shown text, ahead of places that only start with the same letters.
TEST_F(BackendServer, PlacesAreFoundByTheirOtherNames) {
  const struct {
    // The expected text is the place's own shown form, whichever language was typed: "Genf" gives
    // "Genève" and "Cologne" gives "Köln". "muenchen" covers the spelling without an umlaut.
    // "Münchenst" is longer than "München", so Munich no longer matches and Münchenstein has to
    // come first.
    const char* typed;
    const char* first;
  } cases[] = {{"München", "Munich, Germany"},    {"Wien", "Vienna, Austria"},    {"Genf", "Genève, Switzerland"},
               {"Warszawa", "Warsaw, Poland"},    {"Mailand", "Milan, Italy"},    {"Cologne", "Köln, Germany"},
               {"muenchen", "Munich, Germany"},   {"Berlin", "Berlin, Germany"},  {"Münchenst", "Münchenstein, Switzerland"}};
  for (const auto& c : cases) {
    const auto found = placeSuggestions(*backend, c.typed);
    ASSERT_FALSE(found.isEmpty()) << c.typed;
    EXPECT_EQ(found.first().first.toStdString(), c.first) << c.typed << ": " << shownTexts(found).toStdString();
    // A place can match by several of its names at once. If it were offered once for each, its id
    // would repeat and the set would be smaller than the list.
    QSet<QString> ids;
    for (const auto& [text, id] : found) ids << id;
    EXPECT_EQ(ids.size(), found.size()) << c.typed << ": a place offered twice";
  }
}

// The first suggestion is the place people mean: the most populous one with a name starting with the text, where a
// place found by its English or German name needs over three times the inhabitants of one found by its own. Its
// other names hold old and foreign spellings of every kind ("Franklinton" of Columbus, "York Berri" of New York), so
// a place found only by one of them needs far more inhabitants to come first; places named the whole text come
// before those that only carry it as another name; and a text typed with accents finds first the places written
// with them.
TEST_F(BackendServer, PlaceSuggestionsPutThePlaceMeantFirst) {
  const struct {
    // The expected place is given by its position and not by its text, because several places
    // share a name: Geneva in Switzerland and in Illinois, or Los Angeles in California and Los
    // Ángeles in Chile.
    const char* typed;
    double latitude;
    double longitude;
  } cases[] = {
      {"Ber", 52.5244, 13.4105},     // Berlin, not Véroia ("Ber")
      {"Frank", 50.1155, 8.6842},    // Frankfurt am Main, not Industry ("Frank") nor Columbus ("Franklinton")
      {"Mosk", 55.7522, 37.6156},    // Moscow ("Moskva", "Moskau"), not Moskháton
      {"Bost", 42.3584, -71.0598},   // Boston, not Lashkar Gāh ("Bost")
      {"Cair", 30.0626, 31.2497},    // Cairo, not Čair
      {"Kyo", 35.0211, 135.7538},    // Kyoto, not Kyo
      {"Edin", 55.9521, -3.1965},    // Edinburgh, not Edina
      {"Ham", 53.5507, 9.9930},      // Hamburg, not Hamm ("Ham") nor Hong Kong ("Hamga Kamga")
      {"Chicago", 41.85, -87.65},
      {"Rome", 41.8919, 12.5113},
      {"Münch", 48.1374, 11.5755},   // Munich, begun in German
      {"Mailan", 45.4643, 9.1895},   // Milan, not Mailāni
      {"York", 53.9576, -1.0827},    // York, not New York City ("York Berri")
      {"Lund", 55.7058, 13.1932},    // Lund, not London ("Lunden")
      {"Geneva", 46.2022, 6.1457},   // Genève, by its English name, not Geneva, Illinois
      {"Mail", 45.4643, 9.1895},     // Milan ("Mailand"), not Mailsi
      {"Neap", 40.8522, 14.2681},    // Naples ("Neapel"), not Neapoli
      {"Nizz", 43.7031, 7.2661},     // Nice ("Nizza"), not Nizza Monferrato
      {"Köl", 50.9333, 6.95},        // Köln, typed with its umlaut, not Kolkata
      {"Mün", 48.1374, 11.5755},     // Munich ("München"), not Münster
      {"Río", -22.9064, -43.1822},   // Rio de Janeiro, not the far smaller Río Cuarto written with the accent
      {"Los Ángeles", 34.0522, -118.2437},  // Los Angeles, not Los Ángeles, Chile
      {"San", -33.4569, -70.6483},   // Santiago, not the slightly larger Saint Petersburg ("Sankt Petersburg")
      {"Jer", 31.769, 35.2163},      // Jerusalem, not the larger Yerevan ("Jerewan")
  };
  for (const auto& c : cases) {
    const auto found = placeSuggestions(*backend, c.typed);
    ASSERT_FALSE(found.isEmpty()) << c.typed;
    // Suggestions carry no position, so the id of the first one is looked up in a second request,
    // just as a client would do after a choice.
    const QJsonObject details =
        backend->request("POST", QStringLiteral("/functions/v1/utils-get-data-from-url"),
                         json(QJsonObject{{QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places/") + found.first().second},
                                          {QStringLiteral("headers"), QJsonObject{}}}))
            .object().value(QStringLiteral("data")).toObject().value(QStringLiteral("location")).toObject();
    // A tolerance of 0.001 degrees is about 110 metres of latitude, far less than the distance
    // between two towns that could be confused.
    EXPECT_NEAR(details.value(QStringLiteral("latitude")).toDouble(), c.latitude, 1e-3) << c.typed << ": " << shownTexts(found).toStdString();
    EXPECT_NEAR(details.value(QStringLiteral("longitude")).toDouble(), c.longitude, 1e-3) << c.typed << ": " << shownTexts(found).toStdString();
  }

  // A whole name: the places of that own name, then those whose own name begins with it, before Willard ("Chicago"),
  // Lomé and Washington ("Rome").
  const struct {
    // The prefixes differ in strictness. "Rome, " ends with the comma before the country, so the
    // first five must be named exactly Rome, while "Chicago" also admits longer names that begin
    // with it.
    const char* typed;
    const char* prefix;
    int count;
  } wholeNames[] = {{"Chicago", "Chicago", 5}, {"Rome", "Rome, ", 5}};
  for (const auto& c : wholeNames) {
    const auto found = placeSuggestions(*backend, c.typed);
    // Asserted because the loop below reads the list by index up to count.
    ASSERT_GE(found.size(), c.count) << c.typed;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_TRUE(found[i].first.startsWith(QLatin1String(c.prefix))) << c.typed << ": " << shownTexts(found).toStdString();
    }
  }
}

// Countries are shown as people write them.
TEST_F(BackendServer, PlaceSuggestionsNameCountriesAsPeopleWriteThem) {
  const struct {
    // The whole shown text is compared, name and country together, so a formal or shortened form
    // of the country name fails the case even when the right place was found.
    const char* typed;
    const char* first;
  } cases[] = {{"London", "London, United Kingdom"},       {"Seoul", "Seoul, South Korea"},
               {"Pyongyang", "Pyongyang, North Korea"},    {"Pristina", "Pristina, Kosovo"},
               {"Port of Spain", "Port of Spain, Trinidad and Tobago"}, {"Road Town", "Road Town, British Virgin Islands"}};
  for (const auto& c : cases) {
    const auto found = placeSuggestions(*backend, c.typed);
    ASSERT_FALSE(found.isEmpty()) << c.typed;
    EXPECT_EQ(found.first().first.toStdString(), c.first) << c.typed << ": " << shownTexts(found).toStdString();
  }
}

TEST_F(BackendServer, StorageServesPublicFilesInsideItsFolderOnly) {
  TBackendProcess& b = *backend;
  // The file is put straight into the data folder while the server is already running, so the
  // server has to find it on disk when it is asked. In the address the first "public" belongs to
  // the route and the second is the folder under storage.
  QDir(b.dataDir()).mkpath(QStringLiteral("storage/public/appcast"));
  QFile file(b.dataDir() + QStringLiteral("/storage/public/appcast/feed.xml"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<rss/>");
  // Closed before the request, since buffered bytes might otherwise not be on disk yet when the
  // server reads the file.
  file.close();
  const TBackendReply feed = b.request("GET", QStringLiteral("/storage/v1/object/public/public/appcast/feed.xml"));
  EXPECT_EQ(feed.status, 200);
  EXPECT_EQ(feed.body, "<rss/>");
  // Two levels up from storage/public is the data folder itself, where settings.json would be
  // looked for. The way up is tried in plain form and percent-encoded. Both get the same 404 as a
  // file that does not exist.
  for (const char* path : {"/storage/v1/object/public/public/../../settings.json", "/storage/v1/object/public/public/%2e%2e/%2e%2e/settings.json",
                           "/storage/v1/object/public/public/appcast/none.xml"}) {
    EXPECT_EQ(b.request("GET", QLatin1String(path)).status, 404) << path;
  }
}

// A web link request for a small chart with the given lifetime.
TBackendReply shareChart(TBackendProcess& backend, const QJsonValue& ttlDays, const QString& token) {
  // The lifetime is taken as a JSON value and not as an int, so that a test can also send a
  // fraction or a text. An empty token makes the request a guest's.
  const QJsonObject body{
      {QStringLiteral("input"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")},
                                            {QStringLiteral("birthDate"), QStringLiteral("1815-12-10")},
                                            {QStringLiteral("latitude"), 51.5},
                                            {QStringLiteral("longitude"), -0.12},
                                            {QStringLiteral("timezone"), QStringLiteral("Europe/London")}}},
      {QStringLiteral("options"), QJsonObject{{QStringLiteral("size"), 4096}, {QStringLiteral("ttlDays"), ttlDays}}}};
  return backend.request("POST", QStringLiteral("/functions/v1/share-create"), json(body), token);
}

TEST_F(BackendServer, ShareCreationStoresTheChartWithItsExpiry) {
  const TBackendReply reply = shareChart(*backend, 7, alice);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QString url = reply.object().value(QStringLiteral("shareUrl")).toString();
  ASSERT_TRUE(url.startsWith(QStringLiteral("/share/"))) << url.toStdString();
  // A missing or differently written time gives an invalid QDateTime, which the next line catches
  // before it is used in a calculation.
  const QDateTime expires = QDateTime::fromString(reply.object().value(QStringLiteral("expiresAt")).toString(), Qt::ISODateWithMs);
  ASSERT_TRUE(expires.isValid());
  // Seven days are 604800 seconds. The allowance of two minutes covers the time between the
  // server's calculation and this one.
  EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(expires), 7 * 86400, 120);

  // The owner reads the stored share; another user does not.
  const QString byId = QStringLiteral("chart_shares?id=eq.") + url.mid(7);
  const QJsonArray own = rest("GET", byId, alice).json().array();
  ASSERT_EQ(own.size(), 1);
  const QJsonObject row = own.first().toObject();
  EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
  EXPECT_EQ(row.value(QStringLiteral("input")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
  // The options are stored as they were sent, the lifetime in days among them, and not just as the
  // expiry calculated from it.
  EXPECT_EQ(row.value(QStringLiteral("options")).toObject().value(QStringLiteral("ttlDays")).toInt(), 7);
  EXPECT_EQ(rest("GET", byId, bob).json().array().size(), 0);
}

TEST_F(BackendServer, LifetimeRulesForGuestsAndAccounts) {
  const struct {
    // Guests may ask for up to 30 days and accounts for up to 3650, both ends included. A guest
    // over the limit gets 401, because the same 31 days would be allowed after signing in. A
    // lifetime no account may have, or one that is not a whole positive number, gets 400.
    const char* what;
    QJsonValue ttl;
    bool signedIn;
    int status;
    bool mentionsTtlDays;  // the client shows its session text for these
  } cases[] = {
      {"guest, a month", 30, false, 200, false},
      {"guest, a day over a month", 31, false, 401, true},
      {"account, ten years", 3650, true, 200, false},
      {"account, over ten years", 3651, true, 400, false},
      {"zero days", 0, true, 400, false},
      {"a fraction of a day", 1.5, true, 400, false},
      {"a text", QStringLiteral("7"), true, 400, false},
  };
  for (const auto& c : cases) {
    const TBackendReply reply = shareChart(*backend, c.ttl, c.signedIn ? alice : QString());
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
    if (c.status != 200) {
      // Checked both ways: the refusal for guests has to contain the word, and the others must
      // not, or the client would show its session text for a plain input error.
      EXPECT_EQ(QString::fromUtf8(reply.body).contains(QStringLiteral("ttlDays")), c.mentionsTtlDays) << c.what;
    }
  }
  // Without chart data nothing is stored.
  const TBackendReply empty = backend->request("POST", QStringLiteral("/functions/v1/share-create"),
                                               json(QJsonObject{{QStringLiteral("options"), QJsonObject{{QStringLiteral("ttlDays"), 1}}}}));
  // The options are valid here and a guest may ask for one day, so the missing input is the reason
  // for the refusal.
  EXPECT_EQ(empty.status, 400);
}

TEST_F(BackendServer, ConfigurationsAndThemesAreReadByIdButNeverListed) {
  const struct {
    // Both kinds are built alike: a table of records, and a table of settings whose rows point to
    // their record through the key column. The same checks therefore run for each pair of names.
    const char* table;
    const char* settings;
    const char* key;
  } kinds[] = {
      {"horoscope_configurations", "horoscope_configuration_settings", "configuration_id"},
      {"horoscope_themes", "horoscope_theme_settings", "theme_id"},
  };
  for (const auto& k : kinds) {
    const QString table = QString::fromLatin1(k.table);
    const QString settings = QString::fromLatin1(k.settings);
    const QString key = QString::fromLatin1(k.key);
    const TBackendReply created = rest("POST", table, alice, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("Mine")}}));
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const QString id = created.json().array().first().toObject().value(QStringLiteral("id")).toString();
    // The settings row names its record by id, and that column is the one others must filter by to
    // read it.
    ASSERT_EQ(rest("POST", settings, alice,
                   json(QJsonObject{{key, id}, {QStringLiteral("setting_key"), QStringLiteral("k")}, {QStringLiteral("setting_value"), QStringLiteral("v")}}))
                  .status,
              201);

    // Another signed-in user and an anonymous caller get the same treatment. Bob creates no
    // configurations or themes in this suite, so the empty lists below can be expected exactly.
    for (const QString& reader : {bob, QString()}) {
      const QJsonArray record = rest("GET", table + QStringLiteral("?id=eq.") + id, reader).json().array();
      ASSERT_EQ(record.size(), 1) << k.table;
      EXPECT_EQ(record.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Mine"));
      const QJsonArray rows = rest("GET", settings + QStringLiteral("?") + key + QStringLiteral("=eq.") + id, reader).json().array();
      ASSERT_EQ(rows.size(), 1) << k.settings;
      EXPECT_EQ(rows.first().toObject().value(QStringLiteral("setting_value")).toString(), QStringLiteral("v"));

      // Listing, other filters or a wider condition beside the id show nothing of alice's.
      EXPECT_EQ(rest("GET", table, reader).json().array().size(), 0) << k.table;
      EXPECT_EQ(rest("GET", settings, reader).json().array().size(), 0) << k.settings;
      EXPECT_EQ(rest("GET", table + QStringLiteral("?id=neq.x"), reader).json().array().size(), 0) << k.table;
      // The id still stands as a condition of its own here, and the or beside it can at most
      // narrow the result, so the one row is shown. In the next line the real id appears just
      // inside the or, next to an id that matches nothing, and that does not open the row.
      EXPECT_EQ(rest("GET", table + QStringLiteral("?id=eq.") + id + QStringLiteral("&or=(id.neq.x)"), reader).json().array().size(), 1);
      EXPECT_EQ(rest("GET", table + QStringLiteral("?id=eq.other&or=(id.eq.") + id + QStringLiteral(")"), reader).json().array().size(), 0);
    }
    // Reading by id never lets another change the record.
    EXPECT_EQ(rest("PATCH", table + QStringLiteral("?id=eq.") + id, bob, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("Taken")}}))
                  .json().array().size(),
              0);
    // The filter is the one that lets bob read these settings, yet the list of deleted rows is
    // empty: reading and writing follow different rules.
    EXPECT_EQ(rest("DELETE", settings + QStringLiteral("?") + key + QStringLiteral("=eq.") + id, bob).json().array().size(), 0);
    EXPECT_EQ(rest("GET", table + QStringLiteral("?id=eq.") + id, alice).json().array().first().toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Mine"));
  }
}

// Record times in the forms other clients write them (a time without an offset, which is universal time as the
// hosted backend reads it, an offset, no milliseconds, a blank for the "T") are moments: filters and orders compare
// instants, and the rows read back in one form.
TEST_F(BackendServer, RecordTimesCompareAsInstantsWhateverFormTheirWriterGave) {
  // Each row is named after its instant in UTC, so the expected lists can be read directly.
  // Compared as text the stamps would sort differently: "T11:30:00.000-05:00" looks like the
  // earliest but is 16:30, and "15:00:00+02" is 13:00.
  const QString userId = userIdOf(alice);
  // By instant: 11:30, 12:00, 13:00, 14:00, 16:30 (UTC).
  const QList<std::pair<QString, QString>> written{{"at 16:30", "2026-03-01T11:30:00.000-05:00"},
                                                   {"at 11:30", "2026-03-01T11:30:00.000"},
                                                   {"at 14:00", "2026-03-01T14:00:00.000Z"},
                                                   {"at 12:00", "2026-03-01T12:00:00+00:00"},
                                                   {"at 13:00", "2026-03-01 15:00:00+02"}};
  QStringList ids;
  for (const auto& [name, stamp] : written) {
    const TBackendReply created = rest("POST", QStringLiteral("horoscope_configurations"), alice,
                                       json(QJsonObject{{QStringLiteral("user_id"), userId}, {QStringLiteral("name"), name},
                                                        {QStringLiteral("created_at"), stamp}, {QStringLiteral("updated_at"), stamp}}));
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    ids << created.json().array().first().toObject().value(QStringLiteral("id")).toString();
  }
  // Alice may own other configurations from earlier tests, so every query is limited to the five
  // ids made here. The closing "&" lets the rest of a query be appended.
  const QString these = QStringLiteral("horoscope_configurations?id=in.(") + ids.join(QLatin1Char(',')) + QStringLiteral(")&");
  // The characters that form the query syntax are left as they are, and the rest is
  // percent-encoded. This matters for the "+" of an offset, which could otherwise be read as a
  // blank.
  const auto names = [&](const char* query) {
    QStringList out;
    for (const auto& row : rest("GET", these + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(query), "=&.,()")), alice).json().array())
      out << row.toObject().value(QStringLiteral("name")).toString();
    return out.join(QStringLiteral(", ")).toStdString();
  };
  const struct {
    // The bounds come in mixed forms as well: 09:00-05:00 is 14:00 UTC, so gte keeps 14:00 and
    // 16:30, and 08:00-05:00 in the last list is 13:00. lt and lte at noon differ by exactly the
    // row stored at 12:00.
    const char* query;
    const char* expected;
  } cases[] = {
      {"order=updated_at.asc", "at 11:30, at 12:00, at 13:00, at 14:00, at 16:30"},
      {"order=created_at.desc", "at 16:30, at 14:00, at 13:00, at 12:00, at 11:30"},
      {"updated_at=lt.2026-03-01T12:00:00.000Z&order=updated_at", "at 11:30"},
      {"updated_at=lte.2026-03-01T12:00:00.000&order=updated_at", "at 11:30, at 12:00"},
      {"updated_at=gte.2026-03-01T09:00:00-05:00&order=updated_at", "at 14:00, at 16:30"},
      {"updated_at=gt.2026-03-01T13:00:00.000+00:00&order=updated_at", "at 14:00, at 16:30"},
      {"updated_at=eq.2026-03-01T16:30:00Z", "at 16:30"},
      {"updated_at=in.(2026-03-01T11:30:00Z,2026-03-01T08:00:00-05:00)&order=updated_at", "at 11:30, at 13:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.query), c.expected) << c.query;
  const QJsonObject latest = rest("GET", these + QStringLiteral("order=updated_at.desc&limit=1"), alice).json().array().first().toObject();
  // This row was written as 11:30 with an offset of -05:00. It reads back in UTC, with
  // milliseconds and a "Z", which is the one form the server gives out.
  EXPECT_EQ(latest.value(QStringLiteral("updated_at")).toString().toStdString(), "2026-03-01T16:30:00.000Z");
  EXPECT_EQ(latest.value(QStringLiteral("created_at")).toString().toStdString(), "2026-03-01T16:30:00.000Z");
}

// Record times stored in another form before the server kept them as moments are moments once it starts again.
TEST_F(BackendServer, RecordTimesStoredBeforeInAnotherFormAreMomentsAfterAStart) {
  // This test stops and restarts its server, so it cannot use the shared one. The first object
  // stays in existence after its stop, because its storage is edited and then handed to the
  // second.
  auto first = std::make_unique<TBackendProcess>();
  ASSERT_TRUE(first->isRunning()) << first->error().toStdString();
  const QString token = first->createUser(QStringLiteral("dora@example.com")).value(QStringLiteral("access_token")).toString();
  const TBackendReply created = first->request("POST", QStringLiteral("/rest/v1/horoscope_configurations"),
                                               json(QJsonObject{{QStringLiteral("name"), QStringLiteral("Mine")}}), token, representation);
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const QString id = created.json().array().first().toObject().value(QStringLiteral("id")).toString();
  // The server must have stopped before its storage is edited, and the changed rows are converted
  // when a server next starts on it.
  first->stop();
  // Stored as an older server left it: the one-time conversion (PostgreSQL's migration, SQLite's marked version)
  // runs again.
  ASSERT_TRUE(writeStored(*first, QStringLiteral("UPDATE horoscope_configurations SET updated_at = '2026-03-01T11:30:00.000-05:00', "
                                                 "created_at = '2026-03-01 11:30:00' WHERE id = '%1';%2")
                                      .arg(id, first->databaseUrl().isEmpty() ? QStringLiteral(" PRAGMA user_version = 0;")
                                                                              : QStringLiteral(" DELETE FROM schema_migrations WHERE version = 16;"))));

  // The second server takes over the first one's storage. The token issued by the first is used
  // below without a new sign-in, so sessions must survive the restart too.
  TBackendProcess second(TBackendOptions{.sameStorageAs = first.get()});
  ASSERT_TRUE(second.isRunning()) << second.error().toStdString();
  const QString byId = QStringLiteral("/rest/v1/horoscope_configurations?id=eq.") + id;
  const QJsonObject row = second.request("GET", byId, {}, token).json().array().first().toObject();
  // 11:30 at -05:00 becomes 16:30 UTC, while the created_at written with a blank and no offset is
  // taken as UTC and stays at 11:30.
  EXPECT_EQ(row.value(QStringLiteral("updated_at")).toString().toStdString(), "2026-03-01T16:30:00.000Z");
  EXPECT_EQ(row.value(QStringLiteral("created_at")).toString().toStdString(), "2026-03-01T11:30:00.000Z");
  // As text the old value "T11:30" would sort before noon and the row would be found. As an
  // instant it is 16:30, so the answer is empty.
  EXPECT_EQ(second.request("GET", byId + QStringLiteral("&updated_at=lt.2026-03-01T12:00:00.000Z"), {}, token).json().array().size(), 0);
}

// The events generator once gave moments to the whole minute (up to 59 s late); seeding again with moments to the
// second moves those rows instead of adding each event a second time.
TEST_F(BackendServer, EventsSeededAgainMoveTheMinuteRoundedRowsInsteadOfAddingRows) {
  QTemporaryDir dir;
  // Writes the rows as an SQL script and runs the server program on it as a separate process, with
  // the storage arguments of the shared server. It returns what the program printed, which is the
  // number of events it took in.
  const auto import = [&](const QString& name, const QByteArray& rows) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("INSERT INTO public_events (planet_1, planet_2, type, value, description, time_stamp) VALUES\n" + rows + ";\n");
    // The script has to be written out completely before the other process opens it.
    file.close();
    QProcess load;
    load.start(TBackendProcess::programPath(), backend->storageArguments() + QStringList{QStringLiteral("--import-events"), path});
    EXPECT_TRUE(load.waitForFinished(testDeadlineMs()));
    EXPECT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();
    return QString::fromUtf8(load.readAllStandardOutput()).trimmed();
  };
  // queryValue gives one value at a time, so the rows are fetched one by one: the number already
  // collected is the next offset, and an empty value ends the loop. The year 2031 keeps the events
  // of this test apart from any others, and the fixed order makes the offsets reliable.
  const auto stored = [] {
    QStringList rows;
    for (QString row; !(row = backend->queryValue(QStringLiteral("SELECT value || ' ' || time_stamp FROM public_events WHERE "
                                                                 "time_stamp LIKE '2031-%' ORDER BY time_stamp LIMIT 1 OFFSET %1")
                                                      .arg(rows.size())))
                            .isEmpty();)
      rows << row;
    return rows.join(QStringLiteral(", ")).toStdString();
  };
  EXPECT_EQ(import(QStringLiteral("minutes.sql"),
                   "('sun', NULL, 'ingress', 'aries', NULL, '2031-03-20 20:41:00+00:00'),\n"
                   "('mars', 'venus', 'aspect', 'conjunction', NULL, '2031-05-02 07:13:00+00:00')"),
            QStringLiteral("imported 2 public events"));
  // The first two are the same events 57 and 59 seconds earlier, so they must replace the rounded
  // rows. The sextile falls within the same minute and has the same planets as the conjunction but
  // another value, so it is an event of its own and must be added.
  const QByteArray seconds = "('sun', NULL, 'ingress', 'aries', NULL, '2031-03-20 20:40:03+00:00'),\n"
                             "('mars', 'venus', 'aspect', 'conjunction', NULL, '2031-05-02 07:12:01+00:00'),\n"
                             "('mars', 'venus', 'aspect', 'sextile', NULL, '2031-05-02 07:12:30+00:00')";
  // Two moved rows and one new row count as three. The stored list then has three entries and not
  // five, with the times in the server's own form.
  EXPECT_EQ(import(QStringLiteral("seconds.sql"), seconds), QStringLiteral("imported 3 public events"));
  const std::string expected("aries 2031-03-20T20:40:03.000Z, conjunction 2031-05-02T07:12:01.000Z, sextile 2031-05-02T07:12:30.000Z");
  EXPECT_EQ(stored(), expected);
  // The same script once more changes nothing.
  EXPECT_EQ(import(QStringLiteral("again.sql"), seconds), QStringLiteral("imported 0 public events"));
  EXPECT_EQ(stored(), expected);
}

}  // namespace
