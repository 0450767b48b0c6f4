#include "http_server.h"

#include "backend.h"
#include "crypto.h"
#include "stream_socket.h"
#include "sync_stream.h"
#include "table_registry.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

TReply plainError(int status, const QString& message) {
  return TReply::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

TReply httpBusyError() { return plainError(503, QStringLiteral("The server is busy; try again shortly")).retryAfter(1); }

// An answer's status line and headers.
QByteArray httpReplyHead(const TReply& reply, bool keepAlive) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

// The file descriptors this process may open; raised to the hard limit where the system allows it.
qint64 openFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : qint64(limit.rlim_cur);
}

bool httpIsDigit(char c) { return c >= '0' && c <= '9'; }

// A header name: one token of HTTP's characters.
bool httpIsHeaderName(const QByteArray& name) {
  static const QByteArray marks = "!#$%&'*+-.^_`|~";
  return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
    return httpIsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || marks.contains(c);
  });
}

// Whether a header's comma-separated list holds the token, case aside.
bool httpNamesToken(const QByteArray& list, const char* token) {
  const QList<QByteArray> items = list.split(',');
  return std::any_of(items.begin(), items.end(),
                     [token](const QByteArray& item) { return item.trimmed().compare(token, Qt::CaseInsensitive) == 0; });
}

bool httpHasControlCharacter(const QByteArray& line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f; });
}

// A line ended by a LF alone: another reader of the head could end the line, or the head, elsewhere.
bool httpHasBareLineFeed(const QByteArray& head) {
  for (qsizetype at = head.indexOf('\n'); at >= 0; at = head.indexOf('\n', at + 1))
    if (at == 0 || head[at - 1] != '\r') return true;
  return false;
}

// A connection's read buffer: a whole request head fits, and a client sends no more until it is read.
constexpr qint64 httpReadBufferBytes = 2 * THttpFrontend::maxHeadBytes;
// What a head is looked for in first (the program's are well under it).
constexpr qint64 httpShortHeadBytes = 4096;
// The read buffer while a body comes (or is thrown away): many bodies arriving at once are read a little of each
// at a time, so that one turn of the event loop over them all stays short and other requests wait little.
constexpr qint64 httpBodyReadBufferBytes = 16 * 1024;
// A stream socket's read buffer: the largest frame with its header fits.
constexpr qint64 httpStreamReadBufferBytes = 2 * THttpFrontend::maxStreamMessageBytes;
// The most a stream socket holds of its client's messages: its read buffer, a frame being decoded and the message
// being put together (as UTF-16 text); reserved in the memory budget while it is open.
constexpr qint64 httpStreamHeldBytes = httpStreamReadBufferBytes + 3 * THttpFrontend::maxStreamMessageBytes;

// "Try Again Later" (RFC 6455's registry), which Qt's list of codes leaves out.
constexpr auto tryAgainLater = QWebSocketProtocol::CloseCode(1013);

const QString realtimePath = QStringLiteral("/realtime/v1/websocket");
const QString syncPath = QStringLiteral("/sync/v1/stream");

}  // namespace

// One HTTP connection: at most one request is answered at a time.
struct THttpFrontend::TConnection {
  QTcpSocket* socket = nullptr;
  QString peer;
  QTimer timer;
  bool headStarted = false;  // bytes of a request head have come, the head time runs
  bool busy = false;         // a request is being answered
  bool answeredInline = false;
  bool heldBack = false;     // its client has not read the answers sent: no further request is read until it has
  bool answeredOnce = false;  // a request of it has been answered: idle, it waits for the next
  std::optional<TRequest> request;
  qint64 bodyLeft = 0;
  qint64 bodyRead = 0;
  QElapsedTimer bodyClock;  // since its head came
  std::shared_ptr<TMemoryHold> hold;  // its body in the memory budget, until handed on with its request
  bool keepAlive = true;
  bool headOnly = false;
  bool discarding = false;  // answered for the last time: what still comes is read and thrown away
  qint64 lingerLeft = 0;    // bytes of a refused body still to come, read and thrown away
  QDeadlineTimer lingerUntil;  // how long a refused body may take to arrive, whatever its pace
};

// One open change-notice stream: a caller watching a table.
struct THttpFrontend::TWatch {
  QPointer<TStreamSocket> socket;
  QByteArray apiKey;
  QByteArray authorization;
  QString table;
  bool subscribing = false;  // its session is being looked up
  bool subscribed = false;
  // Who subscribed, known from the session named once: a change concerns a watch by these alone.
  QString userId;
  QString sessionId;
  bool staff = false;
};

// One look-up of the sessions of the watches a change (or the end of sessions) concerns.
struct THttpFrontend::TNoticeCheck {
  QList<TNoticeWanted> watches;
  QStringList sessions;
  QHash<QString, QString> holders;  // session, its user
  int statements = 0;
};

