/*
 * Runs the backend server as a child process for tests, talks to it over HTTP, and turns sanitizer
 * reports and unexpected ends into test failures. The constructor chooses the storage, starts the
 * program and reads its standard output until the port is known. Standard error collects in one
 * log, and a mark in it tells how far it was searched. The listener moves that mark at each test's
 * start and end, and the check at the child's end covers the rest. The destructor stops the child
 * first and then drops a database made for it.
 */
#include "backend_process.h"

#include "postgres_cluster.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>
#include <csignal>
#include <cstring>
#include <sqlite3.h>

#ifndef MERIDOVA_BINARY_DIR
#error "MERIDOVA_BINARY_DIR must name the build folder"
#endif

QString TBackendProcess::programPath(bool testBuild) {
  return QStringLiteral(MERIDOVA_BINARY_DIR) + (testBuild ? QStringLiteral("/backend/meridova-backend-test") : QStringLiteral("/backend/meridova-backend"));
}

bool TBackendProcess::usesPostgres() { return qEnvironmentVariable("MERIDOVA_TEST_POSTGRES") == QLatin1String("1"); }

// The server and the separate role-granting run both use these arguments, so they work on the same
// data.
QStringList TBackendProcess::storageArguments() const {
  QStringList arguments{QStringLiteral("--data-dir"), m_dataDir};
  if (!m_database.isEmpty()) arguments << QStringLiteral("--database") << m_database;
  return arguments;
}

namespace {

// The servers that run now, looked at as each test starts and ends.
QList<TBackendProcess*>& backendProcessesLive() {
  static QList<TBackendProcess*> live;
  return live;
}

}  // namespace

class TBackendProcess::TReportListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    // Output from between two tests is read and set aside, so the starting test is not blamed for
    // it.
    for (TBackendProcess* backend : backendProcessesLive()) {
      backend->drain();
      backend->setAsideReports();  // came before the test
    }
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    for (TBackendProcess* backend : backendProcessesLive()) {
      // Output may still wait in the pipe; reading it before the search gives a fault to the test
      // that caused it and not to the next one.
      backend->drain();
      const QByteArray reports = backend->reportsSince();
      if (reports.isEmpty()) continue;
      ADD_FAILURE() << "The backend child " << backend->childName().toStdString() << " reported a fault while "
                    << test.test_suite_name() << '.' << test.name() << " ran:\n" << reports.toStdString();
    }
  }
};

::testing::TestEventListener* TBackendProcess::reportListener() { return new TReportListener; }

QByteArray TBackendProcess::log() {
  gather();
  return m_log;
}

void TBackendProcess::gather() {
  m_log += m_process.readAllStandardError();
  // Outside a test, such as in a suite's set-up, no test end will report what was found, so it is
  // set aside at once for the child's end.
  if (!::testing::UnitTest::GetInstance()->current_test_info()) setAsideReports();
}

void TBackendProcess::drain() {
  // Reads both channels once, and hears of the server's end when it came; readyReadStandardError gathers.
  if (m_process.state() == QProcess::Running) m_process.waitForReadyRead(0);
  gather();
}

// Searches just the whole lines that came since the last call, so no report is found twice and
// none is cut in half. With the log "a\nb" the mark moves to 2, and "b" waits for its line break.
// A log without any line break gives 0 and nothing is searched yet.
QByteArray TBackendProcess::reportsSince() {
  const qsizetype lines = m_log.lastIndexOf('\n') + 1;
  if (lines <= m_lookedAt) return {};
  const QByteArray reports = reportsIn(m_log.mid(m_lookedAt, lines - m_lookedAt));
  m_lookedAt = lines;
  return reports;
}

// The first one is quoted at the server's end, as any report is.
void TBackendProcess::setAsideReports() {
  // Called even when an earlier report is already kept, because the call also moves the mark;
  // otherwise the old text would be searched again at the end of the next test.
  const QByteArray reports = reportsSince();
  if (m_endReports.isEmpty()) m_endReports = reports;
}

