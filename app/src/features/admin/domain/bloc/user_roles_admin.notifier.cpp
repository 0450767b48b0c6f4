/*
 * Takes the role list through its loading, loaded and error states and loads it again after a
 * successful grant or withdrawal. Both changes are reduced to a yes or no and share one path to
 * the reload, so grouping and filtering stay the repository's work.
 */
#include "features/admin/domain/bloc/user_roles_admin.notifier.h"

#include <QTimer>

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "features/admin/data/user_roles/user_roles_admin.repository.h"
#include "features/admin/domain/bloc/admin_failure.h"

UserRolesAdminNotifier::UserRolesAdminNotifier(std::shared_ptr<TUserRolesAdminRepository> repository, QObject* parent)
    : TNotifier(TUserRolesAdminState{}, parent), m_repository(std::move(repository)) {
  // Runs from the event loop, after construction, and without a filter; the timer is dropped if
  // the notifier is destroyed first.
  QTimer::singleShot(0, this, [this] { loadRoles(); });
}

// With a filter shown and none given, the loading state keeps the shown one while the request
// names no role; success ends with no filter, failure with the shown one and the old accounts.
QFuture<void> UserRolesAdminNotifier::loadRoles(std::optional<TUserRoleType> filter) {
  const std::optional<TUserRoleType> shownFilter = filter ? filter : state().filter;
  setState({TUserRolesAdminState::Kind::loading, shownFilter, state().users, {}});
  std::optional<QString> role;
  if (filter) role = userRoleTypeName(*filter);
  auto failure = std::make_shared<QString>();
  auto result = msgService().tryCallAsync([repository = m_repository, role] { return repository->listRoles(role); },
                                          {.onError = [failure](const std::exception_ptr& error, const QString&) {
                                            *failure = adminFailureText(error);
                                          }});
  return continueWhileAlive(result, this, [this, filter, shownFilter, failure](const std::optional<QList<QVariantMap>>& users) {
    if (users) {
      setState({TUserRolesAdminState::Kind::loaded, filter, *users, {}});
    } else {
      setState({TUserRolesAdminState::Kind::error, shownFilter, state().users, *failure});
    }
  });
}

QFuture<void> UserRolesAdminNotifier::reloadAfter(QFuture<bool> change) {
  // The filter is read when the change has finished, so one chosen in the meantime is used.
  // unwrap() makes the returned future wait for the reload too, not just for the change.
  return continueWhileAlive(change, this, [this](bool done) { return done ? loadRoles(state().filter) : readyFuture(); }).unwrap();
}

QFuture<void> UserRolesAdminNotifier::addRole(TUserRoleType role, const QString& userId) {
  const QString name = userRoleTypeName(role);
  auto added = msgService().tryCallAsync([repository = m_repository, name, userId] { return repository->addRole(name, userId); },
                                         {.reportToSentry = true});
  return reloadAfter(added.then([](const std::optional<QVariantMap>& row) { return row.has_value(); }));
}

// Takes the role as text, not as the enum; it must equal the stored role exactly, case included,
// for a row to be deleted.
QFuture<void> UserRolesAdminNotifier::removeRole(const QString& role, const QString& userId) {
  return reloadAfter(msgService().tryCallAsync([repository = m_repository, role, userId] { return repository->removeRole(role, userId); },
                                               {.reportToSentry = true}));
}

const TProvider<UserRolesAdminNotifier> userRolesAdminProvider{
    "userRolesAdminProvider", [](TServiceContainer& c) {
      return std::make_shared<UserRolesAdminNotifier>(c.readShared(userRolesAdminRepositoryProvider));
    }};
