// The backend stand-in under three attacks, each figure against its floor measured in the same run:
// - long accented input: the answer time of a place search and a sign-in with 400,000 characters; floor: a bare
//   pass decoding the same bytes in this process;
// - slow large bodies: the server's peak memory while 256 connections announce 8 MiB feedback bodies, send 1 MiB
//   of each, and those let in send the rest; floor: the server's memory when idle;
// - change notices: the latency of one user's writes while another user holds 1,000 notice sockets of the same
//   table; floor: the same writes with no notice sockets;
// - unread pongs: the server's peak memory while clients ping their stream sockets without end and read nothing,
//   and how long until each such socket is closed; floor: the server's memory when idle.
#include "support/bench_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrlQuery>
#include <QWebSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

QString ms(double value) { return QString::number(value, 'f', 2) + QStringLiteral(" ms"); }

void longInput(QTextStream& out) {
  TBenchServer server(R"({"confirm_email": false})");
  out << "long accented input\n";
  for (const int length : {200000, 400000}) {
    const QByteArray search = QJsonDocument(QJsonObject{
        {QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
        {QStringLiteral("method"), QStringLiteral("POST")},
        {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), QString(length, QChar(0xE9))}}}}).toJson(QJsonDocument::Compact);
    const QByteArray signIn = QJsonDocument(QJsonObject{{QStringLiteral("email"), QString(QStringLiteral("e\u0301")).repeated(length / 2)},
                                                        {QStringLiteral("password"), QStringLiteral("x")}}).toJson(QJsonDocument::Compact);
    // The median of five of each, after one to warm up.
    server.call(benchRequest("GET", "/rest/v1/app_urls?limit=1", server.anonKey));
    QList<double> searches, signIns, floors;
    int searchStatus = 0;
    int signInStatus = 0;
    qsizetype decoded = 0;
    for (int round = 0; round < 5; ++round) {
      const auto [s1, b1, t1] = server.call(benchRequest("POST", "/functions/v1/utils-get-data-from-url", server.anonKey, search));
      const auto [s2, b2, t2] = server.call(benchRequest("POST", "/auth/v1/token?grant_type=password", server.anonKey, signIn));
      searchStatus = s1;
      signInStatus = s2;
      searches << t1;
      signIns << t2;
      // The floor: one pass decoding the same bytes.
      QElapsedTimer clock;
      clock.start();
      decoded = QString::fromUtf8(search).size() + QString::fromUtf8(signIn).size();
      floors << double(clock.nsecsElapsed()) / 1e6;
    }
    const double searchMs = percentile(searches, 0.5);
    const double signInMs = percentile(signIns, 0.5);
    const double floor = percentile(floors, 0.5);
    out << "  " << length << " characters: place search " << ms(searchMs) << " (status " << searchStatus << "), sign-in " << ms(signInMs)
        << " (status " << signInStatus << "); floor (decoding the same " << decoded << " characters) " << ms(floor)
        << "; ratio " << QString::number((searchMs + signInMs) / std::max(floor, 1e-3), 'f', 1) << '\n';
  }
}

