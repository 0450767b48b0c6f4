// What every user of the backend shares, under clients that try to take it all, on SQLite (one process) and on
// PostgreSQL (a throwaway cluster with fsync on, skipped when PostgreSQL is not installed: two server processes over
// one database, the attacks and the other users on process 1).
//
// Slow uploads from one client address, each body announced and then sent a byte every 2 seconds (a connection
// that the server closes or refuses comes back at once): 8 anonymous feedback bodies of 8 MiB and 8 table writes of
// 1 MiB; then 70 table writes of 1 MiB; then 1,638 stream sockets from 13 addresses that never name their session.
// Figure: other users' PATCHes of a row of their own and password sign-ins meanwhile, from addresses of their own:
// how many answered 2xx, p50 and maximum; floor: the same with no attack, same run. Goal: every one 2xx.
//
// Bursts on fresh connections: 13 accounts on 13 addresses, each holding about 4 MiB of rows, send 32 requests each
// at once (half reads of all their rows, "select=*", half writes of 100 rows of 5,000 two-byte letters, about 1 MB
// a body), all accounts together, the next burst once every request of the last is answered; and one account's
// bursts of 120 of the same requests. Figure: another user's one-row reads meanwhile
// (p50, p99, max; on PostgreSQL on both processes), the server's peak memory over its idle memory, and how the
// burst requests were answered; floor: the same reads in the same run with nobody bursting. Goal: p99 under
// 50 ms, max under 200 ms, no request closed without an answer, and for the 13 accounts under +192 MiB (the
// 64 MiB budget and what the database threads keep: their connections' caches and the allocator's arenas).
// Usage: backend_budget_bench [--seconds N] [--case slow|accounts|one]: each measured run lasts N seconds (default
// 10); --case runs only the slow uploads, the 13 accounts' bursts or the one account's.
#include "support/bench_engines.h"
#include "support/bench_server.h"

#include <QJsonArray>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>

namespace {

constexpr int kReadPauseMs = 5;
constexpr int kTricklePauseMs = 2000;
constexpr int kBurstAccounts = 13;
constexpr int kAccountBurst = 32;
constexpr int kOneAccountBurst = 120;
constexpr int kRowsPerWrite = 100;
constexpr int kCharsPerRow = 5000;
// Each burst account's rows: about 4 MiB, as many characters as a read answers at most.
constexpr int kStoredRows = 400;
// Two bytes each in UTF-8: a write's body of 100 rows is as large as a body may be, and the answers hold twice as
// many bytes as characters.
constexpr char16_t kLetter = u'\u00e9';
constexpr int kStreamSockets = 1638;
constexpr int kStreamAddresses = 13;

QString ms(double value) { return QString::number(value, 'f', 2) + QStringLiteral(" ms"); }
QString mib(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" MiB"); }

