/*
 * Implements the records for configurations and themes and their conversion to and from JSON. Both
 * kinds share the id, name and settings handling of the base class; a theme adds its lightness.
 * Whether a record is the built-in one is worked out from its id at construction.
 */
#include "astro/settings/horoscope_settings.h"

#include <stdexcept>

namespace {
const QString& configurationDefaultId() {
  static const QString id = QString::fromUtf16(defaultConfigurationId);
  return id;
}
bool isDefaultThemeId(const QString& id) {
  static const QString light = QString::fromUtf16(defaultLightThemeId);
  static const QString dark = QString::fromUtf16(defaultDarkThemeId);
  return id == light || id == dark;
}
}  // namespace

TSettings::TSettings(QString collectionId, QString name, TSettingsData data, bool isDefault)
    : m_collectionId(std::move(collectionId)),
      m_name(std::move(name)),
      m_data(std::move(data)),
      m_isDefault(isDefault) {}

// Replaces the whole map instead of merging, so settings the other record lacks disappear from
// this one.
void TSettings::copyValuesFrom(const TSettings& other) { m_data = other.m_data; }

TSettings::JsonFields TSettings::readJson(const QJsonObject& json, const char* kind) {
  const auto fail = [kind](const char* field) {
    throw std::invalid_argument(std::string("Invalid ") + kind + " record: \"" + field +
                                "\" is missing or of the wrong type");
  };
  // An absent key yields an undefined value, which fails the type checks below just like a wrong
  // type. The checks run in order and the first failure is the one reported; an empty text passes.
  const QJsonValue id = json.value(QLatin1String("collection_id"));
  const QJsonValue name = json.value(QLatin1String("name"));
  const QJsonValue data = json.value(QLatin1String("data"));
  if (!id.isString()) fail("collection_id");
  if (!name.isString()) fail("name");
  if (!data.isObject()) fail("data");
  return {id.toString(), name.toString(), TSettingsData::fromJson(data.toObject())};
}

QJsonObject TSettings::writeJson() const {
  return QJsonObject{{QStringLiteral("collection_id"), m_collectionId},
                     {QStringLiteral("name"), m_name},
                     {QStringLiteral("data"), m_data.toJson()}};
}

THoroscopeConfiguration::THoroscopeConfiguration(QString collectionId, QString name, TSettingsData data)
    : TSettings(collectionId, std::move(name), std::move(data), collectionId == configurationDefaultId()) {}

THoroscopeConfiguration THoroscopeConfiguration::copyWith(std::optional<QString> collectionId,
                                                          std::optional<QString> name,
                                                          std::optional<TSettingsData> data) const {
  // Goes through the constructor, so the default flag follows the new id: a copy of the built-in
  // under another id is no longer the default.
  return THoroscopeConfiguration(collectionId.value_or(this->collectionId()), name.value_or(this->name()),
                                 data ? std::move(*data) : this->data());
}

THoroscopeConfiguration THoroscopeConfiguration::fromJson(const QJsonObject& json) {
  auto fields = readJson(json, "configuration");
  return THoroscopeConfiguration(std::move(fields.collectionId), std::move(fields.name), std::move(fields.data));
}

THoroscopeTheme::THoroscopeTheme(QString collectionId, QString name, bool isLight, TSettingsData data)
    : TSettings(collectionId, std::move(name), std::move(data), isDefaultThemeId(collectionId)), m_isLight(isLight) {}

THoroscopeTheme THoroscopeTheme::copyWith(std::optional<QString> collectionId, std::optional<QString> name,
                                          std::optional<TSettingsData> data) const {
  // The lightness is carried over, as copyWith offers no way to change it.
  return THoroscopeTheme(collectionId.value_or(this->collectionId()), name.value_or(this->name()), m_isLight,
                         data ? std::move(*data) : this->data());
}

QJsonObject THoroscopeTheme::toJson() const {
  QJsonObject json = writeJson();
  json.insert(QStringLiteral("is_light"), m_isLight);
  return json;
}

THoroscopeTheme THoroscopeTheme::fromJson(const QJsonObject& json) {
  auto fields = readJson(json, "theme");
  const QJsonValue isLight = json.value(QLatin1String("is_light"));
  // Absent and null are accepted and read as light below. Other types throw, so a number 1 is
  // refused here although the database rows accept it.
  if (!isLight.isUndefined() && !isLight.isNull() && !isLight.isBool())
    throw std::invalid_argument("Invalid theme record: \"is_light\" is not a boolean");
  return THoroscopeTheme(std::move(fields.collectionId), std::move(fields.name),
                         isLight.isBool() ? isLight.toBool() : true, std::move(fields.data));
}
