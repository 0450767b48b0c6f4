// Another user's reads while one user repeats the largest writes of the table interface, back to back over one
// connection: an insert of as many rows as one write may touch, a change of all of them, their deletion. The
// figure: the 99th-percentile latency of the other user's reads meanwhile; the floor: the same reads in the same
// run with nobody writing. On SQLite, and on PostgreSQL (a throwaway cluster with fsync on; skipped when
// PostgreSQL is not installed). Goal: p99 under 100 ms on both. Before the figures, an insert of one row more
// than the limit shows its refusal and how long that took.
//
// Then one account against another user on the same process: for each of the account's attacks below, the other
// user's one-row reads (one at a time, from a thread of the benchmark's own, a short pause between them) while the
// account repeats it; figure: their p99 and maximum; floor: the same reads in the same run with the account
// idle. Goal: p99 under 50 ms and maximum under 200 ms, on both engines. The account's data is scaled down from
// the sizes the attacks were first found with, so that the whole runs in a few minutes: rows of ~0.9 MB (14
// text columns of 64,000 characters), 200 compressible and 100 random ones (first found with 3,000 and 600), an
// account of 200 such rows deleted (600), a read of 100 of them (300 MB), 20 of them read by 4 connections with 20
// reads pipelined on each (105 MB), a no-match change from 16 connections over 50,000 small rows (250,000), 4
// loops of the largest change (as found), 1,000 notice sockets (as found).
// Usage: backend_bulk_bench [--seconds N] [--attacks-only]: each measured run lasts N seconds (default 10; an
// attack's, half of it).
#include "support/bench_engines.h"
#include "support/bench_server.h"
#include "support/postgres_cluster.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kBulkRows = 100;  // the most rows one write may touch (TBackend::maxRowsPerWrite)
constexpr int kReaderRows = 20;
constexpr int kReadPauseMs = 5;

QByteArray bulkBody(int rows, const QString& name) {
  QJsonArray objects;
  for (int i = 0; i < rows; ++i)
    objects.append(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("description"), QStringLiteral("A horoscope written in bulk, %1").arg(i)},
                               {QStringLiteral("time_stamp"), QStringLiteral("1990-05-17T08:30:00.000")},
                               {QStringLiteral("latitude"), 48.2},
                               {QStringLiteral("longitude"), 16.37}});
  return QJsonDocument(objects).toJson(QJsonDocument::Compact);
}

struct TBulkRun {
  QList<double> reads;
  QList<double> writes[3];  // insert, change, deletion
  int failed = 0;
};

