// Plain reads from the backend stand-in while 8 other clients send wrong passwords: the 99th-percentile
// read latency under that load, its floor (the same reads without password traffic, same run) and the
// ratio. Goal: under 50 ms. Each guessing client comes from its own loopback address and tries addresses
// of its own, so the limits on failed sign-ins leave it 20 hashed attempts a minute.
#include "support/http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int guessingClients = 8;
constexpr int guessesPerClient = 20;
constexpr int floorReads = 300;

// Sequential reads, a pause between them, until stop() says so; latencies in milliseconds.
QList<double> readUntil(TBenchClient& reader, const QByteArray& read, const std::function<bool(int done)>& stop) {
  QList<double> latencies;
  QElapsedTimer clock;
  bool waiting = false;
  while (!stop(int(latencies.size()))) {
    if (!waiting) {
      waiting = true;
      clock.start();
      reader.send(read, [&](int, const QByteArray&) {
        latencies << double(clock.nsecsElapsed()) / 1e6;
        QTimer::singleShot(5, [&] { waiting = false; });
      });
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return latencies;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  QTemporaryDir data;
  {
    QFile settings(QDir(data.path()).filePath(QStringLiteral("settings.json")));
    settings.open(QIODevice::WriteOnly);
    settings.write(R"({"confirm_email": false})");
  }
  QProcess server;
  server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../backend/meridova-backend"),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), data.path()});
  QByteArray printed;
  quint16 port = 0;
  QByteArray anonKey;
  static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
  static const QRegularExpression key(QStringLiteral("anon key (\\S+)"));
  while (port == 0 && server.waitForReadyRead(15000)) {
    printed += server.readAllStandardOutput();
    if (const auto m = listening.match(QString::fromLatin1(printed)); m.hasMatch()) port = quint16(m.captured(1).toUInt());
    if (const auto m = key.match(QString::fromLatin1(printed)); m.hasMatch()) anonKey = m.captured(1).toLatin1();
  }
  if (port == 0) {
    out << "the backend did not start: " << server.readAllStandardError() << Qt::endl;
    return 1;
  }

  // An account whose rows the reads fetch, and accounts the guessers try (half of their addresses exist).
  TBenchClient setup({}, port);
  int pending = 0;
  const auto signUp = [&](const QString& email) {
    ++pending;
    setup.send(benchRequest("POST", "/auth/v1/signup", anonKey,
                       QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("right-pass")}})
                           .toJson(QJsonDocument::Compact)),
               [&](int, const QByteArray&) { --pending; });
    while (pending > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  };
  for (int c = 0; c < guessingClients; ++c) signUp(QStringLiteral("guessed-%1@example.com").arg(c));

  const QByteArray read = benchRequest("GET", "/rest/v1/app_urls?select=key&limit=10", anonKey);
  TBenchClient reader({}, port);
  const QList<double> floor = readUntil(reader, read, [](int done) { return done >= floorReads; });

  int answered = 0;
  int hashed = 0;
  int limited = 0;
  std::vector<std::unique_ptr<TBenchClient>> guessers;
  std::vector<int> sent(guessingClients, 0);
  std::function<void(int)> guess = [&](int c) {
    const int n = sent[size_t(c)]++;
    // The client's own account 5 times (the limit for one address), then addresses without an account.
    const QString email = n < 5 ? QStringLiteral("guessed-%1@example.com").arg(c) : QStringLiteral("nobody-%1-%2@example.com").arg(c).arg(n);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("wrong-%1").arg(n)}})
                                .toJson(QJsonDocument::Compact);
    guessers[size_t(c)]->send(benchRequest("POST", "/auth/v1/token?grant_type=password", anonKey, body), [&, c](int status, const QByteArray&) {
      ++answered;
      hashed += status == 400;
      limited += status == 429;
      if (sent[size_t(c)] < guessesPerClient) guess(c);
    });
  };
  for (int c = 0; c < guessingClients; ++c) {
    guessers.push_back(std::make_unique<TBenchClient>(QStringLiteral("127.0.0.%1").arg(10 + c), port));
    guess(c);
  }
  QElapsedTimer loadClock;
  loadClock.start();
  const QList<double> loaded = readUntil(reader, read, [&](int) { return answered >= guessingClients * guessesPerClient; });
  const double loadSeconds = double(loadClock.elapsed()) / 1000;

  const double p99 = percentile(loaded, 0.99);
  const double floorP99 = percentile(floor, 0.99);
  out << "cores: " << QThread::idealThreadCount() << '\n';
  out << "password traffic: " << guessingClients << " clients, " << hashed << " wrong passwords checked, " << limited
      << " refused by the limits, over " << QString::number(loadSeconds, 'f', 1) << " s\n";
  out << "reads under password traffic: " << loaded.size() << ", p50 " << QString::number(percentile(loaded, 0.5), 'f', 2)
      << " ms, p99 " << QString::number(p99, 'f', 2) << " ms\n";
  out << "floor (same reads, no password traffic): " << floor.size() << ", p50 " << QString::number(percentile(floor, 0.5), 'f', 2)
      << " ms, p99 " << QString::number(floorP99, 'f', 2) << " ms\n";
  out << "ratio p99 / floor p99: " << QString::number(floorP99 > 0 ? p99 / floorP99 : 0, 'f', 2) << '\n';
  out << "goal: p99 under 50 ms: " << (p99 < 50 ? "met" : "missed") << Qt::endl;
  server.terminate();
  server.waitForFinished(5000);
  return 0;
}
