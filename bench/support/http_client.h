// A keep-alive HTTP/1.1 client for the backend benchmarks: one request at a time, answers by their status.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>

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

// Another user's one-row reads for `seconds`, one at a time with a pause between them, on a thread of their own:
// the attacker's answers, read on the calling thread, never delay their timing.
inline QList<double> victimReads(quint16 port, const QByteArray& read, int seconds, int pauseMs) {
  QList<double> reads;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    TBenchClient reader({}, port);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(seconds) * 1000) {
      bool answered = false;
      QElapsedTimer readClock;
      readClock.start();
      reader.send(read, [&](int, const QByteArray&) { answered = true; });
      while (!answered && readClock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      reads << double(readClock.nsecsElapsed()) / 1e6;
      QThread::msleep(pauseMs);
    }
  }));
  thread->start();
  while (!thread->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  thread->wait();
  return reads;
}
