// The backend's connections probed from outside: streams whose sessions end, quiet and slow connections,
// connections per client, and which writes send change notices to whom.
#include "backend_probe/probe_fixture.h"


namespace {

QString signIn(const TBackendProcess& backend, const QString& email) {
  return backend.request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), credentials(email, QStringLiteral("password1")))
      .object()
      .value(QStringLiteral("access_token"))
      .toString();
}

class StreamSessions : public WithBackend<::testing::TestWithParam<bool>> {};

// Two clients online, one session ends, then the next write (or poll) walks all streams: the server
// used to close the ended one while walking the list and crash.
TEST_P(StreamSessions, StreamsWhoseSessionsEndInEitherOrderNeverBringTheServerDown) {
  const bool changeNotices = GetParam();
  const QString writer = backend->createUser(QStringLiteral("writer-%1@example.com").arg(changeNotices)).value(QStringLiteral("access_token")).toString();
  const QString email = QStringLiteral("twice-%1@example.com").arg(changeNotices);
  backend->createUser(email);
  for (int round = 0; round < 3; ++round) {
    for (const bool firstEndsFirst : {true, false}) {
      const QString table = changeNotices ? QStringLiteral("horoscopes") : QString();
      const QString tokens[2] = {signIn(*backend, email), signIn(*backend, email)};
      TBackendStream first(*backend, tokens[0], table);
      TBackendStream second(*backend, tokens[1], table);
      ASSERT_TRUE(first.waitReady());
      ASSERT_TRUE(second.waitReady());
      const int order[2] = {firstEndsFirst ? 0 : 1, firstEndsFirst ? 1 : 0};
      TBackendStream* clients[2] = {&first, &second};
      for (const int ended : order) {
        ASSERT_EQ(backend->request("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, tokens[ended]).status, 204);
        // A write to the watched table walks all streams (the sync stream also walks them every second).
        backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}), writer);
        EXPECT_TRUE(waitUntil([&] { return clients[ended]->closed || !backend->isAlive(); }));
        ASSERT_TRUE(backend->isAlive()) << "round " << round << (firstEndsFirst ? ", first ended first" : ", second ended first");
        EXPECT_EQ(backend->request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamSessions, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ChangeNotices" : "SyncStream"; });

// Short times so the test need not wait a minute; the server's defaults are 60, 10 and 5 seconds.
class QuietConnections : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend = new TBackendProcess({true, QJsonObject{{QStringLiteral("idle_seconds"), 2},
                                                     {QStringLiteral("request_head_seconds"), 1},
                                                     {QStringLiteral("stream_session_seconds"), 1},
                                                     {QStringLiteral("connections_per_client"), 12}}});
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
  }
  static void TearDownTestSuite() { delete backend; }
  static inline TBackendProcess* backend = nullptr;
};

TEST_F(QuietConnections, IdleAndSlowConnectionsAreClosedButOpenStreamsStay) {
  const QString token = backend->createUser(QStringLiteral("quiet@example.com")).value(QStringLiteral("access_token")).toString();
  TBackendStream notices(*backend, token, QStringLiteral("horoscopes"));
  TBackendStream sync(*backend, token);
  ASSERT_TRUE(notices.waitReady());
  ASSERT_TRUE(sync.waitReady());

  TRawConnection silent(backend->url());
  TRawConnection slowHead(backend->url());
  slowHead.send("GET /rest/v1/app_urls HTTP/1.1\r\nHost: x\r\n");
  TRawConnection keptAlive(backend->url());
  keptAlive.send("GET /rest/v1/app_urls HTTP/1.1\r\nHost: x\r\napikey: " + backend->anonKey().toLatin1() + "\r\n\r\n");
  EXPECT_EQ(keptAlive.firstStatus(), 200);
  TBackendStream nameless(*backend, std::nullopt);  // a sync stream that never names its session

  EXPECT_TRUE(slowHead.closes("a request head that does not arrive in time to be closed"));
  EXPECT_TRUE(nameless.closed || waitUntil([&] { return nameless.closed; })) << "a stream without a session";
  EXPECT_EQ(nameless.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
  EXPECT_TRUE(silent.closes("a connection that never sends to be closed"));
  EXPECT_TRUE(keptAlive.closes("an idle keep-alive connection to be closed"));

  // The streams outlived the idle time and still work.
  EXPECT_FALSE(notices.closed);
  EXPECT_FALSE(sync.closed);
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(QJsonObject{{QStringLiteral("name"), QStringLiteral("n")}}),
                             token).status, 201);
  EXPECT_TRUE(waitUntil([&] { return notices.notices() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return sync.messages.size() >= 2; }));
}

TEST_F(QuietConnections, OneClientAddressHoldsALimitedNumberOfConnections) {
  // Connections waiting for their bodies: an address's idle ones would be closed to make room. After each, a
  // round trip from another address: the server has read the head sent before it, so only idle connections
  // (earlier keep-alive ones) make room for the next.
  const auto roundTrip = [&] {
    QTcpSocket marker;
    marker.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    marker.connectToHost(QStringLiteral("127.0.0.1"), quint16(backend->url().port()));
    marker.write("GET /rest/v1/app_urls HTTP/1.1\r\nHost: x\r\nConnection: close\r\napikey: " + backend->anonKey().toLatin1() + "\r\n\r\n");
    return waitUntil([&] { return marker.state() == QAbstractSocket::UnconnectedState; }, "the answer from another address");
  };
  std::vector<std::unique_ptr<TRawConnection>> held;
  for (int i = 0; i < 12; ++i) {
    held.push_back(std::make_unique<TRawConnection>(backend->url()));
    held.back()->send("POST /rest/v1/horoscopes HTTP/1.1\r\nHost: x\r\napikey: " + backend->anonKey().toLatin1() +
                      "\r\nContent-Length: 10\r\n\r\n");
    ASSERT_TRUE(roundTrip());
  }
  TRawConnection refused(backend->url());
  refused.send("GET /rest/v1/app_urls HTTP/1.1\r\nHost: x\r\napikey: " + backend->anonKey().toLatin1() + "\r\n\r\n");
  EXPECT_EQ(refused.firstStatus(), 503);
  EXPECT_TRUE(refused.closes());
  held.clear();
  EXPECT_TRUE(waitUntil([&] { return backend->request("GET", QStringLiteral("/rest/v1/app_urls")).status == 200; }));
}

class ChangeNotices : public WithBackend<::testing::Test> {};

// A write that changes nothing announces nothing; a real change reaches only those who may read the row.
TEST_F(ChangeNotices, OnlyRealChangesAreAnnouncedAndOnlyToThoseWhoMayReadThem) {
  const QString alice = backend->createUser(QStringLiteral("alice-n@example.com")).value(QStringLiteral("access_token")).toString();
  const QString bob = backend->createUser(QStringLiteral("bob-n@example.com")).value(QStringLiteral("access_token")).toString();
  TBackendStream alicesNotices(*backend, alice, QStringLiteral("horoscopes"));
  TBackendStream bobsNotices(*backend, bob, QStringLiteral("horoscopes"));
  ASSERT_TRUE(alicesNotices.waitReady());
  ASSERT_TRUE(bobsNotices.waitReady());

  const QString nowhere = QStringLiteral("/rest/v1/horoscopes?id=eq.") + newId();
  EXPECT_EQ(backend->request("PATCH", nowhere, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}), alice).status / 100, 2);
  EXPECT_EQ(backend->request("DELETE", nowhere, {}, alice).status / 100, 2);
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}}),
                             alice).status, 201);
  ASSERT_TRUE(waitUntil([&] { return alicesNotices.notices() >= 1; }));
  // Each stream's later notice comes after any the writes before would have sent it.
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(QJsonObject{{QStringLiteral("name"), QStringLiteral("b")}}),
                             bob).status, 201);
  ASSERT_TRUE(waitUntil([&] { return bobsNotices.notices() >= 1; }, "bob's own notice"));
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(QJsonObject{{QStringLiteral("name"), QStringLiteral("c")}}),
                             alice).status, 201);
  ASSERT_TRUE(waitUntil([&] { return alicesNotices.notices() >= 2; }, "alice's later notice"));
  drainEvents();
  EXPECT_EQ(alicesNotices.notices(), 2);
  EXPECT_EQ(bobsNotices.notices(), 1);
}

}  // namespace
