// Header rows of stored configurations and themes, and the records read back from a header row and its
// settings rows (tables "horoscope_configuration_settings" and "horoscope_theme_settings").
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "astro/settings/horoscope_settings.h"

struct THoroscopeConfigurationModel {
  QString id;
  QString userId;
  QString name;
  std::optional<QDateTime> createdAt;  // left out of the row when absent, so an update keeps the stored time
  QDateTime updatedAt;

  // Columns "id", "user_id", "name", "created_at" (when present), "updated_at"; times as local ISO-8601.
  QVariantMap toJson() const;
  static THoroscopeConfigurationModel fromJson(const QVariantMap& row);

  bool operator==(const THoroscopeConfigurationModel&) const = default;
};

struct THoroscopeThemeModel {
  QString id;
  QString userId;
  QString name;
  bool isLight = true;  // stored as 1 or 0
  std::optional<QDateTime> createdAt;
  QDateTime updatedAt;

  QVariantMap toJson() const;
  static THoroscopeThemeModel fromJson(const QVariantMap& row);

  bool operator==(const THoroscopeThemeModel&) const = default;
};

// A record from its header row and its settings rows in the order they come (a later row with the same
// "setting_key" replaces the earlier value). A missing name reads as "".
THoroscopeConfiguration configurationFromRows(const QVariantMap& header, const QList<QVariantMap>& settingsRows);
// As above; "is_light" is true for true, a number other than 0, or the text "1".
THoroscopeTheme themeFromRows(const QVariantMap& header, const QList<QVariantMap>& settingsRows);
