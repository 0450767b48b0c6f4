/*
 * Builds the backend exceptions, turning their fields into one log text when they are constructed.
 * The constructors store the fields first and then pass the finished text to setText, so what()
 * only returns bytes that already exist and can stay noexcept. An authentication error can also be
 * made from a network failure through retryable, which keeps the reason no answer came.
 * isSessionRefusal later reads the kind and status code, not the text, to decide whether the
 * session itself was rejected.
 */
#include "core/errors/supabase.exceptions.h"

#include "core/utils/error_text.h"

// The arguments are moved into the members, so the body must read the m_ fields; the parameters
// may be empty by then.
TAuthException::TAuthException(QString message, QString statusCode, QString code, Kind kind, TNoAnswer noAnswer)
    : m_kind(kind), m_message(std::move(message)), m_statusCode(std::move(statusCode)), m_code(std::move(code)),
      m_noAnswer(noAnswer) {
  // Joined with + instead of arg(), so a percent sign in a server message stays as it is. An empty
  // status code or code is written as "null".
  setText(kindName(m_kind) + QStringLiteral("(message: ") + m_message + QStringLiteral(", statusCode: ") +
          (m_statusCode.isEmpty() ? QStringLiteral("null") : m_statusCode) + QStringLiteral(", code: ") +
          (m_code.isEmpty() ? QStringLiteral("null") : m_code) + QLatin1Char(')'));
}

// Takes over the network failure's text and leaves the status code and code empty, since no answer
// arrived to supply them.
TAuthException TAuthException::retryable(const TNetworkException& cause) {
  // The cast also matches classes derived from TTimeoutException. Any other network failure, a
  // TSocketException for one, counts as unreachable.
  const bool timedOut = dynamic_cast<const TTimeoutException*>(&cause) != nullptr;
  return TAuthException(cause.text(), {}, {}, Kind::retryableFetch, timedOut ? TNoAnswer::timedOut : TNoAnswer::unreachable);
}

// Missing sessions count at once, without a status code; of the other kinds only api can be a
// refusal. So a weakPassword error is never one, whatever its status.
bool TAuthException::isSessionRefusal() const {
  if (m_kind == Kind::sessionMissing) return true;
  if (m_kind != Kind::api) return false;
  bool ok = false;
  const int status = m_statusCode.toInt(&ok);
  // An empty or non-numeric status leaves ok false and is no refusal. "401" and "403" are
  // refusals; "500" is a server failure, and 408 (timeout) and 429 (rate limit) are left out
  // although they lie in the 4xx range.
  return ok && status >= 400 && status < 500 && status != 408 && status != 429;
}

QString TAuthException::kindName(Kind kind) {
  // There is no default case, so compilers that check enum switches can warn when a new Kind has
  // no name here.
  switch (kind) {
    case Kind::generic: return QStringLiteral("AuthException");
    case Kind::api: return QStringLiteral("AuthApiException");
    case Kind::retryableFetch: return QStringLiteral("AuthRetryableFetchException");
    case Kind::sessionMissing: return QStringLiteral("AuthSessionMissingException");
    case Kind::weakPassword: return QStringLiteral("AuthWeakPasswordException");
    case Kind::unknown: return QStringLiteral("AuthUnknownException");
  }
  // Reached only by a value outside the enumerators; it gets the generic name.
  return QStringLiteral("AuthException");
}

TFunctionException::TFunctionException(int status, QVariant details, QString reasonPhrase)
    : m_status(status), m_details(std::move(details)), m_reasonPhrase(std::move(reasonPhrase)) {
  // The status is filled in first. The last two texts go into one arg() call, which replaces both
  // markers in a single pass, so a "%3" inside the details is not taken for the reason's marker.
  setText(QStringLiteral("FunctionException(status: %1, details: %2, reasonPhrase: %3)")
              .arg(m_status)
              .arg(variantText(m_details), m_reasonPhrase.isEmpty() ? QStringLiteral("null") : m_reasonPhrase));
}

TPostgrestException::TPostgrestException(QString message, QString code, QString details, QString hint)
    : m_message(std::move(message)), m_code(std::move(code)), m_details(std::move(details)), m_hint(std::move(hint)) {
  // Makes empty fields visible in the log: without a hint the text ends in "hint: null)".
  auto orNull = [](const QString& s) { return s.isEmpty() ? QStringLiteral("null") : s; };
  setText(QStringLiteral("PostgrestException(message: ") + m_message + QStringLiteral(", code: ") + orNull(m_code) +
          QStringLiteral(", details: ") + orNull(m_details) + QStringLiteral(", hint: ") + orNull(m_hint) +
          QLatin1Char(')'));
}
