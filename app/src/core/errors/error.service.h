// Runs user actions and background work so that a failure never reaches the screen: it is logged, optionally
// reported to crash reporting, turned into a user text and put on the message bus.
#pragma once

#include "core/message/message.model.h"
#include "core/providers/service_container.h"
#include "core/utils/async.h"
#include "core/utils/stack_trace.h"

#include <QFuture>
#include <QLocale>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class TMessageRepository;

using TErrorHandler = std::function<void(const std::exception_ptr& error, const QString& stackTrace)>;

// What tryCall and tryCallAsync answer: the result, or absent (false for work without a result) after a failure.
template <class T>
struct TTryCallTraits {
  using Result = std::optional<T>;
  using SuccessHandler = std::function<void(const T&)>;
};
template <>
struct TTryCallTraits<void> {
  using Result = bool;
  using SuccessHandler = std::function<void()>;
};

template <class T>
struct TTryCallAsyncOptions {
  TErrorHandler onError;
  typename TTryCallTraits<T>::SuccessHandler onSuccess;
  bool reportToSentry = false;
  bool showError = true;
};

struct TTryCallOptions {
  TErrorHandler onError;
  bool reportToSentry = false;
  bool showError = true;
};

template <class F>
struct TFutureValue;
template <class T>
struct TFutureValue<QFuture<T>> {
  using type = T;
};

class TErrorService : public QObject {
  Q_OBJECT
 public:
  explicit TErrorService(std::shared_ptr<TMessageRepository> messages, QObject* parent = nullptr);

  // Awaits the operation; on failure handles it and answers absent. Only a failure of onError reaches the caller.
  //   msgService().tryCallAsync([&] { return repository.load(id); }, {.onSuccess = …, .reportToSentry = true});
  template <class F, class T = typename TFutureValue<std::invoke_result_t<F&>>::type>
  QFuture<typename TTryCallTraits<T>::Result> tryCallAsync(F&& operation, TTryCallAsyncOptions<T> options = {});

  // The synchronous twin; its crash report is started and not awaited.
  template <class F, class T = std::invoke_result_t<F&>>
  typename TTryCallTraits<T>::Result tryCall(F&& operation, TTryCallOptions options = {});

  void sendError(const TTranslatable& text, const QString& stackTrace = {}, std::optional<TMessageType> type = {});
  void sendWarning(const TTranslatable& text, std::optional<TMessageType> type = {});
  void sendInfo(const TTranslatable& text, std::optional<TMessageType> type = {});
  // Dispatches by level; the level's default type applies.
  void sendMessage(const TMessage& message);
  // Maps the failure to a user text and shows it, unless it is a session refresh that failed while offline.
  void sendErrorForException(const std::exception_ptr& error, const QString& stackTrace = {});

  // The message sendErrorForException posts; absent when the failure is suppressed.
  static std::optional<TMessage> messageForException(const std::exception_ptr& error);
  // The request got no answer (no connection, or none in time); see classifyFailure.
  static bool isLikelyNetworkError(const std::exception_ptr& error);

 private:
  // Logs, reports, shows and calls onError; the future fails only when onError throws.
  QFuture<void> handleFailure(const std::exception_ptr& error, const QString& failureStack, const TStackTrace& callerStack,
                              bool reportToSentry, bool showError, const TErrorHandler& onError, bool awaitReport);
  void logCaught(const std::exception_ptr& error, const QString& failureStack, const TStackTrace& callerStack);
  void show(const std::exception_ptr& error);
  QFuture<void> report(const std::exception_ptr& error, const QString& stackTrace);

  std::shared_ptr<TMessageRepository> m_messages;
};

// A text for the locale's language for pages that show a failure inline.
QString formatUserFacingError(const std::exception_ptr& error, const QLocale& locale);
QString formatUserFacingError(const std::exception_ptr& error);  // in the current language

extern const TProvider<TErrorService> errorServiceProvider;
// The error service of the global container (exists from the end of start-up).
TErrorService& msgService();

// --- templates ---

template <class F, class T>
QFuture<typename TTryCallTraits<T>::Result> TErrorService::tryCallAsync(F&& operation,
                                                                         TTryCallAsyncOptions<T> options) {
  using Result = typename TTryCallTraits<T>::Result;
  const TStackTrace callerStack = TStackTrace::capture();
  QFuture<T> future;
  try {
    future = std::invoke(operation);
  } catch (...) {
    future = QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
  return continueWhileAlive(
             future, this,
             [this, callerStack, options = std::move(options)](QFuture<T> done) -> QFuture<Result> {
              std::exception_ptr failure;
              try {
                done.waitForFinished();  // rethrows the operation's failure
                if constexpr (std::is_void_v<T>) {
                  if (done.isCanceled()) throw std::runtime_error("The operation was canceled");
                  if (options.onSuccess) options.onSuccess();
                  return readyFuture<Result>(true);
                } else {
                  if (done.isCanceled() || done.resultCount() == 0)
                    throw std::runtime_error("The operation was canceled");
                  T value = done.result();
                  if (options.onSuccess) options.onSuccess(value);
                  return readyFuture<Result>(Result(std::move(value)));
                }
              } catch (...) {
                failure = std::current_exception();
              }
              return handleFailure(failure, currentStackTrace(), callerStack, options.reportToSentry,
                                   options.showError, options.onError, true)
                  .then([] { return Result{}; });
            })
      .unwrap();
}

template <class F, class T>
typename TTryCallTraits<T>::Result TErrorService::tryCall(F&& operation, TTryCallOptions options) {
  using Result = typename TTryCallTraits<T>::Result;
  const TStackTrace callerStack = TStackTrace::capture();
  try {
    if constexpr (std::is_void_v<T>) {
      std::invoke(operation);
      return true;
    } else {
      return Result(std::invoke(operation));
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    QFuture<void> handled = handleFailure(failure, currentStackTrace(), callerStack, options.reportToSentry,
                                          options.showError, options.onError, false);
    handled.waitForFinished();  // already finished: nothing is awaited here; rethrows a failure of onError
    return Result{};
  }
}
