// Probing the backend stand-in from outside: raw connections, stream clients and parallel requests.
#pragma once

#include "support/backend_process.h"
#include "support/backend_stream.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtEndian>
#include <QUuid>
#include <memory>
#include <optional>

inline QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
inline QByteArray json(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Sign-ups carry the test device's code challenge (TBackendProcess::signUpVerifier completes them).
inline QByteArray credentials(const QString& email, const QString& password) {
  return json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                          {QStringLiteral("code_challenge"), TBackendProcess::signUpChallenge()}});
}

// An account made through the mailed link, with a role when one is named.
struct TProbeAccount {
  QString token;
  QString id;
};

inline TProbeAccount probeAccount(const TBackendProcess& backend, const QString& email, const QString& role) {
  const QJsonObject session = backend.createUser(email);
  if (!role.isEmpty()) EXPECT_TRUE(backend.grantRole(email, role));
  return {session.value(QStringLiteral("access_token")).toString(),
          session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString()};
}

// On PostgreSQL a second server process over the same database and data folder, as a service runs several; none
// on SQLite, which one process serves.
inline std::unique_ptr<TBackendProcess> secondProcessOf(const TBackendProcess& backend) {
  if (!TBackendProcess::usesPostgres()) return nullptr;
  auto second = std::make_unique<TBackendProcess>(TBackendOptions{.sameStorageAs = &backend});
  EXPECT_TRUE(second->isRunning()) << second->error().toStdString();
  return second;
}

// A bare TCP connection to the server, for what a well-behaved client never sends.
struct TRawConnection {
  // from: the client address it comes from (any when empty).
  explicit TRawConnection(const QUrl& url, const QString& from = {}) {
    if (!from.isEmpty()) socket.bind(QHostAddress(from));
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState; },
              "the connection");
  }
  void send(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }
  // Whether the server closed the connection (by the suite's deadline).
  bool closes(const char* what = "the server to close the connection") {
    return waitUntil([this] {
      received += socket.readAll();
      return socket.state() == QAbstractSocket::UnconnectedState;
    }, what);
  }
  // The status of the first answer, 0 when the connection closed without one.
  int firstStatus() {
    waitUntil([this] {
      received += socket.readAll();
      return received.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    }, "the first answer");
    return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0;
  }

  QTcpSocket socket;
  QByteArray received;
};

// Requests sent together, as several clients would; answers in the order sent.
inline QList<TBackendReply> sendTogether(const TBackendProcess& backend, const QList<QPair<QString, QByteArray>>& posts) {
  QNetworkAccessManager network;
  QList<QNetworkReply*> replies;
  for (const auto& [path, body] : posts) {
    QNetworkRequest request(backend.url().resolved(QUrl(path)));
    request.setRawHeader("apikey", backend.anonKey().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    replies << network.post(request, body);
  }
  waitUntil([&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); });
  QList<TBackendReply> out;
  for (QNetworkReply* r : replies) {
    out << TBackendReply{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), {}};
    r->deleteLater();
  }
  return out;
}

// A sanitized build: the server runs several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
// Under AddressSanitizer the server's memory is mostly the sanitizer's: it holds freed blocks back for a while,
// so a peak says nothing of what the server keeps. The bounds are checked in the normal build.
constexpr bool kPeaksTellTheServersMemory = !kSanitizedBuild;

// A field of the server process's /proc status in bytes: VmHWM, its peak since the last resetPeakMemory, or VmRSS.
inline qint64 serverMemory(const TBackendProcess& backend, const char* field = "VmHWM:") {
  QFile status(QStringLiteral("/proc/%1/status").arg(backend.processId()));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}
inline qint64 peakMemory(const TBackendProcess& backend) { return serverMemory(backend); }

// The peak starts again from the memory the server holds now (its start-up peak would hide any growth below it).
inline qint64 resetPeakMemory(const TBackendProcess& backend) {
  QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(backend.processId()));
  EXPECT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) << "the server's peak memory cannot be reset";
  clear.close();
  return peakMemory(backend);
}

struct TRawReply {
  int status = 0;
  QByteArray head;
  QByteArray body;
  QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

// One raw request from a client address, sent at once; its answer is read by TRawBatch::wait.
struct TRawRequest {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray received;
  bool complete() const {
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return socket->state() == QAbstractSocket::UnconnectedState;
    const QByteArray head = received.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    return received.size() >= end + 4 + length || socket->state() == QAbstractSocket::UnconnectedState;
  }
  TRawReply reply() const {
    const qsizetype end = received.indexOf("\r\n\r\n");
    return {received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0, received.left(end), end < 0 ? QByteArray() : received.mid(end + 4)};
  }
};

inline QByteArray requestBytes(const TBackendProcess& backend, const QByteArray& method, const QString& path, const QByteArray& body,
                        const QString& token = {}) {
  QByteArray out = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\napikey: " +
                   backend.anonKey().toLatin1() + "\r\nContent-Type: application/json\r\n";
  if (!token.isEmpty()) out += "Authorization: Bearer " + token.toLatin1() + "\r\n";
  return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Requests sent together, each on its own connection from its client address; answers in the order sent.
class TRawBatch {
 public:
  explicit TRawBatch(const TBackendProcess& backend) : m_backend(backend) {}
  void add(const QString& from, const QByteArray& method, const QString& path, const QByteArray& body = {}, const QString& token = {}) {
    addBytes(from, requestBytes(m_backend, method, path, body, token));
  }
  void addBytes(const QString& from, const QByteArray& bytes) {
    auto request = std::make_unique<TRawRequest>();
    request->socket->bind(QHostAddress(from));
    request->socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_backend.url().port()));
    request->socket->write(bytes);
    m_requests.push_back(std::move(request));
  }
  // How many of the batch's requests have their whole answer (or were closed without one) by now.
  int answered() {
    int count = 0;
    for (const auto& r : m_requests) {
      r->received += r->socket->readAll();
      count += r->complete();
    }
    return count;
  }
  bool complete(int i) const { return m_requests[std::size_t(i)]->complete(); }
  QList<TRawReply> wait() {
    waitUntil([this] { return answered() == int(m_requests.size()); }, "every answer of the batch");
    QList<TRawReply> out;
    for (const auto& r : m_requests) out << r->reply();
    m_requests.clear();
    return out;
  }