// The reader's reads for `seconds`, one at a time with a short pause between them; with a writer's token, that
// user's bulk writes back to back meanwhile.
TBulkRun bulkRun(const TBenchServer& server, const QByteArray& readerToken, const QByteArray& writerToken, int seconds) {
  TBulkRun run;
  const QByteArray read =
      benchRequest("GET", "/rest/v1/horoscopes?select=id,name&order=created_at.desc&limit=20", server.anonKey, {}, readerToken);
  const QByteArray cycle[3] = {
      benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, bulkBody(kBulkRows, QStringLiteral("bulk")), writerToken),
      benchRequest("PATCH", "/rest/v1/horoscopes?name=eq.bulk", server.anonKey,
                   QByteArrayLiteral(R"({"description":"changed in bulk","latitude":47.1})"), writerToken),
      benchRequest("DELETE", "/rest/v1/horoscopes?name=eq.bulk", server.anonKey, {}, writerToken)};
  QElapsedTimer clock;
  clock.start();
  const qint64 endMs = qint64(seconds) * 1000;
  TBenchClient reader({}, server.port);
  std::unique_ptr<TBenchClient> writer;
  bool writing = false;
  std::function<void(int)> write = [&](int n) {
    writing = clock.elapsed() < endMs;
    if (!writing) return;
    const qint64 started = clock.nsecsElapsed();
    writer->send(cycle[n % 3], [&, n, started](int status, const QByteArray&) {
      run.writes[n % 3] << double(clock.nsecsElapsed() - started) / 1e6;
      run.failed += status >= 300;
      write(n + 1);
    });
  };
  if (!writerToken.isEmpty()) {
    writer = std::make_unique<TBenchClient>(QString(), server.port);
    write(0);
  }
  bool reading = false;
  QElapsedTimer readClock;
  while (clock.elapsed() < endMs || reading || writing) {
    if (!reading && clock.elapsed() < endMs) {
      reading = true;
      readClock.start();
      reader.send(read, [&](int status, const QByteArray&) {
        run.reads << double(readClock.nsecsElapsed()) / 1e6;
        run.failed += status >= 300;
        QTimer::singleShot(kReadPauseMs, [&] { reading = false; });
      });
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return run;
}

QString ms(double value) { return QString::number(value, 'f', 2) + QStringLiteral(" ms"); }

// The figures of one engine; false when its server did not start.
bool measureBulk(QTextStream& out, const QString& engine, const QString& database, int seconds) {
  TBenchServer server(R"({"confirm_email": false})", database);
  if (server.port == 0) {
    out << engine << ": the backend did not start: " << server.process.readAllStandardError() << Qt::endl;
    return false;
  }
  const QByteArray readerToken = server.signUp(QStringLiteral("reader@example.com"));
  const QByteArray writerToken = server.signUp(QStringLiteral("writer@example.com"));
  server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, bulkBody(kReaderRows, QStringLiteral("own")), readerToken));
  const auto [overStatus, overBody, overMs] =
      server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, bulkBody(kBulkRows + 1, QStringLiteral("over")), writerToken));

  const TBulkRun floor = bulkRun(server, readerToken, {}, seconds);
  const TBulkRun loaded = bulkRun(server, readerToken, writerToken, seconds);
  const double p99 = percentile(loaded.reads, 0.99);
  const double floorP99 = percentile(floor.reads, 0.99);
  out << engine << '\n';
  out << "  an insert of " << kBulkRows + 1 << " rows: " << overStatus << " in " << ms(overMs) << " (" << overBody.left(120) << ")\n";
  out << "  the writer's bulk writes of " << kBulkRows << " rows over " << seconds << " s: " << loaded.writes[0].size() << " inserts (p50 "
      << ms(percentile(loaded.writes[0], 0.5)) << "), " << loaded.writes[1].size() << " changes (p50 " << ms(percentile(loaded.writes[1], 0.5))
      << "), " << loaded.writes[2].size() << " deletions (p50 " << ms(percentile(loaded.writes[2], 0.5)) << ")"
      << (loaded.failed + floor.failed ? QStringLiteral(", %1 failed").arg(loaded.failed + floor.failed) : QString()) << '\n';
  out << "  the other user's reads meanwhile: " << loaded.reads.size() << ", p50 " << ms(percentile(loaded.reads, 0.5)) << ", p99 " << ms(p99)
      << ", max " << ms(percentile(loaded.reads, 1.0)) << '\n';
  out << "  floor (the same reads, nobody writing): " << floor.reads.size() << ", p50 " << ms(percentile(floor.reads, 0.5)) << ", p99 "
      << ms(floorP99) << '\n';
  out << "  ratio p99 / floor p99: " << QString::number(floorP99 > 0 ? p99 / floorP99 : 0, 'f', 2) << '\n';
  out << "  goal: p99 under 100 ms: " << (p99 < 100 ? "met" : "missed") << Qt::endl;
  return true;
}


// The text columns of a horoscope an attacker fills to make its rows large (not the name it filters by, nor the
// times and ids the server checks).
const char* const kFatColumns[] = {"last_name", "description", "location", "timezone", "name_enc", "last_name_enc", "description_enc",
                                   "time_stamp_enc", "time_unknown_enc", "location_enc", "location_unknown_enc", "timezone_enc",
                                   "latitude_enc", "longitude_enc"};
constexpr int kFatChars = 64000;

// A change that makes every row of the name ~0.9 MB: compressible (one letter) or random letters.
QByteArray fatBody(bool random) {
  QJsonObject o;
  for (const char* column : kFatColumns) {
    QString text(kFatChars, QLatin1Char('x'));
    if (random)
      for (QChar& c : text) c = QLatin1Char(char('a' + QRandomGenerator::global()->bounded(26)));
    o.insert(QLatin1String(column), text);
  }
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The attacker's rows: groups of 100 named prefix0, prefix1, ...; fat ones made ~0.9 MB each.
void ownRows(const TBenchServer& server, const QByteArray& token, const QString& prefix, int rows, std::optional<bool> fatRandom) {
  const QByteArray fat = fatRandom ? fatBody(*fatRandom) : QByteArray();
  for (int group = 0; group * kBulkRows < rows; ++group) {
    const QString name = prefix + QString::number(group);
    server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, bulkBody(std::min(kBulkRows, rows - group * kBulkRows), name), token));
    if (fatRandom) server.call(benchRequest("PATCH", "/rest/v1/horoscopes?name=eq." + name.toUtf8(), server.anonKey, fat, token));
  }
}

