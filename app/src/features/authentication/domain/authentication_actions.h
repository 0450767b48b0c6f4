// What the account screens need of the session's state holder: its state to follow, and the operations they
// start. The screens hold this narrow door rather than the holder itself, so that they can be shown and
// tested with a session of their own.
#pragma once

#include <QFuture>
#include <QString>

#include "features/authentication/domain/bloc/authentication.state.h"
#include "providers/service_container.h"
#include "utils/notifier.h"

class TAuthenticationActions {
 public:
  virtual ~TAuthenticationActions() = default;

  // The holder whose changed() the screens follow.
  virtual TNotifier<TAuthenticationState>& holder() = 0;
  const TAuthenticationState& state() { return holder().state(); }
  // An account user is signed in (not a guest).
  bool isAuthenticated() {
    return state().status == TAuthenticationStatus::authenticated && !state().isGuest;
  }

  virtual QFuture<void> login(const QString& email, const QString& password) = 0;
  virtual QFuture<void> register_(const QString& email, const QString& password, bool newsletterConsent) = 0;
  virtual QFuture<void> loginAsGuest() = 0;
  // Rebuilds the state from the signed-in user (a pending state becomes plain).
  virtual QFuture<void> reset() = 0;
  // Asks for a password-reset mail to the address; reports its outcome to the user itself.
  virtual QFuture<void> resetPassword(const QString& email) = 0;
};

// The session of the application: the authentication state holder behind `authenticationProvider`.
extern const TProvider<TAuthenticationActions> authenticationActionsProvider;
