/*
 * Picks the session source for a navigation bar and passes on its state and changes, acting as
 * signed out when there is none.
 */
#include "shell/ui/shell/bar_authentication.h"

#include "features/authentication/domain/bloc/authentication.notifier.h"

TBarAuthentication::TBarAuthentication(TNotifier<TAuthenticationState>* holder) {
  if (!holder && hasGlobalContainer()) holder = &readProvider(authenticationProvider);
  m_holder = holder;
}

TAuthenticationState TBarAuthentication::state() const {
  // Also signed out once the holder has been destroyed.
  return m_holder ? m_holder->state() : TAuthenticationState::signedOut();
}

void TBarAuthentication::follow(QObject* context, std::function<void()> onChange) const {
  if (m_holder) QObject::connect(m_holder, &TNotifierBase::changed, context, std::move(onChange));
}
