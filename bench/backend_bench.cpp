// Password sign-ins under load, on the backend stand-in; `--case reads` or `--case sign-ins` runs one of the two.
//
// Reads: plain reads while 8 other clients send wrong passwords: the 99th-percentile read latency under that load,
// its floor (the same reads without password traffic, same run) and the ratio. Goal: under 50 ms. Each guessing
// client comes from its own loopback address and tries addresses of its own, so the limits on failed sign-ins
// leave it 20 hashed attempts a minute.
//
// Sign-ins: a user signs in 8 times, one after another from an address of its own, while 10, then 50, client
// addresses each keep 8 password sign-ins for unknown e-mail addresses under way (more than the 64 places of the
// queue of password checks). Figure: the user's slowest and median sign-in; floor: the same user's sign-ins on the
// idle server, same run; ratio of the slowest. Goal: every one answered 200; under 10 addresses within max(3 s, 5x
// the idle slowest), under 50 within about one turn of the addresses (each address's one check ahead of it and its
// own, at the pace the server checks passwords meanwhile: a check's share of the time is the time the user's
// sign-ins took over the checks answered in it; the turn at the idle pace, (50 / 2 + 1)x the idle slowest, printed
// beside it). On SQLite, and on PostgreSQL (fsync on) when it is installed.
#include "support/bench_engines.h"
#include "support/bench_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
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

int measureReads(QTextStream& out) {
  const TBenchServer server(R"({"confirm_email": false})");
  if (server.port == 0) {
    out << "the backend did not start" << Qt::endl;
    return 1;
  }
  const quint16 port = server.port;
  const QByteArray anonKey = server.anonKey;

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
  return 0;
}

constexpr int kUserSignIns = 8;
constexpr int kFloodPerAddress = 8;

// Client addresses 127.0.<subnet>.1 and on, each keeping sign-ins for unknown e-mail addresses under way until
// stopped (an address refused by the limit on failed sign-ins sends no more); their answers counted by status.
class TSignInFlood {
 public:
  TSignInFlood(const TBenchServer& server, int subnet, int addresses) : m_anonKey(server.anonKey) {
    for (int address = 1; address <= addresses; ++address)
      for (int i = 0; i < kFloodPerAddress; ++i) {
        m_clients.push_back(std::make_unique<TBenchClient>(QStringLiteral("127.0.%1.%2").arg(subnet).arg(address), server.port));
        send(m_clients.size() - 1);
      }
  }
  int answered(int status) const { return m_answers.value(status); }
  void clearCounts() { m_answers.clear(); }
  // Waits for the answers of the sign-ins under way.
  void stop() {
    m_stopped = true;
    QElapsedTimer clock;
    clock.start();
    while (m_underWay > 0 && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }

 private:
  void send(size_t client) {
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("flood-%1@example.com").arg(++m_sent)},
                                                      {QStringLiteral("password"), QStringLiteral("guessed")}})
                                .toJson(QJsonDocument::Compact);
    ++m_underWay;
    m_clients[client]->send(benchRequest("POST", "/auth/v1/token?grant_type=password", m_anonKey, body), [this, client](int status, const QByteArray&) {
      --m_underWay;
      ++m_answers[status];
      if (!m_stopped && status != 429) send(client);
    });
  }

  QByteArray m_anonKey;
  std::vector<std::unique_ptr<TBenchClient>> m_clients;
  QHash<int, int> m_answers;
  int m_sent = 0;
  int m_underWay = 0;
  bool m_stopped = false;
};

struct TSignInTimes {
  QList<double> ms;
  int refused = 0;  // not answered 200
};

// The user's sign-ins, one after another from its own address.
TSignInTimes userSignIns(const TBenchServer& server, const QString& email) {
  const QByteArray request = benchRequest("POST", "/auth/v1/token?grant_type=password", server.anonKey,
                                          QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}})
                                              .toJson(QJsonDocument::Compact));
  TSignInTimes times;
  for (int i = 0; i < kUserSignIns; ++i) {
    const auto [status, body, ms] = server.call(request, QStringLiteral("127.0.3.1"));
    times.ms << ms;
    times.refused += status != 200;
  }
  return times;
}