void runFor(int milliseconds, const std::function<bool()>& done = {}) {
  QElapsedTimer clock;
  clock.start();
  while ((!done || !done()) && clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

QByteArray compact(const QJsonDocument& document) { return document.toJson(QJsonDocument::Compact); }

// One request on a connection of its own from a client address: its status once the answer is whole, 0 when the
// connection closed without one. Its answer is counted, not kept. Trickling, it sends the head and then its body a
// byte at a time when tick() is called.
class TOneShot : public QObject {
 public:
  TOneShot(const QString& from, quint16 port, QByteArray request, std::function<void(int status)> done, bool trickle = false)
      : m_done(std::move(done)), m_trickle(trickle) {
    m_socket.bind(QHostAddress(from));
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    const qsizetype head = request.indexOf("\r\n\r\n") + 4;
    m_socket.write(trickle ? request.left(head) : request);
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
    // A stream socket, once upgraded, stays until the server closes it.
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { finish(m_answered == 101 ? 101 : 0); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
      if (m_socket.state() == QAbstractSocket::UnconnectedState) finish(m_answered == 101 ? 101 : 0);
    });
  }
  // Its socket's last signals, as it goes, reach nothing of it.
  ~TOneShot() override { m_socket.disconnect(this); }
  void tick() {
    if (m_trickle && m_status < 0 && m_socket.state() == QAbstractSocket::ConnectedState) m_socket.write(" ");
  }
  bool finished() const { return m_status >= 0; }

 private:
  void read() {
    const QByteArray chunk = m_socket.readAll();
    if (m_bodyLeft >= 0) {
      m_bodyLeft -= chunk.size();
    } else {
      m_head += chunk;
      const qsizetype end = m_head.indexOf("\r\n\r\n");
      if (end < 0) return;
      static const QRegularExpression lengthPattern(QStringLiteral("(?i)content-length: *(\\d+)"));
      const auto m = lengthPattern.match(QString::fromLatin1(m_head.left(end)));
      m_bodyLeft = (m.hasMatch() ? m.captured(1).toLongLong() : 0) - (m_head.size() - end - 4);
      m_answered = m_head.mid(9, 3).toInt();
      m_head.clear();
    }
    if (m_bodyLeft <= 0 && m_answered != 101) finish(m_answered);
  }
  void finish(int status) {
    if (m_status >= 0) return;
    m_status = status;
    m_socket.disconnect(this);
    m_socket.abort();
    if (m_done) m_done(status);
  }

  QTcpSocket m_socket;
  QByteArray m_head;
  qint64 m_bodyLeft = -1;
  int m_answered = 0;
  int m_status = -1;
  std::function<void(int)> m_done;
  bool m_trickle;
};

// How the requests of an attack were answered.
struct TTally {
  int ok = 0;
  int tooMany = 0;  // 429
  int busy = 0;     // 503
  int unanswered = 0;
  int other = 0;
  void add(int status) {
    if ((status >= 200 && status < 300) || status == 101) ++ok;
    else if (status == 429) ++tooMany;
    else if (status == 503) ++busy;
    else if (status == 0) ++unanswered;
    else ++other;
  }
  QString text() const {
    return QStringLiteral("%1 2xx or 101, %2 429, %3 503, %4 other, %5 closed without an answer").arg(ok).arg(tooMany).arg(busy).arg(other).arg(unanswered);
  }
};

// Requests repeated for `seconds` from a thread of their own, one at a time with a pause: their latencies and
// statuses, never delayed by the attack's sockets on the calling thread.
struct TTimed {
  QList<double> latencies;
  QList<int> statuses;
  int ok() const { return int(std::count_if(statuses.begin(), statuses.end(), [](int s) { return s >= 200 && s < 300; })); }
};

std::vector<TTimed> timedTogether(const QList<std::tuple<quint16, QString, QByteArray>>& loops, int seconds, int pauseMs) {
  std::vector<TTimed> out(loops.size());
  std::vector<std::unique_ptr<QThread>> threads;
  for (qsizetype i = 0; i < loops.size(); ++i) {
    threads.emplace_back(QThread::create([&, i] {
      const auto& [port, from, request] = loops[i];
      std::unique_ptr<TBenchClient> client;
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < qint64(seconds) * 1000) {
        if (!client) client = std::make_unique<TBenchClient>(from, port);
        int status = 0;
        QElapsedTimer one;
        one.start();
        client->send(request, [&](int s, const QByteArray&) { status = s; });
        while (status == 0 && one.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        out[i].latencies << double(one.nsecsElapsed()) / 1e6;
        out[i].statuses << status;
        if (status == 0 || status >= 400) client.reset();  // a refused request may have closed its connection
        QThread::msleep(pauseMs);
      }
    }));
    threads.back()->start();
  }
  runFor(qint64(seconds) * 1000 + 120000, [&] { return std::all_of(threads.begin(), threads.end(), [](const auto& t) { return t->isFinished(); }); });
  for (const auto& t : threads) t->wait();
  return out;
}

QString latencies(const QList<double>& values) {
  return QStringLiteral("p50 %1, p99 %2, max %3").arg(ms(percentile(values, 0.5)), ms(percentile(values, 0.99)), ms(percentile(values, 1.0)));
}

// A server (two processes on PostgreSQL) with the users the attacks need.
struct TBudgetRun {
  TBudgetRun(const QString& database) {
    const QByteArray settings = R"({"confirm_email": false, "connections_per_client": 4000, "idle_seconds": 3600,
                                    "sign_ups_per_client_hour": 1000})";
    first = std::make_unique<TBenchServer>(settings, database);
    if (first->port == 0) return;
    readLogAway(*first);
    if (!database.isEmpty()) {
      QFile written(QDir(first->data.path()).filePath(QStringLiteral("settings.json")));
      written.open(QIODevice::ReadOnly);
      second = std::make_unique<TBenchServer>(written.readAll(), database);
      if (second->port == 0) second.reset();
      else readLogAway(*second);
    }
  }
  static void readLogAway(TBenchServer& server) {
    QObject::connect(&server.process, &QProcess::readyReadStandardError, &server.process, [s = &server] { s->process.readAllStandardError(); });
  }
  // A user with one row of its own: its one-row read and its PATCH of that row.
  struct TUser {
    QByteArray token;
    QByteArray read;
    QByteArray patch;
    QByteArray signIn;
  };
  TUser user(const QString& email) const {
    TUser u;
    u.token = first->signUp(email);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    first->call(benchRequest("POST", "/rest/v1/horoscopes", first->anonKey,
                             compact(QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("own")}})), u.token));
    u.read = benchRequest("GET", "/rest/v1/horoscopes?select=id,name&name=eq.own&limit=1", first->anonKey, {}, u.token);
    u.patch = benchRequest("PATCH", "/rest/v1/horoscopes?id=eq." + id.toLatin1(), first->anonKey,
                           R"({"description":"changed by its owner"})", u.token);
    u.signIn = benchRequest("POST", "/auth/v1/token?grant_type=password", first->anonKey,
                            compact(QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}})));
    return u;
  }
  std::unique_ptr<TBenchServer> first;
  std::unique_ptr<TBenchServer> second;
};

