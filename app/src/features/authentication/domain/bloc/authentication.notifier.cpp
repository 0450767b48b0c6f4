#include "features/authentication/domain/bloc/authentication.notifier.h"

#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "providers/data_providers.h"

namespace {
// The id is known at once; name and e-mail follow with the user stream's first answer.
TAuthenticationState initialState(const TSQLDataSource& db) {
  if (!db.isSignedIn()) return TAuthenticationState::signedOut();
  return TAuthenticationState::fromUser(TUser{db.getUserId(), {}, {}});
}
}  // namespace

AuthenticationNotifier::AuthenticationNotifier(std::shared_ptr<TSQLDataSource> db, QObject* parent)
    : TNotifier(initialState(*db), parent), m_db(std::move(db)), m_userWatch(m_db->userStream()) {
  connect(m_userWatch.get(), &TUserWatch::userChanged, this,
          [this](const TUser& user) { setState(TAuthenticationState::fromUser(user)); });
}

AuthenticationNotifier::~AuthenticationNotifier() = default;

const TProvider<AuthenticationNotifier> authenticationProvider{
    "authenticationProvider", [](TServiceContainer& c) {
      return std::make_shared<AuthenticationNotifier>(c.readShared(powerSyncDataSourceProvider));
    }};
