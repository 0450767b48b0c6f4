// Requests probed from outside: replayed function answers, sizes, bad queries, single-object answers,
// a deleted chat's messages, and the data folder's permissions.
#include "backend_probe/probe_fixture.h"
#include "support/scripted_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// Drives a backend process over HTTP and checks the statuses, headers and bodies it answers with
// and, in places, what it leaves on disk. The fixture starts one process and two accounts for its
// whole suite, so rows written by one test stay visible to the next, and tests keep apart by using
// their own addresses, names and ids. Function calls go through one helper and table access
// through another, while raw connections serve where a body is announced but not sent. The last
// test stands outside the fixture, because it needs its own process with special settings and a
// scripted model.
class ProbeRequests : public ::testing::Test {
 protected:
  // The process must be up before an account can be created: ASSERT_TRUE returns from this
  // function when it is not, and both tokens then stay empty.
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    alice = backend->createUser(QStringLiteral("alice-p@example.com")).value(QStringLiteral("access_token")).toString();
    bob = backend->createUser(QStringLiteral("bob-p@example.com")).value(QStringLiteral("access_token")).toString();
  }
  static void TearDownTestSuite() { delete backend; }
  // An empty key sends no Idempotency-Key header at all, rather than an empty one, so such calls
  // take no part in replaying.
  static TBackendReply call(const QString& function, const QJsonObject& body, const QString& token = {}, const QByteArray& key = {}) {
    QMap<QByteArray, QByteArray> headers;
    if (!key.isEmpty()) headers.insert("Idempotency-Key", key);
    return backend->request("POST", QStringLiteral("/functions/v1/") + function, json(body), token, headers);
  }
  // The default Prefer header makes a write answer with the rows it touched, from which tests read
  // new ids or count changes. Passing headers replaces the whole default map, so a caller who
  // still wants those rows must repeat Prefer.
  static TBackendReply rest(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = {},
                            const QMap<QByteArray, QByteArray>& headers = {{"Prefer", "return=representation"}}) {
    return backend->request(method, QStringLiteral("/rest/v1/") + path, body, token, headers);
  }
  // The database and its journal as stored on disk.
  static QByteArray databaseBytes() { return backend->storedBytes(); }

  static inline TBackendProcess* backend = nullptr;
  static inline QString alice;
  static inline QString bob;
};

// Replayed answers are kept for a day, those carrying a sign-in token never in the clear; the keyring, read
// again alike, is not kept at all.
TEST_F(ProbeRequests, AnswersKeptForRetriesHoldNoSecretInTheClear) {
  const TBackendReply keys = call(QStringLiteral("encryption-get-key"), {}, alice, "key-call-1");
  ASSERT_EQ(keys.status, 200);
  const QString key = keys.object().value(QStringLiteral("keys")).toArray().first().toObject().value(QStringLiteral("key")).toString();
  // An empty byte array is found in any other, so without this stop the searches of the stored
  // bytes below would tell nothing about the key.
  ASSERT_FALSE(key.isEmpty());
  const TBackendReply again = call(QStringLiteral("encryption-get-key"), {}, alice, "key-call-1");
  // The same retry key is sent twice, yet the second answer must not be marked as replayed. Its
  // equal body then shows that the keyring was read afresh and had not changed in between.
  EXPECT_FALSE(again.headers.contains("idempotent-replayed"));
  EXPECT_EQ(again.body, keys.body);

  const QString email = QStringLiteral("replayed-signup@example.com");
  backend->request("POST", QStringLiteral("/auth/v1/signup"), credentials(email, QStringLiteral("password1")));
  // The link token is looked up by address, so the sign-up has to be posted first.
  const TBackendReply confirmed = call(QStringLiteral("account-complete-signup"),
                                       {{QStringLiteral("token"), backend->linkToken(QStringLiteral("signup"), email)},
                                        {QStringLiteral("code_verifier"), TBackendProcess::signUpVerifier()}}, {}, "signup-call-1");
  const QString signInToken = confirmed.object().value(QStringLiteral("signInToken")).toString();
  ASSERT_FALSE(signInToken.isEmpty());

  // Read only after all the calls above, so that whatever they stored is among these bytes. An
  // empty result would let each search below pass without having looked at anything.
  const QByteArray stored = databaseBytes();
  ASSERT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains(key.toLatin1()));
  // The key arrives as base64 text but could be stored as the raw bytes it encodes, which the
  // search for the text would miss.
  EXPECT_FALSE(stored.contains(QByteArray::fromBase64(key.toLatin1())));
  EXPECT_FALSE(stored.contains(signInToken.toLatin1()));
}