// An attack that keeps its connections: each that ends comes back at once, while the attack goes on.
class TSlowAttack {
 public:
  TSlowAttack(quint16 port) : m_port(port) {
    QObject::connect(&m_ticks, &QTimer::timeout, [this] {
      for (const auto& c : m_connections)
        if (c) c->tick();
    });
    m_ticks.start(kTricklePauseMs);
  }
  ~TSlowAttack() { m_going = false; }
  void add(const QString& from, const QByteArray& request, bool trickle = true) {
    const qsizetype at = qsizetype(m_connections.size());
    m_connections.emplace_back();
    open(at, from, request, trickle);
  }
  TTally tally;

 private:
  void open(qsizetype at, const QString& from, const QByteArray& request, bool trickle) {
    m_connections[at] = std::make_unique<TOneShot>(from, m_port, request, [this, at, from, request, trickle](int status) {
      tally.add(status);
      // Opened again a pause later, as a client that retries would.
      QTimer::singleShot(kTricklePauseMs, &m_ticks, [this, at, from, request, trickle] {
        if (m_going) open(at, from, request, trickle);
      });
    }, trickle);
  }
  quint16 m_port;
  bool m_going = true;
  QTimer m_ticks;
  std::vector<std::unique_ptr<TOneShot>> m_connections;
};

