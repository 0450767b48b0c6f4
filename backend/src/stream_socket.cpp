#include "stream_socket.h"

#include "client_buffers.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QTcpSocket>
#ifdef __linux__
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace {

enum TOpcode { continuationFrame = 0x0, textFrame = 0x1, binaryFrame = 0x2, closeFrame = 0x8, pingFrame = 0x9, pongFrame = 0xa };

// The longest frame header: two bytes, a 64-bit length and the mask.
constexpr qsizetype maxHeadBytes = 14;
// A payload up to this long goes in one piece with its header; a longer one as it is, shared with the buffer.
constexpr qsizetype copiedPayloadBytes = 4096;
// A control frame's payload, and a close frame's reason after its code.
constexpr qsizetype maxControlBytes = 125;

bool validCloseCode(int code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// What the system holds of the connection's output that the client's system has not acknowledged yet, sent or not;
// 0 where the system does not tell (there what left the process counts as taken by the client).
qint64 unacknowledged(const QTcpSocket& socket) {
#ifdef __linux__
  int bytes = 0;
  if (socket.socketDescriptor() != -1 && ::ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &bytes) == 0) return bytes;
#endif
  return 0;
}

// The UTF-8 text, or nothing when the bytes are not UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QByteArray TStreamSocket::acceptKey(const QByteArray& key) {
  const auto decoded = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 16) return {};
  return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

TStreamSocket::TStreamSocket(QTcpSocket* socket, const QUrl& requestUrl, qint64 maxMessageBytes, QObject* parent)
    : QObject(parent), m_socket(socket), m_requestUrl(requestUrl), m_maxMessageBytes(maxMessageBytes) {
  socket->setParent(this);
  m_stall.setInterval(int(TClientBuffers::stalledMs / 5));
  connect(&m_stall, &QTimer::timeout, this, &TStreamSocket::checkStall);
  connect(socket, &QTcpSocket::readyRead, this, &TStreamSocket::readFrames);
  connect(socket, &QTcpSocket::bytesWritten, this, &TStreamSocket::progressed);
  connect(socket, &QTcpSocket::disconnected, this, [this] {
    m_stall.stop();
    emit disconnected();
  });
  // Frames that came with the upgrade are read once whoever takes the socket has connected to it.
  QMetaObject::invokeMethod(this, &TStreamSocket::readFrames, Qt::QueuedConnection);
}

TStreamSocket::~TStreamSocket() = default;

QAbstractSocket::SocketState TStreamSocket::state() const { return m_socket->state(); }

qint64 TStreamSocket::bytesToWrite() const { return m_socket->bytesToWrite() + (m_pongWaits ? 2 + m_pong.size() : 0); }

void TStreamSocket::flush() { m_socket->flush(); }

void TStreamSocket::sendTextMessage(const QString& message) {
  if (state() == QAbstractSocket::ConnectedState && !m_closeSent) writeFrame(textFrame, message.toUtf8());
}

void TStreamSocket::ping() {
  if (state() == QAbstractSocket::ConnectedState && !m_closeSent) writeFrame(pingFrame, {});
}

void TStreamSocket::close(QWebSocketProtocol::CloseCode code, const QString& reason) {
  if (state() == QAbstractSocket::ConnectedState && !m_closeSent) {
    m_closeSent = true;
    m_pongWaits = false;
    QByteArray payload(2, Qt::Uninitialized);
    payload[0] = char(code >> 8);
    payload[1] = char(code & 0xff);
    QByteArray why = reason.toUtf8();
    // Cut on a character's first byte.
    if (why.size() > maxControlBytes - 2) {
      qsizetype end = maxControlBytes - 2;
      while (end > 0 && (uchar(why[end]) & 0xc0) == 0x80) --end;
      why.truncate(end);
    }
    writeFrame(closeFrame, payload + why);
  }
  // The connection ends once what waits has gone (or the stall time ends it).
  m_socket->disconnectFromHost();
}

void TStreamSocket::abort() {
  m_stall.stop();
  m_socket->abort();
}

void TStreamSocket::readFrames() {
  m_readingHeld = false;
  const qint64 unsent = bytesToWrite();
  while (state() == QAbstractSocket::ConnectedState && !m_closeSent) {
    // A client that has not read what it was sent gets nothing more read until it has.
    if (TClientBuffers::holdsBack(bytesToWrite())) {
      m_readingHeld = true;
      break;
    }
    if (!readFrame()) break;
  }
  if (bytesToWrite() != unsent) emit answered();
}

