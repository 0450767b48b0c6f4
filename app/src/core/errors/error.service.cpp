/*
 * Turns a caught exception into a log entry, an optional crash report, a message for the user and
 * a call to the caller's handler. The private handler at the centre runs these steps in that order
 * for both try-call templates and either waits for the report or lets it run on. Messages for the
 * bus are picked from the failure's classification first and its concrete type second, with a
 * general internal-error text as the last resort. Pages that show a failure inline take a separate
 * path, which returns a plain string, skips the classification and sends nothing.
 */
#include "core/errors/error.service.h"

#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/failure.h"
#include "core/errors/supabase.exceptions.h"
#include "core/message/message.repository.h"
#include "core/errors/general_error.strings.h"
#include "core/errors/supabase_auth_error.h"
#include "core/providers/core_providers.h"
#include "core/locale/localization.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

namespace {

// A session refresh the authentication client retries by itself failed for want of a connection: nothing to
// tell the user.
bool isSuppressed(const TFailure& failure) { return failure.isConnectivity() && failure.retriedByAuthClient; }

// Accepts the three variant types that toMap() turns into a QVariantMap, so callers can convert
// right after this check.
bool isMap(const QVariant& value) {
  const int type = value.typeId();
  return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QJsonObject;
}

bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }

// Absent for empty or whitespace-only text, which lets callers move on to their next source
// instead of showing an empty message.
std::optional<QString> nonBlank(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// The user text in the details of a failed server function: "error" of a map (else its "message" when "error"
// is absent), or the details themselves when they are a text.
std::optional<QString> functionDetailsText(const QVariant& details) {
  if (isMap(details)) {
    const QVariantMap map = details.toMap();
    // The presence of the key decides, not its value: {"error": 5, "message": "Full"} selects 5,
    // which is not a text, so the result is absent and "Full" is not used.
    const QVariant entry = map.contains(QStringLiteral("error")) ? map.value(QStringLiteral("error"))
                                                                  : map.value(QStringLiteral("message"));
    if (isText(entry)) {
      if (auto text = nonBlank(entry.toString())) return text;
    }
  }
  if (isText(details)) return nonBlank(details.toString());
  return std::nullopt;
}

// As above, but "message" is taken whenever "error" is not a text.
std::optional<QString> mapEntryText(const QVariantMap& map) {
  const QVariant error = map.value(QStringLiteral("error"));
  // A blank "error" text ends the search as absent; "message" is read only when "error" is missing
  // or of another type. {"error": 5, "message": "Full"} gives "Full" here.
  if (isText(error)) return nonBlank(error.toString());
  const QVariant message = map.value(QStringLiteral("message"));
  if (isText(message)) return nonBlank(message.toString());
  return std::nullopt;
}

// Matches a type name followed by a bracket, such as "StateError (x)", or a printed stack frame.
// "StateError: x" passes as readable, because no bracket follows the name.
bool looksTechnical(const QString& text) {
  static const QRegularExpression exceptionCall(QStringLiteral("\\w+(?:Exception|Error)\\s*[\\(\\[]"));
  // A printed stack trace: "#0      function (module+0x…)".
  static const QRegularExpression frame(QStringLiteral("#\\d+\\s+\\S.* \\("));
  return exceptionCall.match(text).hasMatch() || (text.contains(QLatin1String("#0")) && frame.match(text).hasMatch());
}

QString textForUser(const QString& errorText, const QLocale& locale) {
  QString text = errorText.trimmed();
  // The prefix is 11 characters long, counting the colon and the space.
  if (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11).trimmed();
  static const QRegularExpression wrappedDetails(QStringLiteral("details:\\s*\\{error:\\s*([^}]+)\\}"));
  static const QRegularExpression braced(QStringLiteral("^\\{\\s*(?:error|message)\\s*:\\s*(.+?)\\s*\\}?$"));
  // Unwrapping comes before the technical check, since the wrapper itself would fail it:
  // "FunctionException(status: 400, details: {error: No seats left})" yields "No seats left" here.
  // The second pattern handles a text that is itself a braced map, "{message: Try later}", even
  // without its closing brace.
  for (const QRegularExpression* pattern : {&wrappedDetails, &braced}) {
    const auto match = pattern->match(text);
    if (match.hasMatch()) {
      if (auto found = nonBlank(match.captured(1))) return *found;
    }
  }
  if (text.isEmpty() || looksTechnical(text)) return TTranslatable(TGeneralErrorStrings::internal).trLocale(locale);
  return text;
}

}  // namespace

