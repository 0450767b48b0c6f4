/*
 * Reads events from table rows, names them in a given language and turns them into horoscopes.
 * fromJson resolves the stored names to objects through TObject::find, and the comparisons here
 * then work on those pointers, not on names. Naming runs through nameIn, which dereferences
 * planet1 and value without a check; fromJson refuses rows that lack a valid one. toHoroscope puts
 * a copy of the event into the horoscope, and eventOf gets it back.
 */
#include "features/horoscopes/data/event.model.h"

#include <QUuid>
#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/dates/parse.h"
#include "astro/timezone/timezone.h"
#include "features/horoscopes/data/event.strings.h"
#include "core/locale/localization.h"

namespace {

// A name's index is the number of its TEventType, so this list, the enumeration and values() must
// keep one order: "movement" is index 2 in each.
const QStringList& eventTypeNames() {
  static const QStringList names{"aspect", "ingress", "movement", "computedAspect", "location", "state"};
  return names;
}

TAstroDateTime eventTimeOr(const QVariant& value) {
  return safeParseDateTime(value).value_or(TAstroDateTime::currentLocal());
}

}  // namespace

const QList<TEventType>& TEventType::values() {
  static const QList<TEventType> all{aspect, ingress, movement, computedAspect, location, state};
  return all;
}

QString TEventType::name() const { return eventTypeNames().at(m_value); }

QString TEventType::toString() const { return QStringLiteral("TEventType.") + name(); }

// The comparison is case-sensitive, so "Aspect" throws.
TEventType TEventType::fromString(const QString& text) {
  const qsizetype index = eventTypeNames().indexOf(text);
  if (index < 0) throw std::invalid_argument(("No event type named \"" + text + "\"").toStdString());
  return values().at(index);
}

TEvent TEvent::fromJson(const QVariantMap& row) {
  TEvent event;
  const QVariant id = row.value(QStringLiteral("id"));
  // A row without an id gets a new random one at each reading, so two readings of it compare
  // unequal.
  event.eventId = id.isNull() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id.toString();
  const QString planet1 = row.value(QStringLiteral("planet_1")).toString();
  // The cast gives null for an unknown name and also for an object that is no factor; both are
  // refused below.
  event.planet1 = dynamic_cast<const TFactor*>(TObject::find(planet1));
  if (!event.planet1) throw std::invalid_argument(("Unknown planet_1: \"" + planet1 + "\"").toStdString());
  const QVariant planet2 = row.value(QStringLiteral("planet_2"));
  if (!planet2.isNull()) event.planet2 = dynamic_cast<const TFactor*>(TObject::find(planet2.toString()));
  const QVariant type = row.value(QStringLiteral("type"));
  // Tests the type itself because toString() would accept a number too. A missing key yields an
  // invalid QVariant and fails here as well.
  if (type.typeId() != QMetaType::QString) throw std::invalid_argument("\"type\" is missing or not a text");
  event.type = TEventType::fromString(type.toString());
  const QString value = row.value(QStringLiteral("value")).toString();
  event.value = TObject::find(value);
  if (!event.value) throw std::invalid_argument(("Unknown value: \"" + value + "\"").toStdString());
  event.timeStamp = eventTimeOr(row.value(QStringLiteral("time_stamp")));
  event.createdAt = eventTimeOr(row.value(QStringLiteral("created_at")));
  event.updatedAt = eventTimeOr(row.value(QStringLiteral("updated_at")));
  event.description = row.value(QStringLiteral("description")).toString();
  return event;
}

bool TEvent::isMoonSunAspect() const {
  // Only a stored aspect qualifies, not a computedAspect, and the two bodies may come in either
  // order.
  if (type != TEventType::aspect || !planet2) return false;
  const TFactor* sun = &TPlanet::sun();
  const TFactor* moon = &TPlanet::moon();
  return (planet1 == moon && planet2 == sun) || (planet1 == sun && planet2 == moon);
}

QString TEvent::getName() const { return nameIn(TLocalization::current()); }