// An anonymous caller who guesses or reuses another's key does not get that caller's answer.
TEST_F(ProbeRequests, AnonymousCallersDoNotShareReplayedAnswers) {
  const QString email = QStringLiteral("anon-replay@example.com");
  backend->request("POST", QStringLiteral("/auth/v1/signup"), credentials(email, QStringLiteral("password1")));
  const TBackendReply first = call(QStringLiteral("account-complete-signup"),
                                   {{QStringLiteral("token"), backend->linkToken(QStringLiteral("signup"), email)},
                                        {QStringLiteral("code_verifier"), TBackendProcess::signUpVerifier()}}, {}, "shared-key");
  ASSERT_TRUE(first.object().contains(QStringLiteral("signInToken")));
  // Same retry key and again no sign-in, but another body. A 400 shows that the guessed token was
  // judged on its own, where a replay would have repeated the first answer with its sign-in token.
  const TBackendReply other = call(QStringLiteral("account-complete-signup"), {{QStringLiteral("token"), QStringLiteral("guess")}}, {}, "shared-key");
  EXPECT_EQ(other.status, 400);
  EXPECT_FALSE(other.object().contains(QStringLiteral("signInToken")));
}

TEST_F(ProbeRequests, BodiesAndTextsAreLimited) {
  // A body announced too large is refused before it is sent at all.
  TRawConnection huge(backend->url());
  // 67108864 is 64 MiB, announced with none of it following. A server that waited for the body
  // would never answer, so the 413 can only come from the head.
  huge.send("POST /rest/v1/horoscopes HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 67108864\r\n\r\n");
  EXPECT_EQ(huge.firstStatus(), 413);

  const QString twoMiB(2 * 1024 * 1024, QLatin1Char('a'));
  const QString longText(70 * 1024, QLatin1Char('a'));
  // Base64 turns 3 bytes into 4 characters, so 3 MiB become exactly 4 MiB. As 3 MiB divides by 3
  // there is no padding, and three copies joined make 12 MiB.
  const QString screenshot = QString::fromLatin1(QByteArray(3 * 1024 * 1024, 'p').toBase64());
  // Two limits are told apart by status: 413 for a whole body that is too large, 400 for a single
  // text that is too long inside an acceptable body. The body limit depends on the path: 2 MiB is
  // too much for a row or a sign-up, while feedback takes 4 MiB and is refused at 12.
  const struct {
    const char* what;
    QString path;
    QJsonObject body;
    QString token;
    int status;
  } cases[] = {
      {"2 MiB row", QStringLiteral("/rest/v1/horoscopes"), {{QStringLiteral("name"), twoMiB}}, alice, 413},
      {"2 MiB sign-up", QStringLiteral("/auth/v1/signup"),
       {{QStringLiteral("email"), QStringLiteral("big@example.com")}, {QStringLiteral("password"), QStringLiteral("password1")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("x"), twoMiB}}}}, {}, 413},
      {"70 KiB text column", QStringLiteral("/rest/v1/horoscopes"), {{QStringLiteral("name"), longText}}, alice, 400},
      {"70 KiB sign-up metadata", QStringLiteral("/auth/v1/signup"),
       {{QStringLiteral("email"), QStringLiteral("meta@example.com")}, {QStringLiteral("password"), QStringLiteral("password1")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("x"), longText}}}}, {}, 400},
      {"70 KiB feedback text", QStringLiteral("/functions/v1/feedback-send-feedback"), {{QStringLiteral("feedbackText"), longText}}, {}, 400},
      {"4 MiB feedback with a screenshot", QStringLiteral("/functions/v1/feedback-send-feedback"),
       {{QStringLiteral("feedbackText"), QStringLiteral("look")}, {QStringLiteral("screenshot"), screenshot}}, {}, 200},
      {"12 MiB feedback", QStringLiteral("/functions/v1/feedback-send-feedback"),
       {{QStringLiteral("feedbackText"), QStringLiteral("look")}, {QStringLiteral("screenshot"), screenshot + screenshot + screenshot}}, {}, 413},
  };
  for (const auto& c : cases) {
    const QByteArray body = json(c.body);
    if (c.status != 413) {
      EXPECT_EQ(backend->request("POST", c.path, body, c.token).status, c.status) << c.what;
      continue;
    }
    // Refused by the length its head announces, nothing of it read: the connection goes with the answer.
    TRawConnection connection(backend->url());
    // The head carries the API key and, where the case has one, the token, which leaves the length
    // as the reason for a refusal. The length is that of the real serialised body, though the body
    // itself is never sent.
    connection.send("POST " + c.path.toLatin1() + " HTTP/1.1\r\nHost: x\r\napikey: " + backend->anonKey().toLatin1() + "\r\n" +
                    (c.token.isEmpty() ? QByteArray() : "Authorization: Bearer " + c.token.toLatin1() + "\r\n") +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
    EXPECT_EQ(connection.firstStatus(), 413) << c.what;
    // Kept open, the connection would be out of step: the server could not tell the bytes of the
    // unread body from the next request.
    EXPECT_TRUE(connection.closes()) << c.what;
  }
}

