/*
 * Converts between database rows and the header models, and assembles full records from a header
 * row plus its settings rows. Writing puts times out as UTC text and lightness as a number;
 * reading is lenient and replaces missing or unreadable values instead of throwing.
 */
#include "astro/settings/horoscope_settings.model.h"

#include "astro/dates/parse.h"

namespace {
// Moments of a row are written in UTC, as the server writes them.
QString isoText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// Accepts a ready QDateTime or ISO text. Null, absent and unparseable values all end as nullopt,
// so the caller can't tell them apart.
std::optional<QDateTime> readTime(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  QDateTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
                                                          : QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time;
}

void putHeader(QVariantMap& row, const QString& id, const QString& userId, const QString& name,
               const std::optional<QDateTime>& createdAt, const QDateTime& updatedAt) {
  row.insert(QStringLiteral("id"), id);
  row.insert(QStringLiteral("user_id"), userId);
  row.insert(QStringLiteral("name"), name);
  if (createdAt) row.insert(QStringLiteral("created_at"), isoText(*createdAt));
  row.insert(QStringLiteral("updated_at"), isoText(updatedAt));
}

// Lightness may arrive as a boolean, a number or text. Text must be exactly "1", so "0" and "true"
// both give false. An absent column has no type, reaches the default branch and reads as light.
bool readIsLight(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::QString:
      return value.toString() == QLatin1String("1");
    default:
      return value.isValid() && !value.isNull() ? value.toDouble() != 0 : true;
  }
}

TSettingsData settingsFromRows(const QList<QVariantMap>& rows) {
  TSettingsData data;
  for (const QVariantMap& row : rows)
    data.insert(row.value(QStringLiteral("setting_key")).toString(), row.value(QStringLiteral("setting_value")));
  return data;
}
}  // namespace

QVariantMap THoroscopeConfigurationModel::toJson() const {
  QVariantMap row;
  putHeader(row, id, userId, name, createdAt, updatedAt);
  return row;
}

THoroscopeConfigurationModel THoroscopeConfigurationModel::fromJson(const QVariantMap& row) {
  // The values fill the struct by position, so their order must match its members. A missing
  // creation time stays absent, whereas a missing update time becomes an invalid QDateTime.
  return {safeParseString(row.value(QStringLiteral("id"))), safeParseString(row.value(QStringLiteral("user_id"))),
          safeParseString(row.value(QStringLiteral("name"))), readTime(row.value(QStringLiteral("created_at"))),
          readTime(row.value(QStringLiteral("updated_at"))).value_or(QDateTime())};
}

QVariantMap THoroscopeThemeModel::toJson() const {
  QVariantMap row;
  putHeader(row, id, userId, name, createdAt, updatedAt);
  // Written as an integer, which readIsLight turns back through its numeric branch: 1 gives true
  // and 0 gives false.
  row.insert(QStringLiteral("is_light"), isLight ? 1 : 0);
  return row;
}

THoroscopeThemeModel THoroscopeThemeModel::fromJson(const QVariantMap& row) {
  return {safeParseString(row.value(QStringLiteral("id"))),
          safeParseString(row.value(QStringLiteral("user_id"))),
          safeParseString(row.value(QStringLiteral("name"))),
          readIsLight(row.value(QStringLiteral("is_light"))),
          readTime(row.value(QStringLiteral("created_at"))),
          readTime(row.value(QStringLiteral("updated_at"))).value_or(QDateTime())};
}

THoroscopeConfiguration configurationFromRows(const QVariantMap& header, const QList<QVariantMap>& settingsRows) {
  // Only id and name are taken from the header; the owner and the times have no place in the
  // record.
  return THoroscopeConfiguration(safeParseString(header.value(QStringLiteral("id"))),
                                 safeParseString(header.value(QStringLiteral("name"))), settingsFromRows(settingsRows));
}

THoroscopeTheme themeFromRows(const QVariantMap& header, const QList<QVariantMap>& settingsRows) {
  // The lightness comes from the header row, not from the settings rows.
  return THoroscopeTheme(safeParseString(header.value(QStringLiteral("id"))),
                         safeParseString(header.value(QStringLiteral("name"))),
                         readIsLight(header.value(QStringLiteral("is_light"))), settingsFromRows(settingsRows));
}
