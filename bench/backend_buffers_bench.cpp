// The backend stand-in's memory under clients that send too much or read too little, on SQLite and (when
// PostgreSQL is installed) on PostgreSQL; each attack against a server of its own, whose peak before the attack
// is the floor:
// - stream messages: four stream sockets without a session and two signed in (sync stream and change notices
//   alike) each send one unfinished fragmented message of 300 MB in 1 MiB frames, as fast as the server takes it;
//   floor: the server's memory after the two kinds of stream were opened and used once;
// - unread replies: four connections each pipeline 20 reads of one user's 16 MB of rows and read nothing, while
//   another user reads; floor: the server's peak while four connections read those rows once at the same time
//   and read their answers, and the other user reads, with no attack.
// Peaks are counted from just before the floor's work (the start-up peak set aside).
// Each prints the server's peak memory, the floor, their ratio, and the growth beside the memory budget
// (body_memory_bytes, 64 MiB by default; goal: the growth within it); the second also the other user's read time,
// against the same read before the attack.
#include "support/bench_server.h"
#include "support/postgres_cluster.h"

#include <QJsonArray>
#include <QTextStream>
#include <memory>
#include <vector>

namespace {

constexpr double budgetMiB = 64;

QString mib(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" MiB"); }

void printMemory(QTextStream& out, double peak, double floor) {
  out << "  server peak " << mib(peak) << "; floor " << mib(floor) << "; ratio " << QString::number(peak / std::max(floor, 1.0), 'f', 2)
      << "; growth " << mib(peak - floor) << " of a " << mib(budgetMiB) << " budget (" << (peak - floor <= budgetMiB ? "within" : "OVER")
      << ")\n";
}

