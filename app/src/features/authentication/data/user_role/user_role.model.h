// A role a user holds, as the synchronised table "user_roles" keeps it.
#pragma once

#include <QString>
#include <QVariantMap>

enum class TUserRoleType { admin, tester, owner };

// "admin", "tester", "owner".
QString userRoleTypeName(TUserRoleType type);
// The text form: "TUserRoleType.admin".
QString toString(TUserRoleType type);

struct TUserRole {
  QString userId;
  TUserRoleType role = TUserRoleType::tester;

  // "user_id" and "role"; a role text that names no role (letter case counts) throws std::invalid_argument:
  // a role is never guessed.
  static TUserRole fromJson(const QVariantMap& row);

  bool operator==(const TUserRole&) const = default;
};
