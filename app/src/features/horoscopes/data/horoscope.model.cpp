/*
 * Keeps a horoscope as a value over a shared record and converts it to and from stored rows and
 * link parameters. Rows and links end in the constructor from THoroscopeInit, while copyWith
 * changes a copy of the record; both paths compute the cache key last. Stored rows are read
 * leniently, with a substitute for an unreadable moment or coordinate, whereas a bad moment, zone,
 * coordinate or overlong text in a link yields no horoscope. One link can carry a chart and its
 * transit side by side, since forRole gives the transit its own keys.
 */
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

// The readers of link flags compare with exactly "true", and the cache key contains these texts,
// so both depend on this spelling.
QString horoscopeFlagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// An empty id counts as none.
QString horoscopeIdOrNew(const QVariant& value) {
  const QString id = safeParseString(value);
  return id.isEmpty() ? horoscopeNewId() : id;
}

// A record's own moments are instants, kept in UTC as they are written.
TAstroDateTime horoscopeNow() { return TAstroDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), true); }

// For created_at and updated_at, which are instants; a birth time goes through
// horoscopeReadingOrNow instead.
TAstroDateTime horoscopeDateTimeOrNow(const QVariant& value) {
  // The clock is read only when the value is missing: a list reads three moments of every row.
  if (std::optional<TAstroDateTime> moment = safeParseDateTime(value)) return *moment;
  return horoscopeNow();
}

// A birth time is a wall-clock reading, so a missing one is the local clock's reading now.
TAstroDateTime horoscopeReadingOrNow(const QVariant& value) {
  if (std::optional<TAstroDateTime> moment = safeParseDateTime(value)) return *moment;
  return TAstroDateTime::currentLocal();
}

// A stored coordinate off the globe (another client wrote it) is unreadable, and reads as 0 like a text that
// is no number.
double horoscopeStoredCoordinate(const QVariant& value, double limit) {
  const double number = safeParseDouble(value);
  // A latitude of 95 becomes 0, not 90. NaN fails the comparison and becomes 0 as well.
  return std::abs(number) <= limit ? number : 0.0;
}

std::optional<double> horoscopeParseNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

// A link's coordinate: a finite number within ±limit degrees.
double horoscopeLinkCoordinate(const std::optional<double>& value, double limit, const char* what) {
  // NaN needs the isfinite test, because it would pass the comparison with the limit. The limit
  // itself is allowed.
  if (!value || !std::isfinite(*value) || std::abs(*value) > limit)
    throw std::invalid_argument(std::string("The ") + what + " is not a number from -" + std::to_string(int(limit)) + " to " + std::to_string(int(limit)));
  return *value;
}

// An overlong text is refused, not shortened. size() counts UTF-16 units, so a character outside
// the basic plane, such as most emoji, counts as two.
QString horoscopeLinkText(const QString& text, int maxLength, const char* what) {
  if (text.size() > maxLength)
    throw std::invalid_argument(std::string("The ") + what + " is longer than " + std::to_string(maxLength) + " characters");
  return text;
}

}  // namespace

// ---- THoroscopeType

QString THoroscopeType::id() const {
  // Indexed by the enumeration's number, so the order here must follow the enumeration.
  static const std::array<QString, 4> ids{QStringLiteral("natal"), QStringLiteral("event"), QStringLiteral("transit"),
                                          QStringLiteral("clock")};
  return ids[m_value];
}

// Any other text, even an empty or misspelt one, gives clock and no error, unlike
// TEventType::fromString, which throws.
THoroscopeType THoroscopeType::fromJson(const QString& name) {
  for (Value value : {natal, event, transit}) {
    if (THoroscopeType(value).id() == name) return value;
  }
  return clock;
}