namespace {

// The account the notices' session checks run under on the database threads: no user id or address has a blank.
const QString noticesAccount = QStringLiteral(" change notices");
// The least time from one session check of the notices to the next (a notice makes its client read again).
constexpr int noticeCheckPaceMs = 100;

}  // namespace

THttpFrontend::THttpFrontend(TBackend& backend, QObject* parent)
    : QObject(parent),
      m_backend(backend),
      m_buffers(backend.settings().bodyMemoryBytes),
      m_syncStreams(std::make_unique<TSyncStreams>(backend, m_buffers)) {
  m_maxOpen = std::max<qint64>(64, openFileLimit() - 64);
  connect(&m_tcp, &QTcpServer::newConnection, this, &THttpFrontend::acceptConnections);
  connect(&m_backend, &TBackend::tableChanged, this, &THttpFrontend::notifyWatches);
  connect(&m_backend, &TBackend::sessionsEnded, this, &THttpFrontend::endWatchesOf);
  m_noticeCheckAgain.setSingleShot(true);
  connect(&m_noticeCheckAgain, &QTimer::timeout, this, &THttpFrontend::startNoticeCheck);
  // Open streams are kept alive by pings, never closed for being quiet.
  m_ping.setInterval(int(std::max<qint64>(1, m_backend.settings().idleSeconds / 2) * 1000));
  connect(&m_ping, &QTimer::timeout, this, [this] {
    for (const auto& watch : m_watches)
      if (watch->socket && watch->socket->state() == QAbstractSocket::ConnectedState) watch->socket->ping();
  });
  m_ping.start();
}

THttpFrontend::~THttpFrontend() {
  // Streams go first, while the counts their sockets report to still exist; then the change-notice sockets, while
  // what their ends give back to is still there.
  m_syncStreams.reset();
  QList<QPointer<TStreamSocket>> watchSockets;
  for (const auto& watch : m_watches) watchSockets.append(watch->socket);
  for (const QPointer<TStreamSocket>& socket : std::as_const(watchSockets)) delete socket.data();
  for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->deleteLater();
  }
}

quint16 THttpFrontend::listen(const QHostAddress& address, quint16 port) {
  return m_tcp.listen(address, port) ? m_tcp.serverPort() : 0;
}

void THttpFrontend::stop(int deadlineMs, std::function<void()> done) {
  if (m_stopping) return;
  m_stopping = true;
  m_stopped = std::move(done);
  m_stopDeadline = QDeadlineTimer(deadlineMs);
  m_tcp.close();
  const TReply stopping = plainError(503, QStringLiteral("The server is stopping; try again shortly")).retryAfter(1);
  // Closing may call back into this object: to connections gathered first.
  const QList<QTcpSocket*> sockets = m_connections.keys();
  for (QTcpSocket* socket : sockets) {
    const auto c = m_connections.value(socket);
    if (!c || c->discarding) continue;
    if (c->busy) {
      c->keepAlive = false;  // answered, then closed
    } else if (c->request) {
      // Its body still coming: refused, and read and dropped meanwhile so that its client gets the answer.
      c->lingerLeft = c->bodyLeft;
      c->lingerUntil = m_stopDeadline;
      c->request.reset();
      releaseBody(*c);
      answer(*c, stopping, false, false, true);
      keepLingering(*c, socket->skip(socket->bytesAvailable()));
    } else if (c->headStarted) {
      answer(*c, stopping, false, false);
    } else {
      c->discarding = true;
      socket->disconnectFromHost();
    }
  }
  QList<QPointer<TStreamSocket>> watchSockets;
  for (const auto& watch : m_watches) watchSockets.append(watch->socket);
  for (const QPointer<TStreamSocket>& socket : std::as_const(watchSockets))
    if (socket) socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("The server is stopping"));
  m_syncStreams->closeAll();
  m_stopCheck.setInterval(20);
  connect(&m_stopCheck, &QTimer::timeout, this, &THttpFrontend::checkStopped);
  m_stopCheck.start();
  checkStopped();
}

void THttpFrontend::checkStopped() {
  const bool gone = m_connections.isEmpty() && m_watches.empty() && m_syncStreams->isEmpty();
  if (!m_stopped || (!gone && !m_stopDeadline.hasExpired())) return;
  m_stopCheck.stop();
  std::exchange(m_stopped, nullptr)();
}