QByteArray streamUpgrade(const QByteArray& anonKey, int i) {
  const QByteArray path = i % 2 ? QByteArray("/sync/v1/stream?after=0") : "/realtime/v1/websocket?table=horoscopes&apikey=" + anonKey;
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

void slowUploads(QTextStream& out, TBudgetRun& run, int seconds, bool& allMet) {
  TBenchServer& server = *run.first;
  const auto others = {run.user(QStringLiteral("patcher-a@example.com")), run.user(QStringLiteral("patcher-b@example.com"))};
  const QByteArray attacker = server.signUp(QStringLiteral("slow-uploader@example.com"));
  const QByteArray feedback = benchRequest("POST", "/functions/v1/feedback-send-feedback", server.anonKey, QByteArray(8 * 1024 * 1024, ' '));
  const QByteArray tableWrite = benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, QByteArray(1024 * 1024, ' '), attacker);
  const auto measure = [&] {
    QList<std::tuple<quint16, QString, QByteArray>> loops;
    int n = 0;
    for (const auto& u : others) {
      loops.append({server.port, QStringLiteral("127.0.0.%1").arg(10 + n++), u.patch});
      loops.append({server.port, QStringLiteral("127.0.0.%1").arg(10 + n++), u.signIn});
    }
    const std::vector<TTimed> timed = timedTogether(loops, seconds, 50);
    TTimed patches = timed[0], signIns = timed[1];
    patches.latencies += timed[2].latencies;
    patches.statuses += timed[2].statuses;
    signIns.latencies += timed[3].latencies;
    signIns.statuses += timed[3].statuses;
    return std::pair{patches, signIns};
  };
  const auto [floorPatches, floorSignIns] = measure();
  out << "  floor (no attack): PATCHes " << floorPatches.ok() << " of " << floorPatches.statuses.size() << " 2xx, "
      << latencies(floorPatches.latencies) << "; sign-ins " << floorSignIns.ok() << " of " << floorSignIns.statuses.size() << " 2xx, "
      << latencies(floorSignIns.latencies) << Qt::endl;
  const auto attack = [&](const QString& name, const std::function<void(TSlowAttack&)>& start) {
    TSlowAttack slow(server.port);
    start(slow);
    runFor(1000);  // its connections open and announce their bodies
    const auto [patches, signIns] = measure();
    const bool met = patches.ok() == patches.statuses.size() && signIns.ok() == signIns.statuses.size();
    allMet = allMet && met;
    out << "  " << name << " (its connections: " << slow.tally.text() << "): PATCHes " << patches.ok() << " of " << patches.statuses.size()
        << " 2xx, " << latencies(patches.latencies) << "; sign-ins " << signIns.ok() << " of " << signIns.statuses.size() << " 2xx, "
        << latencies(signIns.latencies) << "; ratio p50 to the floor: PATCHes "
        << QString::number(percentile(patches.latencies, 0.5) / std::max(0.001, percentile(floorPatches.latencies, 0.5)), 'f', 1)
        << ", sign-ins " << QString::number(percentile(signIns.latencies, 0.5) / std::max(0.001, percentile(floorSignIns.latencies, 0.5)), 'f', 1)
        << "; goal " << (met ? "met" : "missed") << Qt::endl;
  };
  const QString from = QStringLiteral("127.0.0.41");
  attack(QStringLiteral("8 slow anonymous 8 MiB feedback bodies and 8 slow 1 MiB table writes from one address"), [&](TSlowAttack& slow) {
    for (int i = 0; i < 8; ++i) {
      slow.add(from, feedback);
      slow.add(from, tableWrite);
    }
  });
  attack(QStringLiteral("70 slow 1 MiB table writes from one address"), [&](TSlowAttack& slow) {
    for (int i = 0; i < 70; ++i) slow.add(from, tableWrite);
  });
  attack(QStringLiteral("%1 stream sockets from %2 addresses that never name their session").arg(kStreamSockets).arg(kStreamAddresses),
         [&](TSlowAttack& slow) {
           for (int i = 0; i < kStreamSockets; ++i) slow.add(QStringLiteral("127.0.2.%1").arg(1 + i % kStreamAddresses), streamUpgrade(server.anonKey, i), false);
         });
}