TErrorService::TErrorService(std::shared_ptr<TMessageRepository> messages, QObject* parent)
    : QObject(parent), m_messages(std::move(messages)) {}

bool TErrorService::isLikelyNetworkError(const std::exception_ptr& error) { return classifyFailure(error).isConnectivity(); }

std::optional<TMessage> TErrorService::messageForException(const std::exception_ptr& error) {
  const TFailure failure = classifyFailure(error);
  if (isSuppressed(failure)) return std::nullopt;
  // A failure that carries its own user text keeps it.
  if (failure.kind == TFailureKind::translatable) {
    // The classification keeps only the kind, so the exception is thrown again to reach the text
    // it carries.
    try {
      std::rethrow_exception(error);
    } catch (const TTranslatableException& e) {
      return TMessage{e.text(), TMessageLevel::error, TMessageType::snackbar};
    }
  }
  if (failure.isConnectivity())
    return TMessage{TGeneralErrorStrings::no_internet_connection, TMessageLevel::error, TMessageType::toast};

  // Stays empty when the type is unknown or its text is blank; the general internal text then
  // fills in at the end.
  std::optional<TTranslatable> mapped;
  try {
    std::rethrow_exception(error);
  } catch (const TFunctionException& e) {
    if (auto detail = functionDetailsText(e.details())) mapped = asTranslatable(*detail);
  } catch (const TAuthException& e) {
    // A known code gives the app's own translatable text and wins over the service's message,
    // which is used only when the code is empty or has no entry.
    if (!e.code().isEmpty()) {
      if (auto value = TSupabaseAuthError::stringsForCode(e.code())) mapped = TTranslatable(*value);
    }
    if (!mapped) {
      if (auto message = nonBlank(e.message())) mapped = asTranslatable(*message);
    }
  } catch (const TPostgrestException& e) {
    if (auto message = nonBlank(e.message())) mapped = asTranslatable(*message);
  } catch (...) {
  }
  return TMessage{mapped.value_or(TTranslatable(TGeneralErrorStrings::internal)), TMessageLevel::error,
                  TMessageType::snackbar};
}

void TErrorService::sendError(const TTranslatable& text, const QString& stackTrace, std::optional<TMessageType> type) {
  // The log gets the English text whatever the user's language, while the bus gets the
  // translatable one. Without a logger the message is still sent.
  if (isLoggerInitialized()) logger().getDomain(stackTrace).e(text.en(), {}, stackTrace);
  m_messages->sendMessage(TMessage{text, TMessageLevel::error, type.value_or(TMessageType::snackbar)});
}

void TErrorService::sendWarning(const TTranslatable& text, std::optional<TMessageType> type) {
  if (isLoggerInitialized()) logger().domain().w(text.en());
  m_messages->sendMessage(TMessage{text, TMessageLevel::warning, type.value_or(TMessageType::snackbar)});
}

void TErrorService::sendInfo(const TTranslatable& text, std::optional<TMessageType> type) {
  if (isLoggerInitialized()) logger().domain().i(text.en());
  // Information defaults to a toast, whereas errors and warnings default to a snackbar.
  m_messages->sendMessage(TMessage{text, TMessageLevel::info, type.value_or(TMessageType::toast)});
}

void TErrorService::sendMessage(const TMessage& message) {
  switch (message.level) {
    case TMessageLevel::error: sendError(message.text); break;
    case TMessageLevel::warning: sendWarning(message.text); break;
    case TMessageLevel::info: sendInfo(message.text); break;
  }
}

