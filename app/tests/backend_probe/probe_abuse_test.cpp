// The backend under abuse from outside: long texts, floods from one client, guessed passwords, slow and large
// bodies, held connections and notice sockets. Clients on other loopback addresses (127.0.0.x) stand for
// other machines.
#include "backend_probe/probe_fixture.h"
#include "support/postgres_cluster.h"

#include <QProcess>
#include <QTimer>

namespace {

QString signInPath() { return QStringLiteral("/auth/v1/token?grant_type=password"); }

QList<QJsonObject> mailsTo(const TBackendProcess& backend, const QString& to) {
  QList<QJsonObject> out;
  for (const QJsonObject& mail : backend.mails())
    if (mail.value(QStringLiteral("to")).toString() == to) out << mail;
  return out;
}

using ProbeAbuse = WithBackend<::testing::Test>;

// Long accented texts are refused by their length before any work on them (their folding used to take seconds and
// hold every other request), and a refused one counts as no sign-in attempt.
TEST_F(ProbeAbuse, OverlongFieldsAreRefusedBeforeAnyWork) {
  // Signed in: an anonymous caller's body is refused by its length before it is read.
  const QString token = backend->createUser(QStringLiteral("overlong@example.com")).value(QStringLiteral("access_token")).toString();
  const QByteArray search = json(QJsonObject{
      {QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
      {QStringLiteral("method"), QStringLiteral("POST")},
      {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), QString(400000, QChar(0xE9))}}}});
  const TBackendReply place = backend->request("POST", QStringLiteral("/functions/v1/utils-get-data-from-url"), search, token);
  EXPECT_EQ(place.status, 400) << place.body.left(200).toStdString();

  backend->createUser(QStringLiteral("accented@example.com"));
  const QString accented = QString(QStringLiteral("e\u0301")).repeated(2000) + QStringLiteral("@example.com");
  // More than the per-client limit of failed attempts, none of them counted.
  for (int i = 0; i < 21; ++i) {
    const TRawReply refused = rawRequest(*backend, QStringLiteral("127.0.0.21"), "POST", signInPath(), credentials(accented, QStringLiteral("x")));
    ASSERT_EQ(refused.status, 400) << refused.body.toStdString();
  }
  EXPECT_EQ(rawRequest(*backend, QStringLiteral("127.0.0.21"), "POST", signInPath(),
                       credentials(QStringLiteral("accented@example.com"), QStringLiteral("password1"))).status,
            200);
}

// A flood of sign-ups from one client makes few accounts, and the owner's sign-ins from elsewhere meanwhile get in.
TEST(ProbeAbuseFloods, ASignUpFloodOfOneClientNeitherMakesAccountsNorKeepsOthersOut) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("sign_ups_per_client_hour"), 5}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  backend.createUser(QStringLiteral("owner@example.com"));
  TRawBatch batch(backend);
  for (int i = 0; i < 100; ++i)
    batch.add(QStringLiteral("127.0.0.22"), "POST", QStringLiteral("/auth/v1/signup"),
              credentials(QStringLiteral("flood%1@example.com").arg(i), QStringLiteral("password1")));
  for (int i = 0; i < 10; ++i)
    batch.add(QStringLiteral("127.0.0.%1").arg(80 + i), "POST", signInPath(), credentials(QStringLiteral("owner@example.com"), QStringLiteral("password1")));
  const QList<TRawReply> replies = batch.wait();
  const auto signedUp = std::count_if(replies.begin(), replies.begin() + 100, [](const TRawReply& r) { return r.status == 200; });
  EXPECT_LE(signedUp, 5);
  for (qsizetype i = 100; i < replies.size(); ++i) EXPECT_EQ(replies[i].status, 200) << replies[i].body.toStdString();
  EXPECT_EQ(rawRequest(backend, QStringLiteral("127.0.0.23"), "POST", signInPath(),
                       credentials(QStringLiteral("owner@example.com"), QStringLiteral("password1"))).status,
            200);
}

// Wrong passwords from one client lock that client out of the account, never the owner at another address; many
// clients guessing together only slow the account's answers down.
TEST_F(ProbeAbuse, GuessedPasswordsNeverLockTheOwnerOut) {
  const QString email = QStringLiteral("guessed@example.com");
  backend->createUser(email);
  const QByteArray wrong = credentials(email, QStringLiteral("wrong-password"));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(rawRequest(*backend, QStringLiteral("127.0.0.31"), "POST", signInPath(), wrong).status, 400);
  const TRawReply locked = rawRequest(*backend, QStringLiteral("127.0.0.31"), "POST", signInPath(), credentials(email, QStringLiteral("password1")));
  EXPECT_EQ(locked.status, 429);
  EXPECT_TRUE(locked.head.toLower().contains("retry-after:"));
  EXPECT_EQ(rawRequest(*backend, QStringLiteral("127.0.0.32"), "POST", signInPath(), credentials(email, QStringLiteral("password1"))).status, 200);
  // Fifteen guesses from three more clients make twenty for the account: it is slowed, not locked.
  for (int client = 33; client < 36; ++client)
    for (int i = 0; i < 5; ++i) rawRequest(*backend, QStringLiteral("127.0.0.%1").arg(client), "POST", signInPath(), wrong);
  EXPECT_EQ(rawRequest(*backend, QStringLiteral("127.0.0.32"), "POST", signInPath(), credentials(email, QStringLiteral("password1"))).status, 200);
}

