/*
 * Reads roles through the SQL data source, either once as a future or continuously as a watch.
 * Both ways convert rows with userRolesFromRows, where one unknown role throws and discards the
 * whole list. The watch turns that exception into a signal, while getUserRoles leaves it in the
 * returned future.
 */
#include "features/authentication/data/user_role/user_role.repository.h"

#include <stdexcept>

#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "data/data_providers.h"
#include "core/utils/async.h"

namespace {

QList<TUserRole> userRolesFromRows(const QList<TRow>& rows) {
  QList<TUserRole> roles;
  roles.reserve(rows.size());
  for (const TRow& row : rows) roles << TUserRole::fromJson(row);
  return roles;
}

}  // namespace

TUserRolesWatch::TUserRolesWatch(std::unique_ptr<TRowsWatch> rows) : m_rows(std::move(rows)) {
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this, [this](const QList<TRow>& rows) {
    QList<TUserRole> roles;
    // Only the conversion is inside the try: an exception from a listener of rolesChanged is not
    // reported as a bad row set.
    try {
      roles = userRolesFromRows(rows);
    } catch (...) {
      emit failed(std::current_exception());
      return;
    }
    emit rolesChanged(roles);
  });
  connect(m_rows.get(), &TRowsWatch::failed, this, [this](const QString& error) {
    // The text is wrapped as an exception so that read errors and conversion errors leave through
    // the same signal.
    emit failed(std::make_exception_ptr(std::runtime_error(error.toStdString())));
  });
}

TUserRolesWatch::~TUserRolesWatch() = default;

TUserRoleRepository::TUserRoleRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

QFuture<QList<TUserRole>> TUserRoleRepository::getUserRoles(const QString& userId) {
  return guarded<QList<TUserRole>>([&] {
    return m_db->execute(QStringLiteral("SELECT * FROM user_roles WHERE user_id = ? ORDER BY created_at DESC"), {userId})
        .then([](const QList<TRow>& rows) { return userRolesFromRows(rows); });
  });
}

std::unique_ptr<TUserRolesWatch> TUserRoleRepository::watchUserRoles(const QString& userId) {
  // The same order as in getUserRoles, so both give the newest role first.
  return std::make_unique<TUserRolesWatch>(m_db->watchTable(
      QStringLiteral("user_roles"),
      {.where = QStringLiteral("user_id = ?"), .parameters = {userId}, .orderBy = QStringLiteral("created_at"), .ascending = false}));
}

QFuture<bool> TUserRoleRepository::hasRole(const QString& userId, TUserRoleType role) {
  return guarded<bool>([&] {
    // One row is enough to answer, and the row is never converted. For admin the second bound
    // value is "admin", the text userRoleTypeName gives.
    return m_db->execute(QStringLiteral("SELECT role FROM user_roles WHERE user_id = ? AND role = ? LIMIT 1"),
                         {userId, userRoleTypeName(role)})
        .then([](const QList<TRow>& rows) { return !rows.isEmpty(); });
  });
}

const TProvider<TUserRoleRepository> userRoleRepositoryProvider{
    "userRoleRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TUserRoleRepository>(c.readShared(powerSyncDataSourceProvider));
    }};
