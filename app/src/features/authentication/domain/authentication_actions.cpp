#include "features/authentication/domain/authentication_actions.h"

#include "features/app/domain/bloc/loading/loading.notifier.h"
#include "features/app/domain/error.service.h"
#include "features/app/domain/general_error.strings.h"
#include "features/authentication/data/authentication.repository.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "providers/data_providers.h"
#include "utils/async.h"
#include "utils/connection.h"
#include "utils/error_text.h"
#include "utils/logger.h"

TAuthenticationNotifierActions::TAuthenticationNotifierActions(std::shared_ptr<AuthenticationNotifier> notifier,
                                                               Services services)
    : m_notifier(std::move(notifier)), m_services(std::move(services)) {}

TNotifier<TAuthenticationState>& TAuthenticationNotifierActions::holder() { return *m_notifier; }

QFuture<void> TAuthenticationNotifierActions::login(const QString& email, const QString& password) {
  return m_notifier->login(email, password);
}

QFuture<void> TAuthenticationNotifierActions::register_(const QString& email, const QString& password,
                                                        bool newsletterConsent) {
  return m_notifier->register_(email, password, newsletterConsent);
}

QFuture<void> TAuthenticationNotifierActions::loginAsGuest() {
  // A sign-out that fails on the way is shown; the state stays as it was.
  return m_notifier->loginAsGuest().onFailed(m_notifier.get(), [err = m_services.err] {
    err->sendErrorForException(std::current_exception());
  });
}

QFuture<void> TAuthenticationNotifierActions::reset() { return m_notifier->reset(); }

QFuture<void> TAuthenticationNotifierActions::resetPassword(const QString& email) {
  // The overlay covers the whole request; offline nothing is asked of the backend.
  QObject* context = m_notifier.get();
  const Services s = m_services;
  s.loading->startGlobalLoading();
  return guarded<bool>([&] { return s.connection->hasInternetAccess(); })
      .then(context,
            [s, email](bool online) -> QFuture<void> {
              if (!online) {
                s.err->sendError(TGeneralErrorStrings::no_internet_connection);
                return readyFuture();
              }
              return s.err
                  ->tryCallAsync([s, email] { return s.repository->requestPasswordReset(email); },
                                 {.onSuccess = [s] { s.err->sendInfo(TAuthenticationStrings::verification_email_sent); }})
                  .then([](bool) {});
            })
      .unwrap()
      .onFailed(context, [] {
        logger().app().e(QStringLiteral("Error resetting password: ") + errorText(std::current_exception()));
      })
      .then(context, [s] { s.loading->stopGlobalLoading(); });
}

const TProvider<TAuthenticationActions> authenticationActionsProvider{
    "authenticationActionsProvider", [](TServiceContainer& c) -> std::shared_ptr<TAuthenticationActions> {
      return std::make_shared<TAuthenticationNotifierActions>(
          c.readShared(authenticationProvider),
          TAuthenticationNotifierActions::Services{c.readShared(authenticationRepositoryProvider),
                                                   c.readShared(errorServiceProvider), c.readShared(connectionProvider),
                                                   c.readShared(loadingProvider)});
    }};