void THttpFrontend::acceptConnections() {
  while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
    const QString peer = socket->peerAddress().toString();
    // An address at its cap makes room by closing one of its own idle connections, so one client behind an
    // address cannot keep the others out by holding connections open.
    if (m_perClient.value(peer) >= m_backend.settings().connectionsPerClient) dropIdleConnectionOf(peer);
    if (m_open >= m_maxOpen || m_perClient.value(peer) >= m_backend.settings().connectionsPerClient) {
      turnAway(socket);
      continue;
    }
    ++m_open;
    ++m_perClient[peer];
    socket->setReadBufferSize(httpReadBufferBytes);
    // An answer goes as its head, then its body: the body must not wait for the head's acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto connection = std::make_shared<TConnection>();
    connection->socket = socket;
    connection->peer = peer;
    connection->timer.setSingleShot(true);
    connection->timer.start(int(m_backend.settings().idleSeconds * 1000));
    connect(&connection->timer, &QTimer::timeout, socket, [this, socket] { timedOut(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      if (const auto c = m_connections.value(socket)) readRequests(*c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
      const auto c = m_connections.value(socket);
      if (c && c->heldBack && !TClientBuffers::holdsBack(socket->bytesToWrite())) {
        c->heldBack = false;
        readRequests(*c);
      }
    });
    m_connections.insert(socket, connection);
    m_buffers.follow(socket, peer, [this, socket] { drop(socket); });
    readRequests(*connection);
  }
}

void THttpFrontend::countDown(const QString& peer) {
  --m_open;
  if (--m_perClient[peer] <= 0) m_perClient.remove(peer);
}

bool THttpFrontend::dropIdleConnectionOf(const QString& peer) {
  // A kept-alive connection whose answers are all sent goes first: as HTTP allows, its client sends a request it
  // crossed with the close again. One that has sent nothing may have its request on the way: it is answered.
  QTcpSocket* unused = nullptr;
  for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
    const TConnection& c = *it.value();
    if (c.peer != peer || c.busy || c.request || c.headStarted || c.discarding || c.socket->bytesAvailable() > 0) continue;
    if (c.answeredOnce && c.socket->bytesToWrite() == 0) {
      drop(it.key());
      return true;
    }
    if (!c.answeredOnce && !unused) unused = it.key();
  }
  if (!unused) return false;
  const auto connection = m_connections.take(unused);
  connection->timer.stop();
  unused->disconnect(this);
  m_buffers.forget(unused);
  countDown(connection->peer);
  turnAway(unused);
  return true;
}

void THttpFrontend::turnAway(QTcpSocket* socket) {
  // Its request, come or on its way, gets this answer. Closed at once, the connection would be reset by the request
  // arriving unread, and its client could lose the answer: the sending side is closed once the answer is out, what
  // comes is read and dropped, and the connection goes once its client closes (or after a second).
  const TReply refused = plainError(503, QStringLiteral("Too many connections")).retryAfter(1);
  socket->write(httpReplyHead(refused, false) + refused.body);
  const auto closeSending = [socket] {
    if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
  };
  connect(socket, &QTcpSocket::bytesWritten, socket, closeSending);
  connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
  socket->flush();
  closeSending();
  socket->skip(socket->bytesAvailable());
}

void THttpFrontend::releaseBody(TConnection& c) {
  if (const auto hold = std::exchange(c.hold, nullptr)) hold->release();
}

void THttpFrontend::timedOut(QTcpSocket* socket) {
  const auto c = m_connections.value(socket);
  if (!c || !c->request || c->bodyLeft <= 0) return drop(socket);
  // A body that fell behind its pace: answered, and the connection closed.
  c->request.reset();
  releaseBody(*c);
  answer(*c, plainError(408, QStringLiteral("The request body did not arrive in time")), false, false);
}

void THttpFrontend::drop(QTcpSocket* socket) {
  const auto connection = m_connections.take(socket);
  if (!connection) return;
  releaseBody(*connection);
  m_buffers.forget(socket);
  connection->timer.stop();
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  countDown(connection->peer);
  // Its timer may be the caller: the connection goes once control is back in the event loop.
  QMetaObject::invokeMethod(this, [connection] {}, Qt::QueuedConnection);
}