void TErrorService::sendErrorForException(const std::exception_ptr& error, const QString& stackTrace) {
  // Passing the type on keeps the toast chosen for a missing connection; sendError would otherwise
  // fall back to a snackbar.
  if (auto message = messageForException(error)) sendError(message->text, stackTrace, message->type);
}

void TErrorService::logCaught(const std::exception_ptr& error, const QString& failureStack,
                              const TStackTrace& callerStack) {
  try {
    if (!isLoggerInitialized()) return;
    // The first stack is taken where the failure was caught, the second before the operation
    // started, so the log still shows who asked for work that failed later.
    logger().domain().e(QStringLiteral("Caught error: ") + errorText(error) + QStringLiteral("\n\nSTACK 1:\n\n") +
                        failureStack + QStringLiteral("\n\nSTACK 2:\n\n") + callerStack.toString());
  } catch (...) {
    // Logging must never turn a handled failure into a new one.
  }
}

void TErrorService::show(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TTranslatableException& e) {
    sendError(e.text());
    return;
  } catch (...) {
  }
  sendErrorForException(error);
}

QFuture<void> TErrorService::report(const std::exception_ptr& error, const QString& stackTrace) {
  try {
    // Two guards are needed: onFailed absorbs a report that fails later, the catch one that throws
    // at once. Either way a failed report doesn't stop the user's message.
    return crashReporting().captureException(error, stackTrace).onFailed([] {});
  } catch (...) {
    return readyFuture();
  }
}

QFuture<void> TErrorService::handleFailure(const std::exception_ptr& error, const QString& failureStack,
                                           const TStackTrace& callerStack, bool reportToSentry, bool showError,
                                           const TErrorHandler& onError, bool awaitReport) {
  logCaught(error, failureStack, callerStack);
  // Captures copies of the failure, stack and handler because this may run after handleFailure has
  // returned, once the report is done.
  auto finish = [this, error, failureStack, showError, onError] {
    if (showError) show(error);
    if (onError) onError(error, failureStack);
  };
  if (reportToSentry && awaitReport) {
    // A canceled report counts as done.
    return continueWhileAlive(report(error, failureStack).onCanceled([] {}), this, finish);
  }
  // The report's future is dropped, so the steps below run immediately and the returned future is
  // already finished. The synchronous tryCall relies on that when it waits on it.
  if (reportToSentry) report(error, failureStack);
  // A throwing onError becomes a failed future, so callers receive it through the future instead
  // of as an exception from this call.
  try {
    finish();
    return readyFuture();
  } catch (...) {
    return failedFuture<void>(std::current_exception());
  }
}

// Text found by type is returned as it is, trimmed. A blank or missing one leaves the try block
// and falls through to the generic error text, which is unwrapped and checked for technical
// content.
QString formatUserFacingError(const std::exception_ptr& error, const QLocale& locale) {
  try {
    std::rethrow_exception(error);
  } catch (const TTranslatableException& e) {
    if (auto text = nonBlank(e.text().trLocale(locale))) return *text;
  } catch (const QVariantMap& map) {
    if (auto text = mapEntryText(map)) return *text;
  } catch (const TFunctionException& e) {
    const QVariant& details = e.details();
    if (isMap(details)) {
      if (auto text = mapEntryText(details.toMap())) return *text;
    } else if (isText(details)) {
      if (auto text = nonBlank(details.toString())) return *text;
    }
  } catch (const TAuthException& e) {
    if (auto text = nonBlank(e.message())) return *text;
  } catch (const TPostgrestException& e) {
    if (auto text = nonBlank(e.message())) return *text;
  } catch (...) {
  }
  return textForUser(errorText(error), locale);
}

QString formatUserFacingError(const std::exception_ptr& error) {
  return formatUserFacingError(error, TLocalization::current());
}

const TProvider<TErrorService> errorServiceProvider{
    "errorServiceProvider",
    [](TServiceContainer& c) { return std::make_shared<TErrorService>(c.readShared(messageRepositoryProvider)); }};

TErrorService& msgService() { return readProvider(errorServiceProvider); }