QByteArray TBackendProcess::reportsIn(const QByteArray& log) {
  // AddressSanitizer, LeakSanitizer, ThreadSanitizer ("==pid==ERROR: ...Sanitizer", "WARNING: ThreadSanitizer"),
  // UndefinedBehaviorSanitizer ("file:line:column: runtime error: ...") and the database's thread and event loop
  // checks (backend/src/database.cpp).
  static const QRegularExpression report(
      QStringLiteral("^(?:==\\d+==)?(?:ERROR|WARNING): \\w*Sanitizer|^\\S+: runtime error: |"
                     "^A statement ran on the event loop's database connection|^A database connection opened on thread .* was used on"),
      QRegularExpression::MultilineOption);
  // The first report and what follows it (its stack, further reports).
  static constexpr qsizetype quotedChars = 6000;
  // The search runs on the decoded text, so the match position and the length limit both count
  // characters of that text and not bytes of the log.
  const QString text = QString::fromUtf8(log);
  const auto first = report.match(text);
  if (!first.hasMatch()) return {};
  const QString quoted = text.mid(first.capturedStart());
  return quoted.size() > quotedChars ? quoted.left(quotedChars).toUtf8() + "\n..." : quoted.toUtf8();
}

// Gives for example "meridova-backend-test (pid 4711, started by Suite.Name)". The last two values
// go in with one arg() call, so a percent sign in one cannot be taken for a placeholder of the
// other.
QString TBackendProcess::childName() const {
  return QStringLiteral("%1 (pid %2%3, started by %4)")
      .arg(QFileInfo(m_process.program()).fileName())
      .arg(m_pid)
      .arg(m_database.isEmpty() ? QString() : QStringLiteral(", on PostgreSQL"), m_startedBy);
}

