// Another user's reads while one user repeats the largest writes of the table interface, back to back over one
// connection: an insert of as many rows as one write may touch, a change of all of them, their deletion. The
// figure: the 99th-percentile latency of the other user's reads meanwhile; the floor: the same reads in the same
// run with nobody writing. On SQLite, and on PostgreSQL (a throwaway cluster with fsync on; skipped when
// PostgreSQL is not installed). Goal: p99 under 100 ms on both. Before the figures, an insert of one row more
// than the limit shows its refusal and how long that took.
// Usage: backend_bulk_bench [--seconds N]: each measured run lasts N seconds (default 10).
#include "support/bench_server.h"
#include "support/postgres_cluster.h"

#include <QJsonArray>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>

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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype secondsAt = arguments.indexOf(QStringLiteral("--seconds"));
  const int seconds = secondsAt >= 0 && secondsAt + 1 < arguments.size() ? std::max(1, arguments[secondsAt + 1].toInt()) : 10;
  out << "cores: " << QThread::idealThreadCount() << "; one writer, " << kBulkRows << " rows a write, one reader pausing " << kReadPauseMs
      << " ms between reads" << Qt::endl;
  bool ok = measureBulk(out, QStringLiteral("SQLite"), {}, seconds);
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL is not installed; measured on SQLite only" << Qt::endl;
    return ok ? 0 : 1;
  }
  // A cluster of its own, never the tests' shared one without durability.
  qunsetenv("MERIDOVA_TEST_POSTGRES_CLUSTER");
  TThrowawayCluster::makeDurable();
  QString error;
  const QString database = TThrowawayCluster::instance().createDatabase(&error);
  if (database.isEmpty()) {
    out << "the throwaway cluster did not start: " << error << Qt::endl;
    return 1;
  }
  ok = measureBulk(out, QStringLiteral("PostgreSQL (fsync on)"), database, seconds) && ok;
  return ok ? 0 : 1;
}
