#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "data/database/database.schema.h"
#include "data/database/sqlite_connection.h"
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

// Longitudes as functions of the hours since a reference instant; a body with no value at an instant is
// missing from that chart.
struct TSyntheticBody {
  const TLuminary* luminary;
  std::function<std::optional<double>(double hours)> longitude;
  std::function<bool(double hours)> retrograde = [](double) { return false; };
};

VozurOrovod::ChartSource syntheticSource(const TAstroDateTime& reference, QList<TSyntheticBody> bodies) {
  return [reference, bodies](const TAstroDateTime& time) {
    const double hours = hoursBetween(reference, time);
    TChartData chart;
    for (const TSyntheticBody& body : bodies) {
      const auto longitude = body.longitude(hours);
      if (!longitude) continue;
      chart.planets.insert(body.luminary, std::fmod(*longitude + 360.0, 360.0));
      chart.movements.insert(body.luminary, body.retrograde(hours) ? &TMovement::retrograde() : &TMovement::direct());
    }
    return chart;
  };
}

// The process's working directory moved to a fresh folder for the test's life (the generator writes there).
class TWorkingDirectory {
 public:
  TWorkingDirectory() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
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

// Checked against swetest minute by minute (tools: swe-ref / swetest -s1m), and against the almanac: Mercury
// turned direct on 2 January 03:07, the Sun entered Aquarius on 20 January 14:07, Pluto entered Aquarius on 21
// January and Uranus turned direct on 27 January; an ingress or station is dated at the first whole minute after.
const std::vector<std::string> january2024IngressesAndStations = {
    "2024-01-02 03:08 mercury movement direct",  "2024-01-03 00:47 moon ingress libra",
    "2024-01-04 14:59 mars ingress capricorn",   "2024-01-05 12:40 moon ingress scorpio",
    "2024-01-07 21:09 moon ingress sagittarius", "2024-01-10 01:34 moon ingress capricorn",
    "2024-01-12 03:02 moon ingress aquarius",    "2024-01-14 02:50 mercury ingress capricorn",
    "2024-01-14 03:30 moon ingress pisces",      "2024-01-16 04:49 moon ingress aries",
    "2024-01-18 08:12 moon ingress taurus",      "2024-01-20 13:58 moon ingress gemini",
    "2024-01-20 14:08 sun ingress aquarius",     "2024-01-21 00:57 pluto ingress aquarius",
    "2024-01-22 21:51 moon ingress cancer",      "2024-01-23 08:51 venus ingress capricorn",
    "2024-01-25 07:37 moon ingress leo",         "2024-01-27 07:36 uranus movement direct",
    "2024-01-27 19:12 moon ingress virgo",       "2024-01-30 08:05 moon ingress libra"};

TEST(EventsGenerator, JanuaryOf2024MatchesTheEphemerisToTheMinute) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const QList<TAstroEvent> events = VozurOrovod::collectEvents(
      TAstroDateTime::utc(2024, 1, 1), TAstroDateTime::utc(2024, 2, 1), VozurOrovod::staffLuminaries(),
      VozurOrovod::staffAspects(), VozurOrovod::chartSource(configuration, VozurOrovod::staffLuminaries()));

  QList<TAstroEvent> changes;
  QList<TAstroEvent> sunMoonAspects;
  for (const TAstroEvent& event : events) {
    if (event.type != TAstroEventType::aspect)
      changes << event;
    else if (event.body1 == &TPlanet::sun() && event.body2 == &TPlanet::moon() &&
             (event.value == &TMajorAspect::conjunction() || event.value == &TMajorAspect::opposition()))
      sunMoonAspects << event;
  }
  std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  EXPECT_THAT(describeAll(changes), ElementsAreArray(january2024IngressesAndStations));
  // New Moon 11 January 11:57, Full Moon 25 January 17:54 (universal time).
  EXPECT_THAT(describeAll(sunMoonAspects), ElementsAreArray({"2024-01-11 11:57 sun moon aspect conjunction",
                                                             "2024-01-25 17:54 sun moon aspect opposition"}));

  // Every aspect lies at the minute of smallest orb, within 1 degree, as the bare ephemeris has it.
  const auto orbAt = [&](const TAstroEvent& event, const TAstroDateTime& time) {
    const double day = TEphemeris::getJulianDay(time);
    const double a = TEphemeris::getCoordinatesWithSpeed(event.body1->getHeavenlyBody(configuration), day).longitude();
    const double b = TEphemeris::getCoordinatesWithSpeed(event.body2->getHeavenlyBody(configuration), day).longitude();
    const double distance = std::fmod(std::abs(a - b), 360.0);
    return std::abs((distance > 180 ? 360 - distance : distance) - static_cast<const TAspect*>(event.value)->angle());
  };
  int aspectCount = 0;
  for (const TAstroEvent& event : events) {
    if (event.type != TAstroEventType::aspect) continue;
    ++aspectCount;
    SCOPED_TRACE(describe(event).toStdString());
    const double orb = orbAt(event, event.time);
    EXPECT_NEAR(event.orb, orb, 1e-9);
    EXPECT_LE(orb, 1.0);
    EXPECT_LE(orb, orbAt(event, event.time.addMinutes(-1)));
    EXPECT_LE(orb, orbAt(event, event.time.addMinutes(1)));
  }
  EXPECT_GT(aspectCount, 40);  // the Moon alone meets each body several times a month
}