QString seconds(double ms) { return QString::number(ms / 1000, 'f', 2) + QStringLiteral(" s"); }

// The user's sign-ins while the addresses flood the password queue, against the idle floor; the goal in ms.
void signInsUnderFlood(QTextStream& out, const TBenchServer& server, const QString& email, const TSignInTimes& idle, int subnet,
                       int addresses, double goalMs) {
  TSignInFlood flood(server, subnet, addresses);
  // Measured once the queue is full: the flood has had a sign-in refused for load.
  QElapsedTimer clock;
  clock.start();
  while (flood.answered(503) == 0 && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  flood.clearCounts();
  QElapsedTimer during;
  during.start();
  const TSignInTimes times = userSignIns(server, email);
  const double duringMs = during.elapsed();
  const int checked = flood.answered(400);
  const int refusedForLoad = flood.answered(503);
  const int limited = flood.answered(429);
  flood.stop();
  const double slowest = percentile(times.ms, 1);
  const double idleSlowest = percentile(idle.ms, 1);
  out << "  flood from " << addresses << " addresses (" << kFloodPerAddress << " sign-ins each under way): the user's sign-ins "
      << (kUserSignIns - times.refused) << " of " << kUserSignIns << " answered 200, p50 " << seconds(percentile(times.ms, 0.5)) << ", max "
      << seconds(slowest) << "; floor (idle) max " << seconds(idleSlowest) << "; ratio max / floor max "
      << QString::number(idleSlowest > 0 ? slowest / idleSlowest : 0, 'f', 1) << "x; the flood meanwhile: " << checked << " checked, "
      << refusedForLoad << " refused for load, " << limited << " refused by the limits\n";
  if (goalMs == 0) {
    // One turn at the pace the server checks passwords meanwhile: every address's one check ahead of the user's,
    // and the user's own (two at a time, so as long as two at that pace).
    const double msPerCheck = duringMs / std::max(1, checked + kUserSignIns);
    goalMs = (addresses + 2) * msPerCheck;
    out << "  one turn of the addresses at the pace of the checks meanwhile (" << QString::number(msPerCheck, 'f', 0)
        << " ms a check, two at a time): " << seconds(goalMs) << "; at the idle pace " << seconds((addresses / 2.0 + 1) * idleSlowest) << "\n";
  }
  out << "  goal: all 200 within " << seconds(goalMs) << ": " << (times.refused == 0 && slowest <= goalMs ? "met" : "missed") << Qt::endl;
}

void measureSignIns(QTextStream& out, const QString& engine, const QString& database) {
  const TBenchServer server(R"({"confirm_email": false})", database);
  if (server.port == 0) {
    out << engine << ": the backend did not start" << Qt::endl;
    return;
  }
  const QString email = QStringLiteral("flooded-user@example.com");
  server.signUp(email);
  const TSignInTimes idle = userSignIns(server, email);
  const double idleSlowest = percentile(idle.ms, 1);
  out << engine << ": the user's sign-ins on the idle server: " << (kUserSignIns - idle.refused) << " of " << kUserSignIns
      << " answered 200, p50 " << seconds(percentile(idle.ms, 0.5)) << ", max " << seconds(idleSlowest) << Qt::endl;
  signInsUnderFlood(out, server, email, idle, 1, 10, std::max(3000.0, 5 * idleSlowest));
  signInsUnderFlood(out, server, email, idle, 2, 50, 0);  // 0: one turn, at the pace measured under the flood
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  raiseOpenFileLimit();  // four hundred flooding connections
  QTextStream out(stdout);
  const QString only = benchOption("--case");
  if (!only.isNull() && only != QLatin1String("reads") && only != QLatin1String("sign-ins")) {
    out << "--case takes reads or sign-ins" << Qt::endl;
    return 2;
  }
  int failed = 0;
  if (only != QLatin1String("sign-ins")) failed |= measureReads(out);
  if (only != QLatin1String("reads")) {
    out << "cores: " << QThread::idealThreadCount() << "; the user signs in " << kUserSignIns << " times, one after another" << Qt::endl;
    failed |= measureOnBothEngines(out, [&](const QString& engine, const QString& database) { measureSignIns(out, engine, database); });
  }
  return failed;
}