TTranslatable THoroscopeType::getName() const {
  // Without a default branch a compiler can warn when a new type has no case here. Only clock is
  // left without a name and gets the empty text.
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

// Throws only when the key is absent; a key with an empty value returns the empty text. The
// exception names the key with its transit prefix.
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
  // The transit's time stamp stands for the transit as a whole; whether its other keys are present
  // shows only when they are read.
  return m_query.contains(THoroscopeShortKeys::forRole(THoroscopeShortKeys::timeStamp, true));
}

QString THoroscopeQueryParams::getName(bool transit) const {
  // toQueryParameters writes no names for a transit, so asking for one gives an empty text where
  // required would throw.
  return transit ? QString() : required(THoroscopeShortKeys::name, false);
}

QString THoroscopeQueryParams::getLastName(bool transit) const {
  return transit ? QString() : required(THoroscopeShortKeys::lastName, false);
}

bool THoroscopeQueryParams::getTimeUnknown(bool transit) const {
  // An absent flag reads as false and does not throw. "True" and "1" are false as well.
  return m_query.value(THoroscopeShortKeys::forRole(THoroscopeShortKeys::timeUnknown, transit)) == QLatin1String("true");
}

bool THoroscopeQueryParams::getLocationUnknown(bool transit) const {
  return m_query.value(THoroscopeShortKeys::forRole(THoroscopeShortKeys::locationUnknown, transit)) ==
         QLatin1String("true");
}

std::optional<TAstroDateTime> THoroscopeQueryParams::getTimeStamp(bool transit) const {
  // Two failures stay apart here: an absent key throws, while an unreadable text gives nullopt.
  return TAstroDateTime::tryParseIso8601(required(THoroscopeShortKeys::timeStamp, transit));
}

QString THoroscopeQueryParams::getTimezone(bool transit) const { return required(THoroscopeShortKeys::timezone, transit); }

QString THoroscopeQueryParams::getLocation(bool transit) const { return required(THoroscopeShortKeys::location, transit); }

std::optional<double> THoroscopeQueryParams::getLatitude(bool transit) const {
  // As with the time stamp, an absent key throws and a text that is no number gives nullopt; the
  // range is checked later by horoscopeLinkCoordinate.
  return horoscopeParseNumber(required(THoroscopeShortKeys::latitude, transit));
}

std::optional<double> THoroscopeQueryParams::getLongitude(bool transit) const {
  return horoscopeParseNumber(required(THoroscopeShortKeys::longitude, transit));
}

THoroscopeQuery decodeHoroscopeLinkQuery(const QString& encodedQuery) {
  // QUrlQuery keeps "+" as it is; a literal plus arrives as "%2B".
  QString text = encodedQuery;
  // A "+" stands for a blank and has to be replaced before decoding, while a real plus is still
  // "%2B": "a+b%2Bc" becomes "a b+c". Done afterwards, the replacement would turn both into
  // blanks.
  const QUrlQuery query(text.replace(QLatin1Char('+'), QStringLiteral("%20")));
  THoroscopeQuery parameters;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) parameters.insert(key, value);
  return parameters;
}

// ---- THoroscope

QString horoscopeDecimalText(double value) { return TSettingValue::textOf(value); }

// Takes the record as it is, so the caller must have computed its cache key.
THoroscope::THoroscope(std::shared_ptr<THoroscopeRecord> record) : d(std::move(record)) {}

THoroscope::THoroscope(THoroscopeInit init) {
  auto record = std::make_shared<THoroscopeRecord>();
  // Only an absent id is replaced; an empty one given on purpose is kept. Rows with an empty id
  // are handled before, in horoscopeIdOrNew.
  record->id = init.id ? *init.id : horoscopeNewId();
  record->userId = std::move(init.userId);
  record->type = init.horoscopeType;
  record->name = std::move(init.name);
  record->lastName = std::move(init.lastName);
  record->description = std::move(init.description);
  record->timeUnknown = init.timeUnknown;
  record->locationUnknown = init.locationUnknown;
  record->timeStamp = init.timeStamp;
  record->timezone = std::move(init.timezone);
  record->location = std::move(init.location);
  record->latitude = init.latitude;
  record->longitude = init.longitude;
  record->isPublic = init.isPublic;
  record->createdAt = init.createdAt ? *init.createdAt : horoscopeNow();
  record->updatedAt = init.updatedAt ? *init.updatedAt : horoscopeNow();
  record->event = std::move(init.event);
  // Has to follow the assignments above, since the key is built from the record's fields.
  computeCacheKey(*record);
  d = std::move(record);
}

