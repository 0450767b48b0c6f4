/*
 * Forwards the account screens' operations to the session's state holder and keeps no state of its
 * own. Futures are handed back unchanged, except for the guest login, whose failure is shown here
 * and then ends. The provider at the end joins the holder and the error service.
 */
#include "features/authentication/domain/authentication_actions.h"

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"

TAuthenticationNotifierActions::TAuthenticationNotifierActions(std::shared_ptr<AuthenticationNotifier> notifier,
                                                               std::shared_ptr<TErrorService> err)
    : m_notifier(std::move(notifier)), m_err(std::move(err)) {}

// The reference is valid as long as this object, which shares ownership of the notifier.
TNotifier<TAuthenticationState>& TAuthenticationNotifierActions::holder() { return *m_notifier; }

QFuture<void> TAuthenticationNotifierActions::login(const QString& email, const QString& password) {
  return m_notifier->login(email, password);
}

QFuture<void> TAuthenticationNotifierActions::register_(const QString& email, const QString& password,
                                                        bool newsletterConsent) {
  return m_notifier->register_(email, password, newsletterConsent);
}

QFuture<void> TAuthenticationNotifierActions::loginAsGuest() {
  // The guest button has nobody to hand a failed sign-out to: it is shown, and the state stays as it was.
  return continueWhileAlive(m_notifier->loginAsGuest(), m_notifier.get(), [err = m_err](QFuture<void> done) {
    if (const std::exception_ptr error = errorOf(done)) err->sendErrorForException(error);
  });
}

QFuture<void> TAuthenticationNotifierActions::reset() { return m_notifier->reset(); }

QFuture<void> TAuthenticationNotifierActions::resetPassword(const QString& email) {
  return m_notifier->resetPassword(email);
}

const TProvider<TAuthenticationActions> authenticationActionsProvider{
    "authenticationActionsProvider", [](TServiceContainer& c) -> std::shared_ptr<TAuthenticationActions> {
      return std::make_shared<TAuthenticationNotifierActions>(c.readShared(authenticationProvider),
                                                              c.readShared(errorServiceProvider));
    }};
