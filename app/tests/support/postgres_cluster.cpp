/*
 * Runs PostgreSQL's own programs as child processes to set up a cluster, start and stop it, and
 * make and drop databases in it. The constructor either adopts a shared cluster named in the
 * environment or runs initdb and then start(); a failure leaves m_running false and the reason in
 * m_error, which createDatabase() passes on. Everything goes through command(), and SQL through
 * run(), which calls psql. Test databases belong to the plain server account, while run() turns
 * their URLs into the superuser's.
 */
#include "postgres_cluster.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QCoreApplication>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kPort = 5432;  // only names the socket file inside the private folder
// The system account that owns the folder and runs the server when the tests run as root. The
// database superuser has the same name but is spelled out separately.
const char* const kAccount = "postgres";
// The account the servers sign in with.
const char* const kServerAccount = "meridova";

}  // namespace

QString TThrowawayCluster::binDir() {
  const QStringList places{QStringLiteral("/usr/lib/postgresql/15/bin"), QStringLiteral("/usr/lib/postgresql/16/bin"),
                           QStringLiteral("/usr/lib/postgresql/17/bin")};
  // The first match wins, so 15 is taken even where 17 is installed too.
  for (const auto& place : places) {
    if (QFileInfo(place + QStringLiteral("/initdb")).isExecutable()) return place;
  }
  const QString found = QStandardPaths::findExecutable(QStringLiteral("initdb"));
  // canonicalPath() follows a link on the PATH to the real folder, where command() then looks for
  // pg_ctl and psql as well.
  return found.isEmpty() ? QString() : QFileInfo(found).canonicalPath();
}

TThrowawayCluster& TThrowawayCluster::instance() {
  static TThrowawayCluster cluster;
  return cluster;
}

QString TThrowawayCluster::command(const QString& program, const QStringList& arguments, bool asOwner, int* exitCode) const {
  QProcess process;
  QString path = binDir() + QLatin1Char('/') + program;
  QStringList args = arguments;
  // The server refuses to run as root.
  if (asOwner && geteuid() == 0) {
    args = QStringList{QStringLiteral("-u"), QString::fromLatin1(kAccount), QStringLiteral("--"), path} + args;
    path = QStringLiteral("runuser");
  }
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(m_path);
  process.start(path, args);
  // A program that does not start, crashes or still runs after two minutes gives exit code -1, so
  // callers need only compare with 0.
  const bool finished = process.waitForFinished(120000);
  *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return QString::fromUtf8(process.readAll());
}

std::unique_ptr<TThrowawayCluster> TThrowawayCluster::ownCluster() {
  return std::unique_ptr<TThrowawayCluster>(new TThrowawayCluster(false));
}

