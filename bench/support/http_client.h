// A keep-alive HTTP/1.1 client for the backend benchmarks: one request at a time, answers by their status.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>
#include <functional>

class TBenchClient : public QObject {
 public:
  // From a chosen local address (empty: any).
  TBenchClient(const QString& localAddress, quint16 port) {
    if (!localAddress.isEmpty()) m_socket.bind(QHostAddress(localAddress));
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
  }
  void send(const QByteArray& request, std::function<void(int status, const QByteArray& body)> done) {
    m_done = std::move(done);
    m_buffer.clear();
    m_socket.write(request);
  }

 private:
  void read() {
    m_buffer += m_socket.readAll();
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    static const QRegularExpression lengthPattern(QStringLiteral("(?i)content-length: *(\\d+)"));
    const auto m = lengthPattern.match(QString::fromLatin1(m_buffer.left(end)));
    const qsizetype length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    if (m_buffer.size() < end + 4 + length) return;
    const int status = m_buffer.mid(9, 3).toInt();
    const QByteArray body = m_buffer.mid(end + 4, length);
    m_buffer.clear();
    if (m_done) std::exchange(m_done, nullptr)(status, body);
  }

  QTcpSocket m_socket;
  QByteArray m_buffer;
  std::function<void(int, const QByteArray&)> m_done;
};

// A request with the public key and, when given, a session's access token.
inline QByteArray benchRequest(const QByteArray& method, const QByteArray& path, const QByteArray& anonKey,
                               const QByteArray& body = {}, const QByteArray& accessToken = {}) {
  return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey +
         (accessToken.isEmpty() ? QByteArray() : "\r\nAuthorization: Bearer " + accessToken) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

inline double percentile(QList<double> values, double p) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())))];
}