TTranslatable TEvent::nameText() const {
  return localizedText([this](const QLocale& locale) { return nameIn(locale); });
}

QString TEvent::nameIn(const QLocale& locale) const {
  const QString first = planet1->name().trLocale(locale);
  // Returns before value is used: a computed kind is named by its first body alone.
  if (type.isComputed()) return first;
  if (type == TEventType::ingress || type == TEventType::movement) return first + " -> " + value->name().trLocale(locale);
  // An aspect row always names its second body; without one the name stops at the aspect.
  QString name = first + ' ' + value->name().trLocale(locale);
  if (planet2) name += ' ' + planet2->name().trLocale(locale);
  // A Sun-Moon opposition gets " (Full Moon)" appended in English; aspects other than the three
  // below get nothing.
  if (isMoonSunAspect()) {
    std::optional<TTranslatable> phase;
    if (value == &TMajorAspect::conjunction()) phase = TEventNameStrings::new_moon;
    else if (value == &TMajorAspect::opposition()) phase = TEventNameStrings::full_moon;
    else if (value == &TMajorAspect::square()) phase = TEventNameStrings::half_moon;
    if (phase) name += " (" + phase->trLocale(locale) + ')';
  }
  return name;
}

bool TEvent::equals(const THoroscopeEvent& other) const {
  // An event of another class gives null and so compares unequal.
  const auto* event = dynamic_cast<const TEvent*>(&other);
  return event && *this == *event;
}

bool TEvent::operator==(const TEvent& other) const {
  return eventId == other.eventId && planet1 == other.planet1 && planet2 == other.planet2 && type == other.type &&
         value == other.value && description == other.description && timeStamp == other.timeStamp &&
         createdAt == other.createdAt && updatedAt == other.updatedAt;
}

THoroscope TEvent::toHoroscope() const {
  const QString zone = getLocalTimeZone();
  // A time stamp may be a local reading, for instance when fromJson fell back on the present.
  const TAstroDateTime exact = timeStamp.isUtc() ? timeStamp : toAstroUtc(timeStamp);
  // An event is stored to the second; its chart and the screens go by the minute, so they take the nearest one.
  constexpr int64_t minuteUs = 60'000'000;
  // Adding half a minute before cutting to the minute rounds to the nearest: 12:00:29 becomes
  // 12:00, 12:00:30 becomes 12:01.
  int64_t us = exact.microsecondsSinceEpoch() + minuteUs / 2;
  // In C++ the remainder of a negative number is negative. Adding a minute and taking the
  // remainder again makes it cut downwards before 1970 too: -10 s leaves 50 s and becomes -60 s.
  us -= (us % minuteUs + minuteUs) % minuteUs;
  const TAstroDateTime utc = TAstroDateTime::fromMicrosecondsSinceEpoch(us, true);
  // The offset is the one valid at this very moment, in milliseconds: 3'600'000 turns 11:00 UTC
  // into 12:00.
  const TAstroDateTime local = utc.asLocal().addMSecs(getTimeZoneOffset(zone, utc));
  // Passing on the event's id gives repeated conversions the same horoscope id. The coordinates
  // are mere placeholders, marked by locationUnknown, and the name stays empty because getFullName
  // asks the event.
  return THoroscope(THoroscopeInit{.horoscopeType = THoroscopeType::event,
                                   .name = {},
                                   .timeStamp = local,
                                   .timezone = zone,
                                   .location = {},
                                   .latitude = 0,
                                   .longitude = 0,
                                   .timeUnknown = false,
                                   .locationUnknown = true,
                                   .userId = {},
                                   .id = eventId,
                                   .isPublic = true,
                                   .createdAt = createdAt,
                                   .updatedAt = updatedAt,
                                   .event = std::make_shared<const TEvent>(*this)});
}

// The pointer does not own the event; it is valid only as long as a horoscope holding it lives.
const TEvent* eventOf(const THoroscope& horoscope) { return dynamic_cast<const TEvent*>(horoscope.event().get()); }
