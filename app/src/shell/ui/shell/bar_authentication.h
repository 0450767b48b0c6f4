// The session a navigation bar decides its restricted destinations on: the holder given, or the
// application's when none is given (none outside the running application: then nobody holds a right).
#pragma once

#include <QPointer>
#include <functional>

#include "core/utils/notifier.h"
#include "features/authentication/domain/bloc/authentication.state.h"

class TBarAuthentication {
 public:
  explicit TBarAuthentication(TNotifier<TAuthenticationState>* holder);

  TAuthenticationState state() const;
  // Calls `onChange` on every change of the session while `context` lives.
  void follow(QObject* context, std::function<void()> onChange) const;

 private:
  QPointer<TNotifier<TAuthenticationState>> m_holder;
};
