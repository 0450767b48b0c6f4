// meridova-backend: the local stand-in of the hosted backend.
//   meridova-backend --host 127.0.0.1 --port 54321 --data-dir ~/.local/share/meridova-backend
// Prints "listening on http://HOST:PORT" once it accepts requests (port 0 picks a free port).
#include "backend.h"
#include "crypto.h"
#include "http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QDir>
#include <QStandardPaths>
#include <QDirIterator>
#include <QTextStream>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The data folder holds the database, live links in mails and the server's secrets: its owner's alone.
void restrictToOwner(const QString& dataDir) {
  const auto dirMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  const auto fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  QFile::setPermissions(dataDir, dirMode);
  QDirIterator it(dataDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry = it.nextFileInfo();
    if (entry.isSymLink()) continue;
    QFile::setPermissions(entry.filePath(), entry.isDir() ? dirMode : fileMode);
  }
}

// A failure that escapes an event handler ends the process (Qt stops the loop on it), and with it every client's
// service: a database outage met by a timer or a socket's handler is logged and the server goes on, as the paths
// that expect one do. Any other failure is a fault and still ends the process.
class TBackendApplication : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QCoreApplication::notify(receiver, event);
    } catch (const TDatabaseUnavailable& error) {
      logLine(QStringLiteral("An event handler met a database outage: %1").arg(QString::fromUtf8(error.what()).section(QLatin1Char('\n'), 0, 0)));
    }
    return false;
  }
};

// SIGTERM (a service manager's stop) and SIGINT stop the server: the first lets it finish what is under way
// (stopping), after which the event loop ends; another ends the event loop at once. Either way the server closes
// its connections and database threads on the way out of main and the exit's own checks run (a sanitizer's leak
// check). The handler only writes a byte; the event loop reads it.
class TStopSignals {
 public:
  explicit TStopSignals(std::function<void()> stopping) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, s_pair) != 0)
      throw std::runtime_error("Cannot watch for the stop signals");
    m_notifier = std::make_unique<QSocketNotifier>(s_pair[1], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, stopping = std::move(stopping)] {
      char drained[16];
      for (ssize_t read = 0; (read = ::read(s_pair[1], drained, sizeof drained)) > 0;) m_signals += read;
      if (m_signals == 1 && stopping) stopping();
      else QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = &stopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT}) sigaction(signal, &action, nullptr);
  }
  ~TStopSignals() {
    for (const int signal : {SIGTERM, SIGINT}) std::signal(signal, SIG_DFL);
    m_notifier.reset();
    for (int& end : s_pair) ::close(std::exchange(end, -1));
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

 private:
  static void stopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pair[0], &byte, 1);
    errno = saved;
  }
  static inline int s_pair[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> m_notifier;
  qint64 m_signals = 0;
};

// How long a stop waits for the requests under way and the streams' closing handshakes.
constexpr int stopDeadlineMs = 10000;