void slowBodies(QTextStream& out) {
  TBenchServer server("{}");
  // The idle server, after one request has set up what every request needs.
  server.call(benchRequest("GET", "/rest/v1/app_urls?limit=1", server.anonKey));
  const double idle = server.memoryMiB("VmRSS:");
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  const QByteArray head = "POST /functions/v1/feedback-send-feedback HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + server.anonKey +
                          "\r\nContent-Length: " + QByteArray::number(8 * 1024 * 1024) + "\r\n\r\n";
  const QByteArray part(1024 * 1024, 'x');
  for (int i = 0; i < 256; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i / 64)));
    socket->connectToHost(QHostAddress::LocalHost, server.port);
    socket->write(head + part);
    sockets.push_back(std::move(socket));
  }
  QElapsedTimer clock;
  clock.start();
  // Until every part is sent or refused, and the server has had a moment to read it.
  while (clock.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const bool sent = std::all_of(sockets.begin(), sockets.end(), [](const auto& s) {
      return s->bytesToWrite() == 0 || s->state() != QAbstractSocket::ConnectedState;
    });
    if (sent) break;
  }
  // The connections let in send the rest of their 8 MiB, a piece at a time.
  std::vector<int> pieces(sockets.size(), 1);
  while (clock.elapsed() < 120000) {
    bool more = false;
    for (size_t i = 0; i < sockets.size(); ++i) {
      QTcpSocket& s = *sockets[i];
      if (s.state() != QAbstractSocket::ConnectedState || s.bytesAvailable() > 0 || pieces[i] >= 8) continue;
      more = true;
      if (s.bytesToWrite() == 0) {
        s.write(part);
        ++pieces[i];
      }
    }
    if (!more) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  const qint64 settleUntil = clock.elapsed() + 2000;
  while (clock.elapsed() < settleUntil) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  const double peak = server.memoryMiB("VmHWM:");
  const auto refused = std::count_if(sockets.begin(), sockets.end(), [](const auto& s) { return s->readAll().startsWith("HTTP/1.1 503"); });
  const auto whole = std::count(pieces.begin(), pieces.end(), 8);
  out << "slow 8 MiB bodies: 256 connections, 1 MiB sent on each, " << refused << " refused with 503, " << whole << " sent whole\n"
      << "  server peak memory " << QString::number(peak, 'f', 1) << " MiB; floor (the idle server) " << QString::number(idle, 'f', 1)
      << " MiB; ratio " << QString::number(peak / std::max(idle, 1.0), 'f', 2) << '\n';
}

QList<double> timedWrites(const TBenchServer& server, const QByteArray& token, int count) {
  QList<double> latencies;
  TBenchClient client({}, server.port);
  const QByteArray request = benchRequest("POST", "/rest/v1/horoscopes", server.anonKey, R"({"name":"bench"})", token);
  for (int i = 0; i < count; ++i) {
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    client.send(request, [&](int s, const QByteArray&) { status = s; });
    while (status == 0 && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    latencies << double(clock.nsecsElapsed()) / 1e6;
  }
  return latencies;
}

// Run as a child (--hold): opens the sockets, says "ready N" and keeps them until its input closes, so that the
// writes are timed from a process with no other sockets.
int holdSockets(const QStringList& arguments) {
  const quint16 port = quint16(arguments.value(0).toUInt());
  const QString anonKey = arguments.value(1);
  const QString token = arguments.value(2);
  const bool notices = arguments.value(3) == QLatin1String("notices");
  const int count = arguments.value(4).toInt();
  std::vector<std::unique_ptr<QObject>> sockets;
  int ready = 0;
  QUrl url(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket").arg(port));
  url.setQuery(QUrlQuery{{QStringLiteral("apikey"), anonKey}, {QStringLiteral("table"), QStringLiteral("horoscopes")}});
  for (int i = 0; i < count; ++i) {
    if (notices) {
      auto socket = std::make_unique<QWebSocket>();
      QWebSocket* raw = socket.get();
      QObject::connect(raw, &QWebSocket::connected, raw,
                       [raw, token] { raw->sendTextMessage(QStringLiteral(R"({"access_token":"%1"})").arg(token)); });
      QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [&ready](const QString& m) {
        if (m.contains(QLatin1String("subscribed"))) ++ready;
      });
      raw->open(url);
      sockets.push_back(std::move(socket));
    } else {
      auto socket = std::make_unique<QTcpSocket>();
      QObject::connect(socket.get(), &QTcpSocket::connected, [&ready] { ++ready; });
      socket->connectToHost(QHostAddress::LocalHost, port);
      sockets.push_back(std::move(socket));
    }
  }
  QElapsedTimer clock;
  clock.start();
  while (ready < count && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  QTextStream(stdout) << "ready " << ready << Qt::endl;
  QFile input;
  input.open(stdin, QIODevice::ReadOnly);
  input.readAll();  // until the parent closes it
  return 0;
}

void noticeSockets(QTextStream& out) {
  TBenchServer server(R"({"confirm_email": false, "connections_per_client": 4000, "idle_seconds": 3600})");
  const QByteArray watcher = server.signUp(QStringLiteral("watcher@example.com"));
  const QByteArray writer = server.signUp(QStringLiteral("writer@example.com"));
  timedWrites(server, writer, 20);  // warm-up
  const QList<double> floor = timedWrites(server, writer, 300);
  const auto heldBy = [&](const char* kind) {
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold"), QString::number(server.port), QString::fromLatin1(server.anonKey), QString::fromLatin1(watcher),
                  QLatin1String(kind), QStringLiteral("1000")});
    holder.waitForReadyRead(180000);
    const QByteArray ready = holder.readAllStandardOutput().trimmed();
    timedWrites(server, writer, 20);
    const QList<double> timed = timedWrites(server, writer, 300);
    holder.closeWriteChannel();
    holder.waitForFinished();
    return std::pair{ready, timed};
  };
  const auto [idleReady, idle] = heldBy("plain");
  const auto [noticeReady, loaded] = heldBy("notices");
  const auto line = [&](const QList<double>& values) {
    return QStringLiteral("p50 %1, p99 %2").arg(ms(percentile(values, 0.5)), ms(percentile(values, 0.99)));
  };
  out << "writes of one user while another user holds 1,000 notice sockets of the table (" << noticeReady << ")\n"
      << "  " << line(loaded) << "; floor (no notice sockets) " << line(floor) << "; ratio p50 "
      << QString::number(percentile(loaded, 0.5) / std::max(percentile(floor, 0.5), 1e-3), 'f', 2) << '\n'
      << "  for scale, 1,000 idle plain connections instead (" << idleReady << "): " << line(idle) << "; ratio p50 to the floor "
      << QString::number(percentile(idle, 0.5) / std::max(percentile(floor, 0.5), 1e-3), 'f', 2) << '\n';
}