// Bodies share one memory budget (past it: 503 at once, with Retry-After), and a body must keep arriving: one that
// falls behind its pace is answered 408 and closed, whether or not the idle time would end it.
TEST(ProbeAbuseBodies, BodiesShareAMemoryBudgetAndMustKeepArriving) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("body_memory_bytes"), 4096},
                                                       {QStringLiteral("request_body_seconds"), 1},
                                                       {QStringLiteral("idle_seconds"), 600}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  // Three addresses take three quarters of the budget, the part open to all; a fourth body finds no room.
  std::vector<std::unique_ptr<TRawConnection>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::make_unique<TRawConnection>(backend.url(), QStringLiteral("127.0.0.%1").arg(101 + i)));
    waiting.back()->send(bodyHead(backend, QStringLiteral("/functions/v1/feedback-send-feedback"), 1000) + "{");
  }
  TRawConnection refused(backend.url(), QStringLiteral("127.0.0.104"));
  refused.send(bodyHead(backend, QStringLiteral("/functions/v1/feedback-send-feedback"), 100) + "{");
  EXPECT_EQ(refused.firstStatus(), 503);
  EXPECT_TRUE(refused.received.toLower().contains("retry-after:"));
  // Their pace ends the waiting bodies, answered; the budget is free again.
  for (const auto& connection : waiting) {
    EXPECT_EQ(connection->firstStatus(), 408);
    EXPECT_TRUE(connection->closes());
  }
  EXPECT_EQ(backend.request("POST", QStringLiteral("/functions/v1/feedback-send-feedback"),
                            json(QJsonObject{{QStringLiteral("feedbackText"), QStringLiteral("hello")}})).status,
            200);

  // One byte every 100 ms: the body falls behind at once and is answered 408 after its second; one over its limit
  // is answered 413 and closed at once, nothing of it read.
  for (const auto& [length, status] : {std::pair{qint64(200), 408}, std::pair{qint64(2 * 1024 * 1024), 413}}) {
    TRawConnection slow(backend.url());
    slow.send(bodyHead(backend, QStringLiteral("/rest/v1/horoscopes"), length));
    int sent = 0;
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
      if (sent < 200 && slow.socket.state() == QAbstractSocket::ConnectedState) {
        slow.send(" ");
        ++sent;
      }
    });
    drip.start(100);
    EXPECT_TRUE(waitUntil([&] { return slow.socket.state() == QAbstractSocket::UnconnectedState || sent >= 200; }, "the slow body's end"));
    EXPECT_LT(sent, 200) << length;
    EXPECT_EQ(slow.firstStatus(), status) << length;
  }
}

// A body is limited before it is read to what its request takes: an anonymous caller writes no rows and sends short
// fields (a sign-up two texts at their limit), feedback carries its screenshot, a signed-in user's table write its
// rows. A body past its limit is answered 413 and its connection closed at once; one within it is read.
TEST(ProbeAbuseBodies, BodiesAreLimitedToWhatTheirRequestTakes) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("request_body_seconds"), 600}, {QStringLiteral("idle_seconds"), 600}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = probeAccount(backend, QStringLiteral("limits@example.com"), {}).token;
  struct Case {
    const char* what;
    const char* path;
    qint64 length;
    bool signedIn;
    bool refused;
  };
  const QString signIn = signInPath();
  const Case cases[] = {
      {"an anonymous sign-in of 1 MiB", "/auth/v1/token?grant_type=password", 1 << 20, false, true},
      {"an anonymous table write of 1 MiB", "/rest/v1/horoscopes", 1 << 20, false, true},
      {"an anonymous place search of 200 KiB", "/functions/v1/utils-get-data-from-url", 200 << 10, false, true},
      {"an anonymous sign-up of 400 KiB", "/auth/v1/signup", 400 << 10, false, true},
      {"feedback of 8 MiB and a byte", "/functions/v1/feedback-send-feedback", (8 << 20) + 1, false, true},
      {"a signed-in table write of 1 MiB and a byte", "/rest/v1/horoscopes", (1 << 20) + 1, true, true},
      {"an anonymous sign-in of 192 KiB", "/auth/v1/token?grant_type=password", 192 << 10, false, false},
      {"an anonymous sign-up of 384 KiB", "/auth/v1/signup", 384 << 10, false, false},
      {"anonymous feedback of 8 MiB", "/functions/v1/feedback-send-feedback", 8 << 20, false, false},
      {"a signed-in table write of 1 MiB", "/rest/v1/horoscopes", 1 << 20, true, false},
  };
  for (const Case& c : cases) {
    TRawConnection connection(backend.url());
    connection.send(bodyHead(backend, QString::fromLatin1(c.path), c.length, c.signedIn ? token : QString()));
    if (c.refused) {
      EXPECT_EQ(connection.firstStatus(), 413) << c.what;
      EXPECT_TRUE(connection.closes("the refused body's connection closed")) << c.what;
      continue;
    }
    // An object of blanks: read whole, it gets the answer of its function.
    connection.send("{" + QByteArray(c.length - 2, ' ') + "}");
    const int status = connection.firstStatus();
    EXPECT_TRUE(status != 0 && status != 413) << c.what << ": " << status;
  }
}

