// The backend stand-in on PostgreSQL under 50 clients with mixed reads and writes (four reads of the caller's
// rows to one new row, each client a user of its own): requests per second and the 99th-percentile latency of
// one server process and of three processes over one database, the clients spread over them. The cluster runs
// as an installation's does: fsync on, the servers signed in with an account that is no superuser. Floors,
// measured in the same run: one server process on SQLite under the same load (goal: one PostgreSQL process
// serves at least as many requests), and one PostgreSQL process (goal: three serve at least twice as many).
// With --minutes N, one PostgreSQL process runs N minutes and the requests per second of each minute are
// printed at the end (goal: no slowdown). Needs PostgreSQL installed (a throwaway cluster is started).
// Usage: backend_postgres_bench [--minutes N] [--server-cores LIST]: with a list ("0,1", "0-3"), the server
// processes and the PostgreSQL cluster run on those cores, the clients (this process) on the cores it was started
// on: `taskset -c 2-7 backend_postgres_bench --server-cores 0,1` measures the servers and their database on two
// cores of their own, one process and three alike, while the load they answer costs them nothing. Without it,
// everything shares the cores it was started on. The first line says what ran where. Each figure comes with the
// processor time per request of the server processes and of the PostgreSQL cluster (all its processes, background
// workers included), and the cores each kept busy.
#include "support/http_client.h"
#include "support/postgres_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int clients = 50;
constexpr int clientThreads = 5;
constexpr int secondsPerRun = 10;
constexpr int secondsPerWindow = 60;

struct TServer {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  quint16 port = 0;
  QByteArray anonKey;
};

QString serverCores;

// "0,1" or "2-7" (or both, "0,2-3") as a set of cores; empty when it names none.
cpu_set_t coreSet(const QString& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList ends = part.split(QLatin1Char('-'));
    const int from = ends.first().toInt();
    const int to = ends.last().toInt();
    for (int core = from; core <= to && core < CPU_SETSIZE; ++core) CPU_SET(core, &set);
  }
  return set;
}

QString coreList(const cpu_set_t& set) {
  QStringList cores;
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &set)) cores << QString::number(core);
  return cores.join(QLatin1Char(','));
}

// The cluster's processes on the servers' cores: the postmaster and what it started; what it starts later (a
// connection's process, a vacuum worker) inherits them.
bool pinCluster(const QString& socketDir, const cpu_set_t& cores) {
  QFile pidFile(QDir(socketDir).filePath(QStringLiteral("data/postmaster.pid")));
  if (!pidFile.open(QIODevice::ReadOnly)) return false;
  const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
  if (postmaster <= 0 || sched_setaffinity(postmaster, sizeof cores, &cores) != 0) return false;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so the fields are counted after its closing bracket.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toInt() == postmaster) sched_setaffinity(pid_t(entry.toInt()), sizeof cores, &cores);
  }
  return true;
}

