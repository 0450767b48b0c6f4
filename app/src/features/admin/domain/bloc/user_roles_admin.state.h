// The role administration's list: the role filter (none: every role) and one record per account.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "features/authentication/authentication.h"

struct TUserRolesAdminState {
  enum class Kind { initial, loading, loaded, error };
  Kind kind = Kind::initial;
  std::optional<TUserRoleType> filter;
  QList<QVariantMap> users;
  QString error;  // the failure's text (error state)

  bool operator==(const TUserRolesAdminState&) const = default;
};
