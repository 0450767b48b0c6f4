#include "features/horoscopes/data/horoscope.model.h"

#include <QJsonValue>
#include <QTimeZone>
#include <QUrlQuery>
#include <QUuid>
#include <array>
#include <cmath>

#include "astro/chart/chart.strings.h"
#include "astro/settings/settings_data.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "astro/dates/parse.h"
#include "astro/timezone/timezone.h"
#include "astro/timezone/timezone_strings.h"
#include "features/horoscopes/domain/bloc/horoscope_form.state.h"

namespace {

QString horoscopeNewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString horoscopeFlagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// An empty id counts as none.
QString horoscopeIdOrNew(const QVariant& value) {
  const QString id = safeParseString(value);
  return id.isEmpty() ? horoscopeNewId() : id;
}

TAstroDateTime horoscopeDateTimeOrNow(const QVariant& value) {
  // The clock is read only when the value is missing: a list reads three moments of every row.
  if (std::optional<TAstroDateTime> moment = safeParseDateTime(value)) return *moment;
  return TAstroDateTime::currentLocal();
}

std::optional<double> horoscopeParseNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

// A link's coordinate: a finite number within ±limit degrees.
double horoscopeLinkCoordinate(const std::optional<double>& value, double limit, const char* what) {
  if (!value || !std::isfinite(*value) || std::abs(*value) > limit)
    throw std::invalid_argument(std::string("The ") + what + " is not a number from -" + std::to_string(int(limit)) + " to " + std::to_string(int(limit)));
  return *value;
}

QString horoscopeLinkText(const QString& text, int maxLength, const char* what) {
  if (text.size() > maxLength)
    throw std::invalid_argument(std::string("The ") + what + " is longer than " + std::to_string(maxLength) + " characters");
  return text;
}

}  // namespace

// ---- THoroscopeType

QString THoroscopeType::id() const {
  static const std::array<QString, 4> ids{QStringLiteral("natal"), QStringLiteral("event"), QStringLiteral("transit"),
                                          QStringLiteral("clock")};
  return ids[m_value];
}

THoroscopeType THoroscopeType::fromJson(const QString& name) {
  for (Value value : {natal, event, transit}) {
    if (THoroscopeType(value).id() == name) return value;
  }
  return clock;
}

TTranslatable THoroscopeType::getName() const {
  switch (m_value) {
    case natal:
      return TChartStrings::natal_chart;
    case event:
      return TChartStrings::event;
    case transit:
      return TChartStrings::transits;
    case clock:
      break;
  }
  return {};
}

// ---- link keys

QString THoroscopeShortKeys::forRole(const char* key, bool transit) {
  const QString text = QString::fromLatin1(key);
  return transit ? QStringLiteral("t") + text : text;
}

TMissingQueryParameter::TMissingQueryParameter(const QString& key)
    : std::runtime_error(("Missing query parameter: " + key).toStdString()) {}

QString THoroscopeQueryParams::required(const char* key, bool transit) const {
  const QString name = THoroscopeShortKeys::forRole(key, transit);
  const auto it = m_query.constFind(name);
  if (it == m_query.cend()) throw TMissingQueryParameter(name);
  return *it;
}

THoroscopeType THoroscopeQueryParams::getHoroscopeType() const {
  return THoroscopeType::fromJson(required(THoroscopeShortKeys::type, false));
}

QString THoroscopeQueryParams::getEventId() const { return required(THoroscopeShortKeys::eventId, false); }

bool THoroscopeQueryParams::hasTransits() const {
  return m_query.contains(THoroscopeShortKeys::forRole(THoroscopeShortKeys::timeStamp, true));
}

QString THoroscopeQueryParams::getName(bool transit) const {
  return transit ? QString() : required(THoroscopeShortKeys::name, false);
}

QString THoroscopeQueryParams::getLastName(bool transit) const {
  return transit ? QString() : required(THoroscopeShortKeys::lastName, false);
}

bool THoroscopeQueryParams::getTimeUnknown(bool transit) const {
  return m_query.value(THoroscopeShortKeys::forRole(THoroscopeShortKeys::timeUnknown, transit)) == QLatin1String("true");
}