void runFor(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// A client frame, masked with a zero key (the payload goes as it is).
QByteArray clientFrame(int opcode, bool final, const QByteArray& payload) {
  QByteArray out;
  out += char((final ? 0x80 : 0) | opcode);
  const quint64 length = quint64(payload.size());
  if (length < 126) {
    out += char(0x80 | length);
  } else if (length <= 0xffff) {
    out += char(0x80 | 126);
    out += char(length >> 8);
    out += char(length & 0xff);
  } else {
    out += char(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += char((length >> shift) & 0xff);
  }
  return out + QByteArray(4, '\0') + payload;
}

// One stream socket sending an endless message: upgraded by hand, signed in when given a token.
struct TFloodSocket {
  TFloodSocket(const TBenchServer& server, bool sync, const QByteArray& token, int index) : token(token) {
    socket.bind(QHostAddress(QStringLiteral("127.0.2.%1").arg(1 + index)));
    socket.connectToHost(QHostAddress::LocalHost, server.port);
    const QByteArray path = sync ? QByteArray("/sync/v1/stream?after=0") : "/realtime/v1/websocket?table=events&apikey=" + server.anonKey;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // Kept as it comes, so that a close frame just before the end is not lost.
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
  }
  // Moves on as far as the server lets it; true once it is done (all sent, or closed).
  bool step(const QByteArray& frame) {
    if (socket.state() != QAbstractSocket::ConnectedState) return socket.state() == QAbstractSocket::UnconnectedState;
    if (!upgraded) {
      const qsizetype end = received.indexOf("\r\n\r\n");
      if (end < 0) return false;
      upgraded = true;
      received.remove(0, end + 4);
      if (!token.isEmpty()) socket.write(clientFrame(1, true, "{\"access_token\":\"" + token + "\"}"));
      ready = token.isEmpty();
    }
    // A signed-in socket floods once the server has answered its session.
    if (!ready) {
      ready = !received.isEmpty();
      if (!ready) return false;
    }
    if (sent >= (300 << 20)) return true;
    if (socket.bytesToWrite() < (4 << 20)) {
      socket.write(clientFrame(sent == 0 ? 1 : 0, false, frame));
      sent += frame.size();
    }
    return false;
  }
  // The close code of the server's close frame, if one came.
  int closeCode() const {
    const qsizetype at = received.lastIndexOf(char(0x88));
    return at >= 0 && received.size() >= at + 4 ? (uchar(received[at + 2]) << 8) | uchar(received[at + 3]) : 0;
  }

  QTcpSocket socket;
  QByteArray token;
  QByteArray received;
  bool upgraded = false;
  bool ready = false;
  qint64 sent = 0;
};

void streamMessages(QTextStream& out, const QString& database) {
  TBenchServer server(R"({"confirm_email": false})", database);
  const QByteArray token = server.signUp(QStringLiteral("flood@example.com"));
  // The floor: both kinds of stream opened and used once.
  for (const bool sync : {true, false}) {
    TFloodSocket warm(server, sync, token, 200);
    QElapsedTimer clock;
    clock.start();
    while (!warm.ready && clock.elapsed() < 10000) {
      warm.step({});
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
  }
  runFor(500);
  const double floor = server.resetPeakMiB();
  std::vector<std::unique_ptr<TFloodSocket>> floods;
  for (int i = 0; i < 6; ++i) floods.push_back(std::make_unique<TFloodSocket>(server, i % 2 == 0, i < 4 ? QByteArray() : token, i));
  const QByteArray frame(1 << 20, 'x');
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 120000) {
    bool done = true;
    for (const auto& flood : floods) done = flood->step(frame) && done;
    if (done) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  const double seconds = double(clock.elapsed()) / 1000;
  runFor(1000);
  const double peak = server.memoryMiB("VmHWM:");
  out << "  stream messages: 4 sockets without a session, 2 signed in, each one unfinished 300 MB message in 1 MiB frames ("
      << QString::number(seconds, 'f', 1) << " s)\n   ";
  for (const auto& flood : floods)
    out << ' ' << mib(double(flood->sent) / (1 << 20)) << " sent, closed with " << flood->closeCode() << ';';
  out << '\n';
  printMemory(out, peak, floor);
}

void unreadReplies(QTextStream& out, const QString& database) {
  TBenchServer server(R"({"confirm_email": false, "idle_seconds": 600})", database);
  const QByteArray owner = server.signUp(QStringLiteral("owner@example.com"));
  const QByteArray other = server.signUp(QStringLiteral("other@example.com"));
  const QString name(60000, QLatin1Char('n'));
  QJsonArray rows;
  for (int i = 0; i < 16; ++i) rows.append(QJsonObject{{QStringLiteral("name"), name}});
  const QByteArray insert = benchRequest("POST", "/rest/v1/events", server.anonKey, QJsonDocument(rows).toJson(QJsonDocument::Compact), owner);
  for (int i = 0; i < 17; ++i) server.call(insert);
  const QByteArray bulky = benchRequest("GET", "/rest/v1/events?select=name", server.anonKey, {}, owner);
  const QByteArray small = benchRequest("GET", "/rest/v1/events?select=name", server.anonKey, {}, other);
  runFor(500);
  server.resetPeakMiB();
  // The floor: four clients reading the rows at once, as the attack's four do, but reading their answers.
  const auto [status, body, wholeMs] = server.call(bulky);
  std::vector<std::unique_ptr<TBenchClient>> readers;
  int answered = 0;
  for (int i = 0; i < 4; ++i) {
    readers.push_back(std::make_unique<TBenchClient>(QStringLiteral("127.0.3.%1").arg(1 + i), server.port));
    readers.back()->send(bulky, [&answered](int, const QByteArray&) { ++answered; });
  }
  QElapsedTimer reading;
  reading.start();
  while (answered < 4 && reading.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  readers.clear();
  QList<double> quiet;
  for (int i = 0; i < 20; ++i) quiet << std::get<2>(server.call(small));
  runFor(500);
  const double floor = server.memoryMiB("VmHWM:");

  std::vector<std::unique_ptr<QTcpSocket>> unread;
  for (int i = 0; i < 4; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->setReadBufferSize(1);
    socket->bind(QHostAddress(QStringLiteral("127.0.3.%1").arg(1 + i)));
    socket->connectToHost(QHostAddress::LocalHost, server.port);
    socket->write(bulky.repeated(20));
    unread.push_back(std::move(socket));
  }
  QList<double> loaded;
  for (int i = 0; i < 20; ++i) loaded << std::get<2>(server.call(small));
  runFor(2000);
  const double peak = server.memoryMiB("VmHWM:");
  const auto closed = std::count_if(unread.begin(), unread.end(), [](const auto& s) {
    s->setReadBufferSize(0);
    s->read(1);
    return s->state() != QAbstractSocket::ConnectedState;
  });
  out << "  unread replies: 4 connections each pipelining 20 reads of " << mib(double(body.size()) / (1 << 20)) << " (status " << status
      << "), reading nothing; " << closed << " closed by the server\n";
  printMemory(out, peak, floor);
  out << "  another user's read meanwhile: median " << QString::number(percentile(loaded, 0.5), 'f', 2) << " ms, slowest "
      << QString::number(percentile(loaded, 1.0), 'f', 2) << " ms; floor (before the attack) median "
      << QString::number(percentile(quiet, 0.5), 'f', 2) << " ms, slowest " << QString::number(percentile(quiet, 1.0), 'f', 2) << " ms\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  out << "SQLite\n";
  out.flush();
  streamMessages(out, {});
  out.flush();
  unreadReplies(out, {});
  out.flush();
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL is not installed: its figures are left out\n";
    return 0;
  }
  QString error;
  const QString first = TThrowawayCluster::instance().createDatabase(&error);
  const QString second = TThrowawayCluster::instance().createDatabase(&error);
  if (first.isEmpty() || second.isEmpty()) {
    out << "The PostgreSQL cluster did not start: " << error << '\n';
    return 1;
  }
  out << "PostgreSQL\n";
  out.flush();
  streamMessages(out, first);
  out.flush();
  unreadReplies(out, second);
  out << Qt::endl;
  return 0;
}