// An aspect whose smallest orb comes at 13:17, after a close approach: reported only within 1 degree.
TEST(EventsGenerator, AspectsAreReportedAtTheirClosestMinuteOnlyWithinOneDegree) {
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
      // A missing body is skipped: the window goes on, and the approach is found once.
      {"body missing mid-window", 0.8, true, {"2000-01-01 13:17 sun moon aspect conjunction"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double offset = hoursBetween(dayStart, closest);
    const auto source = syntheticSource(dayStart, {{&TPlanet::sun(), [](double) { return 100.0; }},
                                                   {&TPlanet::moon(), [&](double h) -> std::optional<double> {
                                                      if (c.moonMissingAtOneSample && std::abs(h - 13.0) < 1e-9)
                                                        return std::nullopt;
                                                      return 100.0 + c.smallestOrb + 0.5 * (h - offset) * (h - offset);
                                                    }}});
    QList<TAstroEvent> events = VozurOrovod::collectEvents(
        dayStart, dayStart.addDays(1), {&TPlanet::sun(), &TPlanet::moon()}, {&TMajorAspect::conjunction()}, source);
    events.removeIf([](const TAstroEvent& event) { return event.type != TAstroEventType::aspect; });
    EXPECT_THAT(describeAll(events), ElementsAreArray(c.expected));
    if (!events.isEmpty()) EXPECT_NEAR(events.first().orb, c.smallestOrb, 1e-9);
  }
}

// The Moon enters Taurus and squares Mars exactly at midnight between the two days of the range.
TEST(EventsGenerator, AnEventAtMidnightIsReportedOnce) {
  const TAstroDateTime midnight = TAstroDateTime::utc(2000, 1, 2);
  const auto source = syntheticSource(midnight, {{&TPlanet::moon(), [](double h) { return 30.0 + 0.5 * h; }},
                                                 {&TPlanet::mars(), [](double) { return 120.0; }}});
  const QList<TAstroEvent> events =
      VozurOrovod::collectEvents(midnight.addDays(-1), midnight.addDays(1), {&TPlanet::moon(), &TPlanet::mars()},
                                 {&TMajorAspect::square()}, source);
  EXPECT_THAT(describeAll(events), ::testing::UnorderedElementsAre("2000-01-02 00:00 moon ingress taurus",
                                                                   "2000-01-02 00:00 moon mars aspect square"));
}

TEST(EventsGenerator, TheNorthNodeChangesSignButMakesNoStation) {
  const TAstroDateTime start = TAstroDateTime::utc(2000, 1, 1);
  // Both turn at 10:00 and cross into a new sign at 14:00.
  const auto turnsAtTen = [](double h) { return h >= 10.0; };
  const auto source =
      syntheticSource(start, {{&TPlanet::mars(), [](double h) { return 59.0 + h / 14.0; }, turnsAtTen},
                              {&TSensitivePoint::northNode(), [](double h) { return 89.0 + h / 14.0; }, turnsAtTen}});
  const QList<TAstroEvent> events = VozurOrovod::collectEvents(
      start, start.addDays(1), {&TPlanet::mars(), &TSensitivePoint::northNode()}, {}, source);
  EXPECT_THAT(describeAll(events), ::testing::UnorderedElementsAre("2000-01-01 10:00 mars movement retrograde",
                                                                   "2000-01-01 14:00 mars ingress gemini",
                                                                   "2000-01-01 14:00 northNode ingress cancer"));
}

TEST(EventsGenerator, RangesAreCheckedAndCancelledBetweenCharts) {
  const auto source = VozurOrovod::chartSource(defaultHoroscopeConfiguration(), VozurOrovod::staffLuminaries());
  const TAstroDateTime start = TAstroDateTime::utc(2024, 1, 1);
  EXPECT_THROW(VozurOrovod::collectEvents(start, start.addMinutes(-1), VozurOrovod::staffLuminaries(),
                                          VozurOrovod::staffAspects(), source),
               std::invalid_argument);

  int charts = 0;
  const VozurOrovod::Hooks hooks{.isCanceled = [&] { return ++charts > 10; }};
  EXPECT_THROW(VozurOrovod::collectEvents(start, start.addDays(30), VozurOrovod::staffLuminaries(),
                                          VozurOrovod::staffAspects(), source, hooks),
               TEventSearchCanceled);
  EXPECT_EQ(charts, 11);
}

TEST(EventsGenerator, TimeStampsKeepBceYears) {
  struct Case {
    TAstroDateTime time;
    const char* sql;
    const char* table;
  };
  const QList<Case> cases = {
      {TAstroDateTime::utc(2024, 1, 11, 11, 57, 42), "2024-01-11 11:57:00+00:00", "2024-01-11 11:57"},
      {TAstroDateTime::utc(5, 12, 3, 4, 5), "0005-12-03 04:05:00+00:00", "5-12-03 04:05"},
      {TAstroDateTime::utc(0, 6, 1, 0, 0), "0001-06-01 BC 00:00:00+00:00", "0-06-01 00:00"},
      {TAstroDateTime::utc(-43, 3, 15, 12, 0), "0044-03-15 BC 12:00:00+00:00", "-43-03-15 12:00"},
      {TAstroDateTime::utc(-100, 1, 1, 23, 59), "0101-01-01 BC 23:59:00+00:00", "-100-01-01 23:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VozurOrovod::formatSQLTimestamp(c.time), QString::fromLatin1(c.sql));
    EXPECT_EQ(VozurOrovod::formatTimestamp(c.time), QString::fromLatin1(c.table));
  }
}

TAstroEvent change(const TLuminary& body, TAstroEventType type, const TObject& value, const TAstroDateTime& time) {
  return {&body, nullptr, type, &value, time, 0.0};
}

QList<TAstroEvent> sampleEvents() {
  TAstroEvent conjunction = change(TPlanet::sun(), TAstroEventType::aspect, TMajorAspect::conjunction(),
                                   TAstroDateTime::utc(2024, 1, 11, 11, 57));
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
  const QString expected = QStringLiteral(
      "INSERT INTO public_events (planet_1, planet_2, type, value, description, time_stamp) VALUES\n"
      "-- January 2\n"
      "('mercury', NULL, 'movement', 'direct', NULL, '2024-01-02 03:08:00+00:00')\n"
      ",\n"
      "\n"
      "-- January 11\n"
      "('sun', 'moon', 'aspect', 'conjunction', NULL, '2024-01-11 11:57:00+00:00')\n"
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

  EXPECT_EQ(VozurOrovod::printSQLEvents({}),
            QStringLiteral("-- No astrological events found within the specified time range.\n"));
}

// The script runs as it stands against the events table (its columns as the app's schema has them, with the
// unique index the upsert names), and running it again changes nothing.
TEST(EventsGenerator, SqlScriptLoadsIntoTheEventsTable) {
  const TTableDefinition* table = TDataBaseSchema::table(QStringLiteral("public_events"));
  ASSERT_NE(table, nullptr);
  QStringList columns{QStringLiteral("id TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(16))))")};
  for (const TTableColumn& column : table->columns) columns << column.name;
  TSqliteConnection db(QStringLiteral(":memory:"));
  db.exec(QStringLiteral("CREATE TABLE public_events (%1)").arg(columns.join(QStringLiteral(", "))));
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
  const QString expected = rule + "\nASTROLOGICAL EVENTS\n" + rule +
                           "\nBODY 1   BODY 2     TYPE       VALUE                TIMESTAMP           ORB\n" +
                           QString(90, QLatin1Char('-')) +
                           "\nmercury  null       movement   direct               2024-01-02 03:08    0.0000°"
                           "\nsun      moon       aspect     conjunction          2024-01-11 11:57    0.0039°"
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
  const QList<Case> cases = {
      {"one day", newMoonDay, newMoonDay.addDays(1), true,
       "('sun', 'moon', 'aspect', 'conjunction', NULL, '2024-01-11 11:57:00+00:00')\n"},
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
  QFuture<void> future = VozurOrovod::printEvents(start, start.addYears(100), VozurOrovod::staffLuminaries(),
                                                  VozurOrovod::staffAspects(), defaultHoroscopeConfiguration(), true);
  future.cancel();
  waitFor(future);
  EXPECT_TRUE(future.isFinished());
  EXPECT_TRUE(future.isCanceled());

  EXPECT_EQ(failureOf(VozurOrovod::printEvents(start, start.addDays(-1), VozurOrovod::staffLuminaries(),
                                               VozurOrovod::staffAspects(), defaultHoroscopeConfiguration(), true)),
            QStringLiteral("The end of the range lies before its start"));
  EXPECT_EQ(directory.read(), QStringLiteral("previous run"));
}

TEST(EventsGenerator, AFileThatCannotBeWrittenIsLogged) {
  TWorkingDirectory directory;
  ASSERT_TRUE(QDir().mkdir(directory.filePath()));  // a folder in the file's place
  TLogCapture log;
  const TAstroDateTime start = TAstroDateTime::utc(2024, 1, 1);
  await(VozurOrovod::printEvents(start, start, {&TPlanet::sun()}, {}, defaultHoroscopeConfiguration(), true));
  EXPECT_TRUE(log.contains(QStringLiteral("Error writing to file: ")));
  EXPECT_FALSE(log.contains(QStringLiteral("Output has been written to")));
}

}  // namespace
