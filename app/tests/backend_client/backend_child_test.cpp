// The server the tests start, seen from the helper that runs it: it closes down on SIGTERM and SIGINT and exits
// with 0, and a fault of its own (a report in its log, an abnormal end) fails the test that ran it, even when it
// comes after the test's last awaited answer.
#include "support/backend_process.h"
#include "support/backend_stream.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest-spi.h>
#include <csignal>

namespace {

// A server with a signed-in user, its change-notice socket and sync stream open, a request held on a database
// thread and another connection half-way through its request.
struct TBusyServer {
  QTemporaryDir dir;
  TBackendProcess backend{TBackendOptions{.arguments = {QStringLiteral("--test-hold-table-work"), dir.filePath(QStringLiteral("never"))},
                                          .testBuild = true}};
  QNetworkAccessManager network;
  std::unique_ptr<TBackendStream> notices;
  std::unique_ptr<TBackendStream> sync;
  QTcpSocket halfSent;

  bool open() {
    if (!backend.isRunning()) return false;
    const QString token = backend.createUser(QStringLiteral("busy@example.com")).value(QStringLiteral("access_token")).toString();
    notices = std::make_unique<TBackendStream>(backend, token, QStringLiteral("horoscopes"));
    sync = std::make_unique<TBackendStream>(backend, token);
    if (!notices->waitReady() || !sync->waitReady()) return false;
    QNetworkRequest held(backend.url().resolved(QUrl(QStringLiteral("/rest/v1/horoscopes?select=id"))));
    held.setRawHeader("apikey", backend.anonKey().toLatin1());
    held.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    held.setRawHeader("X-Test-Hold", "1");
    network.get(held)->setParent(&network);
    halfSent.connectToHost(QHostAddress::LocalHost, backend.url().port());
    if (!waitUntil([this] { return halfSent.state() == QAbstractSocket::ConnectedState; }, "connected")) return false;
    halfSent.write("GET /rest/v1/horoscopes HTTP/1.1\r\nHost: x\r\n");
    return true;
  }
};

TEST(BackendChild, EndsCleanlyOnTheStopSignalsWithItsClientsConnected) {
  for (const int signal : {SIGTERM, SIGINT}) {
    TBusyServer server;
    ASSERT_TRUE(server.open()) << server.backend.error().toStdString();
    if (signal == SIGTERM) {
      server.backend.stop();
    } else {
      ::kill(pid_t(server.backend.processId()), SIGINT);
      ASSERT_TRUE(waitUntil([&] { return !server.backend.isAlive(); }, "the end after SIGINT"));
    }
    EXPECT_EQ(server.backend.exitCode(), std::optional<int>(0)) << "signal " << signal << ": " << server.backend.log().toStdString();
  }
}

// The test build's switch --test-fault-at-exit: the fault comes once the server is asked to stop, after every
// answer the test waited for.
TEST(BackendChild, AFaultOnTheWayOutFailsTheTestThatRanTheServer) {
  const struct {
    const char* fault;
    const char* failure;
  } cases[] = {
      {"report", "runtime error: a report printed on request"},
      {"loop-statement", "A statement ran on the event loop's database connection"},
      {"crash", "ended abnormally"},
      {"exit-code", "ended abnormally: exit code 3"},
  };
  for (const auto& c : cases) {
    TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-fault-at-exit"), QLatin1String(c.fault)}, .testBuild = true});
    ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
    ASSERT_EQ(backend.request("GET", QStringLiteral("/rest/v1/events")).status, 200) << c.fault;
    EXPECT_NONFATAL_FAILURE(backend.stop(), c.failure);
  }
}

TEST(BackendChild, AServerThatDiesOrHangsFailsTheTest) {
  {
    TBackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
    EXPECT_NONFATAL_FAILURE(
        {
          ::kill(pid_t(backend.processId()), SIGSEGV);
          waitUntil([&] { return !backend.isAlive(); }, "the crash");
        },
        "ended abnormally");
  }
  {
    TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-fault-at-exit"), QStringLiteral("hang")}, .testBuild = true});
    ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
    const TTestDeadlineOverride shortly(1000);
    EXPECT_NONFATAL_FAILURE(backend.stop(), "did not end within 1000 ms of SIGTERM");
  }
  // A test that kills its server on purpose says so.
  TBackendProcess killed;
  ASSERT_TRUE(killed.isRunning()) << killed.error().toStdString();
  killed.kill();
}

}  // namespace
