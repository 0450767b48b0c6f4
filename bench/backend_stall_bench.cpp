// One account against another user on the same server process, where the account's requests meet the database's
// waits: for each attack below, the other user's one-row reads (one at a time, from a thread of the benchmark's own,
// a short pause between them) while the account repeats it; figure: their p50, p99 and maximum; floor: the same
// reads in the same run with the account idle. Goal: p99 under 50 ms and maximum under 200 ms. On SQLite (one
// process), and on PostgreSQL (a throwaway cluster with fsync on; skipped when PostgreSQL is not installed) with
// two server processes over one database, the account's requests going through both.
//   - sign-ins of the account while another transaction holds a lock on its row (PostgreSQL: its account row and
//     refresh tokens, FOR UPDATE from psql; SQLite: the database's write lock, held by the account's own largest
//     writes, 100-row changes from 2 connections again and again), 8 connections signing in again and again, and
//     8 refreshing a token;
//   - bursts of 120 simultaneous table requests of the account (half one-row reads, half one-row changes), the next
//     burst once every answer of the last one is in;
//   - 4 loops renaming one chat of an account of 50,000 chats (posted 100 to a request): a change of a chat once
//     set off a clean-up that read every user's chats.
// Usage: backend_stall_bench [--seconds N]: each measured run lasts N seconds (default 5).
#include "support/bench_engines.h"
#include "support/bench_server.h"

#include <QJsonArray>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <functional>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kReadPauseMs = 5;
constexpr int kBurst = 120;
constexpr int kSignInConnections = 8;
constexpr int kLargestWrite = 100;  // rows, the most one write may change
constexpr int kLargestWriters = 2;  // one account's share of the database threads
constexpr int kChats = 50000;
constexpr int kRenameLoops = 4;  // on PostgreSQL half of them through each process

QString ms(double value) { return QString::number(value, 'f', 2) + QStringLiteral(" ms"); }

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A connection that sends its request again each time its answer is in, while `going` (or only when fired).
class TRepeater : public QObject {
 public:
  TRepeater(quint16 port, QByteArray request, const bool& going, bool repeat = true)
      : m_request(std::move(request)), m_going(going), m_repeat(repeat), m_client({}, port) {
    if (m_repeat) QTimer::singleShot(0, this, [this] { fire(); });
  }
  void fire() {
    if (!m_going) return;
    m_busy = true;
    m_client.send(m_request, [this](int status, const QByteArray&) {
      m_busy = false;
      ++answered;
      refused += status == 429 || status == 503;
      failed += status >= 500 && status != 503;
      if (m_repeat) fire();
    });
  }
  bool busy() const { return m_busy; }
  int answered = 0;
  int refused = 0;
  int failed = 0;

 private:
  QByteArray m_request;
  const bool& m_going;
  bool m_repeat;
  bool m_busy = false;
  TBenchClient m_client;
};