// A bare socket with the smallest receive buffer, upgraded to a stream socket that has named its session (empty:
// the anon key alone) and is ready; non-blocking from then on, and read no more. -1 when it did not get ready.
int readyStreamSocket(quint16 port, const QByteArray& path, const QByteArray& token) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int smallest = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
  const timeval patience{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto sendAll = [fd](const QByteArray& bytes) { return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size(); };
  const auto receiveUntil = [fd](const QByteArray& mark) {
    QByteArray received;
    char buffer[4096];
    while (!received.contains(mark)) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      received.append(buffer, got);
    }
    return true;
  };
  // The session goes masked as a client's frame must; the mask of zeros leaves it as it is.
  const QByteArray session = "{\"access_token\":\"" + token + "\"}";
  const QByteArray length = session.size() < 126 ? QByteArray(1, char(0x80 | session.size()))
                                                  : QByteArray("\xfe") + char(session.size() >> 8) + char(session.size() & 0xff);
  const bool ready = ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
                     sendAll("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n") &&
                     receiveUntil("\r\n\r\n") && sendAll("\x81" + length + QByteArray(4, 0) + session) &&
                     receiveUntil(path.startsWith("/sync") ? QByteArray("\"complete\":true") : QByteArray("\"subscribed\""));
  if (!ready) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