// Slow bodies from one client address (anonymous feedback of 8 MiB and a signed-in user's table writes of 1 MiB,
// a byte of each sent) hold that address's share of the body budget alone: those past it are refused at once with
// Retry-After, and other users' writes and sign-ins are answered meanwhile.
TEST(ProbeAbuseBodies, SlowBodiesOfOneAddressLeaveOthersTheirRoom) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("request_body_seconds"), 600}, {QStringLiteral("idle_seconds"), 600}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount attacker = probeAccount(backend, QStringLiteral("slow-sender@example.com"), {});
  const TProbeAccount other = probeAccount(backend, QStringLiteral("patient@example.com"), {});
  const QString id = newId();
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(QJsonObject{{QStringLiteral("id"), id}}), other.token).status, 201);
  const QString from = QStringLiteral("127.0.0.111");
  struct TSlow {
    std::unique_ptr<TRawConnection> connection;
    qint64 length;
  };
  std::vector<TSlow> slow;
  for (int i = 0; i < 8; ++i) {
    for (const auto& [path, length, token] : {std::tuple{QStringLiteral("/functions/v1/feedback-send-feedback"), qint64(8 << 20), QString()},
                                              std::tuple{QStringLiteral("/rest/v1/horoscopes"), qint64(1 << 20), attacker.token}}) {
      slow.push_back({std::make_unique<TRawConnection>(backend.url(), from), length});
      slow.back().connection->send(bodyHead(backend, path, length, token) + "[");
    }
  }
  // The address's heads are all read once its next request is answered.
  ASSERT_EQ(rawRequest(backend, from, "GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
  for (int i = 0; i < 3; ++i) {
    const TRawReply changed = rawRequest(backend, QStringLiteral("127.0.0.112"), "PATCH", QStringLiteral("/rest/v1/horoscopes?id=eq.") + id,
                                         json(QJsonObject{{QStringLiteral("name"), QString::number(i)}}), other.token);
    EXPECT_EQ(changed.status, 204) << changed.body.toStdString();
    const TRawReply signedIn = rawRequest(backend, QStringLiteral("127.0.0.113"), "POST", signInPath(),
                                          credentials(QStringLiteral("patient@example.com"), QStringLiteral("password1")));
    EXPECT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
  }
  // What the address holds stays within its share, a quarter of the budget (64 MiB by default).
  qint64 held = 0;
  for (const TSlow& s : slow) {
    s.connection->received += s.connection->socket.readAll();
    if (s.connection->received.isEmpty()) {
      held += s.length;
    } else {
      EXPECT_TRUE(s.connection->received.startsWith("HTTP/1.1 503")) << s.connection->received.left(200).toStdString();
      EXPECT_TRUE(s.connection->received.toLower().contains("retry-after:"));
    }
  }
  EXPECT_LE(held, 16 << 20);
}

// Chart shares: the whole request counts against the limit, coordinates must be coordinates, one client makes a
// limited number of them.
TEST(ProbeAbuseShares, ShareCreationIsBoundedInSizeRangeAndCount) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("shares_per_client_hour"), 3}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const auto share = [](const QJsonObject& input, const QJsonObject& extraOptions = {}) {
    QJsonObject options{{QStringLiteral("ttlDays"), 7}};
    for (auto it = extraOptions.begin(); it != extraOptions.end(); ++it) options.insert(it.key(), it.value());
    return json(QJsonObject{{QStringLiteral("input"), input}, {QStringLiteral("options"), options}});
  };
  const QJsonObject chart{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("latitude"), 48.1}, {QStringLiteral("longitude"), 11.5}};
  const QString path = QStringLiteral("/functions/v1/share-create");
  struct Case {
    const char* what;
    QByteArray body;
  };
  const Case refused[] = {
      {"large options", share(chart, {{QStringLiteral("pad"), QString(70 * 1024, QLatin1Char('x'))}})},
      {"latitude 1e308", share({{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("latitude"), 1e308}, {QStringLiteral("longitude"), 0}})},
      {"longitude -181", share({{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("latitude"), 0}, {QStringLiteral("longitude"), -181}})},
      {"latitude as text", share({{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("latitude"), QStringLiteral("north")}})},
  };
  for (const Case& c : refused) EXPECT_EQ(backend.request("POST", path, c.body).status, 400) << c.what;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(backend.request("POST", path, share(chart)).status, 200);
  const TBackendReply limited = backend.request("POST", path, share(chart));
  EXPECT_EQ(limited.status, 429);
  EXPECT_TRUE(limited.headers.contains("retry-after"));
  EXPECT_EQ(rawRequest(backend, QStringLiteral("127.0.0.51"), "POST", path, share(chart)).status, 200) << "another client";
}