bool THoroscopeQueryParams::getLocationUnknown(bool transit) const {
  return m_query.value(THoroscopeShortKeys::forRole(THoroscopeShortKeys::locationUnknown, transit)) ==
         QLatin1String("true");
}

std::optional<TAstroDateTime> THoroscopeQueryParams::getTimeStamp(bool transit) const {
  return TAstroDateTime::tryParseIso8601(required(THoroscopeShortKeys::timeStamp, transit));
}

QString THoroscopeQueryParams::getTimezone(bool transit) const { return required(THoroscopeShortKeys::timezone, transit); }

QString THoroscopeQueryParams::getLocation(bool transit) const { return required(THoroscopeShortKeys::location, transit); }

std::optional<double> THoroscopeQueryParams::getLatitude(bool transit) const {
  return horoscopeParseNumber(required(THoroscopeShortKeys::latitude, transit));
}

std::optional<double> THoroscopeQueryParams::getLongitude(bool transit) const {
  return horoscopeParseNumber(required(THoroscopeShortKeys::longitude, transit));
}

THoroscopeQuery decodeHoroscopeLinkQuery(const QString& encodedQuery) {
  // QUrlQuery keeps "+" as it is; a literal plus arrives as "%2B".
  QString text = encodedQuery;
  const QUrlQuery query(text.replace(QLatin1Char('+'), QStringLiteral("%20")));
  THoroscopeQuery parameters;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) parameters.insert(key, value);
  return parameters;
}

// ---- THoroscope

QString horoscopeDecimalText(double value) { return TSettingValue::textOf(value); }

THoroscope::THoroscope(THoroscopeInit init)
    : m_id(init.id ? *init.id : horoscopeNewId()),
      m_userId(std::move(init.userId)),
      m_type(init.horoscopeType),
      m_name(std::move(init.name)),
      m_lastName(std::move(init.lastName)),
      m_description(std::move(init.description)),
      m_timeUnknown(init.timeUnknown),
      m_locationUnknown(init.locationUnknown),
      m_timeStamp(init.timeStamp),
      m_timezone(std::move(init.timezone)),
      m_location(std::move(init.location)),
      m_latitude(init.latitude),
      m_longitude(init.longitude),
      m_isPublic(init.isPublic),
      m_createdAt(init.createdAt ? *init.createdAt : TAstroDateTime::currentLocal()),
      m_updatedAt(init.updatedAt ? *init.updatedAt : TAstroDateTime::currentLocal()),
      m_event(std::move(init.event)) {
  computeCacheKey();
}

namespace {

// The chart's input written into a new record's values or its changes, whose fields share the names.
template <typename Fields>
Fields horoscopeFieldsWithChartInput(Fields fields, const TChartInput& chart) {
  fields.timeStamp = chart.dateTime;
  fields.timezone = chart.timezone;
  fields.latitude = chart.latitude;
  fields.longitude = chart.longitude;
  fields.timeUnknown = chart.timeUnknown;
  fields.locationUnknown = chart.locationUnknown;
  return fields;
}

}  // namespace

THoroscope::THoroscope(THoroscopeInit init, const TChartInput& chart)
    : THoroscope(horoscopeFieldsWithChartInput(std::move(init), chart)) {}

void THoroscope::computeCacheKey() {
  // The reading's own milliseconds: two readings never share them, whatever the running system's zone does
  // at that hour. A reading in universal time is marked, since its zone is not applied.
  QString moment = QString::number(m_timeStamp.msecsSinceEpoch());
  if (m_timeStamp.isUtc()) moment += QLatin1Char('Z');
  m_cacheKey = moment + QLatin1Char(':') + horoscopeDecimalText(m_latitude) + QLatin1Char(':') +
               horoscopeDecimalText(m_longitude) + QLatin1Char(':') + m_timezone + QLatin1Char(':') +
               horoscopeFlagText(m_timeUnknown) + QLatin1Char(':') + horoscopeFlagText(m_locationUnknown);
}