// The fields of /proc/<pid>/stat after the process's name.
QList<QByteArray> statFields(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = stat.readAll();
  return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// Processor time (user and system) of a process in seconds; with ended, that of its children that ended too.
double cpuSeconds(pid_t pid, bool ended = false) {
  const QList<QByteArray> fields = statFields(pid);
  if (fields.size() < 15) return 0;
  // utime, stime, cutime, cstime: fields 14-17 of the line, 12-15 after the name.
  double ticks = fields[11].toDouble() + fields[12].toDouble();
  if (ended) ticks += fields[13].toDouble() + fields[14].toDouble();
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// The cluster's processor time: the postmaster, the processes it runs, and those that ended (connections closed).
double clusterCpuSeconds() {
  QFile pidFile(QDir(TThrowawayCluster::instance().socketDir()).filePath(QStringLiteral("data/postmaster.pid")));
  if (!pidFile.open(QIODevice::ReadOnly)) return 0;
  const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
  double seconds = cpuSeconds(postmaster, true);
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QList<QByteArray> fields = statFields(pid_t(entry.toInt()));
    if (fields.size() > 1 && fields[1].toInt() == postmaster) seconds += cpuSeconds(pid_t(entry.toInt()));
  }
  return seconds;
}

// database: a PostgreSQL URL, or empty for SQLite in the data folder.
TServer startServer(const QString& dataDir, const QString& database) {
  TServer server;
  QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../backend/meridova-backend");
  QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), dataDir};
  if (!database.isEmpty()) arguments << QStringLiteral("--database") << database;
  if (!serverCores.isEmpty()) {
    arguments = QStringList{QStringLiteral("-c"), serverCores, program} + arguments;
    program = QStringLiteral("taskset");
  }
  server.process->start(program, arguments);
  QByteArray printed;
  static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
  static const QRegularExpression key(QStringLiteral("anon key (\\S+)"));
  while (server.port == 0 && server.process->waitForReadyRead(30000)) {
    printed += server.process->readAllStandardOutput();
    if (const auto m = listening.match(QString::fromLatin1(printed)); m.hasMatch()) server.port = quint16(m.captured(1).toUInt());
    if (const auto m = key.match(QString::fromLatin1(printed)); m.hasMatch()) server.anonKey = m.captured(1).toLatin1();
  }
  return server;
}

struct TFigures {
  double requestsPerSecond = 0;
  double p99 = 0;
  int failed = 0;
  // Processor time per request in microseconds, and cores kept busy, of the servers and of the cluster.
  double serverUs = 0;
  double clusterUs = 0;
  double serverCores = 0;
  double clusterCores = 0;
};

