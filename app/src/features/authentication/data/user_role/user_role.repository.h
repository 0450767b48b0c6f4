// The user's roles as the synchronised table "user_roles" holds them. Rows are written on the backend by
// staff and arrive by synchronisation; here they are only read.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <exception>
#include <memory>

#include "features/authentication/data/user_role/user_role.model.h"
#include "core/providers/service_container.h"

class TSQLDataSource;
class TRowsWatch;

// The roles of one user, newest first: at once and after every change. Destroying it ends the watch.
class TUserRolesWatch : public QObject {
  Q_OBJECT
 public:
  explicit TUserRolesWatch(std::unique_ptr<TRowsWatch> rows);
  ~TUserRolesWatch() override;

 signals:
  void rolesChanged(const QList<TUserRole>& roles);
  // A row set with a role this build does not know (or a failed read); later row sets are converted anew.
  void failed(const std::exception_ptr& error);

 private:
  std::unique_ptr<TRowsWatch> m_rows;
};

class TUserRoleRepository {
 public:
  explicit TUserRoleRepository(std::shared_ptr<TSQLDataSource> db);

  // Newest first. A row whose role names no known role fails the whole read.
  QFuture<QList<TUserRole>> getUserRoles(const QString& userId);
  std::unique_ptr<TUserRolesWatch> watchUserRoles(const QString& userId);
  QFuture<bool> hasRole(const QString& userId, TUserRoleType role);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

extern const TProvider<TUserRoleRepository> userRoleRepositoryProvider;
