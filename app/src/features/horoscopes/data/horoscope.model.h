// The horoscope record: who or what (names, notes), when (a wall-clock reading with its zone) and where (place
// and coordinates), with its JSON map, link query and cache-key forms. The stored row is made and read by the
// encryption service from the JSON fields; its AAF form belongs to the import and export.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/locale/translatable.h"
#include "astro/chart/chart_input.h"
#include "astro/dates/astro_date.h"


// The kind of a horoscope. The stored and linked form is the value's name.
class THoroscopeType {
 public:
  enum Value : quint8 { natal, event, transit, clock };

  constexpr THoroscopeType(Value value) : m_value(value) {}  // NOLINT: used like the enumeration it wraps
  constexpr operator Value() const { return m_value; }       // NOLINT

  // "natal", "event", "transit", "clock"
  QString id() const;
  // The value of that name; any other text is the clock.
  static THoroscopeType fromJson(const QString& name);
  // The display name; the clock has none.
  TTranslatable getName() const;

 private:
  Value m_value;
};

// What a horoscope needs of the public event it was made from; the events feature supplies the record.
class THoroscopeEvent {
 public:
  virtual ~THoroscopeEvent() = default;
  virtual QString id() const = 0;
  // The translated display name.
  virtual QString getName() const = 0;
  // The display name in every language, for a screen that shows it while the language may change.
  virtual TTranslatable nameText() const { return asTranslatable(getName()); }
  virtual bool equals(const THoroscopeEvent& other) const { return id() == other.id(); }
};

// Kept inside these dates by the form and the time steppers; the record itself does not check them.
inline const TAstroDateTime horoscopesMinDate{-2999, 1, 1};
inline const TAstroDateTime horoscopesMaxDate{3000, 12, 31};

// The values of a new horoscope. The first ten are required; an absent id is a new UUID, absent times are now.
struct THoroscopeInit {
  THoroscopeType horoscopeType = THoroscopeType::natal;
  QString name;
  TAstroDateTime timeStamp;
  QString timezone;
  QString location;
  double latitude = 0;
  double longitude = 0;
  bool timeUnknown = false;
  bool locationUnknown = false;
  QString userId;
  std::optional<QString> id;
  std::optional<QString> lastName;
  std::optional<QString> description;
  bool isPublic = false;
  std::optional<TAstroDateTime> createdAt;
  std::optional<TAstroDateTime> updatedAt;
  std::shared_ptr<const THoroscopeEvent> event;
};

// The fields copyWith may replace; an absent one keeps its value.
struct THoroscopeChanges {
  std::optional<QString> userId;
  std::optional<THoroscopeType> horoscopeType;
  std::optional<QString> name;
  std::optional<QString> lastName;
  std::optional<QString> description;
  std::optional<bool> timeUnknown;
  std::optional<bool> locationUnknown;
  std::optional<TAstroDateTime> timeStamp;
  std::optional<QString> timezone;
  std::optional<QString> location;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<bool> isPublic;
};

// The query keys of chart links; a transit horoscope uses the "t" twin of each key it writes.
struct THoroscopeShortKeys {
  static constexpr const char* type = "ty";
  static constexpr const char* name = "n";
  static constexpr const char* lastName = "ln";
  static constexpr const char* eventId = "eid";
  static constexpr const char* timeUnknown = "tu";
  static constexpr const char* locationUnknown = "lu";
  static constexpr const char* timeStamp = "ts";
  static constexpr const char* timezone = "tz";
  static constexpr const char* location = "loc";
  static constexpr const char* latitude = "lat";
  static constexpr const char* longitude = "lng";

  static QString forRole(const char* key, bool transit);
};

using THoroscopeQuery = QMap<QString, QString>;

// A required query key that a link lacks.
class TMissingQueryParameter : public std::runtime_error {
 public:
  explicit TMissingQueryParameter(const QString& key);
};

// Reads a link's query; every getter after the first three takes the transit flag and then reads the t-keys.
class THoroscopeQueryParams {
 public:
  explicit THoroscopeQueryParams(THoroscopeQuery query) : m_query(std::move(query)) {}

  THoroscopeType getHoroscopeType() const;
  QString getEventId() const;
  bool hasTransits() const;
  QString getName(bool transit = false) const;
  QString getLastName(bool transit = false) const;
  bool getTimeUnknown(bool transit = false) const;
  bool getLocationUnknown(bool transit = false) const;
  // Absent when the value does not parse.
  std::optional<TAstroDateTime> getTimeStamp(bool transit = false) const;
  QString getTimezone(bool transit = false) const;
  QString getLocation(bool transit = false) const;
  std::optional<double> getLatitude(bool transit = false) const;
  std::optional<double> getLongitude(bool transit = false) const;

 private:
  QString required(const char* key, bool transit) const;

  THoroscopeQuery m_query;
};

// The query map of a link's encoded query text, read as links are written: "+" is a blank, every other
// byte percent-decoded as UTF-8.
THoroscopeQuery decodeHoroscopeLinkQuery(const QString& encodedQuery);