bool TStreamSocket::readFrame() {
  char head[maxHeadBytes];
  const qint64 peeked = m_socket->peek(head, maxHeadBytes);
  if (peeked < 2) return false;
  const bool final = head[0] & 0x80;
  const int opcode = head[0] & 0x0f;
  const bool masked = head[1] & 0x80;
  const int shortLength = head[1] & 0x7f;
  const qsizetype lengthBytes = shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0;
  const qsizetype headBytes = 2 + lengthBytes + 4;
  quint64 length = shortLength;
  if (lengthBytes > 0) {
    if (peeked < 2 + lengthBytes) return false;
    length = 0;
    for (qsizetype i = 0; i < lengthBytes; ++i) length = (length << 8) | uchar(head[2 + i]);
  }
  const bool control = opcode >= closeFrame;
  // No extension is agreed: reserved bits and opcodes are errors, and so is a client's frame without a mask.
  const bool known = opcode <= binaryFrame || (opcode >= closeFrame && opcode <= pongFrame);
  if ((head[0] & 0x70) || !known || !masked || (length >> 63) || (control && (!final || length > quint64(maxControlBytes))) ||
      (!control && (opcode == continuationFrame) != (m_messageOpcode != 0))) {
    close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("Malformed frame"));
    return false;
  }
  // Refused as soon as its header announces it: nothing of it is kept.
  if (!control && quint64(m_message.size()) + length > quint64(m_maxMessageBytes)) {
    close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("Message too large"));
    return false;
  }
  // The read buffer holds a whole frame of the largest size taken.
  if (peeked < headBytes || m_socket->bytesAvailable() < headBytes + qint64(length)) return false;
  m_socket->skip(headBytes);
  QByteArray payload = m_socket->read(qint64(length));
  const char* mask = head + headBytes - 4;
  char* data = payload.data();
  for (qsizetype i = 0; i < payload.size(); ++i) data[i] = char(data[i] ^ mask[i % 4]);
  received(opcode, final, std::move(payload));
  return true;
}

void TStreamSocket::received(int opcode, bool final, QByteArray payload) {
  switch (opcode) {
    case closeFrame:
      return closeReceived(payload);
    case pingFrame:
      // A later ping replaces one not answered yet: at most one pong waits.
      m_pong = std::move(payload);
      m_pongWaits = true;
      return writePong();
    case pongFrame:
      return;
  }
  if (opcode != continuationFrame) m_messageOpcode = opcode;
  m_message += payload;
  if (!final) return;
  const QByteArray message = std::exchange(m_message, {});
  // The server takes text alone.
  if (std::exchange(m_messageOpcode, 0) != textFrame) return;
  const std::optional<QString> decoded = utf8Text(message);
  if (!decoded) return close(QWebSocketProtocol::CloseCodeWrongDatatype, QStringLiteral("Invalid UTF-8"));
  emit textMessageReceived(*decoded);
}

void TStreamSocket::closeReceived(const QByteArray& payload) {
  int code = QWebSocketProtocol::CloseCodeNormal;
  if (!payload.isEmpty()) {
    code = payload.size() < 2 ? 0 : (uchar(payload[0]) << 8) | uchar(payload[1]);
    if (!validCloseCode(code)) return close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("Invalid close code"));
    if (!utf8Text(payload.mid(2))) return close(QWebSocketProtocol::CloseCodeWrongDatatype, QStringLiteral("Invalid UTF-8"));
  }
  // Answered with the client's own code.
  close(QWebSocketProtocol::CloseCode(code));
}

void TStreamSocket::writeFrame(int opcode, const QByteArray& payload) {
  QByteArray frame;
  frame.reserve(10 + (payload.size() <= copiedPayloadBytes ? payload.size() : 0));
  frame += char(0x80 | opcode);
  const quint64 length = quint64(payload.size());
  if (length < 126) {
    frame += char(length);
  } else if (length <= 0xffff) {
    frame += char(126);
    for (int shift = 8; shift >= 0; shift -= 8) frame += char((length >> shift) & 0xff);
  } else {
    frame += char(127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += char((length >> shift) & 0xff);
  }
  if (payload.size() <= copiedPayloadBytes) {
    m_socket->write(frame + payload);
  } else {
    m_socket->write(frame);
    m_socket->write(payload);
  }
  watchStall();
}

void TStreamSocket::writePong() {
  // Only into an empty buffer: what was written before has gone, and the pong goes at once.
  if (!m_pongWaits || m_socket->bytesToWrite() > 0 || state() != QAbstractSocket::ConnectedState || m_closeSent) return;
  m_pongWaits = false;
  writeFrame(pongFrame, std::exchange(m_pong, {}));
}

void TStreamSocket::progressed(qint64 bytes) {
  m_written += bytes;
  writePong();
  emit bytesWritten(bytes);
  // Reading goes on once the client has read enough, in a turn of its own: the write may have come from a flush
  // in the middle of other work.
  if (m_readingHeld && !TClientBuffers::holdsBack(bytesToWrite())) {
    m_readingHeld = false;
    QMetaObject::invokeMethod(this, &TStreamSocket::readFrames, Qt::QueuedConnection);
  }
}

qint64 TStreamSocket::taken() const { return m_written - unacknowledged(*m_socket); }

void TStreamSocket::watchStall() {
  if (m_stall.isActive()) return;
  m_taken = taken();
  m_sinceTaken.start();
  m_stall.start();
}

void TStreamSocket::checkStall() {
  if (bytesToWrite() + unacknowledged(*m_socket) == 0) return m_stall.stop();
  // What the event loop has not written yet may have waited for the loop rather than for the client.
  if (m_sinceTaken.hasExpired(TClientBuffers::stalledMs)) m_socket->flush();
  if (const qint64 now = taken(); now != m_taken) {
    m_taken = now;
    m_sinceTaken.start();
    return;
  }
  if (m_sinceTaken.hasExpired(TClientBuffers::stalledMs)) abort();
}
