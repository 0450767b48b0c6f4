// The account actions of AuthenticationNotifier: password reset, e-mail change and deletion requests, the
// guest data, and feedback. Each reports its own outcome as a user message; none changes the state.
#include <QPromise>

#include "core/crash_reporting/crash_reporting.h"
#include "core/loading/loading.notifier.h"
#include "core/errors/error.service.h"
#include "core/errors/general_error.strings.h"
#include "features/authentication/data/authentication.repository.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "data/connection/connection.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

// The loading holder is not a constructor argument: it is read from the global container on first
// use and then kept.
LoadingNotifier& AuthenticationNotifier::loading() {
  if (!m_loading) m_loading = requireGlobalContainer().readShared(loadingProvider);
  return *m_loading;
}

// Runs one account action: loading starts, the connection is checked if asked for, the operation
// runs under the error service, loading stops. The bool of tryCallAsync is dropped and being
// offline also finishes normally, so a caller cannot tell from the future whether the operation
// took effect. The future fails only for errors outside tryCallAsync.
QFuture<void> AuthenticationNotifier::runAccountAction(std::function<QFuture<void>()> operation,
                                                       const TTranslatable& success, bool reportToSentry,
                                                       const char* failurePrefix) {
  // The outcome is the error service's to show, whose handlers outlive the holder: they hold the service, never
  // the holder. Only the request actions check the connection first; they carry a failure prefix for what goes
  // wrong outside the guarded call.
  const bool checkConnection = failurePrefix != nullptr;
  // Called only to fill m_loading, which is copied next. The last two continuations are not tied
  // to this object, so they need a pointer of their own.
  loading();
  std::shared_ptr<LoadingNotifier> load = m_loading;
  load->startGlobalLoading();
  // With a null prefix the answer is a ready true, and the operation starts without a question to
  // the connection.
  QFuture<bool> online = checkConnection ? guarded<bool>([this] { return m_connection->hasInternetAccess(); })
                                         : readyFuture(true);
  return continueWhileAlive(online, this, [this, operation = std::move(operation), success, reportToSentry](bool isOnline) -> QFuture<void> {
              if (!isOnline) {
                m_err->sendError(TGeneralErrorStrings::no_internet_connection);
                return readyFuture();
              }
              return m_err
                  ->tryCallAsync(operation, {.onSuccess = [err = m_err, success] { err->sendInfo(success); },
                                             .reportToSentry = reportToSentry})
                  .then([](bool) {});
            })
      .unwrap()
      .then([load] { load->stopGlobalLoading(); })
      .onFailed([load, failurePrefix] {
        // The counterpart of the stop on the success path: without it a failure would leave the
        // global loading state on.
        load->stopGlobalLoading();
        const std::exception_ptr error = std::current_exception();
        logger().app().e(QString::fromLatin1(failurePrefix ? failurePrefix : "Error in account action: ") +
                         errorText(error));
        // The error stays in the future after logging, so each action decides for itself:
        // requestEmailChange passes it on, the others end it.
        std::rethrow_exception(error);
      });
}

// Without an address the empty optional goes to the repository as it is.
QFuture<void> AuthenticationNotifier::resetPassword(const std::optional<QString>& email) {
  return runAccountAction([this, email] { return m_repository->requestPasswordReset(email); },
                          TAuthenticationStrings::verification_email_sent, false, "Error resetting password: ")
      .onFailed([] {});  // logged; the reset reports nothing more
}

QFuture<void> AuthenticationNotifier::requestEmailChange() {
  // A failure outside the guarded call reaches the caller.
  return runAccountAction([this] { return m_repository->requestEmailChange(); },
                          TAuthenticationStrings::verification_email_sent, false, "Error requesting email change: ");
}

QFuture<void> AuthenticationNotifier::deleteAccount() {
  // Offline, the loading state is not touched at all.
  return continueWhileAlive(guarded<bool>([this] { return m_connection->hasInternetAccess(); }), this, [this](bool isOnline) -> QFuture<void> {
              if (!isOnline) {
                m_err->sendError(TGeneralErrorStrings::no_internet_connection);
                return readyFuture();
              }
              // The null prefix keeps runAccountAction from checking the connection a second time.
              return runAccountAction([this] { return m_repository->deleteAccount(); },
                                      TAuthenticationStrings::verification_email_sent, true, nullptr);
            })
      .unwrap()
      .onFailed([] {
        // Also catches a failure of the connection check above, which runAccountAction never sees.
        logger().app().e(QStringLiteral("Error deleting account: ") + errorText(std::current_exception()));
      });
}

