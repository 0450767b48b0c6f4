// The application-wide authentication state. Sign-in, sign-up, guest mode and the user's roles join this
// holder with the accounts screens; until then it follows the user the local database reports: an
// account user is authenticated, nobody is signed out.
#pragma once

#include <memory>

#include "features/authentication/domain/bloc/authentication.state.h"
#include "providers/service_container.h"
#include "utils/notifier.h"

class TSQLDataSource;
class TUserWatch;

class AuthenticationNotifier : public TNotifier<TAuthenticationState> {
  Q_OBJECT
 public:
  explicit AuthenticationNotifier(std::shared_ptr<TSQLDataSource> db, QObject* parent = nullptr);
  ~AuthenticationNotifier() override;

 private:
  std::shared_ptr<TSQLDataSource> m_db;
  std::unique_ptr<TUserWatch> m_userWatch;
};

extern const TProvider<AuthenticationNotifier> authenticationProvider;
