#include "dates/dates_test_support.h"
#include "core/utils/app_paths.h"
#include "astro/format/random.h"
#include "astro/timezone/timezone_lookup.h"
#include "astro/timezone/timezone_strings.h"
#include "support/finishes_in_time.h"
#include "support/local_zone.h"

#include <QDirIterator>
#include <algorithm>
#include <limits>
#include <random>

namespace {

using D = TAstroDateTime;
constexpr int hourMs = 3'600'000;

TEST(TimeZoneOffsets, TextsBothWays) {
  struct Case { int ms; const char* text; };
  const std::vector<Case> cases = {
      {0, "UTC +00:00"},          {hourMs, "UTC +01:00"},        {-hourMs, "UTC -01:00"},
      {-1'800'000, "UTC -00:30"}, {-17'760'000, "UTC -04:56"},   {19'800'000, "UTC +05:30"},
      {-12'600'000, "UTC -03:30"}, {14 * hourMs, "UTC +14:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getTimeZoneOffsetString(c.ms), c.text);
    EXPECT_EQ(getTimeZoneOffsetByString(c.text), c.ms) << c.text;
  }
  EXPECT_EQ(getTimeZoneOffsetString(-17'762'000), "UTC -04:56");  // seconds are dropped
  for (int minutes = -14 * 60; minutes <= 14 * 60; ++minutes)
    ASSERT_EQ(getTimeZoneOffsetByString(getTimeZoneOffsetString(minutes * 60'000)), minutes * 60'000);

  for (const char* bad : {"UTC", "UTC +1:00", "UTC +ab:00", "UTC +01:0x", "UTC +01"})
    EXPECT_THROW(getTimeZoneOffsetByString(bad), TFormatException) << bad;
}

TEST(TimeZoneLocation, NamesAndFixedOffsets) {
  EXPECT_EQ(getTimeZoneLocation("Europe/Berlin").id(), "Europe/Berlin");
  EXPECT_EQ(getTimeZoneLocation("Europe/Berlin", D(1, 1, 1)).id(), "Europe/Berlin");

  {
    TLogCapture log;
    EXPECT_EQ(getTimeZoneLocation("UTC +01:00", D(2024, 1, 15, 12)).id(), "Africa/Algiers");
    EXPECT_TRUE(log.lines().contains("domain|DEBUG|Found timezone: Africa/Algiers"));
  }
  {
    // In July the first listed zone at -04:00 is a summer-time zone; the instant decides, not the standard time.
    EXPECT_EQ(getTimeZoneLocation("UTC -04:00", D::utc(2024, 7, 1, 12)).id(), "America/Anguilla");
    EXPECT_EQ(getTimeZoneOffset("UTC -04:00", D(2024, 7, 1, 12)), -4 * hourMs);
  }
  {
    TLogCapture log;
    EXPECT_EQ(getTimeZoneLocation("UTC +07:15", D(2024, 1, 15)).id(), "Etc/UTC");
    EXPECT_TRUE(log.lines().contains("domain|WARN|No timezone match for \"UTC +07:15\", falling back to UTC"));
  }

  EXPECT_THROW(getTimeZoneLocation("UTC +01:00"), TTimeZoneNotFoundException);
  EXPECT_THROW(getTimeZoneLocation("Mars/Olympus_Mons", D(2024, 1, 1)), TTimeZoneNotFoundException);
  EXPECT_THROW(getTimeZoneOffset("", D(2024, 1, 1)), TTimeZoneNotFoundException);
}

// A name is a zone exactly when the time-zone database has it (its zone file, or Qt's list): the checks of rows,
// links and the AAF import, the lookup and the local zone agree. Qt itself reads any text without a zone file as
// a rule ("Berlin" at UTC+0), and builds folders and the posix/ and right/ copies from their paths.
TEST(TimeZoneNames, ExactlyTheNamesOfTheDatabase) {
  const QStringList accepted{"EST5EDT", "CST6CDT", "MST7MDT", "PST8PDT", "GMT0", "GMT+0", "GMT-0", "Etc/GMT-14",
                             "Etc/GMT+12", "US/Eastern", "UTC", "Etc/UTC", "Europe/Berlin",
                             "America/Argentina/Buenos_Aires", "EST", "CET", "UTC+01:00"};
  const QStringList refused{"Europe", "Asia", "America", "right", "posix", "Etc", "America/Argentina", "Berlin",
                            "Moscow", "Bogus", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "GMT+5",
                            "posix/Europe/Berlin", "right/Europe/Berlin", "../etc/passwd", "Europe/../Europe/Berlin",
                            "/usr/share/zoneinfo/Europe/Berlin", "localtime", "zone.tab", "tzdata.zi",
                            "Europe/", "europe/berlin", "Europe/Berlin ", "Etc/GMT+13", ""};
  TLocalZoneScope restore(getLocalTimeZone().toUtf8());
  const auto lookedUp = [](const QString& name, const std::optional<D>& at) {
    try {
      return QString::fromUtf8(getTimeZoneLocation(name, at).id());
    } catch (const TTimeZoneNotFoundException&) {
      return QStringLiteral("(not found)");
    }
  };
  for (const QString& name : accepted + refused) {
    SCOPED_TRACE(name.toStdString());
    const bool known = accepted.contains(name);
    EXPECT_EQ(isKnownZoneId(name), known);
    EXPECT_EQ(isKnownTimeZone(name), known);
    const QString found = known ? name : QStringLiteral("(not found)");
    EXPECT_EQ(lookedUp(name, std::nullopt), found);
    EXPECT_EQ(lookedUp(name, D::utc(2024, 7, 1, 12)), found);
    // A machine set to the name runs in it, or in universal time with the error logged.
    TLogCapture log;
    waitFor(initializeTimeZones([name] { return name.toUtf8(); }));
    EXPECT_EQ(getLocalTimeZone(), known ? name : "Etc/UTC");
    EXPECT_EQ(log.contains("Could not determine the local time zone"), !known);
  }
  // The zones the time-zone database names by a rule's form have their own offsets.
  EXPECT_EQ(getTimeZoneOffset("EST5EDT", D(2024, 7, 1, 12)), -4 * hourMs);
  EXPECT_EQ(getTimeZoneOffset("PST8PDT", D(2024, 1, 15, 12)), -8 * hourMs);
  EXPECT_EQ(getTimeZoneOffsetStringByTimezone("MST7MDT", D(2024, 7, 1, 12)), "UTC -06:00");
  EXPECT_EQ(getTimeZoneOffset("GMT-0", D(2024, 7, 1, 12)), 0);
}

// The machine's own zone as TZ names it: a name of the database is the local zone, a rule is none.
TEST(TimeZoneSetup, TheMachinesZoneByItsDatabaseName) {
  TLocalZoneScope restore(getLocalTimeZone().toUtf8());
  struct Case { const char* tz; const char* zone; };
  for (const Case& c : std::vector<Case>{{"EST5EDT", "EST5EDT"}, {":GMT0", "GMT0"}, {"US/Eastern", "US/Eastern"},
                                         {"Berlin", "Etc/UTC"}, {"CET-1CEST,M3.5.0,M10.5.0/3", "Etc/UTC"}}) {
    TLocalZone machine(c.tz);
    TLogCapture log;
    waitFor(initializeTimeZones());
    EXPECT_EQ(getLocalTimeZone(), QString::fromLatin1(c.zone)) << c.tz;
    EXPECT_EQ(log.contains("Could not determine the local time zone"), QByteArray(c.zone) == "Etc/UTC") << c.tz;
  }
}

TEST(TimeZoneLocation, BeforeYearOneZonesKeepTheirEarliestOffset) {
  TLogCapture log;
  // Local mean time of Rome (+00:49:56) and Berlin (+00:53:28); a fixed-offset text keeps its own offset.
  EXPECT_EQ(getTimeZoneOffset("Europe/Rome", D(-43, 3, 15, 12)), 2'996'000);
  EXPECT_EQ(getTimeZoneOffsetStringByTimezone("Europe/Berlin", D(-43, 3, 15, 12)), "UTC +00:53");
  EXPECT_EQ(getTimeZoneOffset("UTC +01:00", D(-43, 3, 15, 12)), hourMs);
  EXPECT_EQ(getTimeZoneOffset("UTC -05:30", D::utc(0, 1, 1)), -19'800'000);
  EXPECT_FALSE(log.contains("falling back to UTC"));
}

TEST(TimeZoneConversion, WallClockToUtc) {
  struct Case { D wallClock; const char* zone; D utc; };
  const std::vector<Case> cases = {
      {D(2024, 1, 15, 12), "Europe/Berlin", D::utc(2024, 1, 15, 11)},
      {D(2024, 7, 15, 12), "Europe/Berlin", D::utc(2024, 7, 15, 10)},
      {D(2024, 3, 31, 2, 30), "Europe/Berlin", D::utc(2024, 3, 31, 1, 30)},  // in the gap: the offset before it
      {D(2024, 1, 15, 12), "America/New_York", D::utc(2024, 1, 15, 17)},
      {D(2024, 3, 10, 2, 30), "America/New_York", D::utc(2024, 3, 10, 7, 30)},  // the gap west of UTC
      {D(2024, 1, 15, 12), "UTC +05:30", D::utc(2024, 1, 15, 6, 30)},
      {D(2024, 1, 15, 12), "", D::utc(2024, 1, 15, 12)},
      {D(-43, 3, 15, 12), "Europe/Rome", D::utc(-43, 3, 15, 11, 10, 4)},
      {D(-43, 3, 15, 12), "UTC +01:00", D::utc(-43, 3, 15, 11)},
      {D(-43, 3, 15, 12), "", D::utc(-43, 3, 15, 12)},
      // No listed zone was at +01:00 in 1800 (local mean time everywhere): the text's own offset still holds.
      {D(1800, 6, 1, 12), "UTC +01:00", D::utc(1800, 6, 1, 11)},
      {D::utc(2024, 1, 15, 12), "Europe/Berlin", D::utc(2024, 1, 15, 12)},
  };
  for (const auto& c : cases) EXPECT_EQ(wallClockToUtc(c.wallClock, c.zone), c.utc) << c.zone;
  EXPECT_THROW(wallClockToUtc(D(2024, 1, 1), "Mars/Olympus_Mons"), TTimeZoneNotFoundException);
}

// Every name of the time-zone database's files and of Qt's list, rules that Qt would read as zones, and the
// fixed offsets every quarter of an hour.
QStringList zonesOfEveryKind() {
  QStringList zones{"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "<+0330>-3:30<+0430>,J79/24,J263/24",
                    "AEST-10AEDT,M10.1.0,M4.1.0/3", "EST5EDT", "CET", "ABCD", "Mars/Olympus_Mons", ""};
  for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) zones << QString::fromUtf8(id);
  const QString folder = qEnvironmentVariable("TZDIR", QStringLiteral("/usr/share/zoneinfo"));
  QDirIterator files(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (files.hasNext()) zones << QDir(folder).relativeFilePath(files.next());
  for (int quarters = -12 * 4; quarters <= 14 * 4; ++quarters) zones << getTimeZoneOffsetString(quarters * 900'000);
  return zones;
}

// A zone the check accepts converts every reading of the supported years at once; any other name is unknown.
// A rule with summer time once held the conversion for good in years 0 and 1.
TEST(TimeZoneConversion, EveryZoneTheCheckAcceptsConvertsInEverySupportedYear) {
  const QStringList zones = zonesOfEveryKind();
  ASSERT_GT(zones.size(), 500);
  const std::vector<D> readings{D(0, 1, 1),          D(0, 6, 15, 12),      D(1, 1, 1),   D(1, 1, 1, 0, 30),
                                D(1, 7, 1, 12),      D(2, 1, 1),           D(-1, 12, 31, 23), D(-2999, 1, 1),
                                D(3000, 12, 31, 23, 59), D(2024, 3, 31, 2, 30)};
  std::vector<std::string> wrong;
  int accepted = 0;
  finishesInTime([&](const std::function<void(std::string)>& at) {
    for (const QString& zone : zones) {
      const bool known = isKnownTimeZone(zone);
      accepted += known ? 1 : 0;
      for (const D& reading : readings) {
        const std::string what = "\"" + zone.toStdString() + "\" at " + reading.toIso8601String().toStdString();
        at(what);
        try {
          const D universal = wallClockToUtc(reading, zone, 13.4);
          (void)wallClockToUtc(reading, zone);
          (void)getBirthOffsetString(zone, reading, 13.4);
          (void)getTimeZoneOffset(zone, reading);
          if (!known && !zone.isEmpty()) wrong.push_back(what + ": converted although refused");
          if (std::abs(universal.msecsSinceEpoch() - reading.msecsSinceEpoch()) > 86'400'000)
            wrong.push_back(what + ": a day or more off");
        } catch (const TTimeZoneNotFoundException&) {
          if (known) wrong.push_back(what + ": unknown although accepted");
        }
      }
    }
  });
  EXPECT_EQ(wrong, std::vector<std::string>());
  EXPECT_GT(accepted, 500);
  for (const char* rule : {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"})
    EXPECT_THROW(getTimeZoneLocation(rule, D(2024, 1, 1)), TTimeZoneNotFoundException) << rule;
}

TEST(TimeZoneConversion, TheRepeatedAutumnHourIsTheEarlierInstantInEveryZone) {
  // East and west of UTC, north and south: a reading the clocks pass twice is read in summer time.
  struct Case { D wallClock; const char* zone; D utc; const char* offsetText; };
  const std::vector<Case> cases = {
      {D(2023, 10, 29, 2, 30), "Europe/Berlin", D::utc(2023, 10, 29, 0, 30), "UTC +02:00"},
      {D(2023, 10, 29, 3, 30), "Europe/Moscow", D::utc(2023, 10, 29, 0, 30), "UTC +03:00"},  // no change: +3
      {D(2023, 10, 29, 1, 30), "Europe/London", D::utc(2023, 10, 29, 0, 30), "UTC +01:00"},
      {D(2023, 11, 5, 1, 30), "America/New_York", D::utc(2023, 11, 5, 5, 30), "UTC -04:00"},
      {D(2023, 11, 5, 1, 30), "America/Los_Angeles", D::utc(2023, 11, 5, 8, 30), "UTC -07:00"},
      {D(2023, 4, 2, 2, 30), "Australia/Sydney", D::utc(2023, 4, 1, 15, 30), "UTC +11:00"},
      {D(2023, 4, 2, 2, 30), "Pacific/Auckland", D::utc(2023, 4, 1, 13, 30), "UTC +13:00"},
      // A half-hour change: 02:00 goes back to 01:30.
      {D(2023, 4, 2, 1, 45), "Australia/Lord_Howe", D::utc(2023, 4, 1, 14, 45), "UTC +11:00"},
      {D(2023, 4, 1, 23, 30), "America/Santiago", D::utc(2023, 4, 2, 2, 30), "UTC -03:00"},  // back at midnight
      // Around the overlap nothing moves.
      {D(2023, 10, 29, 1, 59), "Europe/Berlin", D::utc(2023, 10, 28, 23, 59), "UTC +02:00"},
      {D(2023, 10, 29, 3, 0), "Europe/Berlin", D::utc(2023, 10, 29, 2, 0), "UTC +01:00"},
      {D(2023, 11, 5, 2, 0), "America/New_York", D::utc(2023, 11, 5, 7, 0), "UTC -05:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wallClock.toIso8601String().toStdString() + " " + c.zone);
    EXPECT_EQ(wallClockToUtc(c.wallClock, c.zone), c.utc);
    // The form's offset text says the same.
    EXPECT_EQ(getTimeZoneOffsetStringByTimezone(c.zone, c.wallClock), c.offsetText);
  }
}

TEST(TimeZoneConversion, OffsetsMatchTheDatabaseInAnyOrderOfQuestions) {
  // Offsets and the local-mean-time check are kept per period of a zone: asked back and forth across
  // transitions (the zone files' and the rules' after them), each answer is the database's own.
  std::mt19937_64 random(65);
  const int64_t from = D::utc(1850, 1, 1).msecsSinceEpoch();
  const int64_t to = D::utc(2060, 1, 1).msecsSinceEpoch();
  const int64_t dense = D::utc(2023, 1, 1).msecsSinceEpoch();
  for (const char* id : {"Europe/Berlin", "Australia/Lord_Howe", "America/Santiago", "Asia/Kolkata", "Europe/Moscow"}) {
    SCOPED_TRACE(id);
    const QTimeZone zone(id);
    std::vector<int64_t> instants;
    for (int i = 0; i < 4000; ++i) instants.push_back(from + int64_t(random() % uint64_t(to - from)));
    for (int hour = 0; hour < 2 * 366 * 24; hour += 7) instants.push_back(dense + int64_t(hour) * hourMs);
    std::shuffle(instants.begin(), instants.end(), random);
    for (const int64_t instant : instants) {
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant, QTimeZone::utc());
      const D utc = D::utc(1970, 1, 1).addMSecs(instant);
      ASSERT_EQ(getTimeZoneOffsetAt(zone, utc), zone.offsetFromUtc(at) * 1000) << instant;
      ASSERT_EQ(isLocalMeanTimeAt(id, utc), zone.abbreviation(at) == "LMT") << instant;
    }
  }
}

TEST(TimeZoneConversion, BirthplaceReadingsInAnyOrderOfZonesAndDates) {
  // A thread keeps the period of its last zone: readings in changing zones, near transitions and in local mean
  // time each get what the zone's offset and its local mean time give, whatever came before.
  std::mt19937_64 random(66);
  const int64_t from = D::utc(1850, 1, 1).msecsSinceEpoch();
  const int64_t to = D::utc(2060, 1, 1).msecsSinceEpoch();
  const int64_t dense = D::utc(2023, 1, 1).msecsSinceEpoch();
  const std::vector<std::pair<QString, double>> places = {{"Europe/Berlin", 13.4},
                                                          {"America/Santiago", -70.7},
                                                          {"Australia/Lord_Howe", 159.1},
                                                          {"Asia/Kolkata", 88.4}};
  const auto expectBirthplaceTime = [](const QString& zone, double longitude, const D& wallClock) {
    ASSERT_EQ(wallClockToUtc(wallClock, zone, longitude),
              wallClock.asUtc().addMSecs(-int64_t(getBirthOffset(zone, wallClock, longitude))))
        << zone.toStdString() << " " << wallClock.toIso8601String().toStdString();
  };
  // A reading in one season, then one in the hours around either clock change of that season, the skipped and
  // the repeated hour included.
  const D summer(2024, 7, 1, 12);
  const D winter(2024, 12, 1, 12);
  for (const auto& [first, then] : {std::pair{summer, D(2024, 3, 31, 2, 30)}, {summer, D(2024, 3, 31, 3, 30)},
                                    {summer, D(2024, 10, 27, 2, 30)}, {summer, D(2024, 10, 27, 1, 59)},
                                    {winter, D(2024, 10, 27, 2, 30)}, {winter, D(2024, 10, 27, 3, 30)},
                                    {winter, D(2025, 3, 30, 2, 30)}, {winter, D(2025, 3, 30, 1, 59)}}) {
    expectBirthplaceTime("Europe/Berlin", 13.4, first);
    expectBirthplaceTime("Europe/Berlin", 13.4, then);
  }
  std::vector<int64_t> readings;
  for (int i = 0; i < 3000; ++i) readings.push_back(from + int64_t(random() % uint64_t(to - from)));
  for (int hour = 0; hour < 2 * 366 * 24; hour += 5) readings.push_back(dense + int64_t(hour) * hourMs);
  std::shuffle(readings.begin(), readings.end(), random);
  for (const int64_t reading : readings) {
    const auto& [zone, longitude] = places[size_t(random() % places.size())];
    expectBirthplaceTime(zone, longitude, D(1970, 1, 1).addMSecs(reading));
  }
}

// A longitude off the globe (a row another client wrote) has no mean time: the zone's own offset holds, and the
// offset of 10000° (which overflowed into "LMT -526:22:47") is never worked out.
TEST(TimeZoneConversion, ALongitudeOffTheGlobeHasNoMeanTime) {
  const D berlin1800(1800, 1, 1, 12);
  const int zoneOwn = getBirthOffset("Europe/Berlin", berlin1800, std::nullopt);
  for (double longitude : {10000.0, -10000.0, 1e30, 1e19, 180.5, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(localMeanTimeOffsetMs(longitude), 0) << longitude;
    EXPECT_EQ(getBirthOffset("Europe/Berlin", berlin1800, longitude), zoneOwn) << longitude;
    EXPECT_EQ(getBirthOffsetString("Europe/Berlin", berlin1800, longitude), "UTC +00:53") << longitude;
    EXPECT_EQ(wallClockToUtc(berlin1800, "Europe/Berlin", longitude), berlin1800.asUtc().addMSecs(-zoneOwn))
        << longitude;
  }
  EXPECT_EQ(localMeanTimeOffsetMs(-180), -43'200'000);
  EXPECT_EQ(getBirthOffsetString("Europe/Berlin", berlin1800, 13.4), "LMT +00:53:36");
}

TEST(TimeZoneConversion, AstroUtcUsesTheLocalZone) {
  {
    TLocalZoneScope zone("Europe/Berlin");
    EXPECT_EQ(toAstroUtc(D(2020, 6, 1, 12)), D::utc(2020, 6, 1, 10));
    EXPECT_EQ(toAstroUtc(D(-43, 3, 15, 12)), D::utc(-43, 3, 15, 11, 6, 32));  // Berlin's local mean time
    EXPECT_EQ(toAstroUtc(D::utc(-43, 3, 15, 12)), D::utc(-43, 3, 15, 12));
  }
  TLocalZoneScope zone("Etc/UTC");
  EXPECT_EQ(toAstroUtc(D(-43, 3, 15, 12)), D::utc(-43, 3, 15, 12));
  EXPECT_EQ(toAstroUtc(D(2020, 6, 1, 12)), D::utc(2020, 6, 1, 12));
}

TEST(TimeZoneSetup, LocalZoneFallsBackToUtc) {
  TLocalZoneScope restore(getLocalTimeZone().toUtf8());
  struct Case { std::function<QByteArray()> query; const char* zone; bool logsError; };
  const std::vector<Case> cases = {
      {[] { return QByteArray("America/New_York"); }, "America/New_York", false},
      {[] { return QByteArray(); }, "Etc/UTC", true},
      {[] { return QByteArray("Nowhere/Special"); }, "Etc/UTC", true},
      // TZ may hold a POSIX rule: no zone of the database.
      {[] { return QByteArray("CET-1CEST,M3.5.0,M10.5.0/3"); }, "Etc/UTC", true},
      {[]() -> QByteArray { throw std::runtime_error("plug-in missing"); }, "Etc/UTC", true},
  };
  for (const auto& c : cases) {
    TLogCapture log;
    waitFor(initializeTimeZones(c.query)).waitForFinished();
    EXPECT_EQ(getLocalTimeZone(), c.zone);
    bool error = false;
    for (const auto& entry : log.entries()) error |= entry.level == TLogLevel::error && entry.channel == "app";
    EXPECT_EQ(error, c.logsError) << c.zone;
  }
}

TEST(TimeZoneList, FixedOrderAndAllKnownToTheDatabase) {
  const QStringList& ids = timezoneStrings();
  ASSERT_EQ(ids.size(), 426);
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 426);
  EXPECT_EQ(ids.first(), "Africa/Abidjan");
  EXPECT_EQ(ids.last(), "Pacific/Wallis");
  EXPECT_EQ(ids.indexOf("America/Aruba") + 1, ids.indexOf("America/Araguaina"));
  EXPECT_EQ(ids.indexOf("America/Miquelon") + 1, ids.indexOf("America/Menominee"));
  EXPECT_EQ(ids.indexOf("Asia/Samarkand") + 1, ids.indexOf("Asia/Sakhalin"));
  for (const QString& id : ids) EXPECT_TRUE(getTimeZoneLocation(id).isValid()) << id.toStdString();
}

TEST(TimeZoneOfPlace, RealPlacesAtAnInstant) {
  struct Case { const char* place; double latitude; double longitude; D instant; const char* zone; int offsetMs; };
  const std::vector<Case> cases = {
      {"Berlin", 52.52, 13.405, D::utc(2024, 1, 15, 12), "Europe/Berlin", hourMs},
      {"Berlin in summer", 52.52, 13.405, D::utc(2024, 7, 15, 12), "Europe/Berlin", 2 * hourMs},
      {"New York", 40.7128, -74.006, D::utc(2024, 1, 15, 12), "America/New_York", -5 * hourMs},
      {"Sydney", -33.8688, 151.2093, D::utc(2024, 1, 15, 12), "Australia/Sydney", 11 * hourMs},
      {"Kolkata", 22.5726, 88.3639, D::utc(2024, 1, 15, 12), "Asia/Kolkata", 19'800'000},
      {"Mid-Atlantic", 30.0, -40.0, D::utc(2024, 1, 15, 12), "Etc/GMT+3", -3 * hourMs},
      {"Gulf of Guinea", 0.0, 0.0, D::utc(2024, 1, 15, 12), "Etc/GMT", 0},
      {"Berlin before year 1", 52.52, 13.405, D(-43, 3, 15, 12), "Europe/Berlin", 3'208'000},
  };
  for (const auto& c : cases) {
    const TTimeZoneDetails details = getTimeZoneDetails(c.instant, c.latitude, c.longitude);
    EXPECT_EQ(details, (TTimeZoneDetails{c.zone, c.zone, c.offsetMs})) << c.place;
  }
  EXPECT_THROW(getTimeZoneDetails(D(2024, 1, 1), 91, 0), std::invalid_argument);
  EXPECT_THROW(getTimeZoneDetails(D(2024, 1, 1), std::nan(""), 0), std::invalid_argument);
}

TEST(TimeZoneOfPlace, BoundaryDataNamesItsSourceAndOnlyKnownZones) {
  const TTimeZoneLookup& lookup = TTimeZoneLookup::instance();
  EXPECT_TRUE(lookup.notice().contains("geo-tz"));
  EXPECT_TRUE(lookup.notice().contains("ODbL"));
  for (const QString& id : lookup.zoneIds().mid(1))
    EXPECT_TRUE(QTimeZone(id.toUtf8()).isValid()) << id.toStdString();
  EXPECT_TRUE(QTimeZone(TRandom::getTimeZone().toUtf8()).isValid());
}

TEST(TimeZoneOfPlace, DamagedBoundaryFilesAreRefused) {
  TTempDataDir dir;
  const auto write = [&dir](const QByteArray& content) {
    QFile file(dir.path() + "/zones.bin");
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
  };
  EXPECT_THROW(TTimeZoneLookup::load(dir.path() + "/missing.bin"), std::runtime_error);
  EXPECT_THROW(TTimeZoneLookup::load(write("no terminator")), std::runtime_error);
  EXPECT_THROW(TTimeZoneLookup::load(write(QByteArray("notice\0", 7) + qCompress(QByteArray("MTZB\x01")))),
               std::runtime_error);
  // A real file cut short.
  QFile real(TAppPaths::asset("timezone/timezone_boundaries.bin"));
  ASSERT_TRUE(real.open(QIODevice::ReadOnly));
  EXPECT_THROW(TTimeZoneLookup::load(write(real.readAll().chopped(1000))), std::runtime_error);
}

}  // namespace
