// The backend stand-in's memory when one account reads all it owns, on SQLite and (when PostgreSQL is installed) on
// PostgreSQL: the account fills its storage allowance (256 MiB by default, or until the server refuses) with
// horoscopes of 60,000 characters, then four connections each pipeline reads of all of it, a plain read first and
// then one from each page's offset on (the first answer's rows a page).
// Prints the server's memory before the reads (idle), its peak during them and 10 s after; the floor is what the
// answers themselves hold, the largest answer's bytes once for each connection (no server can answer with less
// built at once). Goals: the peak under 256 MiB above idle, and back within 32 MiB of idle 10 s later.
// MERIDOVA_BENCH_BACKEND names another server program to measure (an earlier build, for the figures before).
#include "support/bench_server.h"
#include "support/postgres_cluster.h"

#include <QJsonArray>
#include <QTextStream>
#include <memory>
#include <vector>

namespace {

QString answersMib(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" MiB"); }

void answersWait(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// One connection that sends all its requests at once and counts the answers as they come, keeping none.
struct TPipelinedReader {
  TPipelinedReader(quint16 port, int index, const QByteArray& requests, int expected) : expected(expected) {
    socket.bind(QHostAddress(QStringLiteral("127.0.4.%1").arg(1 + index)));
    socket.connectToHost(QHostAddress::LocalHost, port);
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { take(); });
    socket.write(requests);
  }
  void take() {
    buffer += socket.readAll();
    for (;;) {
      if (need < 0) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        static const QRegularExpression lengthPattern(QStringLiteral("(?i)content-length: *(\\d+)"));
        const auto m = lengthPattern.match(QString::fromLatin1(buffer.left(end)));
        need = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (buffer.mid(9, 3).toInt() != 200) ++failed;
        largest = std::max(largest, need);
        bytes += need;
        buffer.remove(0, end + 4);
      }
      const qint64 used = std::min<qint64>(need, buffer.size());
      buffer.remove(0, used);
      need -= used;
      if (need > 0) return;
      need = -1;
      ++answered;
    }
  }
  bool done() const { return answered >= expected || socket.state() == QAbstractSocket::UnconnectedState; }

  QTcpSocket socket;
  QByteArray buffer;
  int expected = 0;
  int answered = 0;
  int failed = 0;
  qint64 need = -1;  // of the answer under way, the body's bytes still to come
  qint64 largest = 0;
  qint64 bytes = 0;
};

void readAll(QTextStream& out, const QString& database) {
  TBenchServer server(R"({"confirm_email": false, "idle_seconds": 600})", database);
  const QByteArray owner = server.signUp(QStringLiteral("owner@example.com"));
  // Fill up to the default allowance (a server without one stops there too).
  const qint64 allowance = 256LL * 1024 * 1024;
  const QString half(30000, QLatin1Char('n'));
  qint64 stored = 0;
  int rows = 0;
  QElapsedTimer filling;
  filling.start();
  while (stored < allowance) {
    QJsonArray batch;
    for (int i = 0; i < 16; ++i) batch.append(QJsonObject{{QStringLiteral("name"), half}, {QStringLiteral("description"), half}});
    const auto [status, body, ms] =
        server.call(benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, QJsonDocument(batch).toJson(QJsonDocument::Compact), owner));
    if (status == 413) break;
    if (status != 201) {
      out << "  a write answered " << status << ": " << body.left(200) << '\n';
      return;
    }
    rows += 16;
    stored += 16 * 60000;
  }
  const double fillSeconds = double(filling.elapsed()) / 1000;
  answersWait(1000);
  const double idle = server.memoryMiB("VmRSS:");
  const QByteArray plain = benchRequest("GET", "/rest/v1/horoscopes?order=created_at", server.anonKey, {}, owner);
  // The rows one answer holds, from a read before the measure.
  const auto [firstStatus, firstBody, firstMs] = server.call(plain);
  const int perPage = std::max<int>(1, int(QJsonDocument::fromJson(firstBody).array().size()));
  QByteArray requests = plain;
  int pages = 1;
  for (int offset = perPage; offset < rows; offset += perPage, ++pages) {
    requests += benchRequest("GET", "/rest/v1/horoscopes?order=created_at&offset=" + QByteArray::number(offset), server.anonKey, {}, owner);
  }
  answersWait(1000);
  server.resetPeakMiB();
  std::vector<std::unique_ptr<TPipelinedReader>> readers;
  for (int i = 0; i < 4; ++i) readers.push_back(std::make_unique<TPipelinedReader>(server.port, i, requests, pages));
  QElapsedTimer reading;
  reading.start();
  while (reading.elapsed() < 600000 &&
         !std::all_of(readers.begin(), readers.end(), [](const auto& r) { return r->done(); }))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  const double seconds = double(reading.elapsed()) / 1000;
  const double peak = server.memoryMiB("VmHWM:");
  qint64 largest = 0;
  int failed = 0;
  qint64 bytes = 0;
  for (const auto& r : readers) {
    largest = std::max(largest, r->largest);
    failed += r->failed + (r->expected - r->answered);
    bytes += r->bytes;
  }
  readers.clear();
  answersWait(10000);
  const double after = server.memoryMiB("VmRSS:");
  const double floor = 4 * double(largest) / (1 << 20);
  out << "  " << rows << " horoscopes of 60,000 characters (" << answersMib(double(stored) / (1 << 20)) << ", filled in "
      << QString::number(fillSeconds, 'f', 1) << " s); 4 connections each pipelining " << pages << " read(s) of "
      << perPage << " rows: " << answersMib(double(bytes) / (1 << 20)) << " answered in " << QString::number(seconds, 'f', 1) << " s, "
      << failed << " not answered 200\n";
  out << "  server idle " << answersMib(idle) << "; peak " << answersMib(peak) << " (" << answersMib(peak - idle) << " above idle, goal under 256 MiB: "
      << (peak - idle < 256 ? "met" : "MISSED") << "); floor " << answersMib(floor) << " (4 x the largest answer); ratio "
      << QString::number((peak - idle) / std::max(floor, 0.1), 'f', 2) << '\n';
  out << "  10 s later " << answersMib(after) << " (" << answersMib(after - idle) << " above idle, goal within 32 MiB: "
      << (after - idle <= 32 ? "met" : "MISSED") << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  out << "SQLite\n";
  out.flush();
  readAll(out, {});
  out.flush();
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL is not installed: its figures are left out\n";
    return 0;
  }
  QString error;
  const QString database = TThrowawayCluster::instance().createDatabase(&error);
  if (database.isEmpty()) {
    out << "The PostgreSQL cluster did not start: " << error << '\n';
    return 1;
  }
  out << "PostgreSQL\n";
  out.flush();
  readAll(out, database);
  out << Qt::endl;
  return 0;
}