void THttpFrontend::readRequests(TConnection& c) {
  const auto& settings = m_backend.settings();
  QTcpSocket* socket = c.socket;
  if (c.discarding) {
    const qint64 dropped = socket->skip(socket->bytesAvailable());
    if (c.lingerLeft > 0) keepLingering(c, dropped);
    return;
  }
  while (!c.busy && !c.discarding && m_connections.contains(socket)) {
    if (!c.request) {
      // A client that has not read its answers gets no further one until it has.
      if (TClientBuffers::holdsBack(socket->bytesToWrite())) {
        c.heldBack = true;
        return;
      }
      // Most heads are short: a longer look only when the end is not in the first part.
      QByteArray head = socket->peek(httpShortHeadBytes);
      if (head.isEmpty()) return;
      if (!head.contains("\r\n\r\n") && head.size() == httpShortHeadBytes) head = socket->peek(maxHeadBytes + 4);
      if (!c.headStarted) {
        c.headStarted = true;
        c.timer.start(int(settings.requestHeadSeconds * 1000));
      }
      const qsizetype end = head.indexOf("\r\n\r\n");
      // Refused as soon as it shows: waiting for a CRLF that never comes would leave it unanswered.
      if (httpHasBareLineFeed(end < 0 ? head : head.left(end + 4))) {
        answer(c, plainError(400, QStringLiteral("Request lines must end in CRLF")), false, false);
        return;
      }
      if (end < 0) {
        if (head.size() > maxHeadBytes) answer(c, plainError(431, QStringLiteral("Request head too large")), false, false);
        return;
      }
      const QList<QByteArray> lines = head.left(end).split('\n');
      const QList<QByteArray> start = lines.first().trimmed().split(' ');
      if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
        socket->read(end + 4);
        answer(c, plainError(400, QStringLiteral("Malformed request line")), false, false);
        return;
      }
      TRequest r;
      r.method = QString::fromLatin1(start[0]).toUpper();
      const QUrl url = QUrl::fromEncoded(start[1]);
      r.path = url.path(QUrl::FullyDecoded);
      r.query = QUrlQuery(url);
      r.peer = c.peer;
      bool malformed = !url.isValid() || !start[1].startsWith('/');
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // A name is a token right before its colon (no blank, no continued line), and no control character but a
        // tab stands anywhere: what another reader of the head could take differently is refused.
        if (colon <= 0 || !httpIsHeaderName(line.left(colon)) || httpHasControlCharacter(line)) {
          malformed = true;
          break;
        }
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Two lengths that differ leave the body's end open to interpretation (request smuggling); two keys leave
        // open which one an upgrade answers.
        if ((name == "content-length" || name == "sec-websocket-key") && r.headers.contains(name) && r.headers.value(name) != value) {
          malformed = true;
          break;
        }
        r.headers.insert(name, value);
      }
      // A NUL in the address would be cut off by one database and kept by the other.
      if (r.path.contains(QChar(0)) || r.query.toString(QUrl::FullyDecoded).contains(QChar(0))) malformed = true;
      if (malformed) {
        socket->read(end + 4);
        answer(c, plainError(400, QStringLiteral("Malformed request head")), false, false);
        return;
      }
      if (r.header("upgrade").toLower().contains("websocket") && r.method == QLatin1String("GET")) {
        socket->read(end + 4);
        upgrade(c, r, start[2]);
        return;
      }
      socket->read(end + 4);
      const QByteArray connectionHeader = r.header("connection").toLower();
      c.keepAlive = start[2] == "HTTP/1.1" ? !connectionHeader.contains("close") : connectionHeader.contains("keep-alive");
      c.headOnly = r.method == QLatin1String("HEAD");
      const bool hasLength = r.headers.contains("content-length");
      if (r.headers.contains("transfer-encoding")) {
        // With a length beside it the body's end is open to interpretation (request smuggling).
        answer(c, hasLength ? plainError(400, QStringLiteral("Transfer-Encoding and Content-Length together"))
                            : plainError(411, QStringLiteral("A Content-Length is required")),
               false, false);
        return;
      }
      // Digits alone: no sign, no blank inside, no list.
      const QByteArray lengthText = r.header("content-length");
      bool lengthOk = !hasLength || (!lengthText.isEmpty() && std::all_of(lengthText.begin(), lengthText.end(), httpIsDigit));
      const qint64 length = hasLength && lengthOk ? lengthText.toLongLong(&lengthOk) : 0;
      if (!lengthOk || length < 0) {
        answer(c, plainError(400, QStringLiteral("Invalid Content-Length")), false, false);
        return;
      }
      if (!admitBody(c, r, length)) return;
      if (length > 0 && r.header("expect").toLower() == "100-continue") socket->write("HTTP/1.1 100 Continue\r\n\r\n");
      c.request = std::move(r);
      c.bodyLeft = length;
      c.bodyRead = 0;
      c.bodyClock.start();
      c.request->body.reserve(length);
      if (length > 0) {
        socket->setReadBufferSize(httpBodyReadBufferBytes);
        bodyArrived(c, 0);
      } else {
        c.timer.start(int(settings.idleSeconds * 1000));
      }
    }
    if (c.bodyLeft > 0) {
      // Read straight into the body, which has its room already.
      QByteArray& body = c.request->body;
      const qsizetype at = body.size();
      body.resize(at + std::min(c.bodyLeft, socket->bytesAvailable()));
      const qint64 read = std::max<qint64>(0, socket->read(body.data() + at, body.size() - at));
      body.resize(at + read);
      if (read == 0) return;
      c.bodyLeft -= read;
      if (c.bodyLeft > 0) {
        bodyArrived(c, read);
        return;
      }
    }
    c.busy = true;
    c.answeredInline = false;
    c.timer.stop();
    socket->setReadBufferSize(httpReadBufferBytes);
    TRequest request = std::move(*c.request);
    c.request.reset();
    // The body stays in the budget until its request is answered, however long it waits for a database thread.
    request.hold = std::exchange(c.hold, nullptr);
    const std::weak_ptr<TConnection> weak = m_connections.value(socket);
    const auto inside = std::make_shared<bool>(true);
    const bool reads = request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD");
    m_backend.handle(request, [this, weak, inside, hold = request.hold, reads, bodyBytes = request.body.size()](TReply reply) {
      const auto connection = weak.lock();
      if (!connection || !m_connections.contains(connection->socket)) {
        if (hold) hold->release();
        return;
      }
      // A read's answer not counted where it was made (on a database thread) counts now, before it is sent; a
      // write's counts as it is sent, its change made.
      if (const qint64 uncounted = bodyBytes + reply.body.size() - hold->bytes();
          uncounted > 0 && !hold->grow(uncounted, !reads || reply.body.size() <= TClientBuffers::smallAnswerBytes))
        reply = httpBusyError();
      answer(*connection, reply, connection->keepAlive, connection->headOnly, false, hold);
      if (!*inside) {
        QMetaObject::invokeMethod(this, [this, socket = connection->socket] {
          if (const auto again = m_connections.value(socket)) readRequests(*again);
        }, Qt::QueuedConnection);
      }
    });
    *inside = false;
  }
}

