// One account's sync streams and change-notice sockets, and sign-ins, against everybody else, on SQLite (one
// process) and on PostgreSQL (two processes over one database, a throwaway cluster with fsync on; skipped when
// PostgreSQL is not installed).
//
// Streams: the account opens 200 sync streams on process 1 and repeats a one-row change of its own (through
// process 2 on PostgreSQL, so that process 1 hears of each from the database). Figure: another user's one-row
// reads on process 1 meanwhile (p99, max); floor: the same reads in the same run with the account idle. Once with
// the default bound of streams per account (most of the 200 are refused) and once with the bound raised to 200
// (every stream open: a change costs the same however many follow it). Then the account's streams all go at once:
// figure: the time to process 1's first answer after that; floor: the same read before the streams were opened.
// Goal: p99 under 50 ms and max under 200 ms; the first answer after the streams went under 200 ms.
//
// Change notices: one account, then 14 accounts, each with 64 change-notice sockets (the bound) on its horoscopes on
// process 1, each repeating a one-row change of its own as above. Figures, floor and goal as for the streams.
//
// Sign-ins: 64 password sign-ins at once (8 accounts, each from 8 client addresses, so that no limit of an address
// or account refuses them). Figure: the server's peak memory over its memory just before; floor: the memory one
// password check takes with libsodium alone in this process (what any server checking a password needs); ratio.
// Goal: under 256 MiB, on any machine.
// Usage: backend_stream_bench [--seconds N]: each measured run of reads lasts N seconds (default 5).
#include "support/bench_server.h"
#include "support/postgres_cluster.h"

#include <QFile>
#include <QJsonArray>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <sodium.h>

namespace {

constexpr int kStreams = 200;
constexpr int kReadPauseMs = 5;
constexpr int kSignIns = 64;

QString ms(double value) { return QString::number(value, 'f', 2) + QStringLiteral(" ms"); }
QString mib(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" MiB"); }

void runUntil(const std::function<bool()>& done, int milliseconds = 120000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}


QByteArray oneRow(const QString& id, const QString& name) {
  return QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}}).toJson(QJsonDocument::Compact);
}

constexpr int kNoticeSockets = 64;

// An account's sockets on a server: sync streams, or change-notice sockets of a table; each names its session and
// is counted once caught up (subscribed) or closed.
struct TStreams {
  TStreams(quint16 port, const QByteArray& token, int count, const QString& table = {}) {
    for (int i = 0; i < count; ++i) {
      auto socket = std::make_unique<QWebSocket>();
      QWebSocket* raw = socket.get();
      QObject::connect(raw, &QWebSocket::connected, raw, [raw, token] {
        raw->sendTextMessage(QStringLiteral(R"({"access_token":"%1"})").arg(QString::fromLatin1(token)));
      });
      QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [this, raw](const QString& m) {
        if (m.contains(QLatin1String("\"event\":\"change\""))) ++notices;
        if ((!m.contains(QLatin1String("\"complete\":true")) && !m.contains(QLatin1String("\"event\":\"subscribed\""))) || ready.contains(raw)) return;
        ready.insert(raw);
      });
      QObject::connect(raw, &QWebSocket::disconnected, raw, [this, raw] {
        ready.remove(raw);
        ++closed;
      });
      raw->open(table.isEmpty() ? QUrl(QStringLiteral("ws://127.0.0.1:%1/sync/v1/stream?after=0").arg(port))
                                : QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?table=%2&apikey=%3").arg(port).arg(table, anonKey)));
      sockets.push_back(std::move(socket));
    }
    runUntil([this, count] { return ready.size() + closed >= count; });
  }
  static inline QString anonKey;
  QSet<QWebSocket*> ready;
  int closed = 0;
  qint64 notices = 0;
  std::vector<std::unique_ptr<QWebSocket>> sockets;  // last: their handlers, called as they go, count above
};

struct TStreamFigures {
  QList<double> reads;
  int open = 0;
  int refused = 0;
  int changes = 0;
  qint64 notices = 0;
  double firstAnswerMs = 0;
};

