// Starts the backend stand-in (backend/meridova-backend) on a free loopback port with a temporary data
// folder, for tests that talk to a real backend; stops it and removes the folder when destroyed.
// Whenever the server ends, the test running then fails if it ended abnormally (a signal the helper did not send,
// an exit code other than 0 once it served, no end within the deadline of SIGTERM) or its log holds a report
// (a sanitizer's, a runtime error, the event loop's statement check), quoting it. A report that comes while a test
// runs fails that test when it ends (reportListener), even when the server serves a whole suite; one that comes
// between tests waits for the server's end.
// With MERIDOVA_TEST_POSTGRES=1 in the environment each one keeps its data in a fresh database of a throwaway
// PostgreSQL cluster, one cluster per test program.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class QNetworkAccessManager;

struct TBackendOptions {
  bool confirmEmail = true;  // false: sign-up answers with a session at once
  QJsonObject settings;      // further entries of the server's settings.json (e.g. "idle_seconds")
  QStringList arguments;     // further command-line arguments
  // The server's test build, which takes the switches that break it on purpose (e.g. --test-skip-owner-check).
  bool testBuild = false;
  // Another server over the same data folder and database (which must outlive this one).
  const class TBackendProcess* sameStorageAs = nullptr;
  // A PostgreSQL database of the test's own cluster (which must outlive the server), left as it is at the end.
  QString databaseUrl;
};

// One answer of the backend, decoded.
struct TBackendReply {
  int status = 0;
  QByteArray body;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QJsonDocument json() const { return QJsonDocument::fromJson(body); }
  QJsonObject object() const { return json().object(); }
};

class TBackendProcess {
 public:
  explicit TBackendProcess(TBackendOptions options = {});
  ~TBackendProcess();
  TBackendProcess(const TBackendProcess&) = delete;
  TBackendProcess& operator=(const TBackendProcess&) = delete;

  // False when the program could not be started (the reason is in error()).
  bool isRunning() const { return m_port != 0; }
  // True while the server process runs (false after a crash).
  bool isAlive() const { return m_process.state() == QProcess::Running; }
  QString error() const { return m_error; }
  QUrl url() const;
  QString anonKey() const { return m_anonKey; }
  QString dataDir() const { return m_dataDir; }
  // Ends the server (as a service manager would: SIGTERM) and waits for it to close down and exit with 0.
  void stop();
  // Ends the server at once (SIGKILL), as a crash would: a test that means it.
  void kill();
  // The exit code of a server that has exited by itself (not by a signal); none while it runs.
  std::optional<int> exitCode() const;

  // The mails the backend has written, oldest first (each: kind, to, subject, text, link, ...).
  QList<QJsonObject> mails() const;
  // The "token" of the link of the newest mail of that kind to that address; empty when there is none.
  QString linkToken(const QString& kind, const QString& to) const;
  // Gives the account a role ("admin", "tester", "owner"); false when it does not exist.
  bool grantRole(const QString& email, const QString& role) const;

  // A raw request with the public key; a non-empty access token goes in the Authorization header.
  TBackendReply request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                        const QString& accessToken = {}, const QMap<QByteArray, QByteArray>& headers = {}) const;
  // The code verifier the raw sign-ups of tests are made with, and its challenge as a sign-up sends it.
  static QString signUpVerifier() { return QStringLiteral("test-device-verifier-0123456789-abcdefghijklmnop"); }
  static QString signUpChallenge(const QString& verifier = signUpVerifier());
  // Registers, confirms through the mailed link and signs in; returns the session (access_token, user, ...).
  QJsonObject createUser(const QString& email, const QString& password = QStringLiteral("password1")) const;

  static QString programPath(bool testBuild = false);
  // What the server has written to its log (standard error) since it started.
  QByteArray log();
  // The lines of the log that tell of a fault (a sanitizer's report, a runtime error, the loop's statement check),
  // with what follows each; empty when there is none.
  static QByteArray reportsIn(const QByteArray& log);
  // Registered by every test program (support/test_main.cpp) after the default printer, so that it acts before the
  // printer at a test's end: there each live server's log is read to its end, and a report that came while the test
  // ran fails that test, naming it and the server. What came before the test started waits for the server's end.
  static ::testing::TestEventListener* reportListener();
  // The server process's id, for looking at it from outside (its memory).
  qint64 processId() const { return m_process.processId(); }
  // True when the tests run the server on PostgreSQL (MERIDOVA_TEST_POSTGRES=1).
  static bool usesPostgres();
  // The server's PostgreSQL database; empty on SQLite.
  QString databaseUrl() const { return m_database; }
  // The server's arguments naming its data folder and database.
  QStringList storageArguments() const;
  // The server's data as it lies on disk (SQLite's file and journal, or the PostgreSQL database's files), for
  // checks that nothing is stored in the clear.
  QByteArray storedBytes() const;
  // The first value of the statement's first row, run on the server's database (read only); empty when none.
  QString queryValue(const QString& sql) const;
  // On PostgreSQL a change is numbered for the sync stream just after its request is answered; waits until every
  // change made so far has its number (at once on SQLite, which numbers on write). False when that never came.
  bool waitForChangesNumbered() const;

 private:
  // Once the server has ended: the test fails when it ended abnormally or reported a fault.
  void checkEnd();
  class TReportListener;
  // Takes what the server wrote to its log; reports that came while no test ran wait for checkEnd.
  void gather();
  // Takes what the server has already written, waiting for nothing.
  void drain();
  // The reports of the log's complete lines not looked at yet, now looked at.
  QByteArray reportsSince();
  void setAsideReports();
  QString childName() const;
  QTemporaryDir m_dir;
  QString m_dataDir;
  QProcess m_process;
  quint16 m_port = 0;
  QString m_anonKey;
  QString m_error;
  QByteArray m_log;
  qsizetype m_lookedAt = 0;  // the log's lines looked at for reports
  QByteArray m_endReports;   // found between tests, for checkEnd
  QString m_database;
  bool m_borrowedStorage = false;
  bool m_givenDatabase = false;
  std::unique_ptr<QNetworkAccessManager> m_network;
  QString m_startedBy;  // the test (or suite) that started it
  qint64 m_pid = 0;
  int m_endSignal = 0;  // the signal the helper sent to end it
  bool m_endMissed = false;  // it outlived the deadline of SIGTERM
  bool m_endChecked = false;
};

// One backend stand-in for all tests of a suite.
template <class Base>
class WithBackend : public Base {
 protected:
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  static inline TBackendProcess* backend = nullptr;
};
