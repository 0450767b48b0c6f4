// Many accounts taking turns at the database threads of one server process, on a host as busy as a server at its
// limit: on SQLite, and on PostgreSQL (a throwaway cluster with fsync on) when it is installed.
//
// 100 accounts on 100 addresses each loop "GET horoscopes?select=id,name&limit=5" on a keep-alive connection, the
// next read as soon as the last is answered, beside one busy process per core (--busy N for another count). Meanwhile
// another account reads one row every 5 ms and asks for a table that does not exist (a 404 that needs a database
// thread), an account that has just made a large read (1,000 rows of 5,000 characters) reads one row after each,
// and a new address makes its first read every 100 ms on a fresh connection.
// Figures: each one's p50, p99 and maximum, and the slowest of all requests; floor: the other account's reads and a
// new address's first read on the idle server (no loops, no busy processes), same run.
// Goal: no request of any account (the loops' own included) over 2 s or unanswered, and a new address's first read
// p99 within 3x the loops' own p99.
// Usage: backend_crowd_bench [--seconds N] [--busy N]: the measured run lasts N seconds (default 15).
#include "support/bench_engines.h"
#include "support/bench_server.h"

#include <QJsonArray>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr int kAccounts = 100;
constexpr int kRowsEach = 5;
constexpr int kLargeRows = 1000;
constexpr int kLargeChars = 5000;
constexpr double kUnanswered = 60000;  // a request without an answer counts as this long

QString ms(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" ms"); }
QString figures(const QList<double>& values) {
  return QStringLiteral("%1 requests, p50 %2, p99 %3, max %4")
      .arg(values.size())
      .arg(ms(percentile(values, 0.5)), ms(percentile(values, 0.99)), ms(percentile(values, 1.0)));
}

QByteArray compact(const QJsonValue& value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact) : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

void runWhile(const std::function<bool()>& going) {
  while (going()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// One account's loop of reads on a keep-alive connection, driven by the calling thread's event loop.
class TReadLoop {
 public:
  TReadLoop(quint16 port, const QString& from, QByteArray read) : m_client(from, port), m_read(std::move(read)) {}
  void start() { next(); }
  void stop() { m_going = false; }
  bool idle() const { return !m_waiting; }
  QList<double> latencies;

 private:
  void next() {
    if (!m_going) return;
    m_waiting = true;
    m_clock.start();
    m_client.send(m_read, [this](int, const QByteArray&) {
      latencies << double(m_clock.nsecsElapsed()) / 1e6;
      m_waiting = false;
      next();
    });
  }
  TBenchClient m_client;
  QByteArray m_read;
  QElapsedTimer m_clock;
  bool m_going = true;
  bool m_waiting = false;
};

// Requests one after another on a thread of their own (a fresh connection each when fresh), each made by
// request(i), a pause between them; their latencies.
QList<double> sequence(quint16 port, const std::function<std::pair<QString, QByteArray>(int)>& request, bool fresh, int pauseMs,
                       const std::atomic<bool>& going) {
  QList<double> out;
  std::unique_ptr<TBenchClient> client;
  for (int i = 0; going; ++i) {
    const auto [from, bytes] = request(i);
    if (fresh || !client) client = std::make_unique<TBenchClient>(from, port);
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    client->send(bytes, [&](int, const QByteArray&) { answered = true; });
    while (!answered && clock.elapsed() < kUnanswered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    out << (answered ? double(clock.nsecsElapsed()) / 1e6 : kUnanswered);
    if (!answered) client.reset();
    QThread::msleep(pauseMs);
  }
  return out;
}

struct TCrowdRun {
  explicit TCrowdRun(const QString& database) {
    server = std::make_unique<TBenchServer>(R"({"confirm_email": false, "connections_per_client": 4000, "idle_seconds": 3600,
                                               "sign_ups_per_client_hour": 100000})",
                                            database);
    if (server->port == 0) return;
    QObject::connect(&server->process, &QProcess::readyReadStandardError, &server->process, [s = server.get()] { s->process.readAllStandardError(); });
  }
  // A signed-in account with rows of its own: its token.
  QByteArray account(const QString& email, int rows, int chars, const QString& from) const {
    const QByteArray token = server->signUp(email);
    for (int done = 0; done < rows; done += 100) {
      QJsonArray batch;
      for (int i = done; i < std::min(rows, done + 100); ++i)
        batch.append(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {QStringLiteral("name"), QStringLiteral("row %1").arg(i)},
                                 {QStringLiteral("description"), QString(chars, QLatin1Char('d'))}});
      server->call(benchRequest("POST", "/rest/v1/horoscopes", server->anonKey, compact(batch), token), from);
    }
    return token;
  }
  std::unique_ptr<TBenchServer> server;
};