// One account's writer: a one-row change of its own, again and again while `going`.
class TWriter {
 public:
  TWriter(const TBenchServer& server, const QByteArray& token, const bool& going, int& changes)
      : m_server(server), m_token(token), m_going(going), m_changes(changes), m_client({}, server.port) {
    m_server.call(benchRequest("POST", "/rest/v1/horoscopes", m_server.anonKey, oneRow(m_id, QStringLiteral("streamed")), m_token));
    write();
  }
  bool writing() const { return m_writing; }

 private:
  void write() {
    m_writing = m_going;
    if (!m_going) return;
    m_client.send(benchRequest("PATCH", "/rest/v1/horoscopes?id=eq." + m_id.toLatin1(), m_server.anonKey,
                               QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("change %1").arg(m_changes)}})
                                   .toJson(QJsonDocument::Compact),
                               m_token),
                  [this](int, const QByteArray&) {
                    ++m_changes;
                    write();
                  });
  }
  const TBenchServer& m_server;
  QByteArray m_token;
  const bool& m_going;
  int& m_changes;
  QString m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool m_writing = false;
  TBenchClient m_client;
};

// One run: the accounts' sockets (each `count` of them, notice sockets of `table` or sync streams) on `streamed`,
// their changes through `written`, the other user's reads on `streamed`.
TStreamFigures streamRun(const TBenchServer& streamed, const TBenchServer& written, const QList<QByteArray>& tokens, const QByteArray& read,
                         int seconds, int count, const QString& table = {}) {
  TStreamFigures figures;
  TStreams::anonKey = streamed.anonKey;
  std::vector<std::unique_ptr<TStreams>> streams;
  for (const QByteArray& token : tokens) {
    streams.push_back(std::make_unique<TStreams>(streamed.port, token, count, table));
    figures.open += int(streams.back()->ready.size());
    figures.refused += streams.back()->closed;
  }
  bool going = true;
  std::vector<std::unique_ptr<TWriter>> writers;
  for (const QByteArray& token : tokens) writers.push_back(std::make_unique<TWriter>(written, token, going, figures.changes));
  figures.reads = victimReads(streamed.port, read, seconds, kReadPauseMs);
  going = false;
  runUntil([&] { return std::none_of(writers.begin(), writers.end(), [](const auto& w) { return w->writing(); }); });
  for (const auto& s : streams) figures.notices += s->notices;
  // All the account's streams go at once; the next read finds a server with nothing left to do for them.
  streams.clear();
  QElapsedTimer clock;
  clock.start();
  streamed.call(read);
  figures.firstAnswerMs = double(clock.nsecsElapsed()) / 1e6;
  return figures;
}

// The other user's reads during the run against their floor, and the goal.
bool reportRun(QTextStream& out, const TStreamFigures& run, const QList<double>& floor, double idleAnswerMs) {
  const double p99 = percentile(run.reads, 0.99);
  const double max = percentile(run.reads, 1.0);
  const double floorP99 = percentile(floor, 0.99);
  const bool met = p99 < 50 && max < 200 && run.firstAnswerMs < 200;
  out << "  the other user's reads meanwhile: " << run.reads.size() << ", p50 " << ms(percentile(run.reads, 0.5)) << ", p99 " << ms(p99) << ", max "
      << ms(max) << '\n';
  out << "  floor (the same reads, the account idle): " << floor.size() << ", p50 " << ms(percentile(floor, 0.5)) << ", p99 " << ms(floorP99)
      << ", max " << ms(percentile(floor, 1.0)) << '\n';
  out << "  ratio p99 / floor p99: " << QString::number(p99 / std::max(0.001, floorP99), 'f', 2) << '\n';
  out << "  first answer after the sockets went: " << ms(run.firstAnswerMs) << "; floor (the same read, idle): " << ms(idleAnswerMs) << "; ratio "
      << QString::number(run.firstAnswerMs / std::max(0.001, idleAnswerMs), 'f', 2) << '\n';
  out << "  goal (p99 under 50 ms, max under 200 ms, first answer under 200 ms): " << (met ? "met" : "missed") << Qt::endl;
  return met;
}

