// One account's sync streams and sign-ins against everybody else, on SQLite (one process) and on PostgreSQL (two
// processes over one database, a throwaway cluster with fsync on; skipped when PostgreSQL is not installed).
//
// Streams: the account opens 200 sync streams on process 1 and repeats a one-row change of its own (through
// process 2 on PostgreSQL, so that process 1 hears of each from the database). Figure: another user's one-row
// reads on process 1 meanwhile (p99, max); floor: the same reads in the same run with the account idle. Once with
// the default bound of streams per account (most of the 200 are refused) and once with the bound raised to 200
// (every stream open: a change costs the same however many follow it). Then the account's streams all go at once:
// figure: the time to process 1's first answer after that; floor: the same read before the streams were opened.
// Goal: p99 under 50 ms and max under 200 ms; the first answer after the streams went under 200 ms.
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

// The account's sync streams on a server: each names its session; counted once caught up or closed.
struct TStreams {
  TStreams(quint16 port, const QByteArray& token) {
    for (int i = 0; i < kStreams; ++i) {
      auto socket = std::make_unique<QWebSocket>();
      QWebSocket* raw = socket.get();
      QObject::connect(raw, &QWebSocket::connected, raw, [raw, token] {
        raw->sendTextMessage(QStringLiteral(R"({"access_token":"%1"})").arg(QString::fromLatin1(token)));
      });
      QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [this, raw](const QString& m) {
        if (!m.contains(QLatin1String("\"complete\":true")) || ready.contains(raw)) return;
        ready.insert(raw);
      });
      QObject::connect(raw, &QWebSocket::disconnected, raw, [this, raw] {
        ready.remove(raw);
        ++closed;
      });
      raw->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/sync/v1/stream?after=0").arg(port)));
      sockets.push_back(std::move(socket));
    }
    runUntil([this] { return ready.size() + closed >= kStreams; });
  }
  QSet<QWebSocket*> ready;
  int closed = 0;
  std::vector<std::unique_ptr<QWebSocket>> sockets;  // last: their handlers, called as they go, count above
};

struct TStreamFigures {
  QList<double> reads;
  int open = 0;
  int refused = 0;
  int changes = 0;
  double firstAnswerMs = 0;
};

// One run: the streams on `streamed`, the account's changes through `written`, the other user's reads on `streamed`.
TStreamFigures streamRun(const TBenchServer& streamed, const TBenchServer& written, const QByteArray& token, const QByteArray& read,
                         int seconds) {
  TStreamFigures figures;
  auto streams = std::make_unique<TStreams>(streamed.port, token);
  figures.open = int(streams->ready.size());
  figures.refused = streams->closed;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  written.call(benchRequest("POST", "/rest/v1/horoscopes", written.anonKey, oneRow(id, QStringLiteral("streamed")), token));
  bool going = true;
  bool writing = false;
  TBenchClient writer({}, written.port);
  std::function<void()> write = [&] {
    writing = going;
    if (!going) return;
    writer.send(benchRequest("PATCH", "/rest/v1/horoscopes?id=eq." + id.toLatin1(), written.anonKey,
                             QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("change %1").arg(figures.changes)}})
                                 .toJson(QJsonDocument::Compact),
                             token),
                [&](int, const QByteArray&) {
                  ++figures.changes;
                  write();
                });
  };
  write();
  figures.reads = victimReads(streamed.port, read, seconds, kReadPauseMs);
  going = false;
  runUntil([&] { return !writing; });
  // All the account's streams go at once; the next read finds a server with nothing left to do for them.
  streams.reset();
  QElapsedTimer clock;
  clock.start();
  streamed.call(read);
  figures.firstAnswerMs = double(clock.nsecsElapsed()) / 1e6;
  return figures;
}