// A connection that sends its requests (several: pipelined) again and again while `going`, reading the answers
// without keeping them.
class TAttackConnection : public QObject {
 public:
  // once: the requests go one time only.
  TAttackConnection(quint16 port, QList<QByteArray> requests, const bool& going, bool once = false)
      : m_requests(std::move(requests)), m_going(going), m_once(once) {
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
    connect(&m_socket, &QTcpSocket::connected, this, [this] { fire(); });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
  }
  bool idle() const { return m_left == 0 || m_socket.state() != QAbstractSocket::ConnectedState; }
  int answered = 0;
  int refused = 0;  // 429 or 503

 private:
  void fire() {
    if (!m_going || (m_once && m_fired)) return;
    m_fired = true;
    m_left = int(m_requests.size());
    m_socket.write(m_requests.join());
  }
  void read() {
    for (;;) {
      if (m_skip > 0) {
        const qint64 n = m_socket.skip(m_skip);
        if (n <= 0) return;
        m_skip -= n;
        if (m_skip > 0) return;
        if (--m_left == 0) fire();
        continue;
      }
      m_head += m_socket.read(4096 - m_head.size());
      const qsizetype end = m_head.indexOf("\r\n\r\n");
      if (end < 0) return;
      static const QRegularExpression lengthPattern(QStringLiteral("(?i)content-length: *(\\d+)"));
      const auto m = lengthPattern.match(QString::fromLatin1(m_head.left(end)));
      const int status = m_head.mid(9, 3).toInt();
      ++answered;
      refused += status == 429 || status == 503;
      const QByteArray rest = m_head.mid(end + 4);
      m_head.clear();
      m_skip = (m.hasMatch() ? m.captured(1).toLongLong() : 0) - rest.size();
      // Bytes of the next answer read along with this one's head.
      if (m_skip < 0) m_head = rest.right(-m_skip);
      m_skip = std::max<qint64>(0, m_skip);
      if (m_skip == 0) {
        if (--m_left == 0) fire();
        if (m_head.isEmpty() && m_socket.bytesAvailable() == 0) return;
      }
    }
  }
  QTcpSocket m_socket;
  QList<QByteArray> m_requests;
  const bool& m_going;
  bool m_once = false;
  bool m_fired = false;
  int m_left = 0;
  qint64 m_skip = 0;
  QByteArray m_head;
};


struct TAttack {
  QString name;
  std::function<void()> setUp;  // the account's data, not timed
  // Starts the attack (its connections and sockets, kept in `held`), which goes on while `going`.
  std::function<void(std::vector<std::unique_ptr<QObject>>& held, const bool& going)> start;
};