// Password resets and sign-ups naming one address write only a few mails to it.
TEST(ProbeAbuseMails, MailsToOneAddressAreLimited) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("mails_per_address_hour"), 3}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString owner = QStringLiteral("mailed@example.com");
  backend.createUser(owner);  // its confirmation mail is the first of three
  const qsizetype before = mailsTo(backend, owner).size();
  QList<int> statuses;
  for (int i = 0; i < 6; ++i)
    statuses << backend.request("POST", QStringLiteral("/functions/v1/account-request-password-reset"),
                                json(QJsonObject{{QStringLiteral("email"), owner}})).status;
  for (int i = 0; i < 6; ++i)
    statuses << backend.request("POST", QStringLiteral("/auth/v1/signup"), credentials(owner, QStringLiteral("password2"))).status;
  EXPECT_EQ(mailsTo(backend, owner).size(), 3) << "mails before the flood: " << before;
  EXPECT_TRUE(statuses.contains(429));
}

// A notice socket that never names its session is closed like the sync stream; a named one stays.
TEST(ProbeAbuseNotices, ANoticeSocketMustNameItsSessionInTime) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("stream_session_seconds"), 1}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser(QStringLiteral("watcher@example.com")).value(QStringLiteral("access_token")).toString();
  TBackendStream named(backend, token, QStringLiteral("horoscopes"));
  ASSERT_TRUE(named.waitReady());
  TBackendStream silent(backend, std::nullopt, QStringLiteral("horoscopes"));
  EXPECT_TRUE(waitUntil([&] { return silent.closed; }, "the silent notice socket closed"));
  // The named one still hears its own writes.
  backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}), token);
  EXPECT_TRUE(waitUntil([&] { return named.notices() >= 1; }, "the change notice"));
  EXPECT_FALSE(named.closed);
}

