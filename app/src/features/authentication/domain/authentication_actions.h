// What the account screens need of the session's state holder: its state to follow, and the operations they
// start. The screens hold this narrow door rather than the holder itself, so that they can be shown and
// tested with a session of their own.
#pragma once

#include <QFuture>
#include <QString>
#include <memory>

#include "features/authentication/domain/bloc/authentication.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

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

class AuthenticationNotifier;
class TErrorService;

// The session's state holder behind the door.
class TAuthenticationNotifierActions : public TAuthenticationActions {
 public:
  TAuthenticationNotifierActions(std::shared_ptr<AuthenticationNotifier> notifier, std::shared_ptr<TErrorService> err);

  TNotifier<TAuthenticationState>& holder() override;
  QFuture<void> login(const QString& email, const QString& password) override;
  QFuture<void> register_(const QString& email, const QString& password, bool newsletterConsent) override;
  // A sign-out that fails on the way is shown; the state stays as it was.
  QFuture<void> loginAsGuest() override;
  QFuture<void> reset() override;
  QFuture<void> resetPassword(const QString& email) override;

 private:
  std::shared_ptr<AuthenticationNotifier> m_notifier;
  std::shared_ptr<TErrorService> m_err;
};

// The session of the application: the authentication state holder behind `authenticationProvider`.
extern const TProvider<TAuthenticationActions> authenticationActionsProvider;
