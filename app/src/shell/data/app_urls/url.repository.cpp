/*
 * Looks up the active address for a key in app_urls and returns its German or English form. getUrl
 * queries the database, converts the row with TUrl::fromRow and falls back to the caller's address
 * when no row is found or something fails. TUrl can also be written as JSON under the column names
 * it is read from.
 */
#include "shell/data/app_urls/url.repository.h"

#include "core/locale/localization.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "shell/data/app_update/app_update.repository.h"

TUrl TUrl::fromRow(const TRow& row) {
  TUrl url;
  url.id = row.value(QStringLiteral("id")).toString();
  url.key = row.value(QStringLiteral("key")).toString();
  url.urlEn = row.value(QStringLiteral("url_en")).toString();
  url.urlDe = row.value(QStringLiteral("url_de")).toString();
  const QVariant description = row.value(QStringLiteral("description"));
  // Null leaves the description unset and toJson then omits it, while an empty text is kept and
  // written.
  if (!description.isNull()) url.description = description.toString();
  const QVariant active = row.value(QStringLiteral("is_active"));
  // The column may hold a boolean or a number. Only 1 counts as active among numbers, so null, 0
  // and 2 all give false.
  url.isActive = active.typeId() == QMetaType::Bool ? active.toBool() : active.toLongLong() == 1;
  url.createdAt = parseRowTime(row.value(QStringLiteral("created_at")));
  url.updatedAt = parseRowTime(row.value(QStringLiteral("updated_at")));
  return url;
}

QJsonObject TUrl::toJson() const {
  // is_active is written as a boolean, which fromRow accepts beside the stored number.
  QJsonObject json{{"id", id}, {"key", key}, {"url_en", urlEn}, {"url_de", urlDe}, {"is_active", isActive}};
  if (description) json.insert("description", *description);
  if (createdAt) json.insert("created_at", createdAt->toUTC().toString(Qt::ISODateWithMs));
  if (updatedAt) json.insert("updated_at", updatedAt->toUTC().toString(Qt::ISODateWithMs));
  return json;
}

QString TUrl::toString() const {
  return QStringLiteral("TUrl(key: %1, en: %2, de: %3)").arg(key, urlEn, urlDe);
}

QFuture<QString> TUrlRepository::getUrl(const QString& key, const QLocale& locale, const QString& fallbackUrl) {
  // The language is settled before the query, so the continuation needs only this flag. Every
  // language code other than "de" gets the English address.
  const bool german = TLocalization::languageCode(locale) == QLatin1String("de");
  return onFailure(guarded<QList<TRow>>([&] {
           return m_db->execute(QStringLiteral("SELECT * FROM app_urls WHERE key = ? AND is_active = 1 LIMIT 1"), {key});
         })
      .then([german, fallbackUrl](const QList<TRow>& rows) {
        if (rows.isEmpty()) return fallbackUrl;
        const TUrl url = TUrl::fromRow(rows.first());
        return german ? url.urlDe : url.urlEn;
      }), [key, fallbackUrl](const std::exception& error) {
        logger().data().e(QStringLiteral("Error getting URL for key %1: %2").arg(key, QString::fromUtf8(error.what())));
        // The caller gets an ordinary finished result even on failure, so only the log tells an
        // error from a key without an active row.
        return fallbackUrl;
      });
}

const TProvider<TUrlRepository> urlRepositoryProvider{"urlRepositoryProvider", [](TServiceContainer& c) {
                                                        return std::make_shared<TUrlRepository>(
                                                            c.readShared(powerSyncDataSourceProvider));
                                                      }};
