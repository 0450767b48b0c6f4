/*
 * Calls the backend's staff functions by name and turns their JSON replies into lists of maps or a
 * failed future. Each call goes through the shared data source; its continuation first checks the
 * success flag, then converts the list under the reply's key or throws, and Qt carries the
 * exception in the returned future. The helper that converts lists also serves the role grants'
 * repository, so a change to its rules reaches both.
 */
#include "features/admin/data/user_console/user_console_admin.repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>

#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"

namespace {

// Only a JSON true counts: a missing key, the text "true" or the number 1 is taken as a failure.
bool isSuccessReply(const QJsonValue& reply) {
  return reply.isObject() && reply.toObject().value(QStringLiteral("success")).toBool(false) &&
         reply.toObject().value(QStringLiteral("success")).isBool();
}

[[noreturn]] void throwUnexpectedReply(const QJsonValue& reply, const QString& function, bool useErrorField) {
  if (useErrorField && reply.isObject() && reply.toObject().contains(QStringLiteral("error"))) {
    // Going through QVariant keeps an error that isn't text readable: the number 403 becomes
    // "403", where QJsonValue::toString would give an empty text.
    throw std::runtime_error(reply.toObject().value(QStringLiteral("error")).toVariant().toString().toStdString());
  }
  throw std::runtime_error((function + QStringLiteral(": unexpected response")).toStdString());
}

}  // namespace

QList<QVariantMap> adminReplyItems(const QJsonValue& list, const QString& function) {
  QList<QVariantMap> items;
  // value() answers undefined for a missing key, so a reply without the list counts as empty, not
  // as broken.
  if (list.isUndefined() || list.isNull()) return items;
  if (!list.isArray()) throw std::runtime_error((function + QStringLiteral(": unexpected response")).toStdString());
  for (const auto& item : list.toArray()) {
    if (!item.isObject()) throw std::runtime_error((function + QStringLiteral(": unexpected response")).toStdString());
    items.append(item.toObject().toVariantMap());
  }
  return items;
}

TUserConsoleAdminRepository::TUserConsoleAdminRepository(std::shared_ptr<TSupabaseDataSource> backend)
    : m_backend(std::move(backend)) {}

QFuture<QList<QVariantMap>> TUserConsoleAdminRepository::listUsers() {
  const QString function = QStringLiteral("admin-list-users");
  return m_backend->invokeFunction(function).then([function](const QJsonValue& reply) {
    // False here: the reply's own error text is left out, and the message is the function name
    // with "unexpected response".
    if (!isSuccessReply(reply)) throwUnexpectedReply(reply, function, false);
    return adminReplyItems(reply.toObject().value(QStringLiteral("users")), function);
  });
}

QFuture<void> TUserConsoleAdminRepository::deleteUser(const QString& userId) {
  const QString function = QStringLiteral("admin-delete-user");
  return m_backend->invokeFunction(function, QJsonObject{{QStringLiteral("userId"), userId}})
      .then([function](const QJsonValue& reply) {
        if (!isSuccessReply(reply)) throwUnexpectedReply(reply, function, true);
      });
}

QFuture<QList<QVariantMap>> TUserConsoleAdminRepository::listUserHoroscopes(const QString& userId) {
  const QString function = QStringLiteral("admin-list-user-horoscopes");
  return m_backend->invokeFunction(function, QJsonObject{{QStringLiteral("userId"), userId}})
      .then([function](const QJsonValue& reply) {
        if (!isSuccessReply(reply)) throwUnexpectedReply(reply, function, true);
        return adminReplyItems(reply.toObject().value(QStringLiteral("horoscopes")), function);
      });
}

const TProvider<TUserConsoleAdminRepository> userConsoleAdminRepositoryProvider{
    "userConsoleAdminRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TUserConsoleAdminRepository>(c.readShared(supabaseDataSourceProvider));
    }};
