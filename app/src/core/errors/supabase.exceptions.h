// Failures reported by the backend client: authentication, server functions and table requests.
// Callers tell them apart by type and fields (classifyFailure in failure.h); their texts are for the logs.
#pragma once

#include "core/errors/network.exceptions.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <exception>

class TBackendException : public std::exception {
 public:
  const char* what() const noexcept override { return m_what.constData(); }
  QString text() const { return QString::fromUtf8(m_what); }

 protected:
  void setText(const QString& text) { m_what = text.toUtf8(); }

 private:
  QByteArray m_what;
};

// A failure of the authentication service, with its message and, when the service names one, its error code.
class TAuthException : public TBackendException {
 public:
  enum class Kind { generic, api, retryableFetch, sessionMissing, weakPassword, unknown };

  explicit TAuthException(QString message, QString statusCode = {}, QString code = {}, Kind kind = Kind::generic,
                          TNoAnswer noAnswer = TNoAnswer::none);
  // A request to the service that got no answer; the client tries it again later.
  static TAuthException retryable(const TNetworkException& cause);

  Kind kind() const { return m_kind; }
  const QString& message() const { return m_message; }
  const QString& statusCode() const { return m_statusCode; }
  const QString& code() const { return m_code; }
  // Set when the request got no answer (no connection, or none in time).
  TNoAnswer noAnswer() const { return m_noAnswer; }
  // "AuthException", "AuthApiException", "AuthRetryableFetchException", …
  static QString kindName(Kind kind);
  // The service answered that the session is no longer valid (no session, or a refused token). A failed
  // request, a server failure or a rate limit says nothing about the session.
  bool isSessionRefusal() const;

 private:
  Kind m_kind;
  QString m_message, m_statusCode, m_code;
  TNoAnswer m_noAnswer;
};

// A server function that answered with a status outside 200..299; details is the decoded answer.
class TFunctionException : public TBackendException {
 public:
  TFunctionException(int status, QVariant details = {}, QString reasonPhrase = {});

  int status() const { return m_status; }
  const QVariant& details() const { return m_details; }
  const QString& reasonPhrase() const { return m_reasonPhrase; }

 private:
  int m_status;
  QVariant m_details;
  QString m_reasonPhrase;
};

// A refused or failed table request of the REST interface.
class TPostgrestException : public TBackendException {
 public:
  explicit TPostgrestException(QString message, QString code = {}, QString details = {}, QString hint = {});

  const QString& message() const { return m_message; }
  const QString& code() const { return m_code; }
  const QString& details() const { return m_details; }
  const QString& hint() const { return m_hint; }

 private:
  QString m_message, m_code, m_details, m_hint;
};