// Another transaction holding its locks until destroyed: psql as the superuser on PostgreSQL, SQLite's write lock.
class THeldLock {
 public:
  THeldLock(const TBenchServer& server, const QString& database, const QString& statements) {
    if (database.isEmpty()) {
      const QByteArray file = QDir(server.data.path()).filePath(QStringLiteral("backend.db")).toUtf8();
      m_held = sqlite3_open_v2(file.constData(), &m_sqlite, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_exec(m_sqlite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      return;
    }
    m_psql.start(TThrowawayCluster::binDir() + QStringLiteral("/psql"),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                  QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), TThrowawayCluster::superuserUrl(database)});
    m_psql.write(QStringLiteral("BEGIN;\n%1;\nSELECT 'lock held';\n").arg(statements).toUtf8());
    QByteArray printed;
    while (!printed.contains("lock held") && m_psql.waitForReadyRead(30000)) printed += m_psql.readAllStandardOutput();
    m_held = printed.contains("lock held");
  }
  ~THeldLock() {
    if (m_sqlite) {
      sqlite3_exec(m_sqlite, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(m_sqlite);
    }
    if (m_psql.state() != QProcess::NotRunning) {
      m_psql.write("ROLLBACK;\n\\q\n");
      m_psql.closeWriteChannel();
      m_psql.waitForFinished(30000);
    }
  }
  bool held() const { return m_held; }

 private:
  sqlite3* m_sqlite = nullptr;
  QProcess m_psql;
  bool m_held = false;
};

struct TOutcome {
  QList<double> reads;
  int answered = 0;
  int refused = 0;
  int failed = 0;
};

void report(QTextStream& out, const QString& name, const TOutcome& o, const QList<double>& floor, bool& allMet) {
  const double p99 = percentile(o.reads, 0.99);
  const double max = percentile(o.reads, 1.0);
  const bool met = p99 < 50 && max < 200;
  allMet = allMet && met;
  out << "  " << name << " (" << o.answered << " of its requests answered, " << o.refused << " refused for load"
      << (o.failed ? QStringLiteral(", %1 failed").arg(o.failed) : QString()) << "): reads " << o.reads.size() << ", p50 "
      << ms(percentile(o.reads, 0.5)) << ", p99 " << ms(p99) << ", max " << ms(max) << "; floor p50 " << ms(percentile(floor, 0.5))
      << ", p99 " << ms(percentile(floor, 0.99)) << ", max " << ms(percentile(floor, 1.0)) << "; ratio p99 / floor p99 "
      << QString::number(p99 / std::max(0.001, percentile(floor, 0.99)), 'f', 1) << "; goal " << (met ? "met" : "missed") << Qt::endl;
}

template <class T>
void collect(TOutcome& o, const std::vector<std::unique_ptr<T>>& held) {
  for (const auto& r : held) {
    o.answered += r->answered;
    o.refused += r->refused;
    o.failed += r->failed;
  }
}

template <class T>
void waitIdle(const std::vector<std::unique_ptr<T>>& held) {
  QElapsedTimer clock;
  clock.start();
  while (std::any_of(held.begin(), held.end(), [](const auto& r) { return r->busy(); }) && clock.elapsed() < 120000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

void measure(QTextStream& out, const QString& engine, const QString& database, int seconds) {
  const QByteArray settings = R"({"confirm_email": false, "connections_per_client": 4000, "idle_seconds": 3600})";
  TBenchServer server(settings, database);
  if (server.port == 0) {
    out << engine << ": the backend did not start: " << server.process.readAllStandardError() << Qt::endl;
    return;
  }
  // Its log (busy answers) is read away, so that the server never waits for it.
  QObject::connect(&server.process, &QProcess::readyReadStandardError, &server.process, [&] { server.process.readAllStandardError(); });
  // On PostgreSQL a second process over the same database and secrets.
  std::unique_ptr<TBenchServer> second;
  if (!database.isEmpty()) {
    QFile written(QDir(server.data.path()).filePath(QStringLiteral("settings.json")));
    written.open(QIODevice::ReadOnly);
    second = std::make_unique<TBenchServer>(written.readAll(), database);
    if (second->port == 0) {
      out << engine << ": the second process did not start" << Qt::endl;
      second.reset();
    } else {
      QObject::connect(&second->process, &QProcess::readyReadStandardError, &second->process, [s = second.get()] { s->process.readAllStandardError(); });
    }
  }
  const quint16 otherPort = second ? second->port : server.port;
  const QByteArray victimToken = server.signUp(QStringLiteral("victim@example.com"));
  const QString rowId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey,
                           compact({{QStringLiteral("id"), rowId}, {QStringLiteral("name"), QStringLiteral("own")}}), victimToken));
  const QByteArray read = benchRequest("GET", "/rest/v1/horoscopes?select=id,name&name=eq.own&limit=1", server.anonKey, {}, victimToken);

  victimReads(server.port, read, 1, kReadPauseMs);  // warm-up
  const QList<double> floor = victimReads(server.port, read, seconds, kReadPauseMs);
  out << engine << (second ? " (two processes)" : "") << ": the other user's one-row reads, floor (no attack): " << floor.size() << ", p50 "
      << ms(percentile(floor, 0.5)) << ", p99 " << ms(percentile(floor, 0.99)) << ", max " << ms(percentile(floor, 1.0)) << Qt::endl;
  bool allMet = true;

  {
    const QString email = QStringLiteral("locked@example.com");
    const QByteArray signUp = benchRequest("POST", "/auth/v1/signup", server.anonKey,
                                           compact({{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}}));
    const auto [status, body, took] = server.call(signUp);
    const QJsonObject session = QJsonDocument::fromJson(body).object();
    const QString userId = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    const QByteArray refresh = benchRequest(
        "POST", "/auth/v1/token?grant_type=refresh_token", server.anonKey,
        compact({{QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token")).toString()}}));
    const QByteArray signIn = benchRequest("POST", "/auth/v1/token?grant_type=password", server.anonKey,
                                           compact({{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}}));
    bool going = true;
    std::vector<std::unique_ptr<TRepeater>> held;
    std::unique_ptr<THeldLock> lock;
    if (!database.isEmpty()) {
      lock = std::make_unique<THeldLock>(
          server, database,
          QStringLiteral("SELECT 1 FROM auth_users WHERE id = '%1' FOR UPDATE; SELECT 1 FROM auth_refresh_tokens t JOIN auth_sessions s "
                         "ON s.id = t.session_id WHERE s.user_id = '%1' FOR UPDATE OF t")
              .arg(userId));
      if (!lock->held()) out << "  the lock was not taken" << Qt::endl;
    } else {
      // SQLite: its one write lock held as the account's own largest writes hold it, again and again. Held by
      // another process for ever, it keeps only the account's own requests waiting (beside the event loop).
      const QByteArray token = session.value(QStringLiteral("access_token")).toString().toLatin1();
      QJsonArray rows;
      for (int i = 0; i < kLargestWrite; ++i) rows.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("locked-bulk")}});
      server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, QJsonDocument(rows).toJson(QJsonDocument::Compact), token));
      const QByteArray largest = benchRequest("PATCH", "/rest/v1/horoscopes?name=eq.locked-bulk", server.anonKey,
                                              compact({{QStringLiteral("description"), QStringLiteral("changed whole")}}), token);
      for (int i = 0; i < kLargestWriters; ++i) held.push_back(std::make_unique<TRepeater>(server.port, largest, going));
    }
    for (int i = 0; i < kSignInConnections; ++i) {
      held.push_back(std::make_unique<TRepeater>(i % 2 ? otherPort : server.port, signIn, going));
      held.push_back(std::make_unique<TRepeater>(i % 2 ? otherPort : server.port, refresh, going));
    }
    TOutcome o;
    o.reads = victimReads(server.port, read, seconds, kReadPauseMs);
    going = false;
    collect(o, held);
    report(out,
           database.isEmpty() ? QStringLiteral("sign-ins and refreshes of an account whose own largest writes hold the write lock again and again")
                              : QStringLiteral("sign-ins and refreshes of an account whose rows another transaction holds locked"),
           o, floor, allMet);
    // The lock goes with `lock`; the requests still waiting for it are answered before the next attack.
  }
  {
    const QByteArray token = server.signUp(QStringLiteral("burst@example.com"));
    const QString own = QUuid::createUuid().toString(QUuid::WithoutBraces);
    server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey,
                             compact({{QStringLiteral("id"), own}, {QStringLiteral("name"), QStringLiteral("burst")}}), token));
    const QByteArray burstRead = benchRequest("GET", "/rest/v1/horoscopes?select=*&name=eq.burst", server.anonKey, {}, token);
    const QByteArray burstWrite = benchRequest("PATCH", "/rest/v1/horoscopes?id=eq." + own.toLatin1(), server.anonKey,
                                               compact({{QStringLiteral("description"), QStringLiteral("changed in a burst")}}), token);
    bool going = true;
    std::vector<std::unique_ptr<TRepeater>> held;
    for (int i = 0; i < kBurst; ++i)
      held.push_back(std::make_unique<TRepeater>(i % 4 == 3 ? otherPort : server.port, i % 2 ? burstWrite : burstRead, going, false));
    // Connected first; then each burst once the last one is answered.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    int bursts = 0;
    QTimer pacer;
    QObject::connect(&pacer, &QTimer::timeout, [&] {
      if (std::any_of(held.begin(), held.end(), [](const auto& r) { return r->busy(); })) return;
      ++bursts;
      for (const auto& r : held) r->fire();
    });
    pacer.start(20);
    TOutcome o;
    o.reads = victimReads(server.port, read, seconds, kReadPauseMs);
    going = false;
    pacer.stop();
    waitIdle(held);
    collect(o, held);
    report(out, QStringLiteral("%1 bursts of %2 simultaneous table requests of one account").arg(bursts).arg(kBurst), o, floor, allMet);
  }
  {
    // An account of many chats, posted a hundred to a request, renames one of them in loops.
    const QByteArray token = server.signUp(QStringLiteral("chats@example.com"));
    QString renamed;
    for (int posted = 0; posted < kChats; posted += kLargestWrite) {
      QJsonArray rows;
      for (int i = 0; i < kLargestWrite; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (renamed.isEmpty()) renamed = id;
        rows.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), QStringLiteral("chat %1").arg(posted + i)}});
      }
      server.call(benchRequest("POST", "/rest/v1/chats", server.anonKey, QJsonDocument(rows).toJson(QJsonDocument::Compact), token));
    }
    const QByteArray rename = benchRequest("PATCH", "/rest/v1/chats?id=eq." + renamed.toLatin1(), server.anonKey,
                                           compact({{QStringLiteral("title"), QStringLiteral("renamed")}}), token);
    bool going = true;
    std::vector<std::unique_ptr<TRepeater>> held;
    for (int i = 0; i < kRenameLoops; ++i) held.push_back(std::make_unique<TRepeater>(i % 2 ? otherPort : server.port, rename, going));
    TOutcome o;
    o.reads = victimReads(server.port, read, seconds, kReadPauseMs);
    going = false;
    waitIdle(held);
    collect(o, held);
    report(out, QStringLiteral("%1 loops renaming one chat of an account of %2 chats").arg(kRenameLoops).arg(kChats), o, floor, allMet);
  }
  out << "  goal (p99 under 50 ms, max under 200 ms) for every attack: " << (allMet ? "met" : "missed") << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype secondsAt = arguments.indexOf(QStringLiteral("--seconds"));
  const int seconds = secondsAt >= 0 && secondsAt + 1 < arguments.size() ? std::max(1, arguments[secondsAt + 1].toInt()) : 5;
  out << "cores: " << QThread::idealThreadCount() << "; one reader pausing " << kReadPauseMs << " ms between reads" << Qt::endl;
  return measureOnBothEngines(out, [&](const QString& engine, const QString& database) { measure(out, engine, database, seconds); });
}