#ifdef MERIDOVA_BACKEND_TEST_SWITCHES
// Test builds: the faults a test of the tests' own checks asks for, once the server has stopped serving.
int faultAtExit(const QString& fault, TBackend& backend) {
  if (fault == QLatin1String("report")) {
    QTextStream(stderr) << "backend/src/main.cpp:1:1: runtime error: a report printed on request (test build)\n";
  } else if (fault == QLatin1String("crash")) {
    std::abort();
  } else if (fault == QLatin1String("exit-code")) {
    return 3;
  } else if (fault == QLatin1String("loop-statement")) {
    backend.db().query(QStringLiteral("SELECT 1"));
  } else if (fault == QLatin1String("hang")) {
    for (;;) ::pause();
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  TBackendApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("meridova-backend"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local stand-in of the Meridova backend"));
  parser.addHelpOption();
  const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                                      QStringLiteral("127.0.0.1"));
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."),
                                      QStringLiteral("port"), QStringLiteral("54321"));
  const QCommandLineOption dataOption(
      QStringLiteral("data-dir"), QStringLiteral("Folder of the database, settings, outbox and storage."), QStringLiteral("folder"),
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/meridova-backend"));
  const QCommandLineOption gazetteerOption(QStringLiteral("gazetteer"), QStringLiteral("Place list for the place lookup."),
                                           QStringLiteral("file"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/gazetteer.tsv.z"));
  const QCommandLineOption grantOption(QStringLiteral("grant-role"),
                                       QStringLiteral("Give the account a role (admin, tester, owner) and exit."),
                                       QStringLiteral("email:role"));
  const QCommandLineOption assistantUrlOption(
      QStringLiteral("assistant-url"),
      QStringLiteral("OpenAI-compatible chat-completions endpoint the assistant forwards to (its key from MERIDOVA_ASSISTANT_API_KEY)."),
      QStringLiteral("url"));
  const QCommandLineOption assistantModelOption(QStringLiteral("assistant-model"),
                                                QStringLiteral("Model name for the assistant's endpoint."), QStringLiteral("name"));
  const QCommandLineOption importEventsOption(
      QStringLiteral("import-events"), QStringLiteral("Add the public events of the events generator's SQL script and exit."),
      QStringLiteral("file"));
  const QCommandLineOption databaseOption(
      QStringLiteral("database"),
      QStringLiteral("Keep the data in this PostgreSQL database (postgresql://...) instead of the SQLite file in the data folder."),
      QStringLiteral("url"));
#ifdef MERIDOVA_BACKEND_TEST_SWITCHES
  const QCommandLineOption skipOwnerOption(QStringLiteral("test-skip-owner-check"),
                                           QStringLiteral("Test builds: leave the table interface's owner condition out."));
  const QCommandLineOption holdPlacesOption(QStringLiteral("test-hold-place-list"),
                                            QStringLiteral("Test builds: the place list loads only once this file exists."),
                                            QStringLiteral("file"));
  const QCommandLineOption holdDeletionOption(QStringLiteral("test-hold-account-deletion"),
                                              QStringLiteral("Test builds: an account's deletion waits after its first slice until this file exists."),
                                              QStringLiteral("file"));
  const QCommandLineOption holdTableWorkOption(
      QStringLiteral("test-hold-table-work"),
      QStringLiteral("Test builds: a table request with the header X-Test-Hold waits on its database thread until this file exists."),
      QStringLiteral("file"));
  const QCommandLineOption logStreamReadsOption(QStringLiteral("test-log-stream-reads"),
                                                QStringLiteral("Test builds: log each read of the sync streams, and each session check of the change-notice sockets, with its statements."));
  const QCommandLineOption faultAtExitOption(
      QStringLiteral("test-fault-at-exit"),
      QStringLiteral("Test builds: once stopped, print a sanitizer's report line (report), abort (crash), exit with 3 (exit-code), "
                     "run a statement on the event loop (loop-statement) or never end (hang)."),
      QStringLiteral("fault"));
  const QCommandLineOption numberingDatabaseOption(
      QStringLiteral("test-numbering-database"),
      QStringLiteral("Test builds: the change log's numbering connection (PostgreSQL) goes to this address instead."), QStringLiteral("url"));
  const QCommandLineOption holdAnswerStoreOption(
      QStringLiteral("test-hold-answer-store"),
      QStringLiteral("Test builds: a server function's answer kept apart from its call's work waits before it is stored until this file exists."),
      QStringLiteral("file"));
  const QCommandLineOption failAnswerStoreOption(QStringLiteral("test-fail-answer-store"),
                                                 QStringLiteral("Test builds: storing a server function's answer for its retries fails."));
  const QCommandLineOption reportsOnRequestOption(
      QStringLiteral("test-reports-on-request"),
      QStringLiteral("Test builds: a request of /test/report prints a numbered sanitizer's report line while serving."));
  parser.addOptions({skipOwnerOption, holdPlacesOption, holdDeletionOption, holdTableWorkOption, logStreamReadsOption, faultAtExitOption,
                     numberingDatabaseOption, holdAnswerStoreOption, failAnswerStoreOption, reportsOnRequestOption});
#endif
  parser.addOptions({databaseOption, hostOption, portOption, dataOption, gazetteerOption, grantOption, assistantUrlOption, assistantModelOption,
                     importEventsOption});
  parser.process(app);

  QTextStream out(stdout);
  QTextStream err(stderr);
  // Everything the server creates (database, its journal, mails, stored files) is its owner's alone.
  umask(077);
  try {
    TCrypto::initialize();
    const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
    if (!QDir().mkpath(dataDir)) throw std::runtime_error(("Cannot create " + dataDir).toStdString());
    restrictToOwner(dataDir);
    TServerSettings settings = TServerSettings::loadOrCreate(dataDir);
    if (parser.isSet(assistantUrlOption)) settings.assistantUrl = parser.value(assistantUrlOption);
    if (parser.isSet(assistantModelOption)) settings.assistantModel = parser.value(assistantModelOption);
    const QString database = parser.value(databaseOption);
    if (parser.isSet(databaseOption) && !TDatabase::isPostgresUrl(database)) {
      err << "--database expects a PostgreSQL address (postgresql://...)\n";
      return 2;
    }
    TBackend backend(dataDir, settings, parser.value(gazetteerOption), database);
    std::function<bool()> placesHeld;
#ifdef MERIDOVA_BACKEND_TEST_SWITCHES
    if (parser.isSet(skipOwnerOption)) {
      err << "owner check of the table interface switched off (test build)\n";
      backend.skipOwnerCheckForTests();
    }
    // A hold ends with the server, so that a stop never waits for a test's file.
    static std::atomic<bool> stopped = false;
    const auto heldUntil = [](const QString& file) { return std::function<bool()>([file] { return !stopped && !QFileInfo::exists(file); }); };
    if (parser.isSet(holdPlacesOption)) placesHeld = heldUntil(parser.value(holdPlacesOption));
    if (parser.isSet(holdDeletionOption)) backend.holdAccountDeletionForTests(heldUntil(parser.value(holdDeletionOption)));
    if (parser.isSet(holdTableWorkOption)) backend.holdTableWorkForTests(heldUntil(parser.value(holdTableWorkOption)));
    if (parser.isSet(logStreamReadsOption)) backend.logStreamReadsForTests();
    if (parser.isSet(numberingDatabaseOption)) backend.db().numberOnForTests(parser.value(numberingDatabaseOption));
    if (parser.isSet(holdAnswerStoreOption)) backend.holdAnswerStoreForTests(heldUntil(parser.value(holdAnswerStoreOption)));
    if (parser.isSet(failAnswerStoreOption)) backend.failAnswerStoreForTests();
    if (parser.isSet(reportsOnRequestOption)) backend.printReportsOnRequestForTests();
#endif

    if (parser.isSet(grantOption)) {
      const QString grant = parser.value(grantOption);
      const qsizetype colon = grant.lastIndexOf(QLatin1Char(':'));
      const QString role = grant.mid(colon + 1);
      if (colon <= 0 || !QStringList{QStringLiteral("admin"), QStringLiteral("tester"), QStringLiteral("owner")}.contains(role)) {
        err << "--grant-role expects email:role with role admin, tester or owner\n";
        return 2;
      }
      if (!backend.grantRole(grant.left(colon), role)) {
        err << "No account with the e-mail address " << grant.left(colon) << '\n';
        return 1;
      }
      out << "granted " << role << " to " << grant.left(colon) << Qt::endl;
      return 0;
    }

    if (parser.isSet(importEventsOption)) {
      QFile script(parser.value(importEventsOption));
      if (!script.open(QIODevice::ReadOnly)) {
        err << "Cannot read " << script.fileName() << '\n';
        return 1;
      }
      out << "imported " << backend.importPublicEvents(QString::fromUtf8(script.readAll())) << " public events" << Qt::endl;
      return 0;
    }

    // Serving, the event loop runs no statement (TBackend::serve); one left there in a build without assertions
    // waits only briefly for a lock, as every other request would wait with it.
    backend.db().setLockWait(TBackend::servingLockWaitMs,
                             backend.db().isPostgres() ? TDatabase::kTransactionAttempts : TBackend::servingSqliteAttempts);
    backend.openDatabaseThreads();
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const QHostAddress host(parser.value(hostOption));
    if (!portOk || port > 65535 || host.isNull()) {
      err << "--host needs an IP address and --port a number from 0 to 65535\n";
      return 2;
    }
    // Requests are answered while the place list loads.
    backend.startPlaceList(placesHeld);
    auto frontend = std::make_unique<THttpFrontend>(backend);
    TStopSignals stopSignals([&frontend] {
#ifdef MERIDOVA_BACKEND_TEST_SWITCHES
      stopped = true;  // work a test holds goes on: the stop waits for what is under way
#endif
      if (frontend) frontend->stop(stopDeadlineMs, [] { QCoreApplication::quit(); });
    });
    const quint16 chosen = frontend->listen(host, quint16(port));
    if (chosen == 0) {
      err << "Cannot listen on " << host.toString() << ':' << port << '\n';
      return 1;
    }
    if (backend.gazetteer().isEmpty()) err << "Place list not found; the place lookup finds nothing\n";
    const QString hostText = host.protocol() == QAbstractSocket::IPv6Protocol ? '[' + host.toString() + ']' : host.toString();
    out << "data folder " << dataDir << '\n';
    // The endpoint's address and model only; its key stays unsaid.
    if (!settings.assistantUrl.isEmpty() && !settings.assistantModel.isEmpty())
      out << "assistant " << settings.assistantModel << " at " << QUrl(settings.assistantUrl).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString() << '\n';
    else
      out << "assistant answers from the chart data (no language model configured)\n";
    out << "anon key " << backend.settings().anonKey << '\n';
    out << "listening on http://" << hostText << ':' << chosen << Qt::endl;
    backend.serve();
    const int code = QCoreApplication::exec();
#ifdef MERIDOVA_BACKEND_TEST_SWITCHES
    stopped = true;
#endif
    // The connections close, and what the event loop had yet to delete goes with them, before the database
    // threads end.
    frontend.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#ifdef MERIDOVA_BACKEND_TEST_SWITCHES
    if (const QString fault = parser.value(faultAtExitOption); !fault.isEmpty()) return faultAtExit(fault, backend);
#endif
    return code;
  } catch (const std::exception& error) {
    err << "meridova-backend: " << error.what() << '\n';
    return 1;
  }
}
