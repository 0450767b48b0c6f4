// The role administration's state holder: the role filter and the accounts with their grants; granting and
// withdrawing load the list again with the kept filter.
#pragma once

#include <QFuture>
#include <memory>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/admin/domain/bloc/user_roles_admin.state.h"

class TUserRolesAdminRepository;

class UserRolesAdminNotifier : public TNotifier<TUserRolesAdminState> {
  Q_OBJECT
 public:
  explicit UserRolesAdminNotifier(std::shared_ptr<TUserRolesAdminRepository> repository, QObject* parent = nullptr);

  // Without a filter the loading state keeps the current one; the loaded state has exactly the given one.
  QFuture<void> loadRoles(std::optional<TUserRoleType> filter = std::nullopt);
  QFuture<void> addRole(TUserRoleType role, const QString& userId);
  QFuture<void> removeRole(const QString& role, const QString& userId);

 private:
  QFuture<void> reloadAfter(QFuture<bool> change);

  std::shared_ptr<TUserRolesAdminRepository> m_repository;
};

extern const TProvider<UserRolesAdminNotifier> userRolesAdminProvider;
