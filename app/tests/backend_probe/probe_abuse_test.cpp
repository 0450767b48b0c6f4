// The backend under abuse from outside: long texts, floods from one client, guessed passwords, slow and large
// bodies, held connections and notice sockets. Clients on other loopback addresses (127.0.0.x) stand for
// other machines.
#include "backend_probe/probe_fixture.h"
#include "support/postgres_cluster.h"

#include <QProcess>
#include <QTimer>

namespace {

struct TRawReply {
  int status = 0;
  QByteArray head;
  QByteArray body;
  QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

// One raw request from a client address, sent at once; its answer is read by TRawBatch::wait.
struct TRawRequest {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray received;
  bool complete() const {
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return socket->state() == QAbstractSocket::UnconnectedState;
    const QByteArray head = received.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    return received.size() >= end + 4 + length || socket->state() == QAbstractSocket::UnconnectedState;
  }
  TRawReply reply() const {
    const qsizetype end = received.indexOf("\r\n\r\n");
    return {received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0, received.left(end), end < 0 ? QByteArray() : received.mid(end + 4)};
  }
};

QByteArray requestBytes(const TBackendProcess& backend, const QByteArray& method, const QString& path, const QByteArray& body,
                        const QString& token = {}) {
  QByteArray out = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\napikey: " +
                   backend.anonKey().toLatin1() + "\r\nContent-Type: application/json\r\n";
  if (!token.isEmpty()) out += "Authorization: Bearer " + token.toLatin1() + "\r\n";
  return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Requests sent together, each on its own connection from its client address; answers in the order sent.
class TRawBatch {
 public:
  explicit TRawBatch(const TBackendProcess& backend) : m_backend(backend) {}
  void add(const QString& from, const QByteArray& method, const QString& path, const QByteArray& body = {}, const QString& token = {}) {
    addBytes(from, requestBytes(m_backend, method, path, body, token));
  }
  void addBytes(const QString& from, const QByteArray& bytes) {
    auto request = std::make_unique<TRawRequest>();
    request->socket->bind(QHostAddress(from));
    request->socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_backend.url().port()));
    request->socket->write(bytes);
    m_requests.push_back(std::move(request));
  }
  QList<TRawReply> wait() {
    waitUntil([this] {
      bool all = true;
      for (const auto& r : m_requests) {
        r->received += r->socket->readAll();
        all = all && r->complete();
      }
      return all;
    }, "every answer of the batch");
    QList<TRawReply> out;
    for (const auto& r : m_requests) out << r->reply();
    m_requests.clear();
    return out;
  }

 private:
  const TBackendProcess& m_backend;
  std::vector<std::unique_ptr<TRawRequest>> m_requests;
};

TRawReply rawRequest(const TBackendProcess& backend, const QString& from, const QByteArray& method, const QString& path,
                     const QByteArray& body = {}, const QString& token = {}) {
  TRawBatch batch(backend);
  batch.add(from, method, path, body, token);
  return batch.wait().first();
}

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
  const QByteArray search = json(QJsonObject{
      {QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
      {QStringLiteral("method"), QStringLiteral("POST")},
      {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), QString(400000, QChar(0xE9))}}}});
  const TBackendReply place = backend->request("POST", QStringLiteral("/functions/v1/utils-get-data-from-url"), search);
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

// Bodies in flight share one memory budget (over it: 503 at once), and a body sent byte by byte has a deadline.
TEST(ProbeAbuseBodies, BodiesShareAMemoryBudgetAndMustArriveInTime) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("body_memory_bytes"), 2048},
                                                       {QStringLiteral("request_body_seconds"), 1},
                                                       {QStringLiteral("idle_seconds"), 1}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const auto announce = [&](qint64 length) {
    auto connection = std::make_unique<TRawConnection>(backend.url());
    connection->send("POST /functions/v1/feedback-send-feedback HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() +
                     "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n{");
    return connection;
  };
  auto first = announce(1000);
  auto second = announce(1000);
  auto third = announce(100);
  EXPECT_EQ(third->firstStatus(), 503);
  EXPECT_TRUE(third->received.toLower().contains("retry-after:"));
  // Their deadline ends the two waiting bodies, and the budget is free again.
  EXPECT_TRUE(first->closes());
  EXPECT_TRUE(second->closes());
  EXPECT_EQ(backend.request("POST", QStringLiteral("/functions/v1/feedback-send-feedback"),
                            json(QJsonObject{{QStringLiteral("feedbackText"), QStringLiteral("hello")}})).status,
            200);

  // One byte every 100 ms, faster than the idle time: the body's deadline (a second here) ends it long before,
  // also when the body was refused for its size and is only read to be thrown away.
  for (const QByteArray length : {QByteArray("200"), QByteArray::number(2 * 1024 * 1024)}) {
    TRawConnection slow(backend.url());
    slow.send("POST /rest/v1/horoscopes HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() +
              "\r\nContent-Length: " + length + "\r\n\r\n");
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
    EXPECT_LT(sent, 200) << length.constData();
  }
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
// lengths, a length that is not bare digits, a blank before the colon, a length beside Transfer-Encoding, a bare CR),
// a NUL in the address.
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

// An address at its connection cap makes room by closing its own idle connections.
TEST(ProbeAbuseConnections, IdleConnectionsOfAnAddressGoFirstAtItsCap) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("connections_per_client"), 4}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->bind(QHostAddress(QStringLiteral("127.0.0.61")));
    idle.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(backend.url().port()));
  }
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
  }, "the idle connections"));
  EXPECT_EQ(rawRequest(backend, QStringLiteral("127.0.0.61"), "GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
  EXPECT_TRUE(waitUntil([&] {
    return std::any_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
  }, "an idle connection closed"));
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