THoroscope THoroscope::copyWith(const THoroscopeChanges& c) const {
  THoroscope copy = *this;
  if (c.userId) copy.m_userId = *c.userId;
  if (c.horoscopeType) copy.m_type = *c.horoscopeType;
  if (c.name) copy.m_name = *c.name;
  if (c.lastName) copy.m_lastName = *c.lastName;
  if (c.description) copy.m_description = *c.description;
  if (c.timeUnknown) copy.m_timeUnknown = *c.timeUnknown;
  if (c.locationUnknown) copy.m_locationUnknown = *c.locationUnknown;
  if (c.timeStamp) copy.m_timeStamp = *c.timeStamp;
  if (c.timezone) copy.m_timezone = *c.timezone;
  if (c.location) copy.m_location = *c.location;
  if (c.latitude) copy.m_latitude = *c.latitude;
  if (c.longitude) copy.m_longitude = *c.longitude;
  if (c.isPublic) copy.m_isPublic = *c.isPublic;
  copy.m_updatedAt = TAstroDateTime::currentLocal();
  copy.computeCacheKey();
  return copy;
}

THoroscope THoroscope::copyWith(const THoroscopeChanges& changes, const TChartInput& chart) const {
  return copyWith(horoscopeFieldsWithChartInput(changes, chart));
}

QString THoroscope::getFullName() const {
  if (m_type == THoroscopeType::event && m_event) return m_event->getName();
  const QString last = m_lastName.value_or(QString()).trimmed();
  return last.isEmpty() ? m_name : m_name + QLatin1Char(' ') + last;
}

QJsonObject THoroscope::toJson() const {
  QJsonObject json{{QStringLiteral("id"), m_id}, {QStringLiteral("user_id"), m_userId}, {QStringLiteral("name"), m_name}};
  if (m_type == THoroscopeType::natal)
    json.insert(QStringLiteral("last_name"), m_lastName ? QJsonValue(*m_lastName) : QJsonValue(QJsonValue::Null));
  json.insert(QStringLiteral("description"), m_description ? QJsonValue(*m_description) : QJsonValue(QJsonValue::Null));
  json.insert(QStringLiteral("time_unknown"), m_timeUnknown);
  json.insert(QStringLiteral("location_unknown"), m_locationUnknown);
  json.insert(QStringLiteral("time_stamp"), m_timeStamp.toIso8601String());
  json.insert(QStringLiteral("timezone"), m_timezone);
  json.insert(QStringLiteral("location"), m_location);
  json.insert(QStringLiteral("latitude"), m_latitude);
  json.insert(QStringLiteral("longitude"), m_longitude);
  json.insert(QStringLiteral("created_at"), m_createdAt.toIso8601String());
  json.insert(QStringLiteral("updated_at"), m_updatedAt.toIso8601String());
  return json;
}

THoroscope THoroscope::fromJson(const QVariantMap& json) {
  // Literal keys: no text is built per lookup (a list reads every row this way).
  const auto text = [&json](const QString& key) { return safeParseString(json.value(key)); };
  const auto flag = [&json](const QString& key) { return safeParseBool(json.value(key)); };
  const auto number = [&json](const QString& key) { return safeParseDouble(json.value(key)); };
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = text(QStringLiteral("name")),
                     .timeStamp = horoscopeDateTimeOrNow(json.value(QStringLiteral("time_stamp"))),
                     .timezone = text(QStringLiteral("timezone")),
                     .location = text(QStringLiteral("location")),
                     .latitude = number(QStringLiteral("latitude")),
                     .longitude = number(QStringLiteral("longitude")),
                     .timeUnknown = flag(QStringLiteral("time_unknown")),
                     .locationUnknown = flag(QStringLiteral("location_unknown")),
                     .userId = text(QStringLiteral("user_id")),
                     .id = horoscopeIdOrNew(json.value(QStringLiteral("id"))),
                     .lastName = text(QStringLiteral("last_name")),
                     .description = text(QStringLiteral("description")),
                     .isPublic = false,
                     .createdAt = horoscopeDateTimeOrNow(json.value(QStringLiteral("created_at"))),
                     .updatedAt = horoscopeDateTimeOrNow(json.value(QStringLiteral("updated_at"))),
                     .event = nullptr});
}