// An account that sends its bursts on fresh connections; burstDone runs once every request of one is answered.
class TBurster {
 public:
  TBurster(const TBenchServer& server, const QString& from, const QString& email, int size) : m_server(server), m_from(from), m_size(size) {
    const QByteArray token = server.signUp(email);
    QStringList ids;
    for (int i = 0; i < kStoredRows; ++i) ids << QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString text(kCharsPerRow, QChar(kLetter));
    const auto rows = [&](qsizetype first) {
      QJsonArray out;
      for (qsizetype i = first; i < first + kRowsPerWrite; ++i)
        out.append(QJsonObject{{QStringLiteral("id"), ids[i]}, {QStringLiteral("name"), QStringLiteral("burst")}, {QStringLiteral("description"), text}});
      return compact(QJsonDocument(out));
    };
    for (qsizetype first = 0; first < kStoredRows; first += kRowsPerWrite) server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, rows(first), token), from);
    m_read = benchRequest("GET", "/rest/v1/horoscopes?select=*", server.anonKey, {}, token);
    // The same rows written again: what the account stores stays the same however long the bursts go on.
    m_write = benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, rows(0), token);
    m_write.replace("Content-Type: application/json", "Content-Type: application/json\r\nPrefer: resolution=merge-duplicates");
  }
  void fire() {
    ++bursts;
    m_shots.clear();
    m_pending = m_size;
    for (int i = 0; i < m_size; ++i) {
      m_shots.push_back(std::make_unique<TOneShot>(m_from, m_server.port, i % 2 ? m_write : m_read, [this](int status) {
        tally.add(status);
        if (--m_pending == 0 && burstDone) QTimer::singleShot(0, &m_timer, burstDone);
      }));
    }
  }
  bool idle() const { return m_pending == 0; }
  std::function<void()> burstDone;
  TTally tally;
  int bursts = 0;

 private:
  const TBenchServer& m_server;
  QString m_from;
  int m_size;
  QByteArray m_read;
  QByteArray m_write;
  int m_pending = 0;
  QTimer m_timer;  // the context of the next burst's start
  std::vector<std::unique_ptr<TOneShot>> m_shots;
};

// Accounts bursting together: the next burst of all once every request of the last is answered.
class TBurstGroup {
 public:
  explicit TBurstGroup(std::vector<TBurster*> bursters) : m_bursters(std::move(bursters)) {
    for (TBurster* b : m_bursters) b->burstDone = [this] { fireWhenAllIdle(); };
  }
  void start() {
    m_going = true;
    for (TBurster* b : m_bursters) b->fire();
  }
  void stop() { m_going = false; }
  bool idle() const { return std::all_of(m_bursters.begin(), m_bursters.end(), [](TBurster* b) { return b->idle(); }); }

 private:
  void fireWhenAllIdle() {
    if (m_going && idle()) start();
  }
  std::vector<TBurster*> m_bursters;
  bool m_going = false;
};