TEST_F(ProbeRequests, FeedbackIsLimitedPerCallerAndDay) {
  // A new account starts with nothing counted, whatever feedback other tests have sent.
  const QString carol = backend->createUser(QStringLiteral("carol-p@example.com")).value(QStringLiteral("access_token")).toString();
  int accepted = 0;
  // Calls 0 to 19 use up the allowance of 20 and call 20, the twenty-first, gets 429. The calls
  // carry no retry key, so none is answered from an earlier one.
  for (int i = 0; i < 21; ++i) {
    const int status = call(QStringLiteral("feedback-send-feedback"), {{QStringLiteral("feedbackText"), QStringLiteral("note %1").arg(i)}}, carol).status;
    accepted += status == 200;
    if (i == 20) EXPECT_EQ(status, 429);
  }
  // Catches a limit that sets in too early: if call 10 were already refused, the last status would
  // still be 429 but the sum would be lower.
  EXPECT_EQ(accepted, 20);
}

// Bad queries get a 4xx naming what was wrong, never a server error or SQL text.
TEST_F(ProbeRequests, BadInputIsAClientErrorWithoutSqlText) {
  const QString mine = rest("POST", QStringLiteral("horoscopes"), alice, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("m")}}))
                           .json().array().first().toObject().value(QStringLiteral("id")).toString();
  const QString bobs = rest("POST", QStringLiteral("horoscopes"), bob, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("b")}}))
                           .json().array().first().toObject().value(QStringLiteral("id")).toString();
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_FALSE(bobs.isEmpty());
  // Takes the one settings row this user may have. The later case posts a different id, so its 409
  // comes from the user having a row already, not from a repeated id.
  ASSERT_EQ(rest("POST", QStringLiteral("user_settings"), alice, json(QJsonObject{{QStringLiteral("id"), newId()}})).status, 201);
  QString manyFilters = QStringLiteral("horoscopes?select=id");
  // Each filter adds 11 characters and its number, so the query grows to about 29,000 characters.
  for (int i = 0; i < 2000; ++i) manyFilters += QStringLiteral("&name=neq.x%1").arg(i);

  const struct {
    const char* what;
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
  } cases[] = {
      {"two directions", "GET", QStringLiteral("horoscopes?order=name.asc.desc"), {}, 400},
      {"two null places", "GET", QStringLiteral("horoscopes?order=name.nullsfirst.nullslast"), {}, 400},
      {"2000 filters", "GET", manyFilters, {}, 400},
      {"renamed to another user's row", "PATCH", QStringLiteral("horoscopes?id=eq.") + mine, {{QStringLiteral("id"), bobs}}, 409},
      {"a second settings row", "POST", QStringLiteral("user_settings"), {{QStringLiteral("id"), newId()}}, 409},
  };
  for (const auto& c : cases) {
    // A GET goes out with no body, since an empty object would be serialised as "{}" and sent.
    const TBackendReply reply = rest(c.method, c.path, alice, c.method == "GET" ? QByteArray() : json(c.body));
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
    // The search is case-sensitive: it finds SQL keywords in capitals and the database's own error
    // wording, while an ordinary message may still say "update".
    for (const char* sql : {"SELECT", "UPDATE", "INSERT", "constraint failed", "SQLITE"}) {
      EXPECT_FALSE(reply.body.contains(sql)) << c.what << ": " << reply.body.toStdString();
    }
  }
  // Read with the owner's token, the row still has its own name, so the refused rename did not
  // overwrite it.
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes?id=eq.") + bobs, bob).json().array().first().toObject().value(QStringLiteral("name")).toString(),
            QStringLiteral("b"));
}