QString THttpFrontend::bodyAccount(const TRequest& r) const {
  // The token's signature alone, not its expiry: a session's upload whose token ran out on the way is still its
  // account's, and is refused for the token once it is read.
  const QByteArray authorization = r.header("authorization");
  if (!authorization.startsWith("Bearer ")) return {};
  const auto claims = TCrypto::verifyJwt(QString::fromLatin1(authorization.mid(7)).trimmed(), m_backend.settings().jwtSecret, 0);
  if (!claims || claims->value(QStringLiteral("role")).toString() != QLatin1String("authenticated")) return {};
  return claims->value(QStringLiteral("sub")).toString();
}

qint64 THttpFrontend::bodyLimit(const TRequest& r, const QString& account) const {
  if (r.path == QLatin1String("/functions/v1/feedback-send-feedback")) return maxFeedbackBodyBytes;
  if (!account.isEmpty()) return maxBodyBytes;
  return r.path == QLatin1String("/auth/v1/signup") ? maxSignUpBodyBytes : maxAnonymousBodyBytes;
}

bool THttpFrontend::admitBody(TConnection& c, TRequest& r, qint64 length) {
  const QString account = bodyAccount(r);
  // Refused before it is read: the body never reaches memory, and the connection goes with the answer.
  const qint64 limit = bodyLimit(r, account);
  if (length > limit) {
    answer(c, plainError(413, QStringLiteral("The request body is larger than %1 bytes").arg(limit)), false, false);
    c.socket->skip(c.socket->bytesAvailable());
    return false;
  }
  // Bodies share one budget, each client address and account its share of it: a request past it is refused at
  // once instead of growing memory. Its body is read and dropped meanwhile, so that its client gets the answer.
  c.hold = m_buffers.reserve({c.peer, account}, length);
  if (!c.hold) {
    c.lingerLeft = length;
    c.lingerUntil = QDeadlineTimer(m_backend.settings().requestBodySeconds * 1000);
    answer(c, httpBusyError(), false, false, true);
    keepLingering(c, c.socket->skip(c.socket->bytesAvailable()));
    return false;
  }
  return true;
}

void THttpFrontend::bodyArrived(TConnection& c, qint64 bytes) {
  // A trickle of bytes keeps no connection, nor its share of the budget: the body has its time to start, then
  // must keep the pace.
  c.bodyRead += bytes;
  const qint64 allowedMs = m_backend.settings().requestBodySeconds * 1000 + c.bodyRead * 1000 / minBodyBytesPerSecond;
  c.timer.start(int(std::clamp<qint64>(allowedMs - c.bodyClock.elapsed(), 0, std::numeric_limits<int>::max())));
}

void THttpFrontend::keepLingering(TConnection& c, qint64 dropped) {
  c.lingerLeft = std::max<qint64>(0, c.lingerLeft - dropped);
  // The client closes once it has read the answer; a close from here as the last byte comes may reach it
  // before it has noticed that its sending ended, and it would lose the answer. The idle time ends it else.
  // A trickle of bytes renews the idle time only until the refused body's own deadline.
  if (dropped > 0)
    c.timer.start(int(std::min<qint64>(m_backend.settings().idleSeconds * 1000, c.lingerUntil.remainingTime())));
}