struct TMeasured {
  QList<double> other;
  QList<double> missingTable;
  QList<double> afterLarge;
  QList<double> newAddress;
};

// The other account's reads and 404s, the large reader's one-row reads and the new addresses' first reads, each
// on a thread of its own, while running() holds.
TMeasured measureOthers(const TCrowdRun& run, const QByteArray& otherToken, const QByteArray& largeToken, int firstAddress,
                        const std::function<void()>& meanwhile) {
  const TBenchServer& server = *run.server;
  const quint16 port = server.port;
  const QByteArray key = server.anonKey;
  std::atomic<bool> going = true;
  TMeasured measured;
  const QByteArray oneRow = benchRequest("GET", "/rest/v1/horoscopes?select=id,name&limit=1", key, {}, otherToken);
  const QByteArray missing = benchRequest("GET", "/rest/v1/no_such_table?select=id", key, {}, otherToken);
  const QByteArray largeRead = benchRequest("GET", "/rest/v1/horoscopes?select=*", key, {}, largeToken);
  const QByteArray largeOneRow = benchRequest("GET", "/rest/v1/horoscopes?select=id,name&limit=1", key, {}, largeToken);
  const QByteArray anonymous = benchRequest("GET", "/rest/v1/app_versions?select=id&limit=1", key);
  std::vector<std::unique_ptr<QThread>> threads;
  threads.emplace_back(QThread::create([&] {
    measured.other = sequence(port, [&](int) { return std::pair{QStringLiteral("127.0.0.2"), oneRow}; }, false, 5, going);
  }));
  threads.emplace_back(QThread::create([&] {
    measured.missingTable = sequence(port, [&](int) { return std::pair{QStringLiteral("127.0.0.3"), missing}; }, false, 50, going);
  }));
  threads.emplace_back(QThread::create([&] {
    // Each one-row read right after a large read of the same account.
    QList<double> all = sequence(port, [&](int i) { return std::pair{QStringLiteral("127.0.0.4"), i % 2 ? largeOneRow : largeRead}; }, false, 0, going);
    for (qsizetype i = 1; i < all.size(); i += 2) measured.afterLarge << all[i];
  }));
  threads.emplace_back(QThread::create([&] {
    measured.newAddress = sequence(port, [&](int i) {
      return std::pair{QStringLiteral("127.0.%1.%2").arg(firstAddress + (i / 250) % 50).arg(1 + i % 250), anonymous};
    }, true, 100, going);
  }));
  for (const auto& thread : threads) thread->start();
  meanwhile();
  going = false;
  runWhile([&] { return std::any_of(threads.begin(), threads.end(), [](const auto& t) { return !t->isFinished(); }); });
  for (const auto& thread : threads) thread->wait();
  return measured;
}

void reportFloor(QTextStream& out, const TMeasured& floor) {
  out << "  floor (idle server, no busy processes): the other account's one-row reads " << figures(floor.other) << Qt::endl;
  out << "    its 404s " << figures(floor.missingTable) << Qt::endl;
  out << "    one-row reads after a large read " << figures(floor.afterLarge) << Qt::endl;
  out << "    a new address's first read " << figures(floor.newAddress) << Qt::endl;
}