THoroscopeQuery THoroscope::toQueryParameters(std::optional<THoroscopeType> type) const {
  using K = THoroscopeShortKeys;
  THoroscopeQuery query;
  const bool transit = m_type == THoroscopeType::transit;
  if (!transit) {
    query.insert(K::type, (type ? *type : m_type).id());
    const bool isEvent = m_type == THoroscopeType::event;
    if (isEvent && (!type || *type == THoroscopeType::event)) query.insert(K::eventId, m_event ? m_event->id() : QString());
    query.insert(K::name, isEvent && m_event ? m_event->getName() : m_name);
    query.insert(K::lastName, m_lastName.value_or(QString()));
  }
  query.insert(K::forRole(K::timeUnknown, transit), horoscopeFlagText(m_timeUnknown));
  query.insert(K::forRole(K::locationUnknown, transit), horoscopeFlagText(m_locationUnknown));
  query.insert(K::forRole(K::timeStamp, transit), m_timeStamp.toIso8601String());
  query.insert(K::forRole(K::timezone, transit), m_timezone);
  query.insert(K::forRole(K::location, transit), m_location);
  query.insert(K::forRole(K::latitude, transit), horoscopeDecimalText(m_latitude));
  query.insert(K::forRole(K::longitude, transit), horoscopeDecimalText(m_longitude));
  return query;
}

std::optional<THoroscope> THoroscope::fromQueryParameters(const THoroscopeQuery& query,
                                                          std::optional<THoroscopeType> horoscopeType) {
  const THoroscopeQueryParams params(query);
  const THoroscopeType type = horoscopeType ? *horoscopeType : params.getHoroscopeType();
  const bool transit = type == THoroscopeType::transit;
  try {
    // A link comes from anyone: only data the form itself could have made opens a chart.
    const std::optional<TAstroDateTime> timeStamp = params.getTimeStamp(transit);
    if (!timeStamp) throw std::invalid_argument("The time stamp is not a date-time");
    if (!timeStamp->isInSupportedYears()) throw std::invalid_argument("The time stamp is outside the supported years");
    const QString timezone = params.getTimezone(transit);
    if (!isKnownTimeZone(timezone)) throw std::invalid_argument(("Unknown time zone: " + timezone).toStdString());
    const double latitude = horoscopeLinkCoordinate(params.getLatitude(transit), 90, "latitude");
    const double longitude = horoscopeLinkCoordinate(params.getLongitude(transit), 180, "longitude");
    const QString name = horoscopeLinkText(params.getName(transit), THoroscopeFormLimits::nameMax, "name");
    const QString lastName = horoscopeLinkText(params.getLastName(transit), THoroscopeFormLimits::lastNameMax, "last name");
    const QString location = horoscopeLinkText(params.getLocation(transit), THoroscopeFormLimits::locationMax, "place");
    return THoroscope({.horoscopeType = type,
                       .name = name,
                       .timeStamp = *timeStamp,
                       .timezone = timezone,
                       .location = location,
                       .latitude = latitude,
                       .longitude = longitude,
                       .timeUnknown = params.getTimeUnknown(transit),
                       .locationUnknown = params.getLocationUnknown(transit),
                       .userId = QString(),
                       .id = std::nullopt,
                       .lastName = lastName,
                       .description = std::nullopt,
                       .isPublic = false,
                       .createdAt = std::nullopt,
                       .updatedAt = std::nullopt,
                       .event = nullptr});
  } catch (...) {
    logger().domain().e(QStringLiteral("Error creating horoscope from query parameters: ") +
                        errorText(std::current_exception()));
    return std::nullopt;
  }
}

bool THoroscope::operator==(const THoroscope& o) const {
  const bool sameEvent = m_event == o.m_event || (m_event && o.m_event && m_event->equals(*o.m_event));
  return m_id == o.m_id && m_userId == o.m_userId && m_type == o.m_type && m_name == o.m_name &&
         m_lastName == o.m_lastName && m_description == o.m_description && m_timeUnknown == o.m_timeUnknown &&
         m_locationUnknown == o.m_locationUnknown && m_timeStamp == o.m_timeStamp && m_timezone == o.m_timezone &&
         m_location == o.m_location && m_latitude == o.m_latitude && m_longitude == o.m_longitude &&
         m_isPublic == o.m_isPublic && m_createdAt == o.m_createdAt && sameEvent;
}