// One object asked for and several rows affected: refused before anything is written or deleted.
TEST_F(ProbeRequests, ASingleObjectAnswerOverSeveralRowsChangesNothing) {
  // The Accept type asks for one bare object instead of an array. Prefer is repeated because this
  // map replaces the helper's default.
  const QMap<QByteArray, QByteArray> single{{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}};
  // Both rows share a name, so a single filter matches the two of them in the later update and
  // delete.
  const QJsonArray two{QJsonObject{{QStringLiteral("name"), QStringLiteral("twin")}}, QJsonObject{{QStringLiteral("name"), QStringLiteral("twin")}}};
  EXPECT_EQ(rest("POST", QStringLiteral("horoscopes"), bob, json(two), single).status, 406);
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes?name=eq.twin"), bob).json().array().size(), 0);

  // The same rows without the single-object header are accepted, which gives the next two requests
  // something to affect.
  ASSERT_EQ(rest("POST", QStringLiteral("horoscopes"), bob, json(two)).status, 201);
  EXPECT_EQ(rest("PATCH", QStringLiteral("horoscopes?name=eq.twin"), bob, json(QJsonObject{{QStringLiteral("description"), QStringLiteral("d")}}),
                 single).status, 406);
  EXPECT_EQ(rest("DELETE", QStringLiteral("horoscopes?name=eq.twin"), bob, {}, single).status, 406);
  const QJsonArray still = rest("GET", QStringLiteral("horoscopes?name=eq.twin"), bob).json().array();
  ASSERT_EQ(still.size(), 2);
  // Two rows left show that the delete did nothing, and a null description that the update did
  // nothing. The column has to be present in the answer: a missing one reads as undefined, for
  // which isNull() is false.
  for (const auto& row : still) EXPECT_TRUE(row.toObject().value(QStringLiteral("description")).isNull());
}

TEST_F(ProbeRequests, ADeletedChatsMessagesGoWithIt) {
  const QString chat = newId();
  ASSERT_EQ(rest("POST", QStringLiteral("chats"), alice, json(QJsonObject{{QStringLiteral("id"), chat}})).status, 201);
  ASSERT_EQ(rest("POST", QStringLiteral("messages"), alice,
                 json(QJsonObject{{QStringLiteral("chat_id"), chat}, {QStringLiteral("content"), QStringLiteral("private")}})).status, 201);
  ASSERT_EQ(rest("DELETE", QStringLiteral("chats?id=eq.") + chat, alice).status, 200);

  // Another user takes over the freed chat id. Messages left behind under that id would now belong
  // to a chat of his.
  ASSERT_EQ(rest("POST", QStringLiteral("chats"), bob, json(QJsonObject{{QStringLiteral("id"), chat}})).status, 201);
  // No filter is needed, as this user writes no messages in the suite: any row in the answer would
  // be a leftover. The update below checks the same for writing, since it answers with the rows it
  // changed.
  EXPECT_EQ(rest("GET", QStringLiteral("messages"), bob).json().array().size(), 0);
  EXPECT_EQ(rest("PATCH", QStringLiteral("messages"), bob, json(QJsonObject{{QStringLiteral("content"), QStringLiteral("x")}})).json().array().size(), 0);
}

// The database, its journal and the mails (live links) are readable by the server's user alone.
TEST_F(ProbeRequests, TheDataFolderIsTheOwnersAlone) {
  // Posted so that the outbox holds at least one mail whose permissions can be checked.
  backend->request("POST", QStringLiteral("/auth/v1/signup"), credentials(QStringLiteral("perm@example.com"), QStringLiteral("password1")));
  // The owner's bits are left out of the mask. A file with mode 0600 gives 0, while 0640 leaves
  // ReadGroup and fails.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther | QFileDevice::ExeOther;
  int checked = 0;
  // Hidden entries and subfolders are included, but not "." and "..", the latter of which would
  // bring in the parent folder's permissions.
  QDirIterator it(backend->dataDir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry = it.nextFileInfo();
    EXPECT_EQ(entry.permissions() & others, 0) << entry.filePath().toStdString();
    ++checked;
  }
  // database, journal (SQLite's, in the folder), settings, outbox, a mail, storage
  EXPECT_GE(checked, TBackendProcess::usesPostgres() ? 4 : 5);
}