// What the HTTP layer refuses in the head: whatever leaves a body's length open to another reading (two different
// lengths, a length that is not bare digits, a blank before the colon, a length beside Transfer-Encoding, a bare CR,
// a line ended by a LF alone), a NUL in the address. A head of LF-ended lines is answered before it is complete.
TEST_F(ProbeAbuse, AmbiguousHeadsAreRefused) {
  struct Case {
    const char* what;
    QByteArray bytes;
    int status;
  };
  const QByteArray key = "apikey: " + backend->anonKey().toLatin1() + "\r\n";
  const Case cases[] = {
      {"two lengths", "POST /rest/v1/horoscopes HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 2\r\nContent-Length: 0\r\n\r\n{}", 400},
      {"one length twice", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n", 200},
      {"NUL in the query", "GET /rest/v1/app_urls?limit=1&id=eq.a%00b HTTP/1.1\r\nHost: x\r\n" + key + "\r\n", 400},
      {"a blank before the colon", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length : 2\r\n\r\n{}", 400},
      {"a signed length", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: +2\r\n\r\n{}", 400},
      {"a list of lengths", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 2, 2\r\n\r\n{}", 400},
      {"an empty length", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length:\r\n\r\n", 400},
      {"a length beside Transfer-Encoding",
       "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\n" + key + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"a bare CR in a value", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\n" + key + "X-Note: a\rb\r\n\r\n", 400},
      {"lines ended by a LF alone", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\nHost: x\n" + QByteArray(key).replace("\r\n", "\n") + "\n", 400},
      {"one line ended by a LF alone", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\n" + key + "\r\n", 400},
      {"a request line ended by a LF alone, the rest to come", "GET /rest/v1/app_urls?limit=1 HTTP/1.1\nHost: x", 400},
  };
  for (const Case& c : cases) {
    TRawConnection connection(backend->url());
    connection.send(c.bytes);
    EXPECT_EQ(connection.firstStatus(), c.status) << c.what;
  }
}

// A NUL character gets the same answer on both databases: refused, never cut off or kept.
TEST_F(ProbeAbuse, TextsWithANulCharacterAreRefusedOnEitherDatabase) {
  const QString token = backend->createUser(QStringLiteral("nul@example.com")).value(QStringLiteral("access_token")).toString();
  const TBackendReply row = backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), R"({"name":"a\u0000b"})", token);
  EXPECT_EQ(row.status, 400) << row.body.toStdString();
  const TBackendReply call = backend->request("POST", QStringLiteral("/functions/v1/share-create"),
                                              R"({"input":{"name":"c\u0000"},"options":{"ttlDays":1}})");
  EXPECT_EQ(call.status, 400) << call.body.toStdString();
  // A backslash before "u0000" is a text like any other.
  const TBackendReply plain = backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), R"({"name":"a\\u0000b"})", token);
  ASSERT_EQ(plain.status, 201) << plain.body.toStdString();
  EXPECT_EQ(backend->request("GET", QStringLiteral("/rest/v1/horoscopes?select=name"), {}, token).json().array().first()
                .toObject().value(QStringLiteral("name")).toString(),
            QStringLiteral("a\\u0000b"));
}

// Anonymous feedback may name any address: the mail shows it as a claim and answers never go to it.
TEST_F(ProbeAbuse, AnAnonymousSenderIsShownAsClaimedAndNeverAnsweredTo) {
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/feedback-send-feedback"),
                             json(QJsonObject{{QStringLiteral("feedbackText"), QStringLiteral("hi")},
                                              {QStringLiteral("email"), QStringLiteral("ceo@example.com")}})).status,
            200);
  const QJsonObject mail = backend->mails().last();
  EXPECT_FALSE(mail.contains(QStringLiteral("reply_to"))) << mail.value(QStringLiteral("reply_to")).toString().toStdString();
  EXPECT_TRUE(mail.value(QStringLiteral("subject")).toString().contains(QStringLiteral("not verified")))
      << mail.value(QStringLiteral("subject")).toString().toStdString();
}

// While the database cannot be reached the server answers 503 with Retry-After, which clients try again.
TEST(ProbeAbuseDatabase, ALostDatabaseIsServiceUnavailable) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the database is a file of the server's own on SQLite";
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  ASSERT_EQ(backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
  // The database refuses new connections and ends the server's: a restart as the server sees it.
  const QString name = backend.databaseUrl().section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
  const QString maintenance = QString(backend.databaseUrl()).replace(QLatin1Char('/') + name + QLatin1Char('?'), QStringLiteral("/postgres?"));
  const auto allowConnections = [&](bool allow) {
    return TThrowawayCluster::instance().run(maintenance, QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2").arg(name, allow ? "true" : "false"));
  };
  ASSERT_TRUE(allowConnections(false));
  ASSERT_TRUE(TThrowawayCluster::instance().run(
      maintenance, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '%1'").arg(name)));
  const TBackendReply lost = backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1"));
  EXPECT_EQ(lost.status, 503) << lost.body.toStdString();
  EXPECT_TRUE(lost.headers.contains("retry-after"));
  // What the log says of a failed statement stays short (2,000 characters and a note of what was left out),
  // however long the statement.
  EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/app_urls?key=in.(%1)").arg(QStringList(5000, QStringLiteral("x")).join(QLatin1Char(',')))).status,
            503);
  for (const QByteArray& line : backend.log().split('\n')) EXPECT_LE(QString::fromUtf8(line).size(), 2000 + 64) << line.left(300).toStdString();
  // Back again, so is the server.
  ASSERT_TRUE(allowConnections(true));
  EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
}

// An address at its connection cap makes room with its own connections that have sent nothing, yet never leaves a
// request unanswered: one whose request was still on its way when its connection had to go is answered 503 with
// Retry-After, as is a connection past the cap; bursts of fresh connections, each read only to its answer's head,
// are all answered.
TEST(ProbeAbuseConnections, AnAddressAtItsCapLeavesNoRequestUnanswered) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("connections_per_client"), 4}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString from = QStringLiteral("127.0.0.61");
  const QByteArray get = "GET /rest/v1/app_urls?limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() + "\r\n\r\n";
  const auto answeredOrRefused = [](TRawConnection& connection, const char* what) {
    const int status = connection.firstStatus();
    EXPECT_TRUE(status == 200 || status == 503) << what << ": " << status;
    if (status == 503) EXPECT_TRUE(connection.received.toLower().contains("retry-after:")) << what;
  };
  std::vector<std::unique_ptr<TRawConnection>> quiet;
  for (int i = 0; i < 4; ++i) quiet.push_back(std::make_unique<TRawConnection>(backend.url(), from));
  TRawConnection fifth(backend.url(), from);
  fifth.send(get);
  EXPECT_EQ(fifth.firstStatus(), 200);
  // Their requests come now, as if they had been on their way all along.
  for (const auto& connection : quiet) {
    connection->send(get);
    answeredOrRefused(*connection, "a connection that had sent nothing");
  }

  for (int burst = 0; burst < 3; ++burst) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 24; ++i) {
      sockets.push_back(std::make_unique<QTcpSocket>());
      sockets.back()->bind(QHostAddress(from));
      sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(backend.url().port()));
      sockets.back()->write(get);
    }
    std::vector<QByteArray> heads(sockets.size());
    ASSERT_TRUE(waitUntil([&] {
      bool all = true;
      for (std::size_t i = 0; i < sockets.size(); ++i) {
        heads[i] += sockets[i]->readAll();
        all = all && (heads[i].contains("\r\n\r\n") || sockets[i]->state() == QAbstractSocket::UnconnectedState);
      }
      return all;
    }, "every head of the burst"));
    for (const QByteArray& head : heads) {
      EXPECT_TRUE(head.startsWith("HTTP/1.1 200") || (head.startsWith("HTTP/1.1 503") && head.toLower().contains("retry-after:")))
          << "burst " << burst << ": " << head.left(60).toStdString();
    }
  }
}

