/*
 * Tests the search for ingresses, stations and aspects and the writing of its results. The search
 * is held against almanac times, against the ephemeris a second before and after each moment,
 * against the library's own crossing search and against a dense search in 30-minute steps.
 * Synthetic bodies, whose longitudes are plain functions of time, pin down the edge cases: close
 * approaches, range borders, missing positions and the node. The later tests feed hand-made events
 * to the printers, load the SQL into a database and run the whole job with its file, progress and
 * cancelling.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <swephexp.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "data/database/database.schema.h"
#include "data/database/sqlite_connection.h"
#include "dense_event_search.h"
#include "engine_support.h"
#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "support/test_support.h"
#include "astro/events/vozur_orovod.h"
#include "astro/sweph/ephemeris.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// One line per event, to the nearest minute, as in "2024-01-11 11:57 sun moon aspect conjunction";
// a change of a single body leaves the second name out. Seconds and orb are not shown, so tests
// that need them compare the fields.
QString describe(const TAstroEvent& event) {
  return VozurOrovod::formatTimestamp(event.time) + QLatin1Char(' ') + event.body1->id() +
         (event.body2 ? QLatin1Char(' ') + event.body2->id() : QString()) + QLatin1Char(' ') +
         astroEventTypeId(event.type) + QLatin1Char(' ') + event.value->id();
}

// Standard strings, so that a failing comparison prints them.
std::vector<std::string> describeAll(const QList<TAstroEvent>& events) {
  std::vector<std::string> lines;
  for (const TAstroEvent& event : events) lines.push_back(describe(event).toStdString());
  return lines;
}

double hoursBetween(const TAstroDateTime& from, const TAstroDateTime& to) {
  return double(to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 3.6e9;
}

double julianDayOf(const TAstroDateTime& time) {
  // getJulianDay ignores all below the minute, so seconds, milliseconds and microseconds are added
  // here. Near day 2.46 million a double still resolves about 40 microseconds, far finer than the
  // one second the tests allow.
  return TEphemeris::getJulianDay(time) + (time.second() + time.microsecond() * 1e-6 + time.millisecond() * 1e-3) / 86400.0;
}

double wrapped(double degrees) {
  // Brings an angle into (-180, 180]: 350 becomes 890, then 170, then -10. The inner fmod bounds
  // the input to within 360 of zero, so that adding 540 makes it positive for negative angles too;
  // exactly opposite comes out as 180, never -180.
  const double x = std::fmod(std::fmod(degrees, 360.0) + 540.0, 360.0) - 180.0;
  return x == -180.0 ? 180.0 : x;
}

// Longitudes as functions of the hours since a reference instant; a body with no value at an instant cannot be
// computed there. Speeds are taken from the function.
struct TSyntheticBody {
  const TLuminary* luminary;
  std::function<std::optional<double>(double hours)> longitude;
};

VozurOrovod::PositionSource syntheticSource(const TAstroDateTime& reference, QList<TSyntheticBody> bodies) {
  const double referenceDay = TEphemeris::getJulianDay(reference);
  return [referenceDay, bodies](const TLuminary& luminary, double julianDay) -> std::optional<TBodyPosition> {
    const double hours = (julianDay - referenceDay) * 24.0;
    for (const TSyntheticBody& body : bodies) {
      if (body.luminary != &luminary) continue;
      const auto longitude = body.longitude(hours);
      if (!longitude) return std::nullopt;
      // The slope is a central difference over 0.36 seconds on each side, times 24 for degrees a
      // day. It uses the function before wrapping, so a pass through 360 gives no false jump.
      // Where a longitude function has a value it must have one a step away as well, for both
      // neighbours are read directly.
      constexpr double step = 1e-4;
      const double speed = (*body.longitude(hours + step) - *body.longitude(hours - step)) / (2 * step) * 24.0;
      return TBodyPosition{std::fmod(*longitude + 360.0, 360.0), speed};
    }
    return std::nullopt;
  };
}

QList<TAstroEvent> staffEvents(const TAstroDateTime& start, const TAstroDateTime& end) {
  return VozurOrovod::collectEvents(
      start, end, VozurOrovod::staffLuminaries(), VozurOrovod::staffAspects(),
      VozurOrovod::positionSource(defaultHoroscopeConfiguration(), VozurOrovod::staffLuminaries()));
}

// The process's working directory moved to a fresh folder for the test's life (the generator writes there).
class TWorkingDirectory {
 public:
  TWorkingDirectory() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
  // The body of the destructor runs before the members go, so the process has left the folder when
  // m_dir deletes it.
  ~TWorkingDirectory() { QDir::setCurrent(m_previous); }
  QString filePath() const { return QDir(m_dir.path()).filePath(QStringLiteral("astro_events.sql")); }
  QString read() const {
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QTemporaryDir m_dir;
  QString m_previous;
};

// The almanac (which cuts the seconds off): Mercury turned direct on 2 January 03:07, the Sun entered Aquarius
// on 20 January 14:07, Pluto entered Aquarius on 21 January and Uranus turned direct on 27 January. Here each
// moment is rounded to its nearest minute.
const std::vector<std::string> january2024IngressesAndStations = {
    "2024-01-02 03:08 mercury movement direct",  "2024-01-03 00:47 moon ingress libra",
    "2024-01-04 14:58 mars ingress capricorn",   "2024-01-05 12:39 moon ingress scorpio",
    "2024-01-07 21:08 moon ingress sagittarius", "2024-01-10 01:33 moon ingress capricorn",
    "2024-01-12 03:01 moon ingress aquarius",    "2024-01-14 02:49 mercury ingress capricorn",
    "2024-01-14 03:29 moon ingress pisces",      "2024-01-16 04:49 moon ingress aries",
    "2024-01-18 08:12 moon ingress taurus",      "2024-01-20 13:58 moon ingress gemini",
    "2024-01-20 14:07 sun ingress aquarius",     "2024-01-21 00:56 pluto ingress aquarius",
    "2024-01-22 21:51 moon ingress cancer",      "2024-01-23 08:50 venus ingress capricorn",
    "2024-01-25 07:37 moon ingress leo",         "2024-01-27 07:35 uranus movement direct",
    "2024-01-27 19:11 moon ingress virgo",       "2024-01-30 08:04 moon ingress libra"};

TEST(EventsGenerator, JanuaryOf2024MatchesTheAlmanac) {
  const QList<TAstroEvent> events = staffEvents(TAstroDateTime::utc(2024, 1, 1), TAstroDateTime::utc(2024, 2, 1));
  QList<TAstroEvent> changes;
  QList<TAstroEvent> sunMoonAspects;
  for (const TAstroEvent& event : events) {
    if (event.type != TAstroEventType::aspect)
      changes << event;
    else if (event.body1 == &TPlanet::sun() && event.body2 == &TPlanet::moon() &&
             (event.value == &TMajorAspect::conjunction() || event.value == &TMajorAspect::opposition()))
      sunMoonAspects << event;
  }
  // The list to match is in order of time, so the changes are sorted first; a stable sort leaves
  // events of one moment as they came.
  std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  EXPECT_THAT(describeAll(changes), ElementsAreArray(january2024IngressesAndStations));
  // New Moon 11 January 11:57, Full Moon 25 January 17:54 (universal time).
  EXPECT_THAT(describeAll(sunMoonAspects), ElementsAreArray({"2024-01-11 11:57 sun moon aspect conjunction",
                                                             "2024-01-25 17:54 sun moon aspect opposition"}));
  EXPECT_GT(events.size() - changes.size(), 40);  // the Moon alone meets each body several times a month
}

// The ephemeris around an event's moment, `offset` seconds away: a body's longitude, and how fast it changes
// there from central differences over 14 minutes (near a station the library's own speed is off by seconds of
// time, and the longitude jitters by 1e-10 degrees, seconds of time for Mars).
double longitudeOf(const TLuminary* body, const TAstroEvent& event, double offset) {
  const double day = julianDayOf(event.time) + offset / 86400.0;
  return TEphemeris::getCoordinatesWithSpeed(body->getHeavenlyBody(defaultHoroscopeConfiguration()), day).longitude();
}

// Gives the change over 864 seconds, 0.01 day, centred on the offset; callers use only its sign.
// For a pair it is the change of the separation, for a single body of its longitude. Wrapping the
// difference keeps a step over 360 small: 0.1 - 359.9 = -359.8 becomes 0.2.
double slopeOf(const TAstroEvent& event, double offset) {
  const auto separation = [&](double at) {
    return longitudeOf(event.body1, event, at) - (event.body2 ? longitudeOf(event.body2, event, at) : 0.0);
  };
  return wrapped(separation(offset + 432) - separation(offset - 432));
}

// Whether the event happens within a second of its moment, as the ephemeris has it: the body changes sign or
// turns, the pair's separation passes the aspect's angle, or, for a close approach, the pair turns back.
bool happensWithinASecond(const TAstroEvent& event) {
  switch (event.type) {
    case TAstroEventType::ingress:
      // The event's value is the sign entered, so the test is the same for direct and retrograde
      // motion: not yet in it a second before, in it a second after.
      return TSign::getByPosition(longitudeOf(event.body1, event, -1)) != event.value &&
             TSign::getByPosition(longitudeOf(event.body1, event, 1)) == event.value;
    case TAstroEventType::movement:
      return (slopeOf(event, -1) > 0) != (slopeOf(event, 1) > 0) &&
             (slopeOf(event, 1) > 0) == (event.value == &TMovement::direct());
    case TAstroEventType::aspect: {
      // An orb above 0 marks an approach that never became exact; there the separation stops
      // shrinking and grows again, or the reverse, so its rate changes sign.
      if (event.orb > 0) return (slopeOf(event, -1) > 0) != (slopeOf(event, 1) > 0);
      const double angle = static_cast<const TAspect*>(event.value)->angle();
      // The first body may be ahead or behind: in a square the separation is 90 or, at 270, -90
      // after wrapping. For 0 and 180 both targets mean the same point.
      for (const double target : {angle, -angle}) {
        const double before =
            wrapped(longitudeOf(event.body1, event, -1) - longitudeOf(event.body2, event, -1) - target);
        const double after = wrapped(longitudeOf(event.body1, event, 1) - longitudeOf(event.body2, event, 1) - target);
        // The wrapped difference also flips sign half a circle from the target, from near 180 to
        // near -180. Requiring less than a degree on both sides leaves only the true passage.
        if ((before < 0) != (after < 0) && std::abs(before) < 1 && std::abs(after) < 1) return true;
      }
      return false;
    }
  }
  return false;
}

// Every moment of three years lies within a second of the event, and the ingresses of the Sun and the Moon are
// those of the library's own crossing search, each within a second of it.
TEST(EventsGenerator, EveryMomentIsWithinASecondOfTheEphemeris) {
  const TAstroDateTime start = TAstroDateTime::utc(2023, 1, 1);
  const TAstroDateTime end = TAstroDateTime::utc(2026, 1, 1);
  const QList<TAstroEvent> events = staffEvents(start, end);
  int failures = 0;
  for (const TAstroEvent& event : events) {
    // Counts every failure but describes only the first ten; from the eleventh on the right side
    // is true and the loop moves on.
    if (happensWithinASecond(event) || ++failures > 10) continue;
    ADD_FAILURE() << VozurOrovod::formatSQLTimestamp(event.time).toStdString() << ' ' << describe(event).toStdString()
                  << " orb " << event.orb;
  }

  // The Sun alone is sampled at longer steps, and meets the same moments.
  QList<TAstroEvent> sunAlone = VozurOrovod::collectEvents(
      start, end, {&TPlanet::sun()}, {}, VozurOrovod::positionSource(defaultHoroscopeConfiguration(), {&TPlanet::sun()}));
  QList<TAstroEvent> sunIngresses = events;
  sunIngresses.removeIf([](const TAstroEvent& event) { return event.body1 != &TPlanet::sun() || event.body2; });
  EXPECT_EQ(sunAlone, sunIngresses);

  struct Crossing {
    const TLuminary* body;
    double (*search)(double, double, int32, char*);
  };
  for (const Crossing& crossing : {Crossing{&TPlanet::sun(), swe_solcross_ut}, Crossing{&TPlanet::moon(), swe_mooncross_ut}}) {
    SCOPED_TRACE(crossing.body->id().toStdString());
    QList<double> found;
    for (const TAstroEvent& event : events)
      if (event.type == TAstroEventType::ingress && event.body1 == crossing.body) found << julianDayOf(event.time);
    std::sort(found.begin(), found.end());
    QList<double> expected;
    char error[AS_MAXCH] = {};
    // Stops at one more than was found: enough for the size check to fail, without searching the
    // remaining years.
    for (double from = julianDayOf(start); expected.size() <= found.size();) {
      // The next border after the body's place.
      double place[6];
      swe_calc_ut(from, crossing.body->heavenlyBody(), SEFLG_SWIEPH, place, error);
      // A place of 95.3 lies in the fourth sign, so the next border is (3 + 1) * 30 = 120; from
      // 335 it is 360, which fmod turns into 0.
      const double border = std::fmod((std::floor(place[0] / 30.0) + 1) * 30.0, 360.0);
      const double day = crossing.search(border, from, SEFLG_SWIEPH, error);
      if (day >= julianDayOf(end)) break;
      expected << day;
      // A tenth of a day past the border puts the next place clearly inside the new sign; starting
      // on the border, rounding could yield it again. Even the Moon covers only about 1.3 degrees
      // in that time, so no border is skipped.
      from = day + 0.1;
    }
    ASSERT_EQ(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 1.0 / 86400.0) << i;
  }
}

// The same events as the search that sampled every 30 minutes, in months of several years: an ingress within
// the minute before the one it gave, an aspect within half a minute of its minute. A station lies within 10
// minutes of it: that search took the moment the library's speed changed sign, which near a station differs
// from the longitude's own rate (by 2e-6 degrees a day at Pluto's station of July 1991, 6 minutes of time).
TEST(EventsGenerator, FindsTheEventsOfTheDenseSearch) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const QList<const TLuminary*> luminaries = VozurOrovod::staffLuminaries();
  for (const TAstroDateTime& start : {TAstroDateTime::utc(1987, 3, 1), TAstroDateTime::utc(2024, 6, 1),
                                      TAstroDateTime::utc(2051, 9, 1)}) {
    const TAstroDateTime end = start.addMonths(1);
    SCOPED_TRACE(describe({&TPlanet::sun(), nullptr, TAstroEventType::ingress, &TSign::aries(), start, 0}).toStdString());
    QList<TAstroEvent> found = staffEvents(start, end);
    const QList<TAstroEvent> dense =
        denseCollectEvents(start, end, luminaries, VozurOrovod::staffAspects(), denseChartSource(configuration, luminaries));
    std::vector<std::string> missing;
    for (const TAstroEvent& old : dense) {
      const auto match = std::find_if(found.begin(), found.end(), [&](const TAstroEvent& event) {
        if (event.body1 != old.body1 || event.body2 != old.body2 || event.type != old.type || event.value != old.value)
          return false;
        // Positive when the new search puts the event later. The dense ingress stands at the whole
        // minute after it: one at 14:07:20 is given as 14:08, a difference of -40, so the window
        // reaches from -61 to 1. An aspect there stands at its closest minute, hence 30 seconds
        // either way; both windows have a second to spare.
        const double seconds = double(event.time.microsecondsSinceEpoch() - old.time.microsecondsSinceEpoch()) / 1e6;
        switch (old.type) {
          case TAstroEventType::aspect: return std::abs(seconds) <= 31;
          case TAstroEventType::ingress: return seconds > -61 && seconds <= 1;
          case TAstroEventType::movement: return std::abs(seconds) <= 600;
        }
        return false;
      });
      if (match == found.end()) {
        missing.push_back(describe(old).toStdString());
        continue;
      }
      // Each new event may answer for one old event only; what remains at the end is what the
      // dense search did not have, and must be nothing.
      found.erase(match);
    }
    EXPECT_THAT(missing, ::testing::IsEmpty());
    EXPECT_THAT(describeAll(found), ::testing::IsEmpty());
  }
}

// An aspect whose smallest orb comes at 13:17 after a close approach that turns back: reported only within 1
// degree, at that moment.
TEST(EventsGenerator, ACloseApproachIsReportedOnlyWithinOneDegree) {
  const TAstroDateTime dayStart = TAstroDateTime::utc(2000, 1, 1);
  const TAstroDateTime closest = TAstroDateTime::utc(2000, 1, 1, 13, 17);
  struct Case {
    const char* name;
    double smallestOrb;
    bool moonMissingAtOneSample;
    std::vector<std::string> expected;
  };
  const QList<Case> cases = {
      {"0.8 degrees", 0.8, false, {"2000-01-01 13:17 sun moon aspect conjunction"}},
      {"1.2 degrees", 1.2, false, {}},
      // A sample without the body is skipped: the search spans the samples on both sides.
      {"body missing at a sample", 0.8, true, {"2000-01-01 13:17 sun moon aspect conjunction"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double offset = hoursBetween(dayStart, closest);
    // The Sun stands still and the Moon comes down to its smallest orb and goes back up, never
    // reaching 100 degrees: 0.8 away at the vertex, and 0.8 + 0.01 * 10 * 10 = 1.8 ten hours
    // before or after. `c` and `offset` are captured by reference, which holds because the source
    // is used only within this pass of the loop.
    const auto source = syntheticSource(dayStart, {{&TPlanet::sun(), [](double) { return 100.0; }},
                                                   {&TPlanet::moon(), [&](double h) -> std::optional<double> {
                                                      // Hides the Moon 24 hours after the start, the end
                                                      // of the range; the tolerance takes in the rounding
                                                      // of the hours.
                                                      if (c.moonMissingAtOneSample && std::abs(h - 24.0) < 1e-9)
                                                        return std::nullopt;
                                                      return 100.0 + c.smallestOrb + 0.01 * (h - offset) * (h - offset);
                                                    }}});
    QList<TAstroEvent> events = VozurOrovod::collectEvents(
        dayStart, dayStart.addDays(1), {&TPlanet::sun(), &TPlanet::moon()}, {&TMajorAspect::conjunction()}, source);
    events.removeIf([](const TAstroEvent& event) { return event.type != TAstroEventType::aspect; });
    EXPECT_THAT(describeAll(events), ElementsAreArray(c.expected));
    if (!events.isEmpty()) {
      EXPECT_NEAR(events.first().orb, c.smallestOrb, 1e-6);
      EXPECT_NEAR(hoursBetween(closest, events.first().time), 0.0, 1.0 / 3600);
    }
  }
}

// The Moon enters Taurus and squares Mars exactly at midnight: the range that ends there has the ingress, the
// one that starts there the aspect.
TEST(EventsGenerator, AnEventAtTheEndOfARangeBelongsToOneRange) {
  const TAstroDateTime midnight = TAstroDateTime::utc(2000, 1, 2);
  // Hour 0 is midnight: the Moon is at 30 exactly, the start of Taurus, and 90 from Mars at 120.
  // At half a degree an hour it passes both only once in the two days.
  const auto source = syntheticSource(midnight, {{&TPlanet::moon(), [](double h) { return 30.0 + 0.5 * h; }},
                                                 {&TPlanet::mars(), [](double) { return 120.0; }}});
  const auto eventsOf = [&](const TAstroDateTime& start, const TAstroDateTime& end) {
    return describeAll(VozurOrovod::collectEvents(start, end, {&TPlanet::moon(), &TPlanet::mars()},
                                                  {&TMajorAspect::square()}, source));
  };
  // Of two ranges that meet, an ingress belongs to the one that ends at its moment and an aspect
  // to the one that starts there, so joining ranges neither loses nor repeats them. An empty range
  // has no events, not even those of its single instant.
  EXPECT_THAT(eventsOf(midnight.addDays(-1), midnight), ElementsAreArray({"2000-01-02 00:00 moon ingress taurus"}));
  EXPECT_THAT(eventsOf(midnight, midnight.addDays(1)), ElementsAreArray({"2000-01-02 00:00 moon mars aspect square"}));
  EXPECT_THAT(eventsOf(midnight, midnight), ::testing::IsEmpty());
}

TEST(EventsGenerator, TheNorthNodeChangesSignButMakesNoStation) {
  const TAstroDateTime start = TAstroDateTime::utc(2000, 1, 1);
  // Both cross into the next sign at 06:00, turn back at 10:00 and cross back at 14:00.
  const auto path = [](double border) { return [border](double h) { return border + 0.5 - 0.5 * (h - 10) * (h - 10) / 16; }; };
  // With 0.5 - 0.5 * (h - 10) * (h - 10) / 16 the offset from the border is 0 at hour 6, 0.5 at
  // hour 10 and 0 again at hour 14. 60 is the start of Gemini and 90 that of Cancer.
  const auto source =
      syntheticSource(start, {{&TPlanet::mars(), path(60.0)}, {&TSensitivePoint::northNode(), path(90.0)}});
  const QList<TAstroEvent> events = VozurOrovod::collectEvents(
      start, start.addDays(1), {&TPlanet::mars(), &TSensitivePoint::northNode()}, {}, source);
  // Both follow the same curve, yet Mars has three events and the node two: its turn at 10:00 is
  // left out. The order between the bodies is left open.
  EXPECT_THAT(describeAll(events), ::testing::UnorderedElementsAre(
                                       "2000-01-01 06:00 mars ingress gemini", "2000-01-01 06:00 northNode ingress cancer",
                                       "2000-01-01 10:00 mars movement retrograde", "2000-01-01 14:00 mars ingress taurus",
                                       "2000-01-01 14:00 northNode ingress gemini"));
}

TEST(EventsGenerator, RangesAreCheckedAndCancelledBetweenSteps) {
  const auto source = VozurOrovod::positionSource(defaultHoroscopeConfiguration(), VozurOrovod::staffLuminaries());
  const TAstroDateTime start = TAstroDateTime::utc(2024, 1, 1);
  EXPECT_THROW(VozurOrovod::collectEvents(start, start.addMinutes(-1), VozurOrovod::staffLuminaries(),
                                          VozurOrovod::staffAspects(), source),
               std::invalid_argument);

  int steps = 0;
  // The hook counts how often it is asked and says yes the eleventh time. The count of exactly 11
  // afterwards shows that the search stops at the first yes and does not ask again.
  const VozurOrovod::Hooks hooks{.isCanceled = [&] { return ++steps > 10; }};
  EXPECT_THROW(VozurOrovod::collectEvents(start, start.addDays(30), VozurOrovod::staffLuminaries(),
                                          VozurOrovod::staffAspects(), source, hooks),
               TEventSearchCanceled);
  EXPECT_EQ(steps, 11);
}

TEST(EventsGenerator, TimeStampsKeepSecondsAndBceYears) {
  struct Case {
    TAstroDateTime time;
    const char* sql;
    const char* table;
  };
  // The SQL form keeps the seconds, the table form rounds to the minute: 11:57:42 becomes 11:58,
  // 12:00:29 stays 12:00, and 23:59:30 on 31 December carries over into the next year. Years are
  // astronomical, so 0 is 1 BC and -43 is 44 BC; the SQL form writes BC and pads to four digits,
  // the table prints the number as it is.
  const QList<Case> cases = {
      {TAstroDateTime::utc(2024, 1, 11, 11, 57, 42), "2024-01-11 11:57:42+00:00", "2024-01-11 11:58"},
      {TAstroDateTime::utc(2024, 12, 31, 23, 59, 30), "2024-12-31 23:59:30+00:00", "2025-01-01 00:00"},
      {TAstroDateTime::utc(5, 12, 3, 4, 5), "0005-12-03 04:05:00+00:00", "5-12-03 04:05"},
      {TAstroDateTime::utc(0, 6, 1, 0, 0), "0001-06-01 BC 00:00:00+00:00", "0-06-01 00:00"},
      {TAstroDateTime::utc(-43, 3, 15, 12, 0, 29), "0044-03-15 BC 12:00:29+00:00", "-43-03-15 12:00"},
      {TAstroDateTime::utc(-100, 1, 1, 23, 59), "0101-01-01 BC 23:59:00+00:00", "-100-01-01 23:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VozurOrovod::formatSQLTimestamp(c.time), QString::fromLatin1(c.sql));
    EXPECT_EQ(VozurOrovod::formatTimestamp(c.time), QString::fromLatin1(c.table));
  }
}

TAstroEvent change(const TLuminary& body, TAstroEventType type, const TObject& value, const TAstroDateTime& time) {
  // The event holds the addresses of the body and the value, so pass registry objects, not
  // temporaries. There is no second body and the orb is 0.
  return {&body, nullptr, type, &value, time, 0.0};
}

QList<TAstroEvent> sampleEvents() {
  TAstroEvent conjunction = change(TPlanet::sun(), TAstroEventType::aspect, TMajorAspect::conjunction(),
                                   TAstroDateTime::utc(2024, 1, 11, 11, 57, 42));
  conjunction.body2 = &TPlanet::moon();
  conjunction.orb = 0.00389;
  const TAstroDateTime evening = TAstroDateTime::utc(2024, 1, 20, 14, 8);
  // Out of order, and the conjunction twice (as neighbouring days may both find an event).
  return {
      change(TPlanet::sun(), TAstroEventType::ingress, TSign::aquarius(), evening), conjunction,
      change(TPlanet::mercury(), TAstroEventType::movement, TMovement::direct(), TAstroDateTime::utc(2024, 1, 2, 3, 8)),
      change(TSensitivePoint::northNode(), TAstroEventType::ingress, TSign::pisces(), evening), conjunction};
}

TEST(EventsGenerator, SqlScriptGroupsRowsByDayAndDropsRepeats) {
  TLogCapture log;
  const QString script = VozurOrovod::printSQLEvents(sampleEvents());
  // Sorted by time, five events become four rows, as the repeated conjunction goes. A comma stands
  // between rows, also across day headings, and none after the last, where SQL would not accept
  // it.
  const QString expected = QStringLiteral(
      "INSERT INTO public_events (planet_1, planet_2, type, value, description, time_stamp) VALUES\n"
      "-- January 2\n"
      "('mercury', NULL, 'movement', 'direct', NULL, '2024-01-02 03:08:00+00:00')\n"
      ",\n"
      "\n"
      "-- January 11\n"
      "('sun', 'moon', 'aspect', 'conjunction', NULL, '2024-01-11 11:57:42+00:00')\n"
      ",\n"
      "\n"
      "-- January 20\n"
      "('sun', NULL, 'ingress', 'aquarius', NULL, '2024-01-20 14:08:00+00:00')\n"
      ",\n"
      "('northNode', NULL, 'ingress', 'pisces', NULL, '2024-01-20 14:08:00+00:00')\n"
      "ON CONFLICT (planet_1, COALESCE(planet_2, ''), type, value, time_stamp) DO UPDATE\n"
      "SET description = EXCLUDED.description;\n"
      "-- 4 events generated\n");
  EXPECT_EQ(script, expected);
  EXPECT_TRUE(log.contains(QStringLiteral("-- 4 events generated")));

  // No rows means no INSERT at all: the text is a lone SQL comment, which still runs.
  EXPECT_EQ(VozurOrovod::printSQLEvents({}),
            QStringLiteral("-- No astrological events found within the specified time range.\n"));
}

// The script runs as it stands against the events table (its columns as the app's schema has them, with the
// unique index the upsert names), and running it again changes nothing.
TEST(EventsGenerator, SqlScriptLoadsIntoTheEventsTable) {
  const TTableDefinition* table = TDataBaseSchema::table(QStringLiteral("public_events"));
  ASSERT_NE(table, nullptr);
  // The script names no id, so the table has to make one itself. The other columns go without a
  // type, which SQLite permits.
  QStringList columns{QStringLiteral("id TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(16))))")};
  for (const TTableColumn& column : table->columns) columns << column.name;
  TSqliteConnection db(QStringLiteral(":memory:"));
  db.exec(QStringLiteral("CREATE TABLE public_events (%1)").arg(columns.join(QStringLiteral(", "))));
  // The upsert's conflict target must match a unique index, expression included. COALESCE is
  // needed because SQL treats NULLs as distinct: without it two identical ingresses, with no
  // second planet, would not collide.
  db.exec(
      QStringLiteral("CREATE UNIQUE INDEX public_events_unique ON public_events "
                     "(planet_1, COALESCE(planet_2, ''), type, value, time_stamp)"));

  QList<TAstroEvent> events = sampleEvents();
  events.append(change(TPlanet::mars(), TAstroEventType::ingress, TSign::aries(), TAstroDateTime::utc(-43, 3, 15, 12)));
  const QString script = VozurOrovod::printSQLEvents(events);
  db.exec(script);
  db.exec(script);

  const TRows rows = db.query(QStringLiteral(
      "SELECT planet_1, planet_2, type, value, description, time_stamp FROM public_events ORDER BY planet_1"));
  // Four distinct sample events and the one of Mars; a second run that inserted would give ten.
  // Ordered by name, mars comes first, so rows[0] is the BC date.
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].value("time_stamp").toString(), QStringLiteral("0044-03-15 BC 12:00:00+00:00"));
  EXPECT_TRUE(rows[0].value("planet_2").isNull());
  EXPECT_TRUE(rows[0].value("description").isNull());
  EXPECT_EQ(rows[4].value("planet_2").toString(), QStringLiteral("moon"));
}

TEST(EventsGenerator, TextTableListsEveryEventWithItsOrb) {
  QList<TAstroEvent> events = sampleEvents();
  events.removeLast();
  const QString rule(90, QLatin1Char('='));
  // Rows come out by time though the sample is not, and the orb has four decimals: 0.00389 prints
  // as 0.0039. A name longer than its column is not cut: northNode has nine letters for eight
  // places and pushes the rest of its row one to the right.
  const QString expected = rule + "\nASTROLOGICAL EVENTS\n" + rule +
                           "\nBODY 1   BODY 2     TYPE       VALUE                TIMESTAMP           ORB\n" +
                           QString(90, QLatin1Char('-')) +
                           "\nmercury  null       movement   direct               2024-01-02 03:08    0.0000°"
                           "\nsun      moon       aspect     conjunction          2024-01-11 11:58    0.0039°"
                           "\nsun      null       ingress    aquarius             2024-01-20 14:08    0.0000°"
                           "\nnorthNode null       ingress    pisces               2024-01-20 14:08    0.0000°\n" +
                           rule + "\n";
  EXPECT_EQ(VozurOrovod::printAllEvents(events), expected);
  EXPECT_EQ(VozurOrovod::printAllEvents({}),
            QStringLiteral("No astrological events found within the specified time range.\n"));
}

TEST(EventsGenerator, PrintEventsWritesTheFileFromAWorkerThread) {
  struct Case {
    const char* name;
    TAstroDateTime start;
    TAstroDateTime end;
    bool printSQL;
    QString expectedPart;
  };
  const TAstroDateTime newMoonDay = TAstroDateTime::utc(2024, 1, 11);
  // The expected row ends after the minute, leaving the seconds open. Both empty ranges must still
  // write a file, with the message in the form asked for.
  const QList<Case> cases = {
      {"one day", newMoonDay, newMoonDay.addDays(1), true,
       "('sun', 'moon', 'aspect', 'conjunction', NULL, '2024-01-11 11:57:"},
      {"empty range as SQL", newMoonDay, newMoonDay, true,
       "-- No astrological events found within the specified time range.\n"},
      {"empty range as table", newMoonDay, newMoonDay, false,
       "No astrological events found within the specified time range.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkingDirectory directory;
    TLogCapture log;
    const QFuture<void> future =
        VozurOrovod::printEvents(c.start, c.end, {&TPlanet::sun(), &TPlanet::moon()}, {&TMajorAspect::conjunction()},
                                 defaultHoroscopeConfiguration(), c.printSQL);
    await(future);
    EXPECT_EQ(future.progressValue(), 100);
    EXPECT_THAT(directory.read().toStdString(), HasSubstr(c.expectedPart.toStdString()));
    EXPECT_TRUE(log.contains(QStringLiteral("Progress: 100%")));
    EXPECT_TRUE(log.contains(QStringLiteral("Output has been written to: ") + directory.filePath()));
  }
}

TEST(EventsGenerator, ACancelledOrFailedRunWritesNoFile) {
  TWorkingDirectory directory;
  {
    QFile old(directory.filePath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous run");
  }
  const TAstroDateTime start = TAstroDateTime::utc(2024, 1, 1);
  // A hundred years, so that the search is still under way when cancel comes right after.
  QFuture<void> future = VozurOrovod::printEvents(start, start.addYears(100), VozurOrovod::staffLuminaries(),
                                                  VozurOrovod::staffAspects(), defaultHoroscopeConfiguration(), true);
  future.cancel();
  waitFor(future);
  EXPECT_TRUE(future.isFinished());
  EXPECT_TRUE(future.isCanceled());

  EXPECT_EQ(failureOf(VozurOrovod::printEvents(start, start.addDays(-1), VozurOrovod::staffLuminaries(),
                                               VozurOrovod::staffAspects(), defaultHoroscopeConfiguration(), true)),
            QStringLiteral("The end of the range lies before its start"));
  // Had either run opened the file for writing, the old text would be gone.
  EXPECT_EQ(directory.read(), QStringLiteral("previous run"));
}

TEST(EventsGenerator, AFileThatCannotBeWrittenIsLogged) {
  TWorkingDirectory directory;
  ASSERT_TRUE(QDir().mkdir(directory.filePath()));  // a folder in the file's place
  TLogCapture log;
  const TAstroDateTime start = TAstroDateTime::utc(2024, 1, 1);
  // An empty range keeps the search short, and the write is still tried. Its failure is expected
  // in the log; the future itself is awaited as on success.
  await(VozurOrovod::printEvents(start, start, {&TPlanet::sun()}, {}, defaultHoroscopeConfiguration(), true));
  EXPECT_TRUE(log.contains(QStringLiteral("Error writing to file: ")));
  EXPECT_FALSE(log.contains(QStringLiteral("Output has been written to")));
}

}  // namespace