namespace {

// The chart's input written into a new record's values or its changes, whose fields share the names.
template <typename Fields>
Fields horoscopeFieldsWithChartInput(Fields fields, const TChartInput& chart) {
  // These six values replace whatever the argument held for them. In a set of changes the
  // assignment also marks them as present, so copyWith applies all six. The place's name is not
  // part of the chart's input and stays as given.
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

// The key consists of moment, latitude, longitude, zone and the two flags, joined by colons. Name,
// id and the record's own dates are left out, so horoscopes with equal chart input share a key. A
// new field that influences the chart must be added here, or different charts would get the same
// key.
void THoroscope::computeCacheKey(THoroscopeRecord& r) {
  // The reading's own milliseconds: two readings never share them, whatever the running system's zone does
  // at that hour. A reading in universal time is marked, since its zone is not applied.
  QString moment = QString::number(r.timeStamp.msecsSinceEpoch());
  // The reading 1970-01-01 00:00 gives "0" as a local time and "0Z" as universal time.
  if (r.timeStamp.isUtc()) moment += QLatin1Char('Z');
  r.cacheKey = moment + QLatin1Char(':') + horoscopeDecimalText(r.latitude) + QLatin1Char(':') +
               horoscopeDecimalText(r.longitude) + QLatin1Char(':') + r.timezone + QLatin1Char(':') +
               horoscopeFlagText(r.timeUnknown) + QLatin1Char(':') + horoscopeFlagText(r.locationUnknown);
  // Frees the spare room left by the appending, since the key is kept as long as the record.
  r.cacheKey.squeeze();
}

THoroscope THoroscope::copyWith(const THoroscopeChanges& c) const {
  // Other THoroscope values may share the record behind d, so the changes go into a copy. Id,
  // createdAt and event cannot be changed this way and are carried over.
  auto copy = std::make_shared<THoroscopeRecord>(*d);
  if (c.userId) copy->userId = *c.userId;
  if (c.horoscopeType) copy->type = *c.horoscopeType;
  if (c.name) copy->name = *c.name;
  if (c.lastName) copy->lastName = *c.lastName;
  if (c.description) copy->description = *c.description;
  if (c.timeUnknown) copy->timeUnknown = *c.timeUnknown;
  if (c.locationUnknown) copy->locationUnknown = *c.locationUnknown;
  if (c.timeStamp) copy->timeStamp = *c.timeStamp;
  if (c.timezone) copy->timezone = *c.timezone;
  if (c.location) copy->location = *c.location;
  if (c.latitude) copy->latitude = *c.latitude;
  if (c.longitude) copy->longitude = *c.longitude;
  if (c.isPublic) copy->isPublic = *c.isPublic;
  // Renewed even when no change was given. An unchanged copy still equals its source, because
  // operator== leaves updatedAt out.
  copy->updatedAt = horoscopeNow();
  // The copied key belongs to the old values and has to be rebuilt once the changes are in.
  computeCacheKey(*copy);
  return THoroscope(std::move(copy));
}

THoroscope THoroscope::copyWith(const THoroscopeChanges& changes, const TChartInput& chart) const {
  return copyWith(horoscopeFieldsWithChartInput(changes, chart));
}

QString THoroscope::getFullName() const {
  // An event-type horoscope can lack its event, for instance when it comes from a link; it then
  // shows the plain name.
  if (d->type == THoroscopeType::event && d->event) return d->event->getName();
  const QString last = d->lastName.value_or(QString()).trimmed();
  // A last name that is missing or only blanks adds nothing, not even the separating space; the
  // first name is used untrimmed.
  return last.isEmpty() ? d->name : d->name + QLatin1Char(' ') + last;
}

TTranslatable THoroscope::fullNameText() const {
  // Asks for nameText and not getName, which would fix the name in the language current at this
  // moment.
  if (d->type == THoroscopeType::event && d->event) return d->event->nameText();
  return asTranslatable(getFullName());
}

QJsonObject THoroscope::toJson() const {
  QJsonObject json{{QStringLiteral("id"), d->id}, {QStringLiteral("user_id"), d->userId}, {QStringLiteral("name"), d->name}};
  // Only a natal row carries last_name, as null when there is none; for other types the key is
  // left out altogether.
  if (d->type == THoroscopeType::natal)
    json.insert(QStringLiteral("last_name"), d->lastName ? QJsonValue(*d->lastName) : QJsonValue(QJsonValue::Null));
  json.insert(QStringLiteral("description"), d->description ? QJsonValue(*d->description) : QJsonValue(QJsonValue::Null));
  json.insert(QStringLiteral("time_unknown"), d->timeUnknown);
  json.insert(QStringLiteral("location_unknown"), d->locationUnknown);
  // Written as the reading it is, without conversion to UTC, because it belongs to the timezone
  // stored next to it.
  json.insert(QStringLiteral("time_stamp"), d->timeStamp.toIso8601String());
  json.insert(QStringLiteral("timezone"), d->timezone);
  json.insert(QStringLiteral("location"), d->location);
  json.insert(QStringLiteral("latitude"), d->latitude);
  json.insert(QStringLiteral("longitude"), d->longitude);
  // These two are instants, so they are converted to UTC whatever form they are held in.
  json.insert(QStringLiteral("created_at"), toAstroUtc(d->createdAt).toIso8601String());
  json.insert(QStringLiteral("updated_at"), toAstroUtc(d->updatedAt).toIso8601String());
  return json;
}

THoroscope THoroscope::fromJson(const QVariantMap& json) {
  // Literal keys: no text is built per lookup (a list reads every row this way).
  const auto text = [&json](const QString& key) { return safeParseString(json.value(key)); };
  const auto flag = [&json](const QString& key) { return safeParseBool(json.value(key)); };
  const auto coordinate = [&json](const QString& key, double limit) {
    return horoscopeStoredCoordinate(json.value(key), limit);
  };
  // Type and isPublic are fixed and not read from the row; toJson does not write them either.
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = text(QStringLiteral("name")),
                     .timeStamp = horoscopeReadingOrNow(json.value(QStringLiteral("time_stamp"))),
                     .timezone = text(QStringLiteral("timezone")),
                     .location = text(QStringLiteral("location")),
                     .latitude = coordinate(QStringLiteral("latitude"), 90),
                     .longitude = coordinate(QStringLiteral("longitude"), 180),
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
  // The horoscope's own type decides about the prefixed keys; the type argument has no effect on a
  // transit.
  const bool transit = d->type == THoroscopeType::transit;
  // A transit adds only its moment and place; type, event id and names are written for the main
  // chart.
  if (!transit) {
    query.insert(K::type, (type ? *type : d->type).id());
    const bool isEvent = d->type == THoroscopeType::event;
    // An event exported under another type, say natal, loses its event id and keeps only name,
    // moment and place.
    if (isEvent && (!type || *type == THoroscopeType::event)) query.insert(K::eventId, d->event ? d->event->id() : QString());
    // Taken from the event in the language current now, since toHoroscope leaves the horoscope's
    // own name empty.
    query.insert(K::name, isEvent && d->event ? d->event->getName() : d->name);
    // Written even when there is none, because getLastName throws if the key is absent.
    query.insert(K::lastName, d->lastName.value_or(QString()));
  }
  query.insert(K::forRole(K::timeUnknown, transit), horoscopeFlagText(d->timeUnknown));
  query.insert(K::forRole(K::locationUnknown, transit), horoscopeFlagText(d->locationUnknown));
  query.insert(K::forRole(K::timeStamp, transit), d->timeStamp.toIso8601String());
  query.insert(K::forRole(K::timezone, transit), d->timezone);
  query.insert(K::forRole(K::location, transit), d->location);
  query.insert(K::forRole(K::latitude, transit), horoscopeDecimalText(d->latitude));
  query.insert(K::forRole(K::longitude, transit), horoscopeDecimalText(d->longitude));
  return query;
}

std::optional<THoroscope> THoroscope::fromQueryParameters(const THoroscopeQuery& query,
                                                          std::optional<THoroscopeType> horoscopeType) {
  const THoroscopeQueryParams params(query);
  // Read outside the try block: without a type argument, a link lacking the type key throws
  // TMissingQueryParameter to the caller. The errors inside the block end in nullopt.
  const THoroscopeType type = horoscopeType ? *horoscopeType : params.getHoroscopeType();
  const bool transit = type == THoroscopeType::transit;
  try {
    // A link comes from anyone: only data the form itself could have made opens a chart.
    const std::optional<TAstroDateTime> timeStamp = params.getTimeStamp(transit);
    if (!timeStamp) throw std::invalid_argument("The time stamp is not a date-time");
    // A text can be a well-formed date and still lie outside the years the application supports.
    if (!timeStamp->isInSupportedYears()) throw std::invalid_argument("The time stamp is outside the supported years");
    const QString timezone = params.getTimezone(transit);
    if (!isKnownTimeZone(timezone)) throw std::invalid_argument(("Unknown time zone: " + timezone).toStdString());
    const double latitude = horoscopeLinkCoordinate(params.getLatitude(transit), 90, "latitude");
    const double longitude = horoscopeLinkCoordinate(params.getLongitude(transit), 180, "longitude");
    // For a transit both names come back empty and pass the length test.
    const QString name = horoscopeLinkText(params.getName(transit), THoroscopeFormLimits::nameMax, "name");
    const QString lastName = horoscopeLinkText(params.getLastName(transit), THoroscopeFormLimits::lastNameMax, "last name");
    const QString location = horoscopeLinkText(params.getLocation(transit), THoroscopeFormLimits::locationMax, "place");
    // Without id and dates the constructor makes a new id and takes the present, so opening one
    // link twice gives two unequal horoscopes. The event is not restored here, even for an event
    // link.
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
    // Keys missing inside the block arrive here too. The reason goes only to the log; the caller
    // just sees that there is no horoscope.
    logger().domain().e(QStringLiteral("Error creating horoscope from query parameters: ") +
                        errorText(std::current_exception()));
    return std::nullopt;
  }
}

bool THoroscope::operator==(const THoroscope& o) const {
  // Copies that share a record are equal without comparing any field.
  if (d == o.d) return true;
  // Covers the same event object, two absent events and two separate objects with equal content;
  // an event on one side only makes the horoscopes differ.
  const bool sameEvent = d->event == o.d->event || (d->event && o.d->event && d->event->equals(*o.d->event));
  // updatedAt is not compared, so horoscopes that differ only in when they were last changed are
  // equal.
  return d->id == o.d->id && d->userId == o.d->userId && d->type == o.d->type && d->name == o.d->name &&
         d->lastName == o.d->lastName && d->description == o.d->description && d->timeUnknown == o.d->timeUnknown &&
         d->locationUnknown == o.d->locationUnknown && d->timeStamp == o.d->timeStamp && d->timezone == o.d->timezone &&
         d->location == o.d->location && d->latitude == o.d->latitude && d->longitude == o.d->longitude &&
         d->isPublic == o.d->isPublic && d->createdAt == o.d->createdAt && sameEvent;
}