void THttpFrontend::answer(TConnection& c, const TReply& reply, bool keepAlive, bool headOnly, bool linger,
                           const std::shared_ptr<TMemoryHold>& answered) {
  c.socket->write(httpReplyHead(reply, keepAlive));
  // The body goes as it is, shared with the socket's buffer rather than copied after the head.
  if (!headOnly && !reply.body.isEmpty()) c.socket->write(reply.body);
  m_buffers.wrote(c.socket, answered);
  c.answeredOnce = true;
  c.busy = false;
  c.headStarted = false;
  if (!keepAlive) {
    c.discarding = true;
    c.socket->setReadBufferSize(httpBodyReadBufferBytes);
    if (linger) {
      // Unread bytes would reset the connection and lose the answer, and many clients read the answer only
      // once they have sent the whole body: the body is read and dropped while it keeps coming.
      c.timer.start(int(m_backend.settings().idleSeconds * 1000));
      return;
    }
    c.socket->disconnectFromHost();
    if (c.socket->state() != QAbstractSocket::UnconnectedState) c.timer.start(int(m_backend.settings().idleSeconds * 1000));
    return;
  }
  c.timer.start(int(m_backend.settings().idleSeconds * 1000));
}

void THttpFrontend::upgrade(TConnection& c, const TRequest& r, const QByteArray& version) {
  if (r.path != realtimePath && r.path != syncPath)
    return answer(c, plainError(404, QStringLiteral("no route matched with those values")), false, false);
  if (r.header("sec-websocket-version") != "13") {
    TReply reply = plainError(426, QStringLiteral("WebSocket version 13 is required"));
    reply.headers.append(qMakePair(QByteArray("Sec-WebSocket-Version"), QByteArray("13")));
    return answer(c, reply, false, false);
  }
  const QByteArray accept = TStreamSocket::acceptKey(r.header("sec-websocket-key"));
  // As the handshake has it: HTTP/1.1 with a host, and the protocol and the upgrade named as tokens of their lists.
  if (accept.isEmpty() || version != "HTTP/1.1" || r.header("host").isEmpty() ||
      !httpNamesToken(r.header("upgrade"), "websocket") || !httpNamesToken(r.header("connection"), "upgrade"))
    return answer(c, plainError(400, QStringLiteral("Malformed WebSocket upgrade")), false, false);
  // What the stream may hold of its client's messages counts against the budget while it is open: among the
  // anonymous sockets' until it names its session.
  auto place = m_buffers.reserveStreamPlace(c.peer, httpStreamHeldBytes);
  if (!place) return answer(c, httpBusyError(), false, false);
  QTcpSocket* tcp = c.socket;
  const QString peer = c.peer;
  const auto connection = m_connections.take(tcp);
  connection->timer.stop();
  tcp->disconnect(this);
  m_buffers.forget(tcp);
  tcp->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
             "\r\n\r\n");
  tcp->setReadBufferSize(httpStreamReadBufferBytes);
  QUrl url;
  url.setPath(r.path);
  url.setQuery(r.query);
  auto* socket = new TStreamSocket(tcp, url, maxStreamMessageBytes, this);
  // It keeps its connection's place among its client's, and its reservation, until it goes.
  connect(socket, &QObject::destroyed, this, [this, peer, socket] {
    countDown(peer);
    m_buffers.forget(socket);
  });
  const QPointer<TStreamSocket> evicted(socket);
  m_buffers.follow(socket, peer, [socket] { socket->abort(); }, std::move(place), [evicted] {
    if (evicted) evicted->close(tryAgainLater, QStringLiteral("The server is busy; try again later"));
  });
  if (r.path == syncPath) {
    m_syncStreams->accept(std::unique_ptr<TStreamSocket>(socket));
  } else {
    acceptWatch(socket);
  }
}

void THttpFrontend::acceptWatch(TStreamSocket* socket) {
  auto watch = std::make_unique<TWatch>();
  watch->socket = socket;
  const QUrlQuery query(socket->requestUrl());
  watch->apiKey = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toLatin1();
  watch->table = query.queryItemValue(QStringLiteral("table"), QUrl::FullyDecoded);
  QString reason;
  const std::optional<TCaller> caller = m_backend.tokenCallerOf(watch->apiKey, {}, &reason);
  if (!caller || !findTable(watch->table)) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, caller ? QStringLiteral("Unknown table") : reason);
    socket->deleteLater();
    return;
  }
  // The client's first message names its session ({"access_token": ...}), in time; notices start after it.
  TWatch* w = watch.get();
  QTimer::singleShot(int(m_backend.settings().streamSessionSeconds * 1000), socket, [this, socket] {
    // Looked up again: the watch may be gone while its socket waits to be deleted.
    for (const auto& watch : m_watches) {
      if (watch->socket == socket && !watch->subscribed) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("A session is required"));
        return;
      }
    }
  });
  connect(socket, &TStreamSocket::textMessageReceived, this, [this, w](const QString& message) { subscribe(*w, message); });
  // Removal waits for the event loop: a close inside the loop over all watches must not change the list.
  connect(socket, &TStreamSocket::disconnected, this, [this, socket] { removeWatch(socket); }, Qt::QueuedConnection);
  m_watches.push_back(std::move(watch));
}

