/*
 * Reads the active remote messages and turns their loosely typed rows into TRemoteMessage values.
 * getActive passes the queried rows to messagesFromRows, which converts them one by one through
 * fromJson and skips those that throw. watchActive delivers raw rows in the same order, for the
 * receiver to convert. The helpers settle what a missing value means for each kind of column, and
 * this differs between them.
 */
#include "shell/data/remote_message/remote_message.repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "shell/data/app_update/app_update.repository.h"

namespace {

bool isTrue(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  bool ok = false;
  // Null, 2 and the text "true" all give false; the number 1 and the text "1" give true.
  return value.toLongLong(&ok) == 1 && ok;
}

// False only when the value is false or 0.
bool isNotFalse(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return true;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  // A value that cannot be read as a number counts as true, and so does 2; "0" gives false.
  return !(ok && number == 0);
}

// Empty text is kept as a value, so a default set through value_or replaces null but not an empty
// string.
std::optional<QString> optionalText(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  return value.toString();
}

std::optional<qint64> optionalInteger(const QVariant& value, const char* column) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  bool ok = false;
  // Numeric text is accepted, so "12" gives 12, while "12a" throws and costs the message its place
  // in the list.
  const qint64 number = value.toLongLong(&ok);
  if (!ok) throw std::invalid_argument(std::string(column) + " is not an integer");
  return number;
}

// An object given as JSON text or as a map; none for null or empty text.
std::optional<QJsonObject> jsonObject(const QVariant& value, const char* column) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  if (value.typeId() == QMetaType::QVariantMap) return QJsonObject::fromVariantMap(value.toMap());
  if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject();
  const QString text = value.toString();
  if (text.trimmed().isEmpty()) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  // Broken JSON yields a document without an object, so unreadable text and a valid list both end
  // in this exception.
  if (!document.isObject()) throw std::invalid_argument(std::string(column) + " is no JSON object");
  return document.object();
}

QStringList platformList(const QVariant& value) {
  static const QStringList all = {"ios", "android", "web", "macos", "windows", "linux"};
  // A missing platform list means every platform, as does blank text below.
  if (value.isNull() || !value.isValid()) return all;
  QJsonArray array;
  if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
    array = QJsonArray::fromVariantList(value.toList());
  } else {
    const QString text = value.toString();
    if (text.trimmed().isEmpty()) return all;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) throw std::invalid_argument("platforms is no JSON list");
    array = document.array();
  }
  QStringList platforms;
  for (const QJsonValue& entry : array) platforms << entry.toVariant().toString();
  // An explicit empty list stays empty and is not widened to all platforms.
  return platforms;
}

}  // namespace

TRemoteMessage TRemoteMessage::fromJson(const TRow& row) {
  TRemoteMessage m;
  m.id = row.value(QStringLiteral("id")).toString();
  // The id is the one column without which a row is refused; other missing columns get a default
  // or stay unset.
  if (m.id.isEmpty()) throw std::invalid_argument("id is missing");
  // Missing content becomes an empty object, whereas a missing audience stays unset and can be
  // told apart from an empty one.
  m.content = jsonObject(row.value(QStringLiteral("content")), "content").value_or(QJsonObject());
  m.level = optionalText(row.value(QStringLiteral("level"))).value_or(QStringLiteral("info"));
  m.presentation = optionalText(row.value(QStringLiteral("presentation"))).value_or(QStringLiteral("snackbar"));
  // Null switches blocking and repeat_on_startup off, but leaves show_immediately and is_active
  // on. Swapping isTrue and isNotFalse would therefore change rows that leave these columns empty.
  m.blocking = isTrue(row.value(QStringLiteral("blocking")));
  m.repeatOnStartup = isTrue(row.value(QStringLiteral("repeat_on_startup")));
  m.startAt = parseRowTime(row.value(QStringLiteral("start_at")));
  m.endAt = parseRowTime(row.value(QStringLiteral("end_at")));
  m.minAppVersion = optionalText(row.value(QStringLiteral("min_app_version")));
  m.maxAppVersion = optionalText(row.value(QStringLiteral("max_app_version")));
  m.minBuild = optionalInteger(row.value(QStringLiteral("min_build")), "min_build");
  m.maxBuild = optionalInteger(row.value(QStringLiteral("max_build")), "max_build");
  m.platforms = platformList(row.value(QStringLiteral("platforms")));
  m.priority = optionalInteger(row.value(QStringLiteral("priority")), "priority").value_or(0);
  m.showImmediately = isNotFalse(row.value(QStringLiteral("show_immediately")));
  m.dedupKey = optionalText(row.value(QStringLiteral("dedup_key")));
  m.revision = optionalInteger(row.value(QStringLiteral("revision")), "revision").value_or(1);
  m.audience = jsonObject(row.value(QStringLiteral("audience")), "audience");
  m.isActive = isNotFalse(row.value(QStringLiteral("is_active")));
  return m;
}

QList<TRemoteMessage> TRemoteMessageRepository::messagesFromRows(const QList<TRow>& rows) {
  QList<TRemoteMessage> messages;
  for (const TRow& row : rows) {
    // The try sits inside the loop so that one malformed row does not hide the others: of three
    // rows with a bad second one, the first and third are returned in their order.
    try {
      messages << TRemoteMessage::fromJson(row);
    } catch (const std::exception& error) {
      logger().data().w(QStringLiteral("Failed to parse remote_message: ") + QString::fromUtf8(error.what()));
    }
  }
  return messages;
}

QFuture<QList<TRemoteMessage>> TRemoteMessageRepository::getActive() {
  return onFailure(guarded<QList<TRow>>([&] {
           // Higher priority comes first, and among equals the later start. SQLite puts rows
           // without start_at last within their priority.
           return m_db->execute(
               QStringLiteral("SELECT * FROM remote_messages WHERE is_active = 1 ORDER BY priority DESC, start_at DESC"));
         })
      .then([](const QList<TRow>& rows) { return messagesFromRows(rows); }), [](const std::exception& error) {
        logger().data().e(QStringLiteral("Error getting active remote_messages: ") + QString::fromUtf8(error.what()));
        // A failed read looks like having no active messages; only the log shows the difference.
        return QList<TRemoteMessage>();
      });
}

std::unique_ptr<TRowsWatch> TRemoteMessageRepository::watchActive() {
  // priority carries its own DESC because the ascending flag is meant for the last column,
  // start_at. Together they give the order used by getActive.
  return m_db->watchTable(QStringLiteral("remote_messages"), {.where = QStringLiteral("is_active = 1"),
                                                               .orderBy = QStringLiteral("priority DESC, start_at"),
                                                               .ascending = false});
}

const TProvider<TRemoteMessageRepository> remoteMessageRepositoryProvider{
    "remoteMessageRepositoryProvider", [](TServiceContainer& c) {
      // The database is shared with the container, so it stays alive while this repository does.
      return std::make_shared<TRemoteMessageRepository>(c.readShared(powerSyncDataSourceProvider));
    }};