// A call whose answer could not be stored for its retries (the database refusing it: a test switch here) keeps the
// answer in the process while its retry key stays claimed, ten minutes, and nothing of its request: calls with large
// bodies leave the server's memory where it was, and a retry still gets the first answer. The assistant's calls here:
// once the model has answered, whatever the call answers is kept, and its last step fails with its answer's store.
TEST(ProbeUnkeptAnswers, ACallWhoseAnswerCouldNotBeStoredHoldsNothingOfItsRequest) {
  const QJsonObject said{{QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                                {QStringLiteral("content"), QStringLiteral("Lost")}}}};
  // Declared before the backend and so destroyed after it, which keeps the model reachable for as
  // long as the backend runs.
  TScriptedServer model({{.status = 200, .body = json(QJsonObject{{QStringLiteral("choices"), QJsonArray{said}}})}});
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("assistant_url"), model.url().toString() + QStringLiteral("/v1")},
                                                       {QStringLiteral("assistant_model"), QStringLiteral("test-model")}},
                                          .arguments = {QStringLiteral("--test-fail-answer-store")},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount asker = probeAccount(backend, QStringLiteral("unkept@example.com"), QStringLiteral("tester"));
  // Makes the requests large enough to show: 120 of them at 190,000 characters are about 23 MB for
  // one copy each, and some 45 MB with a decoded copy beside it.
  const QString padding(190 * 1000, QLatin1Char('x'));
  const QString chat = newId();
  // The number alone decides the retry key and the rest of the request is the same, so a new
  // number is a new call and a repeated one is an exact retry.
  const auto call = [&](int i) {
    return backend.request("POST", QStringLiteral("/functions/v1/chat-call-agent"),
                           json(QJsonObject{{QStringLiteral("chat_id"), chat}, {QStringLiteral("message"), QStringLiteral("Why?")},
                                            {QStringLiteral("model"), QStringLiteral("fast")}, {QStringLiteral("padding"), padding}}),
                           asker.token, {{"Idempotency-Key", "unkept-" + QByteArray::number(i)}});
  };
  // The server's memory once it has settled (its connections' caches filled, what the allocator keeps found).
  constexpr int kFirst = 32;
  constexpr int kCalls = kFirst + 120;
  // These calls only warm the server up. They fail with 503 like the measured ones, so both groups
  // take the same path.
  for (int i = 0; i < kFirst; ++i) ASSERT_EQ(call(i).status, 503) << i;
  const qint64 floor = serverMemory(backend, "VmRSS:");
  for (int i = kFirst; i < kCalls; ++i) ASSERT_EQ(call(i).status, 503) << i;
  // Growth over the 120 calls after the warm-up. The bound of 16 << 20 is 16 MiB, well under what
  // held requests would add, yet with room for the kept answers and ordinary drift.
  const qint64 grown = serverMemory(backend, "VmRSS:") - floor;
  // Proves that storing the answer did fail. Without it, low memory growth could simply mean that
  // the switch had no effect.
  EXPECT_TRUE(backend.log().contains("left its retry key claimed")) << backend.log().toStdString();
  // Held whole (each its body and the body's decoded object), the requests after the floor took 45 MB and more.
  if (kPeaksTellTheServersMemory) EXPECT_LT(grown, 16 << 20) << "grown over the floor of " << floor;
  // Repeats call 32, the first one after the floor was taken and so the oldest of those measured.
  const TBackendReply retried = call(kFirst);
  EXPECT_EQ(retried.status, 503);
  // The status alone would not tell a replay from another failure, as both are 503. The header
  // does, and the model's count confirms it by staying at 152 instead of reaching 153.
  EXPECT_EQ(retried.headers.value("idempotent-replayed"), "true");
  EXPECT_EQ(model.requests().size(), kCalls) << "the retry asked the model again";
}

}  // namespace