void unreadPongs(QTextStream& out) {
  TBenchServer server(R"({"confirm_email": false})");
  const QByteArray token = server.signUp(QStringLiteral("pings@example.com"));
  // The idle process, once the place list is in memory and a read has set up what every request needs.
  const QByteArray placeSearch = QJsonDocument(QJsonObject{
      {QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
      {QStringLiteral("method"), QStringLiteral("POST")},
      {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), QStringLiteral("Par")}}}}).toJson(QJsonDocument::Compact);
  server.call(benchRequest("POST", "/functions/v1/utils-get-data-from-url", server.anonKey, placeSearch));
  server.call(benchRequest("GET", "/rest/v1/app_urls?limit=1", server.anonKey));
  const QByteArray notices = "/realtime/v1/websocket?table=horoscopes&apikey=" + server.anonKey;
  const std::pair<QByteArray, QByteArray> kinds[] = {{notices, token}, {notices, {}}, {"/sync/v1/stream?after=0", token}};
  constexpr int kSockets = 9;
  constexpr qint64 kPingBytes = 64 << 20;
  std::vector<pollfd> sockets;
  for (int i = 0; i < kSockets; ++i)
    if (const int fd = readyStreamSocket(server.port, kinds[i % 3].first, kinds[i % 3].second); fd >= 0) sockets.push_back({fd, POLLOUT, 0});
  const double idle = server.memoryMiB("VmRSS:");
  server.resetPeakMiB();

  // 512 masked pings of 125 bytes, sent over and over (a mask of zeros leaves the payload as it is).
  const QByteArray pings = (QByteArray("\x89\xfd") + QByteArray(4, 0) + QByteArray(125, 'p')).repeated(512);
  std::vector<qint64> sent(sockets.size(), 0);
  std::vector<bool> closed(sockets.size(), false);
  // Pings as long as the connection takes them, up to `bytes` of them; a refused send is the server's close.
  const auto pour = [&](std::size_t i, qint64 bytes) {
    while (!closed[i] && sent[i] < bytes) {
      const qsizetype at = qsizetype(sent[i] % pings.size());
      const ssize_t n = ::send(sockets[i].fd, pings.constData() + at, size_t(std::min<qint64>(pings.size() - at, bytes - sent[i])), MSG_NOSIGNAL);
      if (n < 0) {
        closed[i] = errno != EAGAIN && errno != EWOULDBLOCK;
        return;
      }
      sent[i] += n;
    }
  };
  QElapsedTimer clock;
  clock.start();
  for (bool more = true; more && clock.elapsed() < 120000;) {
    ::poll(sockets.data(), sockets.size(), 10);
    more = false;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      pour(i, kPingBytes);
      more = more || (!closed[i] && sent[i] < kPingBytes);
    }
  }
  const qint64 flooded = clock.elapsed();
  // Then a ping now and then, until the server has closed each one (its system resets the connection).
  while (std::count(closed.begin(), closed.end(), false) > 0 && clock.elapsed() < flooded + 120000) {
    ::poll(nullptr, 0, 10);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      pour(i, sent[i] + 131);
      pollfd state{sockets[i].fd, 0, 0};
      if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLERR | POLLHUP))) closed[i] = true;
    }
  }
  const double closedAfter = double(clock.elapsed() - flooded) / 1000;
  const double peak = server.memoryMiB("VmHWM:");
  for (const pollfd& socket : sockets) ::close(socket.fd);
  out << "unread pongs: " << sockets.size() << " stream sockets (notices, anonymous notices, sync streams) each sent "
      << (kPingBytes >> 20) << " MiB of pings in " << QString::number(double(flooded) / 1000, 'f', 1) << " s and read nothing; "
      << std::count(closed.begin(), closed.end(), true) << " closed by the server " << QString::number(closedAfter, 'f', 1)
      << " s after the last\n  server peak memory " << QString::number(peak, 'f', 1) << " MiB, "
      << QString::number((peak - idle) / std::max<double>(1, double(sockets.size())), 'f', 2) << " MiB per socket over the floor (the idle server) "
      << QString::number(idle, 'f', 1) << " MiB; ratio " << QString::number(peak / std::max(idle, 1.0), 'f', 2) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // A thousand sockets need more descriptors than the usual soft limit.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.value(1) == QLatin1String("--hold")) return holdSockets(arguments.mid(2));
  QTextStream out(stdout);
  longInput(out);
  out.flush();
  slowBodies(out);
  out.flush();
  noticeSockets(out);
  out.flush();
  unreadPongs(out);
  out << Qt::endl;
  return 0;
}