void THttpFrontend::subscribe(TWatch& w, const QString& message) {
  if (w.subscribed || w.subscribing || !w.socket) return;
  const QString token = QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("access_token")).toString();
  w.authorization = token.isEmpty() ? QByteArray() : "Bearer " + token.toLatin1();
  QString why;
  const std::optional<TCaller> caller = m_backend.tokenCallerOf(w.apiKey, w.authorization, &why);
  if (!caller) return w.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
  // An anonymous watch hears only of tables everyone reads; of any other it could never be told anything.
  if (!caller->isUser()) {
    const TTableDef* table = findTable(w.table);
    if (!table || table->access != TTableAccess::publicReadStaffWrite)
      return w.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("A session is required for this table"));
    return subscribed(w, {}, false);
  }
  // The session, and whether it is staff's, beside the event loop under the account's share.
  w.subscribing = true;
  w.sessionId = caller->sessionId;
  struct TLookUp {
    std::optional<TCaller> caller;
    QString why;
    bool staff = false;
  };
  auto lookUp = std::make_shared<TLookUp>();
  QPointer<TStreamSocket> socket = w.socket;
  QPointer<THttpFrontend> self(this);
  TBackend* backend = &m_backend;
  m_backend.runBeside(caller->userId, true, [backend, lookUp, token = *caller](TDatabase& db) {
    lookUp->caller = backend->sessionCaller(db, token, &lookUp->why, &lookUp->staff);
  }, [self, socket, lookUp](std::exception_ptr failure) {
    if (!self || !socket) return;
    const auto watch = std::find_if(self->m_watches.begin(), self->m_watches.end(), [&](const auto& w) { return w->socket == socket; });
    if (watch == self->m_watches.end()) return;
    (*watch)->subscribing = false;
    if (failure) return closeForNow(socket);
    if (!lookUp->caller) return socket->close(QWebSocketProtocol::CloseCodePolicyViolated, lookUp->why);
    self->subscribed(**watch, lookUp->caller->userId, lookUp->staff);
  });
}

void THttpFrontend::subscribed(TWatch& w, const QString& userId, bool staff) {
  // One account's sockets are bounded: every change of its rows is sent to each of them.
  if (!userId.isEmpty() && m_watchesByUser.count(userId) >= m_backend.settings().noticeSocketsPerAccount) {
    w.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many change-notice sockets for this account"));
    return;
  }
  // Its place moves to its account's share: a crowd of anonymous sockets never keeps it out.
  if (!userId.isEmpty() && !m_buffers.nameAccount(w.socket, userId)) {
    w.socket->close(tryAgainLater, QStringLiteral("The server is busy; try again later"));
    return;
  }
  w.userId = userId;
  w.staff = staff;
  w.subscribed = true;
  m_watchesByUser.insert(w.userId, &w);
  w.socket->sendTextMessage(QStringLiteral(R"({"event":"subscribed","table":"%1"})").arg(w.table));
  m_buffers.wrote(w.socket);
}

void THttpFrontend::closeForNow(TStreamSocket* socket) {
  // Not the policy-violation code: that tells the client its session was refused.
  socket->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("The database is not reachable; try again shortly"));
}

void THttpFrontend::removeWatch(TStreamSocket* socket) {
  m_noticesWanted.remove(socket);
  for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
    if ((*it)->socket == socket) {
      socket->deleteLater();
      if ((*it)->subscribed) m_watchesByUser.remove((*it)->userId, it->get());
      m_watches.erase(it);
      return;
    }
  }
}

void THttpFrontend::endWatchesOf(const QString& userId) {
  for (auto it = m_watchesByUser.constFind(userId); it != m_watchesByUser.cend() && it.key() == userId; ++it) checkWatch(*it.value(), false);
  startNoticeCheck();
}

void THttpFrontend::notifyWatches(const QString& table, const QSet<QString>& owners) {
  const TTableDef* def = findTable(table);
  if (!def) return;
  // Only those who may read the changed rows hear of it, and only their sessions are looked up again.
  const bool everyone = def->access == TTableAccess::publicReadStaffWrite || owners.contains(TBackend::everyOwner);
  const bool staffRead = def->access == TTableAccess::ownerReadStaffWrite;
  QList<QPointer<TStreamSocket>> anonymous;
  const auto consider = [&](TWatch* watch) {
    if (watch->table != table || !watch->subscribed || !watch->socket) return;
    // An anonymous watch names no session: it hears of a change at once.
    if (watch->userId.isEmpty()) anonymous.append(watch->socket);
    else checkWatch(*watch, true);
  };
  if (everyone || staffRead) {
    for (const auto& watch : m_watches)
      if (everyone || owners.contains(watch->userId) || watch->staff) consider(watch.get());
  } else {
    for (const QString& owner : owners)
      for (auto it = m_watchesByUser.constFind(owner); it != m_watchesByUser.cend() && it.key() == owner; ++it) consider(it.value());
  }
  // Sending may call back into this object: to sockets gathered first.
  for (const auto& socket : anonymous) {
    // A client that has not read its notices yet gets no more: those waiting say the same.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || TClientBuffers::holdsBack(socket->bytesToWrite())) continue;
    socket->sendTextMessage(QStringLiteral(R"({"event":"change","table":"%1"})").arg(table));
    m_buffers.wrote(socket);
  }
  startNoticeCheck();
}