 private:
  const TBackendProcess& m_backend;
  std::vector<std::unique_ptr<TRawRequest>> m_requests;
};

inline TRawReply rawRequest(const TBackendProcess& backend, const QString& from, const QByteArray& method, const QString& path,
                     const QByteArray& body = {}, const QString& token = {}) {
  TRawBatch batch(backend);
  batch.add(from, method, path, body, token);
  return batch.wait().first();
}

// A request that the server's test build holds on its database thread until the release file exists.
inline QByteArray heldRequest(const TBackendProcess& backend, const QByteArray& method, const QString& path, const QByteArray& body, const QString& token) {
  return requestBytes(backend, method, path, body, token).replace("Content-Type:", "X-Test-Hold: 1\r\nContent-Type:");
}

// The head of a body sent later (or never), from a raw connection.
inline QByteArray bodyHead(const TBackendProcess& backend, const QString& path, qint64 length, const QString& token = {}) {
  return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() + "\r\n" +
         (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token.toLatin1() + "\r\n") +
         "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// One WebSocket frame as a client sends it. announced: the length the header names, when it is not the payload's.
inline QByteArray wsFrame(int opcode, bool final, const QByteArray& payload, std::optional<quint64> announced = std::nullopt,
                   bool masked = true) {
  const quint64 length = announced.value_or(quint64(payload.size()));
  QByteArray out;
  out += char((final ? 0x80 : 0) | (opcode & 0x0f));
  const char maskBit = masked ? char(0x80) : char(0);
  if (length < 126) {
    out += char(maskBit | char(length));
  } else if (length <= 0xffff) {
    out += char(maskBit | 126);
    out += char(length >> 8);
    out += char(length & 0xff);
  } else {
    out += char(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += char((length >> shift) & 0xff);
  }
  if (!masked) return out + payload;
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  out.append(mask, 4);
  for (qsizetype i = 0; i < payload.size(); ++i) out += char(payload[i] ^ mask[i % 4]);
  return out;
}

inline QByteArray sessionMessage(const QString& token, qsizetype padding = 0) {
  return "{\"access_token\":\"" + token.toLatin1() + "\"" + QByteArray(padding, ' ') + "}";
}

// A stream socket spoken to byte by byte: the upgrade by hand, then whatever frames a test makes.
struct TRawStream {
  // table: the change notices' (sync: the sync stream's socket instead).
  TRawStream(const TBackendProcess& backend, bool sync, const QString& from = QStringLiteral("127.0.0.1"),
             const QByteArray& table = "horoscopes") {
    socket.bind(QHostAddress(from));
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(backend.url().port()));
    const QByteArray path = sync ? QByteArray("/sync/v1/stream?after=0")
                                 : "/realtime/v1/websocket?table=" + table + "&apikey=" + backend.anonKey().toLatin1();
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  }
  bool upgraded() {
    waitUntil([this] { return take(), received.contains("\r\n\r\n") || closed(); }, "the upgrade");
    return received.startsWith("HTTP/1.1 101");
  }
  void send(const QByteArray& bytes) { socket.write(bytes); }
  bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
  // The server's frames so far: text messages and the close code (0 while none came).
  void take() {
    received += socket.readAll();
    qsizetype at = received.indexOf("\r\n\r\n");
    if (at < 0) return;
    at += 4 + parsed;
    while (received.size() - at >= 2) {
      const int opcode = received[at] & 0x0f;
      qint64 length = received[at + 1] & 0x7f;
      qsizetype header = 2;
      if (length == 126) {
        if (received.size() - at < 4) return;
        length = qFromBigEndian<quint16>(received.constData() + at + 2);
        header = 4;
      } else if (length == 127) {
        if (received.size() - at < 10) return;
        length = qint64(qFromBigEndian<quint64>(received.constData() + at + 2));
        header = 10;
      }
      if (received.size() - at < header + length) return;
      const QByteArray payload = received.mid(at + header, length);
      if (opcode == 1) texts << payload;
      if (opcode == 8 && payload.size() >= 2) closeCode = qFromBigEndian<quint16>(payload.constData());
      at += header + length;
      parsed += header + length;
    }
  }
  // Waits until the server has sent a close frame or ended the connection.
  bool waitClose(const char* what) {
    return waitUntil([this] { return take(), closeCode != 0 || closed(); }, what);
  }
  bool waitText(const char* what) {
    return waitUntil([this] { return take(), !texts.isEmpty() || closed(); }, what) && !texts.isEmpty();
  }

  QTcpSocket socket;
  QByteArray received;
  qsizetype parsed = 0;
  QList<QByteArray> texts;
  int closeCode = 0;
};