// A request keeps its body in the memory budget until it is answered, however long it waits on a database thread:
// a second body from the same address past the address's share is refused at once with 503 and Retry-After, while
// another user's write finds room; once the first is answered the room is there again.
TEST(ProbeAbuseHeld, AWaitingRequestKeepsItsBodyInTheBudget) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("body_memory_bytes"), 4 << 20},
                                                       {QStringLiteral("requests_in_flight_per_account"), 1}},
                                          .arguments = {QStringLiteral("--test-hold-table-work"), release},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount first = probeAccount(backend, QStringLiteral("held-body@example.com"), {});
  const TProbeAccount second = probeAccount(backend, QStringLiteral("held-neighbour@example.com"), {});
  const TProbeAccount other = probeAccount(backend, QStringLiteral("held-other@example.com"), {});
  const QString from = QStringLiteral("127.0.0.121");
  // Ten rows of 60,000 characters: over half the address's share, a quarter of the budget.
  QJsonArray rows;
  for (int i = 0; i < 10; ++i) rows.append(QJsonObject{{QStringLiteral("name"), QString(60000, QLatin1Char('h'))}});
  // Handed on once the account's next request is refused for the one under way. A read of the account may still
  // be finishing after its answer went (on PostgreSQL): a held write refused for it is sent again.
  auto held = std::make_unique<TRawBatch>(backend);
  held->addBytes(from, heldRequest(backend, "POST", QStringLiteral("/rest/v1/horoscopes"), json(rows), first.token));
  ASSERT_TRUE(waitUntil([&] {
    if (held->answered() == 1) {
      EXPECT_EQ(held->wait().first().status, 429);
      held = std::make_unique<TRawBatch>(backend);
      held->addBytes(from, heldRequest(backend, "POST", QStringLiteral("/rest/v1/horoscopes"), json(rows), first.token));
      return false;
    }
    return rawRequest(backend, QStringLiteral("127.0.0.122"), "GET", QStringLiteral("/rest/v1/horoscopes?select=id&limit=1"), {}, first.token)
               .status == 429;
  }, "the held write under way"));
  const TRawReply refused = rawRequest(backend, from, "POST", QStringLiteral("/rest/v1/horoscopes"), json(rows), second.token);
  EXPECT_EQ(refused.status, 503) << refused.body.toStdString();
  EXPECT_TRUE(refused.head.toLower().contains("retry-after:"));
  EXPECT_EQ(rawRequest(backend, QStringLiteral("127.0.0.123"), "POST", QStringLiteral("/rest/v1/horoscopes"),
                       json(QJsonObject{{QStringLiteral("name"), QStringLiteral("room")}}), other.token).status,
            201);
  QFile released(release);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  released.close();
  EXPECT_EQ(held->wait().first().status, 201);
  EXPECT_EQ(rawRequest(backend, from, "POST", QStringLiteral("/rest/v1/horoscopes"), json(rows), second.token).status, 201);
}

// The database threads are shared fairly among accounts: with every thread held by four busy accounts, each with a
// queue of large changes behind, another account's read waits for the next free thread only, never behind their
// queues.
TEST(ProbeAbuseHeld, AnAccountsRequestWaitsBehindNoOtherAccountsQueue) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  constexpr int kBusy = 4;
  constexpr int kEach = 10;  // two running, the rest queued
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("requests_in_flight_per_account"), kEach}},
                                          .arguments = {QStringLiteral("--test-hold-table-work"), release},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  QList<TProbeAccount> busy;
  QJsonArray rows;
  for (int i = 0; i < 100; ++i) rows.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("queued")}});
  for (int a = 0; a < kBusy; ++a) {
    busy << probeAccount(backend, QStringLiteral("queue%1@example.com").arg(a), {});
    ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(rows), busy.last().token).status, 201);
  }
  const TProbeAccount reader = probeAccount(backend, QStringLiteral("queue-reader@example.com"), {});
  // Each change rewrites the account's hundred rows with 20,000 characters each.
  const QByteArray change = json(QJsonObject{{QStringLiteral("description"), QString(20000, QLatin1Char('q'))}});
  TRawBatch queued(backend);
  for (int i = 0; i < kEach; ++i)
    for (int a = 0; a < kBusy; ++a)
      queued.addBytes(QStringLiteral("127.0.0.%1").arg(151 + a),
                      heldRequest(backend, "PATCH", QStringLiteral("/rest/v1/horoscopes?name=eq.queued"), change, busy[a].token));
  // Every account's requests are under way once its next one is refused.
  const auto allUnderWay = [&] {
    return std::all_of(busy.begin(), busy.end(), [&](const TProbeAccount& a) {
      return rawRequest(backend, QStringLiteral("127.0.0.160"), "GET", QStringLiteral("/rest/v1/horoscopes?select=id&limit=1"), {}, a.token).status == 429;
    });
  };
  ASSERT_TRUE(waitUntil(allUnderWay, "the busy accounts' requests under way"));
  TRawBatch read(backend);
  read.add(QStringLiteral("127.0.0.161"), "GET", QStringLiteral("/rest/v1/horoscopes?select=id&limit=1"), {}, reader.token);
  ASSERT_TRUE(allUnderWay());  // a round trip for the server to have read the read's head as well
  QFile released(release);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  released.close();
  int changedFirst = 0;
  ASSERT_TRUE(waitUntil([&] {
    changedFirst = queued.answered();
    return read.answered() == 1;
  }, "the other account's read"));
  // Those running when the threads were let go may finish first; behind the queues, thirty-two more would.
  EXPECT_LE(changedFirst, 2 * kBusy + 4);
  EXPECT_EQ(read.wait().first().status, 200);
  // On a sanitized build a change may wait past the bound of its wait for SQLite's one write lock behind the
  // others: refused for now, with Retry-After, never lost or failed. Elsewhere each one is made.
  const bool mayWaitPastTheLockBound = kSanitizedBuild && !TBackendProcess::usesPostgres();
  for (const TRawReply& reply : queued.wait())
    EXPECT_TRUE(reply.status == 204 ||
                (mayWaitPastTheLockBound && reply.status == 503 && reply.head.toLower().contains("\r\nretry-after:")))
        << reply.head.toStdString() << reply.body.toStdString();
}