void THttpFrontend::checkWatch(const TWatch& watch, bool notify) {
  if (!watch.socket || watch.socket->state() != QAbstractSocket::ConnectedState) return;
  TNoticeWanted& wanted = m_noticesWanted[watch.socket.data()];
  wanted.socket = watch.socket;
  wanted.userId = watch.userId;
  wanted.sessionId = watch.sessionId;
  wanted.table = watch.table;
  wanted.notify = wanted.notify || notify;
}

void THttpFrontend::startNoticeCheck() {
  if (m_noticeCheckRunning || m_noticeCheckAgain.isActive() || m_noticesWanted.isEmpty()) return;
  auto check = std::make_shared<TNoticeCheck>();
  check->watches = m_noticesWanted.values();
  m_noticesWanted.clear();
  QSet<QString> sessions;
  for (const TNoticeWanted& watch : std::as_const(check->watches)) sessions.insert(watch.sessionId);
  check->sessions = sessions.values();
  m_noticeCheckRunning = true;
  // Changes that come within the pace's time of a check go together in the next: a socket hears of its table's
  // changes at most so often, whatever the number of changes.
  m_noticeCheckAgain.start(noticeCheckPaceMs);
  QPointer<THttpFrontend> self(this);
  m_backend.runBeside(noticesAccount, true, [check](TDatabase& db) { check->holders = sessionHolders(db, check->sessions, check->statements); },
                      [self, check](std::exception_ptr failure) {
                        if (!self) return;
                        self->m_noticeCheckRunning = false;
                        self->noticeCheckDone(*check, failure);
                        self->startNoticeCheck();
                      });
}

void THttpFrontend::noticeCheckDone(const TNoticeCheck& check, std::exception_ptr failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const TDatabaseError&) {
      // Looked up again shortly (a connection lost with a restart of the database comes back for the next
      // statement), together with what came meanwhile.
      for (const TNoticeWanted& watch : check.watches) {
        if (!watch.socket) continue;
        TNoticeWanted& wanted = m_noticesWanted[watch.socket.data()];
        const bool notify = wanted.notify || watch.notify;
        wanted = watch;
        wanted.notify = notify;
      }
      m_noticeCheckAgain.start(1000);
    } catch (const std::exception& error) {
      logLine(QStringLiteral("A change notice's session check failed: %1").arg(QString::fromUtf8(error.what())));
    }
    return;
  }
  if (m_backend.logsStreamReadsForTests())
    logLine(QStringLiteral("Change notice check (%1 sockets): %2 statements").arg(check.watches.size()).arg(check.statements));
  // Closing may call back into this object: the sockets to close are gathered first.
  QList<QPointer<TStreamSocket>> ended;
  for (const TNoticeWanted& watch : check.watches) {
    if (!watch.socket || watch.socket->state() != QAbstractSocket::ConnectedState) continue;
    // A signed-out session hears nothing more.
    if (check.holders.value(watch.sessionId) != watch.userId) {
      ended.append(watch.socket);
      continue;
    }
    if (watch.notify) m_noticesDue.append(watch);
  }
  for (const auto& socket : ended)
    if (socket) socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session ended"));
  if (!m_noticesQueued) sendNoticesDue();
}

void THttpFrontend::sendNoticesDue() {
  constexpr int noticesPerTurn = 64;
  for (int sent = 0; sent < noticesPerTurn && !m_noticesDue.isEmpty();) {
    const TNoticeWanted watch = m_noticesDue.takeFirst();
    // A client that has not read its notices yet gets no more: those waiting say the same.
    if (!watch.socket || watch.socket->state() != QAbstractSocket::ConnectedState || TClientBuffers::holdsBack(watch.socket->bytesToWrite()))
      continue;
    watch.socket->sendTextMessage(QStringLiteral(R"({"event":"change","table":"%1"})").arg(watch.table));
    m_buffers.wrote(watch.socket);
    ++sent;
  }
  m_noticesQueued = !m_noticesDue.isEmpty();
  if (m_noticesQueued) QMetaObject::invokeMethod(this, &THttpFrontend::sendNoticesDue, Qt::QueuedConnection);
}