// The fields of one horoscope; THoroscope shares them, never changing them.
struct THoroscopeRecord {
  QString id;
  QString userId;
  THoroscopeType type = THoroscopeType::natal;
  QString name;
  std::optional<QString> lastName;
  std::optional<QString> description;
  bool timeUnknown = false;
  bool locationUnknown = false;
  bool isPublic = false;
  TAstroDateTime timeStamp;
  QString timezone;
  QString location;
  double latitude = 0;
  double longitude = 0;
  TAstroDateTime createdAt;
  TAstroDateTime updatedAt;
  std::shared_ptr<const THoroscopeEvent> event;
  QString cacheKey;  // derived from the fields above
};

// A horoscope: an immutable record shared by its copies, so that every list holding it (the live list, the
// shown and sorted list, the selection) costs a pointer per horoscope.
class THoroscope {
 public:
  explicit THoroscope(THoroscopeInit init);
  // The moment, zone, coordinates and flags from `chart`, every other field from `init`.
  THoroscope(THoroscopeInit init, const TChartInput& chart);
  // Copies only: a copy that was moved from still reads as the record it was.
  THoroscope(const THoroscope&) = default;
  THoroscope& operator=(const THoroscope&) = default;

  const QString& id() const { return d->id; }
  const QString& userId() const { return d->userId; }
  THoroscopeType horoscopeType() const { return d->type; }
  const QString& name() const { return d->name; }
  const std::optional<QString>& lastName() const { return d->lastName; }
  const std::optional<QString>& description() const { return d->description; }
  bool timeUnknown() const { return d->timeUnknown; }
  bool locationUnknown() const { return d->locationUnknown; }
  // The wall-clock reading at the place; the zone is timezone().
  const TAstroDateTime& timeStamp() const { return d->timeStamp; }
  // An IANA id or a fixed offset "UTC +HH:MM".
  const QString& timezone() const { return d->timezone; }
  const QString& location() const { return d->location; }
  double latitude() const { return d->latitude; }
  double longitude() const { return d->longitude; }
  // What the chart is calculated from.
  TChartInput chartInput() const {
    return {d->timeStamp, d->timezone, d->latitude, d->longitude, d->timeUnknown, d->locationUnknown};
  }
  bool isPublic() const { return d->isPublic; }
  const TAstroDateTime& createdAt() const { return d->createdAt; }
  const TAstroDateTime& updatedAt() const { return d->updatedAt; }
  const std::shared_ptr<const THoroscopeEvent>& event() const { return d->event; }
  // The same for every copy of this horoscope and for no other record while one lives: a key for looking
  // copies up without comparing their texts.
  const void* identity() const { return d.get(); }

  // id, event and createdAt stay; updatedAt becomes now.
  THoroscope copyWith(const THoroscopeChanges& changes) const;
  // The same with the moment, zone, coordinates and flags of `chart`.
  THoroscope copyWith(const THoroscopeChanges& changes, const TChartInput& chart) const;

  // The event's name for an event horoscope, else the name and the trimmed last name when there is one.
  QString getFullName() const;
  // The same for a screen that stays open: an event's name follows a switch of language.
  TTranslatable fullNameText() const;
  // The identity of the calculated chart: the reading, the coordinates, the zone and both flags, joined by
  // ":". Names, notes, type and id take no part.
  const QString& chartDataCacheKey() const { return d->cacheKey; }
  bool isBce() const { return d->timeStamp.isBce(); }

  // The type, isPublic and the event are not written; last_name only for a natal horoscope.
  QJsonObject toJson() const;
  // Never fails: a missing or unreadable value takes its default. Always natal, not public, without event.
  static THoroscope fromJson(const QVariantMap& json);
  static THoroscope fromJson(const QJsonObject& json) { return fromJson(json.toVariantMap()); }

  // A transit horoscope writes only its seven t-keys; `type` replaces the written type of another one.
  THoroscopeQuery toQueryParameters(std::optional<THoroscopeType> type = std::nullopt) const;
  // Absent (and logged) when a value is missing, the time stamp does not parse or lies outside the supported
  // years, the zone is unknown, a coordinate is no number within range or a name, last name or place is longer
  // than the form takes. Without `horoscopeType` a link without "ty" throws TMissingQueryParameter to the caller.
  static std::optional<THoroscope> fromQueryParameters(const THoroscopeQuery& query,
                                                       std::optional<THoroscopeType> horoscopeType = std::nullopt);


  // Every field but updatedAt.
  bool operator==(const THoroscope& other) const;

 private:
  explicit THoroscope(std::shared_ptr<THoroscopeRecord> record);
  static void computeCacheKey(THoroscopeRecord& record);

  std::shared_ptr<const THoroscopeRecord> d;
};
Q_DECLARE_TYPEINFO(THoroscope, Q_RELOCATABLE_TYPE);

// The birthplace's longitude, or none when the place is unknown: what the chart's local mean time needs.
inline std::optional<double> horoscopeLongitude(const THoroscope& horoscope) {
  return chartLongitude(horoscope.chartInput());
}

// The shortest decimal text that reads back as the same number: "51.5", "48.0", "1e-7".
QString horoscopeDecimalText(double value);
