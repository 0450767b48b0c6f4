// The role grants: read through the server's staff function, grouped per account; granted and withdrawn
// as rows of the backend's user_roles table (the server decides who may write which role).
#pragma once

#include <QFuture>
#include <QList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"

class TSupabaseDataSource;

class TUserRolesAdminRepository {
 public:
  explicit TUserRolesAdminRepository(std::shared_ptr<TSupabaseDataSource> backend);

  // One record per account (user_id, display_name, email, roles, role_entries), sorted by name or e-mail;
  // with a role name only the accounts that hold it.
  QFuture<QList<QVariantMap>> listRoles(const std::optional<QString>& role = std::nullopt);
  QFuture<QVariantMap> addRole(const QString& role, const QString& userId);
  // Deletes every grant of that role to the account, newest first; stops at the first failure.
  QFuture<void> removeRole(const QString& role, const QString& userId);

  static QList<QVariantMap> groupRolesByUser(const QList<QVariantMap>& rows, const std::optional<QString>& role);

 private:
  std::shared_ptr<TSupabaseDataSource> m_backend;
};

extern const TProvider<TUserRolesAdminRepository> userRolesAdminRepositoryProvider;
