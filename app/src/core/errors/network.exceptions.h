// Failures of a request that got no answer. Callers tell them apart by type (classifyFailure in failure.h);
// their texts are for the logs.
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

 protected:
  // For a time limit of the application's own ("Session refresh timed out").
  explicit TTimeoutException(const QString& text) : TNetworkException(text) {}
};

// Whether a failure reported by a service came from a request that got no answer, and which kind.
enum class TNoAnswer { none, unreachable, timedOut };
