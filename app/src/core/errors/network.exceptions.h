// Failures of a request that got no answer. Their texts read like the platform's socket and time-out errors
// ("SocketException", "TimeoutException"), which the retry rules and the error texts recognise.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

class TNetworkException : public std::exception {
 public:
  explicit TNetworkException(const QString& text) : m_what(text.toUtf8()) {}
  const char* what() const noexcept override { return m_what.constData(); }
  QString text() const { return QString::fromUtf8(m_what); }

 private:
  QByteArray m_what;
};

// No connection: refused, reset, host not found, ...
class TSocketException : public TNetworkException {
 public:
  explicit TSocketException(const QString& reason)
      : TNetworkException(QStringLiteral("ClientException with SocketException: ") + reason) {}
};

// The answer did not come within the time limit.
class TTimeoutException : public TNetworkException {
 public:
  explicit TTimeoutException(int milliseconds);
};
