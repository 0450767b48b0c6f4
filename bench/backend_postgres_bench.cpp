// The backend stand-in on PostgreSQL under 50 clients with mixed reads and writes (four reads of the caller's
// rows to one new row): requests per second and the 99th-percentile latency of one server process, the floor,
// and of three processes over one database, the clients spread over them; the ratio of the two. Goal: three
// processes serve at least twice the requests of one. Needs PostgreSQL installed (a throwaway cluster is started).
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
#include <memory>
#include <vector>

namespace {

constexpr int clients = 50;
constexpr int secondsPerRun = 10;

struct TServer {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  quint16 port = 0;
  QByteArray anonKey;
};

TServer startServer(const QString& dataDir, const QString& database) {
  TServer server;
  server.process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/../backend/meridova-backend"),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), dataDir,
                         QStringLiteral("--database"), database});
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
};

// 50 clients, each signed in as a user of its own, each over one keep-alive connection to one of the servers.
TFigures run(int processes, const QString& database) {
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

  std::vector<std::unique_ptr<TBenchClient>> connections;
  std::vector<int> sent(clients, 0);
  QList<double> latencies;
  int failed = 0;
  bool running = true;
  QElapsedTimer clock;
  std::function<void(int)> next = [&](int c) {
    if (!running) return;
    const int n = sent[size_t(c)]++;
    const QByteArray request =
        n % 5 == 4 ? benchRequest("POST", "/rest/v1/horoscopes", anonKey, QByteArrayLiteral(R"({"name":"Bench"})"), tokens[size_t(c)])
                   : benchRequest("GET", "/rest/v1/horoscopes?select=id,name&order=created_at.desc&limit=20", anonKey, {}, tokens[size_t(c)]);
    const qint64 started = clock.nsecsElapsed();
    connections[size_t(c)]->send(request, [&, c, started](int status, const QByteArray&) {
      latencies << double(clock.nsecsElapsed() - started) / 1e6;
      failed += status >= 300;
      next(c);
    });
  };
  clock.start();
  for (int c = 0; c < clients; ++c) {
    connections.push_back(std::make_unique<TBenchClient>(QString(), servers[size_t(c % processes)].port));
    next(c);
  }
  while (clock.elapsed() < secondsPerRun * 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  running = false;
  const double seconds = double(clock.elapsed()) / 1000;
  const TFigures figures{double(latencies.size()) / seconds, percentile(latencies, 0.99), failed};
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
  QString error;
  const QString oneDatabase = TThrowawayCluster::instance().createDatabase(&error);
  const QString threeDatabase = TThrowawayCluster::instance().createDatabase(&error);
  if (oneDatabase.isEmpty() || threeDatabase.isEmpty()) {
    out << "the throwaway cluster did not start: " << error << Qt::endl;
    return 1;
  }
  const TFigures one = run(1, oneDatabase);
  const TFigures three = run(3, threeDatabase);
  const auto line = [&](const char* what, const TFigures& f) {
    out << what << ": " << QString::number(f.requestsPerSecond, 'f', 0) << " requests/s, p99 " << QString::number(f.p99, 'f', 2)
        << " ms" << (f.failed ? QStringLiteral(", %1 failed").arg(f.failed) : QString()) << '\n';
  };
  out << "cores: " << QThread::idealThreadCount() << ", clients: " << clients << ", " << secondsPerRun << " s each, 1 write in 5\n";
  line("floor, one process", one);
  line("three processes over one database", three);
  const double ratio = one.requestsPerSecond > 0 ? three.requestsPerSecond / one.requestsPerSecond : 0;
  out << "ratio requests/s three / one: " << QString::number(ratio, 'f', 2) << '\n';
  out << "goal: at least 2: " << (ratio >= 2 ? "met" : "missed") << Qt::endl;
  return 0;
}
