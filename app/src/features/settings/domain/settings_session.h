// What the settings screens need of the session: its state to follow, sign-out and the account actions. The
// screens hold this door rather than the session's state holder, so that they can be shown and tested with a
// session of their own. Each action reports its outcome to the user itself.
#pragma once

#include <QFuture>
#include <memory>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/authentication/authentication.h"

class TSettingsSession {
 public:
  virtual ~TSettingsSession() = default;

  virtual TNotifier<TAuthenticationState>& holder() = 0;
  const TAuthenticationState& state() { return holder().state(); }

  virtual QFuture<void> logout() = 0;
  // A password-reset mail to the signed-in user's address.
  virtual QFuture<void> resetPassword() = 0;
  virtual QFuture<void> requestEmailChange() = 0;
  virtual QFuture<void> deleteAccount() = 0;
  virtual QFuture<void> copyLocalDataToSynced() = 0;
  virtual QFuture<void> deleteLocalData() = 0;
};

class TAuthenticationSettingsSession : public TSettingsSession {
 public:
  explicit TAuthenticationSettingsSession(std::shared_ptr<AuthenticationNotifier> notifier)
      : m_notifier(std::move(notifier)) {}

  TNotifier<TAuthenticationState>& holder() override { return *m_notifier; }
  QFuture<void> logout() override { return m_notifier->logout(); }
  QFuture<void> resetPassword() override { return m_notifier->resetPassword(); }
  QFuture<void> requestEmailChange() override { return m_notifier->requestEmailChange(); }
  QFuture<void> deleteAccount() override { return m_notifier->deleteAccount(); }
  QFuture<void> copyLocalDataToSynced() override { return m_notifier->copyLocalDataToSynced(); }
  QFuture<void> deleteLocalData() override { return m_notifier->deleteLocalData(); }

 private:
  std::shared_ptr<AuthenticationNotifier> m_notifier;
};

extern const TProvider<TSettingsSession> settingsSessionProvider;
