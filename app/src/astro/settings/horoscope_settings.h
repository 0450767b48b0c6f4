// Configuration and theme records: an id, a name and a flat settings map read and written per setting
// by the objects' configurables.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "astro/settings/settings_data.h"

// Ids of the built-in records; they exist only in code and are never stored.
inline constexpr char16_t defaultConfigurationId[] = u"268ca6a6-f884-4b88-9794-d8dad4d1de35";
inline constexpr char16_t defaultLightThemeId[] = u"df37e092-f5d9-4f39-9e68-42e9e2073cb9";
inline constexpr char16_t defaultDarkThemeId[] = u"48f50ca9-1d7b-4f42-a6f7-051fd210ed02";

class TSettings {
 public:
  const QString& collectionId() const { return m_collectionId; }
  const QString& name() const { return m_name; }
  const TSettingsData& data() const { return m_data; }
  TSettingsData& data() { return m_data; }

  // The built-in record of its kind (answers without looking further).
  bool isDefault() const { return m_isDefault; }

  // Replaces this record's settings by the other's, in its order; id, name and lightness stay.
  void copyValuesFrom(const TSettings& other);

  bool operator==(const TSettings& other) const = default;

 protected:
  TSettings(QString collectionId, QString name, TSettingsData data, bool isDefault);

  // The fields every record's JSON carries; a missing or mistyped one is an error.
  struct JsonFields {
    QString collectionId;
    QString name;
    TSettingsData data;
  };
  static JsonFields readJson(const QJsonObject& json, const char* kind);
  QJsonObject writeJson() const;

 private:
  QString m_collectionId;
  QString m_name;
  TSettingsData m_data;
  bool m_isDefault = false;
};

class THoroscopeConfiguration : public TSettings {
 public:
  THoroscopeConfiguration(QString collectionId, QString name, TSettingsData data = {});

  THoroscopeConfiguration copyWith(std::optional<QString> collectionId = {}, std::optional<QString> name = {},
                                   std::optional<TSettingsData> data = {}) const;

  QJsonObject toJson() const { return writeJson(); }
  // Needs "collection_id", "name" (texts) and "data" (object); throws std::invalid_argument otherwise.
  static THoroscopeConfiguration fromJson(const QJsonObject& json);

  bool operator==(const THoroscopeConfiguration& other) const = default;
};

class THoroscopeTheme : public TSettings {
 public:
  THoroscopeTheme(QString collectionId, QString name, bool isLight, TSettingsData data = {});

  bool isLight() const { return m_isLight; }

  THoroscopeTheme copyWith(std::optional<QString> collectionId = {}, std::optional<QString> name = {},
                           std::optional<TSettingsData> data = {}) const;

  QJsonObject toJson() const;
  // As a configuration, plus "is_light" (boolean); missing or null reads as light.
  static THoroscopeTheme fromJson(const QJsonObject& json);

  bool operator==(const THoroscopeTheme& other) const = default;

 private:
  bool m_isLight = true;
};