void bursts(QTextStream& out, TBudgetRun& run, int seconds, const QString& only, bool& allMet) {
  TBenchServer& server = *run.first;
  const TBudgetRun::TUser other = run.user(QStringLiteral("reader@example.com"));
  QList<std::tuple<quint16, QString, QByteArray>> readers{{server.port, QStringLiteral("127.0.0.1"), other.read}};
  if (run.second) readers.append({run.second->port, QStringLiteral("127.0.0.1"), other.read});
  std::vector<std::unique_ptr<TBurster>> many;
  for (int i = 0; i < (only == QStringLiteral("one") ? 0 : kBurstAccounts); ++i)
    many.push_back(std::make_unique<TBurster>(server, QStringLiteral("127.0.3.%1").arg(1 + i), QStringLiteral("burst%1@example.com").arg(i), kAccountBurst));
  TBurster one(server, QStringLiteral("127.0.4.1"), QStringLiteral("one-burst@example.com"), kOneAccountBurst);
  timedTogether(readers, 1, kReadPauseMs);  // warm-up
  const std::vector<TTimed> floor = timedTogether(readers, seconds, kReadPauseMs);
  const auto processName = [](std::size_t i) { return i == 0 ? QStringLiteral("process 1") : QStringLiteral("process 2"); };
  for (std::size_t i = 0; i < floor.size(); ++i)
    out << "  floor (nobody bursting): the other user's one-row reads on " << processName(i) << ": " << floor[i].latencies.size() << ", "
        << latencies(floor[i].latencies) << Qt::endl;
  const auto attack = [&](const QString& name, const std::vector<TBurster*>& bursters, double memoryGoalMiB) {
    // Idle again: the last attack's answers are all in, its memory given back where the server gives it back.
    runFor(2000);
    const double idle = server.resetPeakMiB();
    TBurstGroup group(bursters);
    group.start();
    const std::vector<TTimed> timed = timedTogether(readers, seconds, kReadPauseMs);
    group.stop();
    runFor(120000, [&] { return group.idle(); });
    const double peak = server.memoryMiB("VmHWM:");
    TTally tally;
    int count = 0;
    for (TBurster* b : bursters) {
      count += b->bursts;
      tally.ok += b->tally.ok;
      tally.tooMany += b->tally.tooMany;
      tally.busy += b->tally.busy;
      tally.unanswered += b->tally.unanswered;
      tally.other += b->tally.other;
    }
    const double p99 = percentile(timed[0].latencies, 0.99);
    const double max = percentile(timed[0].latencies, 1.0);
    const bool met = p99 < 50 && max < 200 && tally.unanswered == 0 && (memoryGoalMiB <= 0 || peak - idle < memoryGoalMiB);
    allMet = allMet && met;
    out << "  " << name << ", " << count << " bursts (" << tally.text() << ")" << Qt::endl;
    for (std::size_t i = 0; i < timed.size(); ++i)
      out << "    the other user's one-row reads on " << processName(i) << ": " << timed[i].latencies.size() << ", " << latencies(timed[i].latencies)
          << "; ratio p99 / floor p99 " << QString::number(percentile(timed[i].latencies, 0.99) / std::max(0.001, percentile(floor[i].latencies, 0.99)), 'f', 1)
          << Qt::endl;
    out << "    process 1's peak memory " << mib(peak) << " over its idle " << mib(idle) << ": +" << mib(peak - idle) << ", ratio "
        << QString::number(peak / std::max(1.0, idle), 'f', 2) << "; goal " << (met ? "met" : "missed") << Qt::endl;
  };
  std::vector<TBurster*> all;
  for (const auto& b : many) all.push_back(b.get());
  if (only != QStringLiteral("one")) attack(QStringLiteral("%1 accounts on %1 addresses, bursts of %2 each, all together").arg(kBurstAccounts).arg(kAccountBurst), all, 192);
  if (only != QStringLiteral("accounts")) attack(QStringLiteral("one account, bursts of %1").arg(kOneAccountBurst), {&one}, 0);
}

void measure(QTextStream& out, const QString& engine, const QString& database, int seconds, const QString& only) {
  TBudgetRun run(database);
  if (!run.first || run.first->port == 0) {
    out << engine << ": the backend did not start" << Qt::endl;
    return;
  }
  out << engine << (run.second ? " (two processes; attacks and others on process 1)" : "") << Qt::endl;
  bool allMet = true;
  if (only.isEmpty() || only == QStringLiteral("slow")) slowUploads(out, run, seconds, allMet);
  if (only != QStringLiteral("slow")) bursts(out, run, seconds, only, allMet);
  out << "  goal for every attack: " << (allMet ? "met" : "missed") << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  raiseOpenFileLimit();  // some two thousand sockets
  QTextStream out(stdout);
  const QString secondsGiven = benchOption("--seconds");
  const int seconds = secondsGiven.isEmpty() ? 10 : std::max(1, secondsGiven.toInt());
  const QString only = benchOption("--case");
  if (!only.isNull() && !QStringList{QStringLiteral("slow"), QStringLiteral("accounts"), QStringLiteral("one")}.contains(only)) {
    out << "--case takes slow, accounts or one" << Qt::endl;
    return 2;
  }
  out << "cores: " << QThread::idealThreadCount() << "; one reader pausing " << kReadPauseMs << " ms between reads" << Qt::endl;
  return measureOnBothEngines(out, [&](const QString& engine, const QString& database) { measure(out, engine, database, seconds, only); });
}