// What a run needs: the servers (a second on PostgreSQL), the other user's read and its floors.
struct TRunSetting {
  TRunSetting(QTextStream& out, const QString& engine, const QByteArray& settings, const QString& database, int seconds)
      : first(settings, database), second(database.isEmpty() ? nullptr : std::make_unique<TBenchServer>(settings, database, &first)) {
    if (first.port == 0 || (second && second->port == 0)) {
      out << engine << ": the backend did not start: " << first.process.readAllStandardError() << Qt::endl;
      return;
    }
    for (TBenchServer* server : {&first, second.get()})
      if (server) QObject::connect(&server->process, &QProcess::readyReadStandardError, &server->process, [server] { server->process.readAllStandardError(); });
    const QByteArray victim = first.signUp(QStringLiteral("victim@example.com"));
    first.call(benchRequest("POST", "/rest/v1/horoscopes", first.anonKey, oneRow(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("own")), victim));
    read = benchRequest("GET", "/rest/v1/horoscopes?select=id,name&name=eq.own&limit=1", first.anonKey, {}, victim);
    victimReads(first.port, read, 1, kReadPauseMs);  // warm-up
    QElapsedTimer clock;
    clock.start();
    first.call(read);
    idleAnswerMs = double(clock.nsecsElapsed()) / 1e6;
    floor = victimReads(first.port, read, seconds, kReadPauseMs);
    started = true;
  }
  const TBenchServer& written() const { return second ? *second : first; }
  TBenchServer first;
  std::unique_ptr<TBenchServer> second;
  QByteArray read;
  double idleAnswerMs = 0;
  QList<double> floor;
  bool started = false;
};

bool measureStreams(QTextStream& out, const QString& engine, const QString& database, int seconds, bool raisedBound) {
  const QByteArray settings = raisedBound ? QByteArray(R"({"confirm_email": false, "connections_per_client": 4000, "sync_streams_per_account": 200})")
                                          : QByteArray(R"({"confirm_email": false, "connections_per_client": 4000})");
  TRunSetting setting(out, engine, settings, database, seconds);
  if (!setting.started) return false;
  const QByteArray account = setting.first.signUp(QStringLiteral("streamer@example.com"));
  const TStreamFigures run = streamRun(setting.first, setting.written(), {account}, setting.read, seconds, kStreams);
  out << engine << (raisedBound ? ", streams per account raised to 200" : ", default bound of streams per account") << '\n';
  out << "  " << kStreams << " streams asked for: " << run.open << " open, " << run.refused << " refused; " << run.changes << " changes written through "
      << (setting.second ? "process 2" : "the same process") << '\n';
  reportRun(out, run, setting.floor, setting.idleAnswerMs);
  return true;
}

bool measureNotices(QTextStream& out, const QString& engine, const QString& database, int seconds, int accounts) {
  TRunSetting setting(out, engine, R"({"confirm_email": false, "connections_per_client": 4000})", database, seconds);
  if (!setting.started) return false;
  QList<QByteArray> tokens;
  for (int i = 0; i < accounts; ++i) tokens << setting.first.signUp(QStringLiteral("noticed%1@example.com").arg(i));
  const TStreamFigures run = streamRun(setting.first, setting.written(), tokens, setting.read, seconds, kNoticeSockets, QStringLiteral("horoscopes"));
  out << engine << ", " << accounts << (accounts == 1 ? " account" : " accounts") << " with " << kNoticeSockets << " change-notice sockets each\n";
  out << "  " << accounts * kNoticeSockets << " sockets asked for: " << run.open << " open, " << run.refused << " refused; " << run.changes
      << " changes written through " << (setting.second ? "process 2" : "the same process") << ", " << run.notices << " notices heard\n";
  reportRun(out, run, setting.floor, setting.idleAnswerMs);
  return true;
}

// A field of this process's /proc status in MiB.
double ownMemoryMiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  status.open(QIODevice::ReadOnly);
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(strlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

// The memory one password check takes with libsodium alone (its interactive limits, the server's).
double oneCheckMiB() {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, "password1", 9, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) return 0;
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  clear.close();
  const double before = ownMemoryMiB("VmHWM:");
  if (crypto_pwhash_str_verify(hash, "password1", 9) != 0) return 0;
  return ownMemoryMiB("VmHWM:") - before;
}

// A sign-in from a client address of its own.
class TSignIn : public QObject {
 public:
  TSignIn(const TBenchServer& server, const QString& from, const QString& email) : m_client(from, server.port) {
    m_client.send(benchRequest("POST", "/auth/v1/token?grant_type=password", server.anonKey,
                               QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}})
                                   .toJson(QJsonDocument::Compact)),
                  [this](int s, const QByteArray&) { status = s; });
  }
  int status = 0;

 private:
  TBenchClient m_client;
};