bool measureStreams(QTextStream& out, const QString& engine, const QString& database, int seconds, bool raisedBound) {
  const QByteArray settings = raisedBound ? QByteArray(R"({"confirm_email": false, "connections_per_client": 4000, "sync_streams_per_account": 200})")
                                          : QByteArray(R"({"confirm_email": false, "connections_per_client": 4000})");
  TBenchServer first(settings, database);
  std::unique_ptr<TBenchServer> second = database.isEmpty() ? nullptr : std::make_unique<TBenchServer>(settings, database, &first);
  if (first.port == 0 || (second && second->port == 0)) {
    out << engine << ": the backend did not start: " << first.process.readAllStandardError() << Qt::endl;
    return false;
  }
  for (TBenchServer* server : {&first, second.get()})
    if (server) QObject::connect(&server->process, &QProcess::readyReadStandardError, &server->process, [server] { server->process.readAllStandardError(); });
  const QByteArray victim = first.signUp(QStringLiteral("victim@example.com"));
  const QByteArray account = first.signUp(QStringLiteral("streamer@example.com"));
  first.call(benchRequest("POST", "/rest/v1/horoscopes", first.anonKey, oneRow(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("own")), victim));
  const QByteArray read = benchRequest("GET", "/rest/v1/horoscopes?select=id,name&name=eq.own&limit=1", first.anonKey, {}, victim);
  victimReads(first.port, read, 1, kReadPauseMs);  // warm-up
  QElapsedTimer clock;
  clock.start();
  first.call(read);
  const double idleAnswerMs = double(clock.nsecsElapsed()) / 1e6;
  const QList<double> floor = victimReads(first.port, read, seconds, kReadPauseMs);
  const TStreamFigures run = streamRun(first, second ? *second : first, account, read, seconds);
  const double p99 = percentile(run.reads, 0.99);
  const double max = percentile(run.reads, 1.0);
  const double floorP99 = percentile(floor, 0.99);
  const bool met = p99 < 50 && max < 200 && run.firstAnswerMs < 200;
  out << engine << (raisedBound ? ", streams per account raised to 200" : ", default bound of streams per account") << '\n';
  out << "  " << kStreams << " streams asked for: " << run.open << " open, " << run.refused << " refused; " << run.changes << " changes written through "
      << (second ? "process 2" : "the same process") << '\n';
  out << "  the other user's reads meanwhile: " << run.reads.size() << ", p50 " << ms(percentile(run.reads, 0.5)) << ", p99 " << ms(p99) << ", max "
      << ms(max) << '\n';
  out << "  floor (the same reads, the account idle): " << floor.size() << ", p50 " << ms(percentile(floor, 0.5)) << ", p99 " << ms(floorP99)
      << ", max " << ms(percentile(floor, 1.0)) << '\n';
  out << "  ratio p99 / floor p99: " << QString::number(p99 / std::max(0.001, floorP99), 'f', 2) << '\n';
  out << "  first answer after the streams went: " << ms(run.firstAnswerMs) << "; floor (the same read, idle): " << ms(idleAnswerMs) << "; ratio "
      << QString::number(run.firstAnswerMs / std::max(0.001, idleAnswerMs), 'f', 2) << '\n';
  out << "  goal (p99 under 50 ms, max under 200 ms, first answer under 200 ms): " << (met ? "met" : "missed") << Qt::endl;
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
  measureSignIns(out, QStringLiteral("SQLite"), {});
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL is not installed; measured on SQLite only" << Qt::endl;
    return ok ? 0 : 1;
  }
  // A cluster of its own, never the tests' shared one without durability.
  qunsetenv("MERIDOVA_TEST_POSTGRES_CLUSTER");
  TThrowawayCluster::makeDurable();
  for (const bool raised : {false, true}) {
    QString error;
    const QString database = TThrowawayCluster::instance().createDatabase(&error);
    if (database.isEmpty()) {
      out << "the throwaway cluster gave no database: " << error << Qt::endl;
      return 1;
    }
    ok = measureStreams(out, QStringLiteral("PostgreSQL (fsync on), two processes"), database, seconds, raised) && ok;
  }
  QString error;
  const QString database = TThrowawayCluster::instance().createDatabase(&error);
  if (!database.isEmpty()) measureSignIns(out, QStringLiteral("PostgreSQL (fsync on)"), database);
  return ok ? 0 : 1;
}