// Each attack with the other user's reads meanwhile.
void measureAttacks(QTextStream& out, const QString& engine, const QString& database, int seconds) {
  TBenchServer server(R"({"confirm_email": false, "connections_per_client": 4000, "idle_seconds": 3600})", database);
  if (server.port == 0) {
    out << engine << ": the backend did not start: " << server.process.readAllStandardError() << Qt::endl;
    return;
  }
  // Its log (busy answers) is read away, so that the server never waits for it.
  QObject::connect(&server.process, &QProcess::readyReadStandardError, &server.process, [&] { server.process.readAllStandardError(); });
  const QByteArray readerToken = server.signUp(QStringLiteral("victim@example.com"));
  server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, bulkBody(kReaderRows, QStringLiteral("own")), readerToken));
  const QByteArray read = benchRequest("GET", "/rest/v1/horoscopes?select=id,name&name=eq.own&limit=1", server.anonKey, {}, readerToken);
  int accounts = 0;
  QByteArray token;
  QString email;
  const auto newAttacker = [&] {
    email = QStringLiteral("attacker%1@example.com").arg(++accounts);
    token = server.signUp(email);
  };
  const auto repeat = [&](std::vector<std::unique_ptr<QObject>>& held, const bool& going, int connections, QList<QByteArray> requests) {
    for (int i = 0; i < connections; ++i) held.push_back(std::make_unique<TAttackConnection>(server.port, requests, going));
  };
  QByteArray filters;
  for (int i = 0; i < 99; ++i) filters += "description=gt.&";
  filters += "latitude=eq.-1";
  const auto noMatch = [&](const QByteArray& method) {
    return benchRequest(method, "/rest/v1/horoscopes?" + filters, server.anonKey, method == "PATCH" ? QByteArray(R"({"name":"x"})") : QByteArray(), token);
  };
  QByteArray staffToken;
  const QList<TAttack> attacks{
      {QStringLiteral("PATCH or DELETE with 99 gt. filters and one matching nothing, 200 compressible rows of ~0.9 MB"),
       [&] { newAttacker(); ownRows(server, token, QStringLiteral("c"), 200, false); },
       [&](auto& held, const bool& going) { repeat(held, going, 1, {noMatch("PATCH"), noMatch("DELETE")}); }},
      {QStringLiteral("the same, 100 random rows of ~0.9 MB"), [&] { newAttacker(); ownRows(server, token, QStringLiteral("r"), 100, true); },
       [&](auto& held, const bool& going) { repeat(held, going, 1, {noMatch("PATCH"), noMatch("DELETE")}); }},
      {QStringLiteral("deleted its account of 200 rows of ~0.9 MB (by staff)"),
       [&] {
         newAttacker();
         ownRows(server, token, QStringLiteral("d"), 200, false);
         const QString staff = QStringLiteral("staff%1@example.com").arg(accounts);
         staffToken = server.signUp(staff);
         QStringList arguments{QStringLiteral("--data-dir"), server.data.path(), QStringLiteral("--grant-role"), staff + QStringLiteral(":admin")};
         if (!database.isEmpty()) arguments << QStringLiteral("--database") << database;
         QProcess::execute(QCoreApplication::applicationDirPath() + QStringLiteral("/../backend/meridova-backend"), arguments);
       },
       [&](auto& held, const bool& going) {
         const auto [status, body, ms] = server.call(benchRequest("GET", "/auth/v1/user", server.anonKey, {}, token));
         const QString id = QJsonDocument::fromJson(body).object().value(QStringLiteral("id")).toString();
         held.push_back(std::make_unique<TAttackConnection>(
             server.port,
             QList<QByteArray>{benchRequest("POST", "/functions/v1/admin-delete-user", server.anonKey,
                                            QJsonDocument(QJsonObject{{QStringLiteral("userId"), id}}).toJson(QJsonDocument::Compact), staffToken)},
             going, true));
       }},
      {QStringLiteral("one read of all its 100 rows of ~0.9 MB"), [&] { newAttacker(); ownRows(server, token, QStringLiteral("a"), 100, false); },
       [&](auto& held, const bool& going) {
         repeat(held, going, 1, {benchRequest("GET", "/rest/v1/horoscopes?select=*", server.anonKey, {}, token)});
       }},
      {QStringLiteral("4 connections x 20 pipelined reads of its 20 rows of ~0.9 MB"),
       [&] { newAttacker(); ownRows(server, token, QStringLiteral("p"), 20, false); },
       [&](auto& held, const bool& going) {
         repeat(held, going, 4, QList<QByteArray>(20, benchRequest("GET", "/rest/v1/horoscopes?select=*", server.anonKey, {}, token)));
       }},
      {QStringLiteral("16 connections repeating a no-match PATCH over 50,000 small rows"),
       [&] { newAttacker(); ownRows(server, token, QStringLiteral("s"), 50000, std::nullopt); },
       [&](auto& held, const bool& going) {
         repeat(held, going, 16, {benchRequest("PATCH", "/rest/v1/horoscopes?latitude=eq.-1", server.anonKey, R"({"name":"x"})", token)});
       }},
      {QStringLiteral("4 loops of the largest allowed PATCH, 4 x 100 rows of ~0.9 MB"),
       [&] { newAttacker(); ownRows(server, token, QStringLiteral("l"), 400, false); },
       [&](auto& held, const bool& going) {
         const QByteArray fat = fatBody(false);
         for (int group = 0; group < 4; ++group)
           repeat(held, going, 1, {benchRequest("PATCH", "/rest/v1/horoscopes?name=eq.l" + QByteArray::number(group), server.anonKey, fat, token)});
       }},
      {QStringLiteral("1,000 notice sockets of the account, then its one-row writes"), [&] { newAttacker(); },
       [&](auto& held, const bool& going) {
         QUrl url(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket").arg(server.port));
         url.setQuery(QUrlQuery{{QStringLiteral("apikey"), QString::fromLatin1(server.anonKey)}, {QStringLiteral("table"), QStringLiteral("horoscopes")}});
         const auto answered = std::make_shared<int>(0);  // sockets subscribed or closed
         for (int i = 0; i < 1000; ++i) {
           auto socket = std::make_unique<QWebSocket>();
           QWebSocket* raw = socket.get();
           QObject::connect(raw, &QWebSocket::connected, raw, [raw, t = token] { raw->sendTextMessage(QStringLiteral(R"({"access_token":"%1"})").arg(QString::fromLatin1(t))); });
           QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [answered](const QString& m) {
             if (m.contains(QLatin1String("subscribed"))) ++*answered;
           });
           QObject::connect(raw, &QWebSocket::disconnected, raw, [answered] { ++*answered; });
           raw->open(url);
           held.push_back(std::move(socket));
         }
         QElapsedTimer clock;
         clock.start();
         while (*answered < 1000 && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
         repeat(held, going, 1, {benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, bulkBody(1, QStringLiteral("w")), token)});
       }},
  };
  const int attackSeconds = std::max(1, seconds / 2);
  victimReads(server.port, read, 1, kReadPauseMs);  // warm-up
  const QList<double> floor = victimReads(server.port, read, attackSeconds, kReadPauseMs);
  out << engine << ": the other user's one-row reads, floor (the same reads, no attack): " << floor.size() << ", p50 "
      << ms(percentile(floor, 0.5)) << ", p99 " << ms(percentile(floor, 0.99)) << ", max " << ms(percentile(floor, 1.0)) << Qt::endl;
  bool allMet = true;
  for (const TAttack& attack : attacks) {
    attack.setUp();
    bool going = true;
    std::vector<std::unique_ptr<QObject>> held;
    attack.start(held, going);
    const QList<double> reads = victimReads(server.port, read, attackSeconds, kReadPauseMs);
    going = false;
    // The attack's requests under way are answered before the next one starts.
    QElapsedTimer clock;
    clock.start();
    const auto idle = [&] {
      return std::all_of(held.begin(), held.end(), [](const auto& o) {
        const auto* c = dynamic_cast<const TAttackConnection*>(o.get());
        return !c || c->idle();
      });
    };
    while (!idle() && clock.elapsed() < 300000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    int answered = 0;
    int refused = 0;
    for (const auto& o : held)
      if (const auto* c = dynamic_cast<const TAttackConnection*>(o.get())) {
        answered += c->answered;
        refused += c->refused;
      }
    const double p99 = percentile(reads, 0.99);
    const double max = percentile(reads, 1.0);
    const bool met = p99 < 50 && max < 200;
    allMet = allMet && met;
    out << "  " << attack.name << " (" << answered << " of its requests answered, " << refused << " refused for load): reads " << reads.size()
        << ", p50 " << ms(percentile(reads, 0.5)) << ", p99 " << ms(p99) << ", max " << ms(max) << "; ratio p99 / floor p99 "
        << QString::number(p99 / std::max(0.001, percentile(floor, 0.99)), 'f', 1) << "; goal " << (met ? "met" : "missed") << Qt::endl;
  }
  out << "  goal (p99 under 50 ms, max under 200 ms) for every attack: " << (allMet ? "met" : "missed") << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype secondsAt = arguments.indexOf(QStringLiteral("--seconds"));
  const int seconds = secondsAt >= 0 && secondsAt + 1 < arguments.size() ? std::max(1, arguments[secondsAt + 1].toInt()) : 10;
  out << "cores: " << QThread::idealThreadCount() << "; one writer, " << kBulkRows << " rows a write, one reader pausing " << kReadPauseMs
      << " ms between reads" << Qt::endl;
  const bool attacksOnly = arguments.contains(QStringLiteral("--attacks-only"));
  bool ok = attacksOnly || measureBulk(out, QStringLiteral("SQLite"), {}, seconds);
  measureAttacks(out, QStringLiteral("SQLite"), {}, seconds);
  bool failed = false;
  const QString database = durableBenchDatabase(out, &failed);
  if (database.isEmpty()) return ok && !failed ? 0 : 1;
  QString error;
  ok = (attacksOnly || measureBulk(out, QStringLiteral("PostgreSQL (fsync on)"), database, seconds)) && ok;
  const QString attacksDatabase = TThrowawayCluster::instance().createDatabase(&error);
  if (attacksDatabase.isEmpty()) out << "no database for the attacks: " << error << Qt::endl;
  else measureAttacks(out, QStringLiteral("PostgreSQL (fsync on)"), attacksDatabase, seconds);
  return ok ? 0 : 1;
}