// Runs on the finished signal and again from kill() and stop(), so a flag lets it report once. A
// child that never started has pid 0 and is left out; the constructor has stored that error.
void TBackendProcess::checkEnd() {
  if (m_endChecked || m_pid == 0 || m_process.state() != QProcess::NotRunning) return;
  m_endChecked = true;
  // The port is set when the "listening" line arrives. A nonzero exit code before that is not
  // reported here, since a test may want a refused start and can read the error and the exit code.
  const bool served = m_port != 0;
  const bool bySignal = m_process.exitStatus() == QProcess::CrashExit;
  const int code = m_process.exitCode();  // the signal's number for an end by a signal
  QString how;
  // Asked first, because stop() then ended the child with SIGKILL, which the next branch would
  // accept as sent on purpose.
  if (m_endMissed) {
    how = QStringLiteral("did not end within %1 ms of SIGTERM and was killed").arg(testDeadlineMs());
  } else if (bySignal) {
    // Ended by the helper's SIGKILL on purpose, or by its SIGTERM before it served (and handled that signal).
    const bool sent = code == m_endSignal && (code == SIGKILL || (code == SIGTERM && !served));
    if (!sent) how = QStringLiteral("ended abnormally: by signal %1 (%2)").arg(code).arg(QString::fromLocal8Bit(strsignal(code)));
  } else if (code != 0 && served) {
    how = QStringLiteral("ended abnormally: exit code %1").arg(code);
  }
  const QByteArray all = log();
  // Unlike reportsSince(), this takes an unfinished last line as well, since nothing more will
  // follow it.
  const QByteArray later = reportsIn(all.mid(m_lookedAt));
  // A report set aside earlier goes before later ones, as the first fault is often the cause of
  // the rest.
  const QByteArray reports = m_endReports.isEmpty() ? later : m_endReports;
  m_lookedAt = all.size();
  if (how.isEmpty() && reports.isEmpty()) return;
  if (!reports.isEmpty()) how += (how.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("its log reports a fault");
  // Without a report, the last 3000 bytes of the log are the best hint at why the child ended.
  ADD_FAILURE() << "The backend child " << childName().toStdString() << ' ' << how.toStdString() << ":\n"
                << (reports.isEmpty() ? all.right(3000) : reports).toStdString();
}

// Has a value only after a normal end. A running child, one that never started and one ended by a
// signal all give none, so 0 cannot be confused with them.
std::optional<int> TBackendProcess::exitCode() const {
  if (m_pid == 0 || m_process.state() != QProcess::NotRunning || m_process.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return m_process.exitCode();
}

// Gives the raw stored data, so a test can look for text that must or must not be there. With
// SQLite the write-ahead file counts too, because recent changes may stay in it until a
// checkpoint. A file that cannot be opened adds nothing.
QByteArray TBackendProcess::storedBytes() const {
  if (!m_database.isEmpty()) return TThrowawayCluster::instance().storedBytes(m_database);
  QByteArray all;
  for (const char* name : {"backend.db", "backend.db-wal"}) {
    QFile file(QDir(m_dataDir).filePath(QLatin1String(name)));
    if (file.open(QIODevice::ReadOnly)) all += file.readAll();
  }
  return all;
}

// Returns the first column of the first row as text. A failed query, no row and an SQL NULL all
// give an empty string, so a caller cannot tell them apart.
QString TBackendProcess::queryValue(const QString& sql) const {
  QString value;
  if (!m_database.isEmpty()) {
    TThrowawayCluster::instance().run(m_database, sql, &value);
    return value;
  }
  sqlite3* db = nullptr;
  // Opened read-only, as the server may be using the same file.
  if (sqlite3_open_v2(QDir(m_dataDir).filePath(QStringLiteral("backend.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                      nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // The statement must go before the connection, or sqlite3_close() refuses to close. Both calls
    // accept a null pointer, and a failed open can still leave a handle that has to be closed.
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

bool TBackendProcess::waitForChangesNumbered() const {
  // A query that fails gives an empty string, which is not "0", so the wait goes on instead of
  // ending too early.
  return waitUntil([this] { return queryValue(QStringLiteral("SELECT count(*) FROM sync_log WHERE seq IS NULL")) == QLatin1String("0"); },
                   "every change numbered");
}

TBackendProcess::TBackendProcess(TBackendOptions options) : m_dataDir(m_dir.path()), m_network(std::make_unique<QNetworkAccessManager>()) {
  // Another server's storage goes before a given database, and that before a new one on the test
  // cluster; with none of these the server keeps SQLite in its data folder. The two flags tell the
  // destructor which databases are not its own to drop.
  if (options.sameStorageAs) {
    m_borrowedStorage = true;
    m_dataDir = options.sameStorageAs->m_dataDir;
    m_database = options.sameStorageAs->m_database;
  } else if (!options.databaseUrl.isEmpty()) {
    m_givenDatabase = true;
    m_database = options.databaseUrl;
  } else if (usesPostgres()) {
    m_database = TThrowawayCluster::instance().createDatabase(&m_error);
    // No child is started then. The reason is in m_error, and the pid stays 0, so the later checks
    // pass over this object.
    if (m_database.isEmpty()) return;
  }
  QJsonObject settings = options.settings;
  if (!options.confirmEmail) settings.insert(QStringLiteral("confirm_email"), false);
  // A suite makes many accounts, links and mails from one address; a test of those limits sets its own.
  if (!m_borrowedStorage) {
    for (const char* limit : {"sign_ups_per_client_hour", "shares_per_client_hour", "mails_per_address_hour",
                              "function_replies_per_client_hour"})
      if (!settings.contains(QLatin1String(limit))) settings.insert(QLatin1String(limit), 100000);
  }
  // On borrowed storage without settings of its own nothing is written, so the settings file of
  // the first server stays in force. Any setting given here replaces that whole file.
  if (!settings.isEmpty()) {
    QFile file(QDir(m_dataDir).filePath(QStringLiteral("settings.json")));
    if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(settings).toJson());
  }
  m_process.setProgram(programPath(options.testBuild));
  // Port 0 lets the system choose a free port, so several servers can run side by side. The real
  // number is read from the output below.
  m_process.setArguments(QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                     QStringLiteral("0")} +
                         storageArguments() + options.arguments);
  // Standard output carries the key and the port, standard error the log that is searched for
  // reports; mixed, neither could be read reliably.
  m_process.setProcessChannelMode(QProcess::SeparateChannels);
  const auto* unit = ::testing::UnitTest::GetInstance();
  // There is no current test during a suite's set-up, so the suite's name is used instead.
  if (const auto* test = unit->current_test_info())
    m_startedBy = QStringLiteral("%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()));
  else if (const auto* suite = unit->current_test_suite())
    m_startedBy = QStringLiteral("the set-up of %1").arg(QLatin1String(suite->name()));
  // The log is kept as it comes, and an end is checked when it comes, whichever test runs then.
  QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { gather(); });
  QObject::connect(&m_process, &QProcess::finished, [this] { checkEnd(); });
  backendProcessesLive().append(this);
  m_process.start();
  if (!m_process.waitForStarted(testDeadlineMs())) {
    m_error = m_process.errorString();
    return;
  }
  m_pid = m_process.processId();
  static const QRegularExpression listening(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)$"));
  // A read can end in the middle of a line. The rest stays here until its line break comes.
  QByteArray pending;
  waitUntil([&] {
    // Waits up to 10 ms for output and also lets QProcess notice the child's end, which is the
    // other way out of this loop.
    m_process.waitForReadyRead(10);
    pending += m_process.readAllStandardOutput();
    while (pending.contains('\n')) {
      const qsizetype end = pending.indexOf('\n');
      const QString line = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      // The prefix has 9 characters: "anon key abc" gives "abc".
      if (line.startsWith(QLatin1String("anon key "))) m_anonKey = line.mid(9);
      if (const auto m = listening.match(line); m.hasMatch()) m_port = quint16(m.captured(1).toUInt());
    }
    return m_port != 0 || m_process.state() == QProcess::NotRunning;
  });
  // The child ended or the deadline passed before it listened; its log then serves as the error
  // text.
  if (m_port == 0) m_error = QString::fromUtf8(log());
}

TBackendProcess::~TBackendProcess() {
  // The child has to be gone before its database is dropped, and while this object is still whole,
  // since the end check uses its log.
  stop();
  backendProcessesLive().removeOne(this);
  // Thousands of tests make a database each; their files go with them.
  if (!m_database.isEmpty() && !m_borrowedStorage && !m_givenDatabase) TThrowawayCluster::instance().dropDatabase(m_database);
}

void TBackendProcess::kill() {
  if (m_process.state() != QProcess::NotRunning) {
    // Set before the signal goes out: the finished signal can run checkEnd() inside
    // waitForFinished(), which must already know that this end was wanted.
    m_endSignal = SIGKILL;
    m_process.kill();
    m_process.waitForFinished(-1);
  }
  checkEnd();
}

// Asks with SIGTERM first, so the server can end in order. A child still there at the deadline is
// killed, and m_endMissed makes checkEnd() report it. Calling this for an ended child does no more
// than the check.
void TBackendProcess::stop() {
  if (m_process.state() != QProcess::NotRunning) {
    m_endSignal = SIGTERM;
    m_process.terminate();
    if (!m_process.waitForFinished(testDeadlineMs())) {
      m_endMissed = true;
      m_endSignal = SIGKILL;
      m_process.kill();
      m_process.waitForFinished(-1);
    }
  }
  checkEnd();
}

QUrl TBackendProcess::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

// Reads the mails the server left as JSON files in its outbox, sorted by file name. A file that
// cannot be opened is left out.
QList<QJsonObject> TBackendProcess::mails() const {
  QDir outbox(QDir(m_dataDir).filePath(QStringLiteral("outbox")));
  QList<QJsonObject> out;
  for (const auto& name : outbox.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    QFile file(outbox.filePath(name));
    if (file.open(QIODevice::ReadOnly)) out.append(QJsonDocument::fromJson(file.readAll()).object());
  }
  return out;
}

QString TBackendProcess::linkToken(const QString& kind, const QString& to) const {
  const auto all = mails();
  // Goes through the mails from the last file name to the first, so of several mails of one kind
  // to one address the last one counts. No match gives an empty token.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->value(QStringLiteral("kind")).toString() == kind && it->value(QStringLiteral("to")).toString() == to) {
      const QUrl link(it->value(QStringLiteral("link")).toString());
      return QUrlQuery(link).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    }
  }
  return {};
}

// Runs the program a second time on the same storage just to grant the role. A run that does not
// start, takes too long, crashes or exits with another code than 0 gives false.
bool TBackendProcess::grantRole(const QString& email, const QString& role) const {
  QProcess grant;
  grant.start(programPath(), storageArguments() + QStringList{QStringLiteral("--grant-role"), email + QLatin1Char(':') + role});
  return grant.waitForFinished(testDeadlineMs()) && grant.exitStatus() == QProcess::NormalExit && grant.exitCode() == 0;
}

// Sends one request and waits for its reply, so tests read as plain steps. If no HTTP reply came,
// the status is 0.
TBackendReply TBackendProcess::request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                       const QString& accessToken, const QMap<QByteArray, QByteArray>& headers) const {
  QNetworkRequest request(url().resolved(QUrl(pathAndQuery)));
  request.setRawHeader("apikey", m_anonKey.toLatin1());
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  if (!accessToken.isEmpty()) request.setRawHeader("Authorization", "Bearer " + accessToken.toLatin1());
  // Set last, so a test can replace the key, the content type or the authorization with a value of
  // its own.
  for (auto it = headers.begin(); it != headers.end(); ++it) request.setRawHeader(it.key(), it.value());
  QNetworkReply* reply = m_network->sendCustomRequest(request, method, body);
  waitUntil([reply] { return reply->isFinished(); });
  TBackendReply out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  // Header names are not case-sensitive in HTTP; in lower case a test finds them however the
  // server writes them.
  for (const auto& [name, value] : reply->rawHeaderPairs()) out.headers.insert(name.toLower(), value);
  reply->deleteLater();
  return out;
}

// The S256 challenge of PKCE: the SHA-256 of the verifier in URL-safe base64 without padding, 43
// characters for the 32 bytes.
QString TBackendProcess::signUpChallenge(const QString& verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Returns a signed-in session by one of two ways. Where no confirmation is needed, the sign-up
// reply already holds the access token. Otherwise the token from the mailed link completes the
// sign-up, and a password sign-in fetches the session. If a step fails, the result is the body of
// the last reply, without an access token.
QJsonObject TBackendProcess::createUser(const QString& email, const QString& password) const {
  const QJsonObject pair{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
  const QByteArray credentials = QJsonDocument(pair).toJson(QJsonDocument::Compact);
  QJsonObject signUpBody = pair;
  // The server gets just the challenge here. The verifier follows with the mailed token, and the
  // two must belong together for the sign-up to complete.
  signUpBody.insert(QStringLiteral("code_challenge"), signUpChallenge());
  const TBackendReply signUp = request("POST", QStringLiteral("/auth/v1/signup"), QJsonDocument(signUpBody).toJson(QJsonDocument::Compact));
  if (signUp.object().contains(QStringLiteral("access_token"))) return signUp.object();
  const QString token = linkToken(QStringLiteral("signup"), email);
  request("POST", QStringLiteral("/functions/v1/account-complete-signup"),
          QJsonDocument(QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("code_verifier"), signUpVerifier()}})
              .toJson(QJsonDocument::Compact));
  return request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), credentials).object();
}