// What a large read holds on its thread while it makes its answer counts against the memory budget, and only two
// such reads run at once: with six accounts' first reads (each may answer the most a read answers) held on their
// threads, another account's large write still finds a thread, and a large body from elsewhere finds the room the two
// running reads hold taken (503 with Retry-After) until they are answered.
TEST(ProbeAbuseHeld, LargeReadsTakeTurnsAndCountWhatTheyHold) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  // Two running reads that may each answer 4 MiB hold 24 MiB: with an 8 MiB body more than the 27 MiB open to all.
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("body_memory_bytes"), 36 << 20},
                                                       {QStringLiteral("requests_in_flight_per_account"), 1}},
                                          .arguments = {QStringLiteral("--test-hold-table-work"), release},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  QList<TProbeAccount> readers;
  for (int i = 0; i < 6; ++i) readers << probeAccount(backend, QStringLiteral("large-reader%1@example.com").arg(i), {});
  const TProbeAccount writer = probeAccount(backend, QStringLiteral("turn-writer@example.com"), {});
  TRawBatch reads(backend);
  for (int i = 0; i < 6; ++i)
    reads.addBytes(QStringLiteral("127.0.0.%1").arg(131 + i), heldRequest(backend, "GET", QStringLiteral("/rest/v1/horoscopes?select=*"), {}, readers[i].token));
  // Every read is with the threads once its account's next request is refused for it.
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(readers.begin(), readers.end(), [&](const TProbeAccount& a) {
      return rawRequest(backend, QStringLiteral("127.0.0.140"), "GET", QStringLiteral("/rest/v1/horoscopes?select=id&limit=1"), {}, a.token).status == 429;
    });
  }, "the large reads under way"));
  // A body over 16 KiB: long work, which never takes the threads kept for quick work.
  const TRawReply written = rawRequest(backend, QStringLiteral("127.0.0.141"), "POST", QStringLiteral("/rest/v1/horoscopes"),
                                       json(QJsonObject{{QStringLiteral("name"), QStringLiteral("meanwhile")},
                                                        {QStringLiteral("description"), QString(20000, QLatin1Char('w'))}}),
                                       writer.token);
  EXPECT_EQ(written.status, 201) << written.body.toStdString();
  TRawConnection large(backend.url(), QStringLiteral("127.0.0.142"));
  large.send(bodyHead(backend, QStringLiteral("/functions/v1/feedback-send-feedback"), 8 << 20));
  EXPECT_EQ(large.firstStatus(), 503) << large.received.left(200).toStdString();
  EXPECT_TRUE(large.received.toLower().contains("retry-after:"));
  QFile released(release);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  released.close();
  for (const TRawReply& reply : reads.wait()) EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