// 50 clients, each signed in as a user of its own, each over one keep-alive connection to one of the servers,
// for `seconds`; with a window, the requests per second of each such window are printed as it ends.
TFigures run(int processes, const QString& database, int seconds = secondsPerRun, int window = 0) {
  QTemporaryDir data;
  {
    QFile settings(QDir(data.path()).filePath(QStringLiteral("settings.json")));
    settings.open(QIODevice::WriteOnly);
    // Many clients share the loopback address.
    settings.write(R"({"confirm_email": false, "connections_per_client": 1000, "sign_ups_per_client_hour": 1000})");
  }
  std::vector<TServer> servers;
  for (int p = 0; p < processes; ++p) {
    servers.push_back(startServer(data.path(), database));
    if (servers.back().port == 0) qFatal("the backend did not start: %s", servers.back().process->readAllStandardError().constData());
  }
  const QByteArray anonKey = servers.front().anonKey;

  std::vector<QByteArray> tokens;
  {
    TBenchClient setup({}, servers.front().port);
    for (int c = 0; c < clients; ++c) {
      bool done = false;
      const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("client-%1@example.com").arg(c)},
                                                        {QStringLiteral("password"), QStringLiteral("password1")}})
                                  .toJson(QJsonDocument::Compact);
      setup.send(benchRequest("POST", "/auth/v1/signup", anonKey, body), [&](int, const QByteArray& answer) {
        tokens.push_back(QJsonDocument::fromJson(answer).object().value(QStringLiteral("access_token")).toString().toLatin1());
        done = true;
      });
      while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
  }

  // The clients run on several threads, each with an event loop of its own: one thread polling 50 sockets was
  // the bottleneck (it took a whole core near 1,000 requests/s), and what it could send is not what is measured.
  struct TDone {
    qint64 at = 0;  // ms since the start
    double ms = 0;
    bool failed = false;
  };
  std::vector<std::vector<TDone>> done(clientThreads);
  const auto serversCpu = [&servers] {
    double seconds = 0;
    for (const TServer& server : servers) seconds += cpuSeconds(pid_t(server.process->processId()));
    return seconds;
  };
  const double serversBefore = serversCpu();
  const double clusterBefore = clusterCpuSeconds();
  QElapsedTimer clock;
  clock.start();
  const qint64 endAt = qint64(seconds) * 1000;
  std::vector<std::unique_ptr<QThread>> threads;
  for (int t = 0; t < clientThreads; ++t) {
    threads.emplace_back(QThread::create([&, t] {
      std::vector<TDone>& mine = done[size_t(t)];
      std::vector<std::unique_ptr<TBenchClient>> connections;
      std::vector<int> ofClient;
      std::vector<int> sent;
      std::function<void(size_t)> next = [&](size_t i) {
        if (clock.elapsed() >= endAt) return;
        const size_t c = size_t(ofClient[i]);
        const int n = sent[i]++;
        const QByteArray request =
            n % 5 == 4 ? benchRequest("POST", "/rest/v1/horoscopes", anonKey, QByteArrayLiteral(R"({"name":"Bench"})"), tokens[c])
                       : benchRequest("GET", "/rest/v1/horoscopes?select=id,name&order=created_at.desc&limit=20", anonKey, {}, tokens[c]);
        const qint64 started = clock.nsecsElapsed();
        connections[i]->send(request, [&, i, started](int status, const QByteArray&) {
          const qint64 now = clock.nsecsElapsed();
          mine.push_back({now / 1000000, double(now - started) / 1e6, status >= 300});
          next(i);
        });
      };
      for (int c = t; c < clients; c += clientThreads) {
        connections.push_back(std::make_unique<TBenchClient>(QString(), servers[size_t(c % processes)].port));
        ofClient.push_back(c);
        sent.push_back(0);
      }
      for (size_t i = 0; i < connections.size(); ++i) next(i);
      QEventLoop loop;
      QTimer::singleShot(int(std::max<qint64>(0, endAt - clock.elapsed())), &loop, &QEventLoop::quit);
      loop.exec();
    }));
    threads.back()->start();
  }
  // The servers' output is read meanwhile, so that no server waits on a full pipe.
  while (std::any_of(threads.begin(), threads.end(), [](const auto& t) { return !t->isFinished(); }))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double elapsed = double(clock.elapsed()) / 1000;
  const double serversSpent = serversCpu() - serversBefore;
  const double clusterSpent = clusterCpuSeconds() - clusterBefore;
  std::vector<TDone> all;
  for (const auto& part : done) all.insert(all.end(), part.begin(), part.end());
  const auto figuresOf = [](const std::vector<TDone>& these, double spanSeconds) {
    QList<double> latencies;
    int failed = 0;
    for (const TDone& d : these) {
      latencies << d.ms;
      failed += d.failed;
    }
    return TFigures{double(latencies.size()) / spanSeconds, percentile(latencies, 0.99), failed};
  };
  if (window > 0) {
    for (qint64 from = 0; from + qint64(window) * 1000 <= endAt; from += qint64(window) * 1000) {
      std::vector<TDone> these;
      std::copy_if(all.begin(), all.end(), std::back_inserter(these),
                   [&](const TDone& d) { return d.at >= from && d.at < from + qint64(window) * 1000; });
      const TFigures f = figuresOf(these, window);
      QTextStream(stdout) << "minute " << from / 60000 + 1 << ": " << QString::number(f.requestsPerSecond, 'f', 0)
                          << " requests/s, p99 " << QString::number(f.p99, 'f', 2) << " ms" << Qt::endl;
    }
  }
  TFigures figures = figuresOf(all, elapsed);
  if (!all.empty()) {
    figures.serverUs = serversSpent * 1e6 / double(all.size());
    figures.clusterUs = clusterSpent * 1e6 / double(all.size());
  }
  figures.serverCores = serversSpent / elapsed;
  figures.clusterCores = clusterSpent / elapsed;
  for (auto& server : servers) {
    server.process->terminate();
    server.process->waitForFinished(5000);
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL is not installed; nothing measured" << Qt::endl;
    return 0;
  }
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype minutesAt = arguments.indexOf(QStringLiteral("--minutes"));
  const int minutes = minutesAt >= 0 && minutesAt + 1 < arguments.size() ? arguments[minutesAt + 1].toInt() : 0;
  const qsizetype coresAt = arguments.indexOf(QStringLiteral("--server-cores"));
  if (coresAt >= 0 && coresAt + 1 < arguments.size()) serverCores = arguments[coresAt + 1];
  // A cluster of its own, never the tests' shared one without durability.
  qunsetenv("MERIDOVA_TEST_POSTGRES_CLUSTER");
  TThrowawayCluster::makeDurable();
  QString error;
  const QString oneDatabase = TThrowawayCluster::instance().createDatabase(&error);
  const QString threeDatabase = TThrowawayCluster::instance().createDatabase(&error);
  if (oneDatabase.isEmpty() || threeDatabase.isEmpty()) {
    out << "the throwaway cluster did not start: " << error << Qt::endl;
    return 1;
  }
  cpu_set_t own;
  sched_getaffinity(0, sizeof own, &own);
  if (!serverCores.isEmpty() && !pinCluster(TThrowawayCluster::instance().socketDir(), coreSet(serverCores))) {
    out << "the cluster could not be pinned to cores " << serverCores << Qt::endl;
    return 1;
  }
  out << "machine cores: " << sysconf(_SC_NPROCESSORS_ONLN) << "; "
      << (serverCores.isEmpty() ? QStringLiteral("servers, PostgreSQL cluster and clients all on cores %1").arg(coreList(own))
                                : QStringLiteral("servers and the PostgreSQL cluster on cores %1, the clients (%3 threads of this process) on cores %2")
                                      .arg(coreList(coreSet(serverCores)), coreList(own)).arg(clientThreads))
      << "; clients: " << clients << ", 1 write in 5, PostgreSQL with fsync on, "
      << "the servers signed in as an account without superuser rights" << Qt::endl;
  if (minutes > 0) {
    const TFigures whole = run(1, oneDatabase, minutes * 60, secondsPerWindow);
    out << "one PostgreSQL process, " << minutes << " minutes: " << QString::number(whole.requestsPerSecond, 'f', 0)
        << " requests/s, p99 " << QString::number(whole.p99, 'f', 2) << " ms; processor time per request: servers "
        << QString::number(whole.serverUs, 'f', 0) << " us, cluster " << QString::number(whole.clusterUs, 'f', 0) << " us"
        << Qt::endl;
    return 0;
  }
  // Side by side, so that the machine's load weighs on all alike.
  const TFigures sqlite = run(1, QString());
  const TFigures one = run(1, oneDatabase);
  const TFigures three = run(3, threeDatabase);
  const auto line = [&](const char* what, const TFigures& f) {
    out << what << ": " << QString::number(f.requestsPerSecond, 'f', 0) << " requests/s, p99 " << QString::number(f.p99, 'f', 2)
        << " ms" << (f.failed ? QStringLiteral(", %1 failed").arg(f.failed) : QString()) << '\n';
    out << "  processor time per request: servers " << QString::number(f.serverUs, 'f', 0) << " us, cluster "
        << QString::number(f.clusterUs, 'f', 0) << " us; cores kept busy: servers " << QString::number(f.serverCores, 'f', 2)
        << ", cluster " << QString::number(f.clusterCores, 'f', 2) << '\n';
  };
  out << secondsPerRun << " s each\n";
  line("one SQLite process (floor of one PostgreSQL process)", sqlite);
  line("one PostgreSQL process (floor of three)", one);
  line("three PostgreSQL processes over one database", three);
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  const double oneRatio = ratio(one.requestsPerSecond, sqlite.requestsPerSecond);
  const double threeRatio = ratio(three.requestsPerSecond, one.requestsPerSecond);
  out << "ratio requests/s one PostgreSQL / one SQLite: " << QString::number(oneRatio, 'f', 2) << " (goal: at least 1: "
      << (oneRatio >= 1 ? "met" : "missed") << ")\n";
  out << "ratio requests/s three / one PostgreSQL: " << QString::number(threeRatio, 'f', 2) << " (goal: at least 2: "
      << (threeRatio >= 2 ? "met" : "missed") << ")" << Qt::endl;
  return 0;
}
