// The user console's list: the account records as the server sent them, and whether a load runs or failed.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

struct TUserConsoleAdminState {
  enum class Kind { initial, loading, loaded, error };
  Kind kind = Kind::initial;
  QList<QVariantMap> users;
  QString error;  // the failure's text (error state)

  static TUserConsoleAdminState loading(QList<QVariantMap> users) { return {Kind::loading, std::move(users), {}}; }
  static TUserConsoleAdminState loaded(QList<QVariantMap> users) { return {Kind::loaded, std::move(users), {}}; }
  static TUserConsoleAdminState failed(QList<QVariantMap> users, QString error) {
    return {Kind::error, std::move(users), std::move(error)};
  }
  bool operator==(const TUserConsoleAdminState&) const = default;
};