void measureSignIns(QTextStream& out, const QString& engine, const QString& database) {
  TBenchServer server(R"({"confirm_email": false, "sign_ups_per_client_hour": 100})", database);
  if (server.port == 0) {
    out << engine << ": the backend did not start: " << server.process.readAllStandardError() << Qt::endl;
    return;
  }
  QObject::connect(&server.process, &QProcess::readyReadStandardError, &server.process, [&] { server.process.readAllStandardError(); });
  QStringList emails;
  for (int i = 0; i < kSignIns / 8; ++i) {
    emails << QStringLiteral("signin%1@example.com").arg(i);
    server.signUp(emails.last());
  }
  const double before = server.resetPeakMiB();
  std::vector<std::unique_ptr<TSignIn>> signIns;
  QElapsedTimer clock;
  clock.start();
  for (int address = 2; address < 10; ++address)
    for (const QString& email : emails) signIns.push_back(std::make_unique<TSignIn>(server, QStringLiteral("127.0.0.%1").arg(address), email));
  runUntil([&] { return std::all_of(signIns.begin(), signIns.end(), [](const auto& s) { return s->status != 0; }); });
  const double seconds = double(clock.elapsed()) / 1000;
  const double growth = server.memoryMiB("VmHWM:") - before;
  const double floor = oneCheckMiB();
  int signedIn = 0;
  int refused = 0;
  for (const auto& signIn : signIns) {
    signedIn += signIn->status == 200;
    refused += signIn->status == 429 || signIn->status == 503;
  }
  out << engine << ": " << kSignIns << " sign-ins at once: " << signedIn << " signed in, " << refused << " refused for load, in "
      << QString::number(seconds, 'f', 1) << " s\n";
  out << "  the server's peak over its memory before: " << mib(growth) << "; floor (one password check, libsodium alone): " << mib(floor)
      << "; ratio " << QString::number(growth / std::max(0.1, floor), 'f', 2) << '\n';
  out << "  goal (under 256 MiB): " << (growth < 256 ? "met" : "missed") << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (sodium_init() < 0) return 1;
  QTextStream out(stdout);
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype secondsAt = arguments.indexOf(QStringLiteral("--seconds"));
  const int seconds = secondsAt >= 0 && secondsAt + 1 < arguments.size() ? std::max(1, arguments[secondsAt + 1].toInt()) : 5;
  out << "cores: " << QThread::idealThreadCount() << "; " << kStreams << " streams of one account, one-row changes back to back; the other user pauses "
      << kReadPauseMs << " ms between reads" << Qt::endl;
  bool ok = measureStreams(out, QStringLiteral("SQLite"), {}, seconds, false);
  ok = measureStreams(out, QStringLiteral("SQLite"), {}, seconds, true) && ok;
  for (const int accounts : {1, 14}) ok = measureNotices(out, QStringLiteral("SQLite"), {}, seconds, accounts) && ok;
  measureSignIns(out, QStringLiteral("SQLite"), {});
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL is not installed; measured on SQLite only" << Qt::endl;
    return ok ? 0 : 1;
  }
  // A cluster of its own, never the tests' shared one without durability.
  qunsetenv("MERIDOVA_TEST_POSTGRES_CLUSTER");
  TThrowawayCluster::makeDurable();
  const QString engine = QStringLiteral("PostgreSQL (fsync on), two processes");
  // Each run on a fresh database.
  const std::function<bool(QString&)> fresh = [&out](QString& database) {
    QString error;
    database = TThrowawayCluster::instance().createDatabase(&error);
    if (database.isEmpty()) out << "the throwaway cluster gave no database: " << error << Qt::endl;
    return !database.isEmpty();
  };
  QString database;
  for (const bool raised : {false, true}) {
    if (!fresh(database)) return 1;
    ok = measureStreams(out, engine, database, seconds, raised) && ok;
  }
  for (const int accounts : {1, 14}) {
    if (!fresh(database)) return 1;
    ok = measureNotices(out, engine, database, seconds, accounts) && ok;
  }
  if (fresh(database)) measureSignIns(out, QStringLiteral("PostgreSQL (fsync on)"), database);
  return ok ? 0 : 1;
}