void reportLoaded(QTextStream& out, const TMeasured& floor, const TMeasured& loaded, const QList<double>& loopLatencies, int busy) {
  out << "  " << kAccounts << " accounts looping their reads beside " << busy << " busy processes:" << Qt::endl;
  out << "    the loops' own reads " << figures(loopLatencies) << Qt::endl;
  out << "    the other account's one-row reads " << figures(loaded.other) << "; ratio p99 / floor p99 "
      << QString::number(percentile(loaded.other, 0.99) / std::max(0.001, percentile(floor.other, 0.99)), 'f', 1) << Qt::endl;
  out << "    its 404s " << figures(loaded.missingTable) << Qt::endl;
  out << "    one-row reads after a large read " << figures(loaded.afterLarge) << Qt::endl;
  out << "    a new address's first read " << figures(loaded.newAddress) << "; ratio p99 / the loops' p99 "
      << QString::number(percentile(loaded.newAddress, 0.99) / std::max(0.001, percentile(loopLatencies, 0.99)), 'f', 1) << Qt::endl;
  double slowest = 0;
  for (const QList<double>* list : std::initializer_list<const QList<double>*>{&loopLatencies, &loaded.other, &loaded.missingTable, &loaded.afterLarge, &loaded.newAddress})
    slowest = std::max(slowest, percentile(*list, 1.0));
  const bool met = slowest < 2000 && percentile(loaded.newAddress, 0.99) <= 3 * percentile(loopLatencies, 0.99);
  out << "    the slowest request of all " << ms(slowest) << "; goal (none over 2 s, a new address's p99 within 3x the loops') "
      << (met ? "met" : "missed") << Qt::endl;
}

void pause(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  runWhile([&] { return clock.elapsed() < milliseconds; });
}

// The measured run beside the accounts' loops and the busy processes: what the others had, and the loops' own reads.
std::pair<TMeasured, QList<double>> measureLoaded(const TCrowdRun& run, const QByteArray& other, const QByteArray& large,
                                                  std::vector<std::unique_ptr<TReadLoop>>& loops, int seconds, int busy) {
  std::vector<std::unique_ptr<QProcess>> spinning;
  for (int i = 0; i < busy; ++i) {
    spinning.push_back(std::make_unique<QProcess>());
    spinning.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
  }
  for (const auto& loop : loops) loop->start();
  pause(1000);  // the loops under way
  const TMeasured loaded = measureOthers(run, other, large, 70, [&] { pause(seconds * 1000); });
  for (const auto& loop : loops) loop->stop();
  runWhile([&] { return std::any_of(loops.begin(), loops.end(), [](const auto& l) { return !l->idle(); }); });
  for (const auto& process : spinning) {
    process->kill();
    process->waitForFinished();
  }
  QList<double> loopLatencies;
  for (const auto& loop : loops) loopLatencies += loop->latencies;
  return {loaded, loopLatencies};
}

void measure(QTextStream& out, const QString& engine, const QString& database, int seconds, int busy) {
  TCrowdRun run(database);
  if (!run.server || run.server->port == 0) {
    out << engine << ": the backend did not start" << Qt::endl;
    return;
  }
  out << engine << Qt::endl;
  std::vector<std::unique_ptr<TReadLoop>> loops;
  for (int i = 0; i < kAccounts; ++i) {
    const QString from = QStringLiteral("127.0.5.%1").arg(1 + i);
    const QByteArray token = run.account(QStringLiteral("crowd%1@example.com").arg(i), kRowsEach, 20, from);
    loops.push_back(std::make_unique<TReadLoop>(run.server->port, from,
                                                benchRequest("GET", "/rest/v1/horoscopes?select=id,name&limit=5", run.server->anonKey, {}, token)));
  }
  const QByteArray other = run.account(QStringLiteral("crowd-other@example.com"), 1, 20, QStringLiteral("127.0.0.2"));
  const QByteArray large = run.account(QStringLiteral("crowd-large@example.com"), kLargeRows, kLargeChars, QStringLiteral("127.0.0.4"));
  const TMeasured floor = measureOthers(run, other, large, 10, [&] { pause(seconds * 1000 / 2); });
  reportFloor(out, floor);
  const auto [loaded, loopLatencies] = measureLoaded(run, other, large, loops, seconds, busy);
  reportLoaded(out, floor, loaded, loopLatencies, busy);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  raiseOpenFileLimit();
  QTextStream out(stdout);
  const auto option = [](const char* name, int fallback) {
    const QString value = benchOption(name);
    return value.isNull() ? fallback : std::max(0, value.toInt());
  };
  const int seconds = std::max(2, option("--seconds", 15));
  const int busy = option("--busy", QThread::idealThreadCount());
  out << "cores: " << QThread::idealThreadCount() << Qt::endl;
  return measureOnBothEngines(out, [&](const QString& engine, const QString& database) { measure(out, engine, database, seconds, busy); });
}
