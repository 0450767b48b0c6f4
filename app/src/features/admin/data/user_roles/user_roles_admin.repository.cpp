/*
 * Reads role grants through a staff function and folds the flat rows into one record per account,
 * while granting and withdrawing work on the table's rows directly. A listing passes from the
 * success check through the shared reply conversion into the static grouping, which needs no
 * backend. Withdrawing first looks up the matching row ids, then deletes them in a chain of
 * futures. Failures travel as exceptions inside the returned futures.
 */
#include "features/admin/data/user_roles/user_roles_admin.repository.h"

#include <QJsonObject>
#include <algorithm>
#include <stdexcept>

#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "features/admin/data/user_console/user_console_admin.repository.h"

namespace {

const QString kUserRolesTable = QStringLiteral("user_roles");

// An account whose display name is missing or only spaces sorts by its e-mail, in among the names
// and not after them.
QString rolesSortKey(const QVariantMap& record) {
  const QString name = record.value(QStringLiteral("display_name")).toString().trimmed();
  return name.isEmpty() ? record.value(QStringLiteral("email")).toString().trimmed() : name;
}

}  // namespace

TUserRolesAdminRepository::TUserRolesAdminRepository(std::shared_ptr<TSupabaseDataSource> backend)
    : m_backend(std::move(backend)) {}

QFuture<QList<QVariantMap>> TUserRolesAdminRepository::listRoles(const std::optional<QString>& role) {
  const QString function = QStringLiteral("admin-list-user-roles");
  return m_backend->invokeFunction(function).then([function, role](const QJsonValue& reply) {
    const QJsonObject o = reply.toObject();
    if (!reply.isObject() || o.value(QStringLiteral("success")) != QJsonValue(true)) {
      throw std::runtime_error((function + QStringLiteral(": unexpected response")).toStdString());
    }
    return groupRolesByUser(adminReplyItems(o.value(QStringLiteral("roles")), function), role);
  });
}

// Folds the rows in one pass, using a hash from account to list position, then filters, then
// sorts. Example: rows (u1, admin), (u2, editor), (u1, admin) give two records; u1 has the roles
// [admin] but two role_entries, as a repeated grant is dropped from the names only.
QList<QVariantMap> TUserRolesAdminRepository::groupRolesByUser(const QList<QVariantMap>& rows, const std::optional<QString>& role) {
  QList<QVariantMap> records;
  QHash<QString, qsizetype> indexOf;
  for (const auto& row : rows) {
    const QString userId = row.value(QStringLiteral("user_id")).toString();
    if (userId.isEmpty()) continue;
    const QString name = row.value(QStringLiteral("role")).toString();
    if (!indexOf.contains(userId)) {
      indexOf.insert(userId, records.size());
      records.append({{QStringLiteral("user_id"), userId},
                      {QStringLiteral("display_name"), row.value(QStringLiteral("display_name"))},
                      {QStringLiteral("email"), row.value(QStringLiteral("email"))},
                      {QStringLiteral("roles"), QStringList()},
                      {QStringLiteral("role_entries"), QVariantList()}});
    }
    // Valid only until the next append, which may move the records, so the reference is taken anew
    // for each row.
    QVariantMap& record = records[indexOf.value(userId)];
    QStringList roles = record.value(QStringLiteral("roles")).toStringList();
    if (!name.isEmpty() && !roles.contains(name)) roles.append(name);
    record.insert(QStringLiteral("roles"), roles);
    QVariantList entries = record.value(QStringLiteral("role_entries")).toList();
    entries.append(QVariantMap{{QStringLiteral("role"), name}, {QStringLiteral("created_at"), row.value(QStringLiteral("created_at"))}});
    record.insert(QStringLiteral("role_entries"), entries);
  }
  // Filtering waits until the rows are grouped, so an account that passes keeps all its roles:
  // filtered by admin, an account with admin and editor still shows both.
  if (role) {
    records.removeIf([&](const QVariantMap& r) { return !r.value(QStringLiteral("roles")).toStringList().contains(*role); });
  }
  // By character code, so upper case sorts first; equal keys keep the order first seen.
  std::stable_sort(records.begin(), records.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return QString::compare(rolesSortKey(a), rolesSortKey(b), Qt::CaseSensitive) < 0;
  });
  return records;
}

QFuture<QVariantMap> TUserRolesAdminRepository::addRole(const QString& role, const QString& userId) {
  return m_backend->createRow(kUserRolesTable, {{QStringLiteral("user_id"), userId}, {QStringLiteral("role"), role}});
}

QFuture<void> TUserRolesAdminRepository::removeRole(const QString& role, const QString& userId) {
  // The continuation holds its own share of the backend, so the deletes don't need this repository
  // to exist still.
  auto backend = m_backend;
  return m_backend->getRows(kUserRolesTable, QStringLiteral("created_at"), false)
      .then([backend, role, userId](const QList<QVariantMap>& rows) {
        QStringList ids;
        for (const auto& row : rows) {
          const QString id = row.value(QStringLiteral("id")).toString();
          if (!id.isEmpty() && row.value(QStringLiteral("user_id")).toString() == userId &&
              row.value(QStringLiteral("role")).toString() == role) {
            ids.append(id);
          }
        }
        // One after the other: a refusal stops the rest.
        QFuture<void> chain = readyFuture();
        for (const QString& id : ids) {
          // After an exception then() skips its function and passes the failure on. unwrap()
          // flattens the nested future, so a step ends when its delete has ended, not when it was
          // started. With no matching id the chain stays the ready future and the withdrawal
          // succeeds.
          chain = chain.then([backend, id] { return backend->deleteRow(kUserRolesTable, id); }).unwrap();
        }
        return chain;
      })
      .unwrap();
}

const TProvider<TUserRolesAdminRepository> userRolesAdminRepositoryProvider{
    "userRolesAdminRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TUserRolesAdminRepository>(c.readShared(supabaseDataSourceProvider));
    }};
