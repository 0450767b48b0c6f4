// The user console's server calls: every account with its roles and horoscope count, deleting an account and
// one account's horoscopes. The server checks the caller's role on every call.
#pragma once

#include <QFuture>
#include <QList>
#include <QJsonValue>
#include <QVariantMap>
#include <memory>

#include "core/providers/service_container.h"

class TSupabaseDataSource;

class TUserConsoleAdminRepository {
 public:
  explicit TUserConsoleAdminRepository(std::shared_ptr<TSupabaseDataSource> backend);

  QFuture<QList<QVariantMap>> listUsers();
  QFuture<void> deleteUser(const QString& userId);
  QFuture<QList<QVariantMap>> listUserHoroscopes(const QString& userId);

 private:
  std::shared_ptr<TSupabaseDataSource> m_backend;
};

extern const TProvider<TUserConsoleAdminRepository> userConsoleAdminRepositoryProvider;

// The items of a reply's list, each a map; an item that is not one fails the whole reply.
QList<QVariantMap> adminReplyItems(const QJsonValue& list, const QString& function);