TThrowawayCluster::TThrowawayCluster(bool mayShare) : m_dir(QDir::tempPath() + QStringLiteral("/meridova-pg-XXXXXX")), m_path(m_dir.path()) {
  if (const QString shared = qEnvironmentVariable("MERIDOVA_TEST_POSTGRES_CLUSTER"); mayShare && !shared.isEmpty()) {
    // A shared cluster is already set up and running, so initdb and start() are passed over;
    // m_shared makes stop() and the destructor leave it alone.
    m_path = shared;
    m_shared = true;
    m_running = true;
    return;
  }
  if (binDir().isEmpty()) {
    m_error = QStringLiteral("PostgreSQL is not installed (no initdb found)");
    return;
  }
  if (geteuid() == 0) {
    const passwd* account = getpwnam(kAccount);
    // QTemporaryDir opens the folder to its creator alone, so without the chown the postgres
    // account could not create the cluster in it.
    if (!account || chown(QFile::encodeName(m_path).constData(), account->pw_uid, account->pw_gid) != 0) {
      m_error = QStringLiteral("Running as root needs the \"postgres\" account to own the cluster's folder");
      return;
    }
  }
  int code = 0;
  const QString data = QDir(m_path).filePath(QStringLiteral("data"));
  QString out = command(QStringLiteral("initdb"),
                        {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--auth=trust"),
                         QStringLiteral("--locale=C"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
                        true, &code);
  if (code != 0) {
    m_error = QStringLiteral("initdb failed: ") + out;
    return;
  }
  m_running = start();
}

bool TThrowawayCluster::start() {
  // No TCP port, and unless asked no durability: the cluster lives as long as the test program.
  const QString options = QStringLiteral("-k %1 -c listen_addresses= -p %2 %3-c max_connections=200")
                              .arg(m_path)
                              .arg(kPort)
                              .arg(s_durable ? QString() : QStringLiteral("-F "));
  int code = 0;
  // With -w pg_ctl waits until the server is ready, so createDatabase() can connect once this has
  // succeeded.
  const QString out = command(QStringLiteral("pg_ctl"),
                              {QStringLiteral("-D"), QDir(m_path).filePath(QStringLiteral("data")), QStringLiteral("-o"), options,
                               QStringLiteral("-l"), QDir(m_path).filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("start")},
                              true, &code);
  if (code != 0) m_error = QStringLiteral("pg_ctl start failed: ") + out;
  return code == 0;
}

QByteArray TThrowawayCluster::serverLog() const {
  QFile log(QDir(m_path).filePath(QStringLiteral("log")));
  return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

bool TThrowawayCluster::stop() {
  if (m_shared) return false;
  int code = 0;
  command(QStringLiteral("pg_ctl"),
          {QStringLiteral("-D"), QDir(m_path).filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("fast"),
           QStringLiteral("-w"), QStringLiteral("stop")},
          true, &code);
  return code == 0;
}

TThrowawayCluster::~TThrowawayCluster() {
  // m_dir removes its folder only after this body, and -w makes the server end before that.
  // Immediate mode skips the closing checkpoint, which data about to be deleted does not need.
  if (!m_running || m_shared) return;
  int code = 0;
  command(QStringLiteral("pg_ctl"),
          {QStringLiteral("-D"), QDir(m_path).filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("immediate"),
           QStringLiteral("-w"), QStringLiteral("stop")},
          true, &code);
}

QString TThrowawayCluster::createDatabase(QString* error) {
  if (!m_running) {
    *error = m_error;
    return {};
  }
  // The process id keeps programs on a shared cluster apart and the counter the databases of one
  // program, as in test_4242_1; dropDatabase() accepts only this form.
  const QString name = QStringLiteral("test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
  QString output;
  // The servers run as an installation would: an account without superuser or role-making rights, made a
  // member of the callers' role by an administrator beforehand. Test programs share the cluster: each makes
  // them if they are not there yet.
  const QString accounts = QStringLiteral(R"(DO $$
BEGIN
  BEGIN CREATE ROLE meridova_caller NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END;
  BEGIN CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEROLE NOCREATEDB; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END;
  BEGIN GRANT meridova_caller TO %1; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END;
END $$)").arg(QLatin1String(kServerAccount));
  if (!run(url(QStringLiteral("postgres")), accounts, &output)) {
    *error = QStringLiteral("The server's account could not be made: ") + output;
    return {};
  }
  // Sent apart from the block above: psql runs the statements of one -c string in one transaction,
  // where CREATE DATABASE is refused.
  if (!run(url(QStringLiteral("postgres")), QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, QLatin1String(kServerAccount)), &output)) {
    *error = QStringLiteral("CREATE DATABASE failed: ") + output;
    return {};
  }
  return url(name, QLatin1String(kServerAccount));
}

// An empty array can mean that a statement failed, so bytes missing from it prove something only
// when the result is not empty.
QByteArray TThrowawayCluster::storedBytes(const QString& databaseUrl) const {
  QString oid;
  // Brings changed pages from the server's memory into the files read below.
  if (!run(databaseUrl, QStringLiteral("CHECKPOINT"))) return {};
  if (!run(databaseUrl, QStringLiteral("SELECT oid FROM pg_database WHERE datname = current_database()"), &oid)) return {};
  QByteArray all;
  QDirIterator it(QDir(m_path).filePath(QStringLiteral("data/base/") + oid), QDir::Files);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly)) all += file.readAll();
  }
  return all;
}

QString TThrowawayCluster::url(const QString& database, const QString& account) const {
  return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4").arg(database, m_path).arg(kPort).arg(account);
}

void TThrowawayCluster::dropDatabase(const QString& databaseUrl) {
  // Cut at the question mark first, because the socket folder after it contains slashes too; what
  // is left ends in "/test_42_1", say.
  const QString name = databaseUrl.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
  static const QRegularExpression plain(QStringLiteral("^test_\\d+_\\d+$"));
  // The name goes into the SQL unquoted, so nothing but the form made by createDatabase() may
  // pass.
  if (!m_running || !plain.match(name).hasMatch()) return;
  run(url(QStringLiteral("postgres")), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

QString TThrowawayCluster::superuserUrl(const QString& databaseUrl) {
  return QString(databaseUrl).replace(QStringLiteral("&user=") + QLatin1String(kServerAccount), QStringLiteral("&user=postgres"));
}

bool TThrowawayCluster::run(const QString& databaseUrl, const QString& sql, QString* output) const {
  int code = 0;
  const QString asSuperuser = superuserUrl(databaseUrl);
  // -X ignores the user's psqlrc; -q, -A and -t leave bare values, so that storedBytes() can use
  // the oid as a folder name.
  const QString out = command(QStringLiteral("psql"),
                              {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                               QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), asSuperuser,
                               QStringLiteral("-c"), sql},
                              false, &code);
  if (output) *output = out.trimmed();
  return code == 0;
}
