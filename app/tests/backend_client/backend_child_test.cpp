// The server the tests start, seen from the helper that runs it: it closes down on SIGTERM and SIGINT and exits
// with 0, and a fault of its own (a report in its log, an abnormal end) fails the test that ran it, even when it
// comes after the test's last awaited answer.
#include "support/backend_process.h"
#include "support/backend_stream.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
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

// ---- Reports of a server kept for a whole suite

const char* kSuiteReportsChildEnv = "MERIDOVA_SUITE_REPORTS_CHILD";

// Runs only as the child of the test below. The server prints a numbered report on request: the first between
// tests (in the suite's set-up), the second while a test waits for it, the third just before a test ends (its
// answer read without the event loop, so that the report is still on its way when the test ends).
class BackendChildSuiteReports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty(kSuiteReportsChildEnv)) return;
    backend = new TBackendProcess(
        TBackendOptions{.arguments = {QStringLiteral("--test-reports-on-request")}, .testBuild = true});
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    ASSERT_EQ(backend->request("GET", QStringLiteral("/test/report")).status, 204);
    ASSERT_TRUE(waitUntil([] { return backend->log().contains("report 1 printed"); }, "the first report"));
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  void SetUp() override {
    if (!backend) GTEST_SKIP() << "the child of BackendChild.AReportFailsTheTestItCameInWhenTheServerServesASuite";
  }
  static inline TBackendProcess* backend = nullptr;
};

TEST_F(BackendChildSuiteReports, AReportComesWhileItWaits) {
  ASSERT_EQ(backend->request("GET", QStringLiteral("/test/report")).status, 204);
  ASSERT_TRUE(waitUntil([] { return backend->log().contains("report 2 printed"); }, "the second report"));
}

TEST_F(BackendChildSuiteReports, NoReportComes) {
  EXPECT_EQ(backend->request("GET", QStringLiteral("/rest/v1/app_urls")).status, 200);
}

TEST_F(BackendChildSuiteReports, AReportComesAsItEnds) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, quint16(backend->url().port()));
  ASSERT_TRUE(socket.waitForConnected(testDeadlineMs()));
  socket.write("GET /test/report HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  QByteArray answer;
  while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(testDeadlineMs())) answer += socket.readAll();
  ASSERT_TRUE(answer.startsWith("HTTP/1.1 204")) << answer.toStdString();
}

TEST_F(BackendChildSuiteReports, NoReportComesAfterwards) {
  EXPECT_EQ(backend->request("GET", QStringLiteral("/rest/v1/app_urls")).status, 200);
}

// A report of a server kept for a suite fails the test it came in, named with the server, once; one between tests
// fails the suite. All of them failed the suite's tear-down, the tests passing.
TEST(BackendChild, AReportFailsTheTestItCameInWhenTheServerServesASuite) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kSuiteReportsChildEnv), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackendChildSuiteReports.*")});
  ASSERT_TRUE(child.waitForStarted(testDeadlineMs()));
  ASSERT_TRUE(child.waitForFinished(testDeadlineMs()));
  const QString output = QString::fromUtf8(child.readAllStandardOutput());
  // What the child printed of a test: from its start to its result ("[       OK ]" or "[  FAILED  ]").
  const auto ran = [&output](const char* test) {
    const QString name = QStringLiteral("BackendChildSuiteReports.") + QLatin1String(test);
    const qsizetype from = output.indexOf(QStringLiteral("[ RUN      ] ") + name);
    return from < 0 ? QString() : output.mid(from, output.indexOf(name + QStringLiteral(" ("), from) - from);
  };
  const struct {
    const char* test;
    const char* report;  // none: it passes
  } cases[] = {
      {"AReportComesWhileItWaits", "report 2 printed"},
      {"NoReportComes", nullptr},
      {"AReportComesAsItEnds", "report 3 printed"},
      {"NoReportComesAfterwards", nullptr},
  };
  for (const auto& c : cases) {
    const QString part = ran(c.test);
    EXPECT_FALSE(part.isEmpty()) << c.test << ":\n" << output.toStdString();
    EXPECT_EQ(part.contains(QStringLiteral("[  FAILED  ]")), c.report != nullptr) << part.toStdString();
    if (!c.report) continue;
    EXPECT_TRUE(part.contains(QLatin1String(c.report))) << part.toStdString();
    EXPECT_TRUE(part.contains(QStringLiteral("meridova-backend-test (pid"))) << part.toStdString();
    EXPECT_TRUE(part.contains(QStringLiteral("while BackendChildSuiteReports.%1 ran").arg(QLatin1String(c.test))))
        << part.toStdString();
  }
  // The first, between tests, at the server's end in the suite's tear-down.
  const qsizetype lastTest = output.indexOf(QStringLiteral("BackendChildSuiteReports.NoReportComesAfterwards ("));
  EXPECT_GT(output.indexOf(QStringLiteral("report 1 printed"), lastTest), lastTest) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  FAILED  ] BackendChildSuiteReports: SetUpTestSuite or TearDownTestSuite")))
      << output.toStdString();
  for (const char* report : {"report 1 printed", "report 2 printed", "report 3 printed"})
    EXPECT_EQ(output.count(QLatin1String(report)), 1) << report << ":\n" << output.toStdString();
}

}  // namespace