// What large reads hold on their threads is the server's, in no client's share: one address whose two accounts'
// first reads (each may answer the most a read answers) are under way still finds room for its next body.
TEST(ProbeAbuseHeld, WhatAClientsLargeReadsHoldOnTheirThreadsLeavesItsShareToIt) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("requests_in_flight_per_account"), 1}},
                                          .arguments = {QStringLiteral("--test-hold-table-work"), release},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString from = QStringLiteral("127.0.0.151");
  QList<TProbeAccount> readers;
  for (int i = 0; i < 2; ++i) readers << probeAccount(backend, QStringLiteral("share-reader%1@example.com").arg(i), {});
  TRawBatch reads(backend);
  for (const TProbeAccount& reader : readers)
    reads.addBytes(from, heldRequest(backend, "GET", QStringLiteral("/rest/v1/horoscopes?select=*"), {}, reader.token));
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(readers.begin(), readers.end(), [&](const TProbeAccount& a) {
      return rawRequest(backend, QStringLiteral("127.0.0.152"), "GET", QStringLiteral("/rest/v1/horoscopes?select=id&limit=1"), {}, a.token).status == 429;
    });
  }, "both reads under way"));
  const TProbeAccount writer = probeAccount(backend, QStringLiteral("share-writer@example.com"), {});
  const TRawReply written = rawRequest(backend, from, "POST", QStringLiteral("/rest/v1/horoscopes"),
                                       json(QJsonObject{{QStringLiteral("name"), QStringLiteral("meanwhile")},
                                                        {QStringLiteral("description"), QString(60000, QLatin1Char('w'))}}),
                                       writer.token);
  EXPECT_EQ(written.status, 201) << written.body.toStdString();
  QFile released(release);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  released.close();
  for (const TRawReply& reply : reads.wait()) EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

// A read's answer counts against the memory budget before it leaves its database thread: clients that read nothing
// of their answers of some 8 MB hold only the part of the budget open to them, the reads past it are answered 503
// with Retry-After, and every client gets its whole answer once it reads (no connection is closed for room).
TEST(ProbeAbuseAnswers, AnswersCountAgainstTheBudgetBeforeTheyAreSent) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("body_memory_bytes"), 48 << 20}, {QStringLiteral("idle_seconds"), 600}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString staff = probeAccount(backend, QStringLiteral("answers-staff@example.com"), QStringLiteral("admin")).token;
  // Links with descriptions of 60,000 two-byte letters: a whole read answers about 4 million characters.
  const QString description(60000, QChar(0x00e9));
  for (int done = 0; done < 128; done += 8) {
    QJsonArray batch;
    for (int i = 0; i < 8; ++i)
      batch.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("bulky%1").arg(done + i)}, {QStringLiteral("description"), description}});
    ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/app_urls"), json(batch), staff).status, 201);
  }
  struct TReader {
    QTcpSocket socket;
    QByteArray received;
    qint64 length = -1;
    bool whole() const { return length >= 0 && received.size() >= received.indexOf("\r\n\r\n") + 4 + length; }
  };
  std::vector<std::unique_ptr<TReader>> readers;
  for (int i = 0; i < 12; ++i) {
    auto reader = std::make_unique<TReader>();
    reader->socket.setReadBufferSize(64);
    reader->socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(171 + i)));
    reader->socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(backend.url().port()));
    reader->socket.write("GET /rest/v1/app_urls?select=description HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() + "\r\n\r\n");
    readers.push_back(std::move(reader));
  }
  // Each has the first line of its answer, read by nobody yet.
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(readers.begin(), readers.end(), [](const auto& r) { return r->socket.peek(12).size() == 12; });
  }, "every reader's answer begun"));
  int refused = 0;
  for (const auto& r : readers) {
    const QByteArray status = r->socket.peek(12);
    EXPECT_TRUE(status == "HTTP/1.1 200" || status == "HTTP/1.1 503") << status.toStdString();
    refused += status == "HTTP/1.1 503";
  }
  EXPECT_GT(refused, 0) << "twelve answers of 8 MB held at once";
  for (const auto& r : readers) r->socket.setReadBufferSize(0);
  EXPECT_TRUE(waitUntil([&] {
    return std::all_of(readers.begin(), readers.end(), [](const auto& r) {
      r->received += r->socket.readAll();
      const qsizetype end = r->received.indexOf("\r\n\r\n");
      if (r->length < 0 && end > 0) {
        const QByteArray head = r->received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        r->length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
      }
      return r->whole() || r->socket.state() == QAbstractSocket::UnconnectedState;
    });
  }, "every answer read"));
  for (const auto& r : readers) {
    EXPECT_TRUE(r->whole()) << "closed after " << r->received.size() << " bytes: " << r->received.left(100).toStdString();
    if (r->received.startsWith("HTTP/1.1 503")) EXPECT_TRUE(r->received.toLower().contains("retry-after:"));
  }
}

// The server's own program takes no switch that turns its checks off; only the tests' build does.
TEST(ProbeAbuseBuild, TheServerProgramHasNoTestSwitches) {
  QTemporaryDir dir;
  QProcess server;
  server.start(TBackendProcess::programPath(), {QStringLiteral("--test-skip-owner-check"), QStringLiteral("--port"), QStringLiteral("0"),
                                                QStringLiteral("--data-dir"), dir.path()});
  ASSERT_TRUE(server.waitForStarted());
  const bool ended = waitUntil([&] { return server.state() == QProcess::NotRunning; }, "the server refusing the switch");
  if (!ended) {
    server.kill();
    server.waitForFinished();
  }
  EXPECT_TRUE(ended);
  EXPECT_NE(server.exitCode(), 0);
  EXPECT_TRUE(server.readAllStandardError().contains("test-skip-owner-check"));
}

}  // namespace
