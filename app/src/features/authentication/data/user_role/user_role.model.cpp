/*
 * Maps a role to its stored text and back; both directions rest on userRoleTypeName, so they share
 * one spelling.
 */
#include "features/authentication/data/user_role/user_role.model.h"

#include <stdexcept>

#include "astro/dates/parse.h"

QString userRoleTypeName(TUserRoleType type) {
  switch (type) {
    case TUserRoleType::admin: return QStringLiteral("admin");
    case TUserRoleType::tester: return QStringLiteral("tester");
    case TUserRoleType::owner: return QStringLiteral("owner");
  }
  // Reached only by a value outside the enumerators; the name is then a null QString.
  return {};
}

QString toString(TUserRoleType type) { return QStringLiteral("TUserRoleType.") + userRoleTypeName(type); }

TUserRole TUserRole::fromJson(const QVariantMap& row) {
  const QString name = row.value(QStringLiteral("role")).toString();
  // This list is separate from the switch above: an enumerator missing here makes its rows throw.
  for (TUserRoleType type : {TUserRoleType::admin, TUserRoleType::tester, TUserRoleType::owner}) {
    if (userRoleTypeName(type) == name) return {safeParseString(row.value(QStringLiteral("user_id"))), type};
  }
  throw std::invalid_argument("Unknown user role: \"" + name.toStdString() + "\"");
}