// No connection check takes place here, as the prefix is null. A failure outside the guarded call
// has been logged by then and is dropped.
QFuture<void> AuthenticationNotifier::copyLocalDataToSynced() {
  return runAccountAction([this] { return m_repository->copyLocalDataToSynced(); },
                          TAuthenticationStrings::local_data_copied, true, nullptr)
      .onFailed([] {});
}

QFuture<void> AuthenticationNotifier::deleteLocalData() {
  return runAccountAction([this] { return m_repository->deleteLocalData(); },
                          TAuthenticationStrings::local_data_deleted, true, nullptr)
      .onFailed([] {});
}

QFuture<bool> AuthenticationNotifier::hasLocalData() { return m_repository->hasLocalData(); }

// Sends the feedback at most twice. The first call comes with mayRetry true; after a likely
// network error it waits feedbackRetryMs and calls itself with false, so a second failure goes to
// the caller whatever its kind.
QFuture<void> AuthenticationNotifier::sendFeedbackOnce(const QString& message, const QByteArray& screenshot,
                                                        bool mayRetry) {
  // The sending lambda captures by reference and so must run before this method returns. The
  // continuation runs later and therefore holds copies, which the second try needs too.
  return continueWhileAlive(guarded<void>([&] { return m_repository->sendFeedback(message, screenshot); }), this, [this, message, screenshot, mayRetry](QFuture<void> done) -> QFuture<void> {
              std::exception_ptr error;
              try {
                // The future has finished already, so this does not block; it is here to rethrow a
                // stored exception.
                done.waitForFinished();
                return readyFuture();
              } catch (...) {
                error = std::current_exception();
              }
              if (!mayRetry || !TErrorService::isLikelyNetworkError(error)) return failedFuture<void>(error);
              logger().app().w(QStringLiteral("Feedback not sent, trying once more: ") + errorText(error));
              // A QPromise can be moved but not copied, so the timer's lambda shares it through a
              // pointer. Its future turns the timer into something a continuation can wait for.
              auto wait = std::make_shared<QPromise<void>>();
              wait->start();
              m_feedbackRetry = m_clock->singleShot(feedbackRetryMs, this, [wait] { wait->finish(); });
              return continueWhileAlive(wait->future(), this, [this, message, screenshot] { return sendFeedbackOnce(message, screenshot, false); })
                  .unwrap();
            })
      .unwrap();
}

QFuture<void> AuthenticationNotifier::sendFeedback(const QString& contactEmail, const QString& message,
                                                   const QString& name, const QByteArray& screenshot) {
  auto sending = [this, contactEmail, message, name, screenshot] {
    // The fields are filled by position, message before contact, while the parameters come contact
    // first. Both are strings, so a swap would still compile. The file name stays empty when there
    // is no screenshot.
    const TUserFeedback feedback{message, contactEmail, name, screenshot,
                                 screenshot.isEmpty() ? QString() : QStringLiteral("feedback.png")};
    // The typed contact goes in the text; the sender stays the session's user.
    return sendFeedbackOnce(feedback.textWithDetails(), screenshot, true).then([feedback] {
      // Only feedback the backend took is handed on as the user's feedback.
      return crashReporting().captureFeedback(feedback);
    }).unwrap();
  };
  // showError is off because onError shows a feedback text of its own; otherwise the user could
  // get two messages. Success is announced only after captureFeedback has finished as well, since
  // the inner future is unwrapped into sending.
  return m_err
      ->tryCallAsync(sending, {.onError = [err = m_err](const std::exception_ptr&, const QString&) {
                                 err->sendError(TAuthenticationStrings::feedback_send_failed);
                               },
                               .onSuccess = [err = m_err] { err->sendInfo(TAuthenticationStrings::feedback_sent); },
                               .reportToSentry = true,
                               .showError = false})
      .then([](bool) {});
}
