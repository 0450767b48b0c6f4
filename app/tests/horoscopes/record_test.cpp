// The horoscope record: its value semantics, the JSON map, the link query and the chart-data cache key.
#include <QJsonDocument>
#include <algorithm>
#include <limits>

#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/settings/default_configuration.h"
#include "astro/timezone/timezone.h"
#include "astro/timezone/timezone_lookup.h"
#include "features/horoscopes/domain/horoscope_data.cache.h"
#include "support/finishes_in_time.h"

#include "horoscopes_fixture.h"

namespace {

// Gives the record a stand-alone event whose name is fixed and whose id comes from the test, so
// both can be looked for in full names and links.
class TRecordTestEvent : public THoroscopeEvent {
 public:
  explicit TRecordTestEvent(QString id) : m_id(std::move(id)) {}
  QString id() const override { return m_id; }
  QString getName() const override { return QStringLiteral("Sun conjunct Moon"); }

 private:
  QString m_id;
};

// Changes the type alone, so that the same birth data can be compared across the kinds of
// horoscope.
THoroscope recordWithType(const THoroscope& h, THoroscopeType type) { return h.copyWith({.horoscopeType = type}); }

// Several fields are set to be told apart later: the name "ignored" must lose to the event's own
// name, and the event type, the public flag and the event itself must all be gone once the record
// has been through the JSON map.
THoroscope recordEventHoroscope() {
  return THoroscope({.horoscopeType = THoroscopeType::event,
                     .name = QStringLiteral("ignored"),
                     .timeStamp = TAstroDateTime(2024, 3, 25, 8, 0),
                     .timezone = QStringLiteral("Europe/Berlin"),
                     .location = QString(),
                     .latitude = 0,
                     .longitude = 0,
                     .timeUnknown = false,
                     .locationUnknown = true,
                     .userId = QString(),
                     .isPublic = true,
                     .event = std::make_shared<TRecordTestEvent>(QStringLiteral("ev-1"))});
}

}  // namespace

TEST(HoroscopeType, NamesReadBackAndAnythingElseIsTheClock) {
  // Each type must survive the way out through id() and back through fromJson(). The match is
  // exact, so "Natal" with a capital letter already falls back to the clock below.
  for (const auto type : {THoroscopeType::natal, THoroscopeType::event, THoroscopeType::transit, THoroscopeType::clock})
    EXPECT_EQ(THoroscopeType::fromJson(THoroscopeType(type).id()), type);
  EXPECT_EQ(THoroscopeType::fromJson("Natal"), THoroscopeType::clock);
  EXPECT_EQ(THoroscopeType::fromJson(""), THoroscopeType::clock);
  EXPECT_EQ(THoroscopeType(THoroscopeType::natal).getName().en(), "Natal Chart");
  EXPECT_EQ(THoroscopeType(THoroscopeType::transit).getName().en(), "Transits");
  EXPECT_EQ(THoroscopeType(THoroscopeType::clock).getName().en(), "");
}

TEST(Horoscope, EqualityIgnoresOnlyTheUpdateTimeAndCopiesKeepIdentity) {
  const THoroscope h = makeHoroscope("Ada", TAstroDateTime(1815, 12, 10, 13, 0), "Europe/London", "Lovelace");
  const THoroscope renamed = h.copyWith({.name = QStringLiteral("Augusta")});
  EXPECT_EQ(renamed.id(), h.id());
  EXPECT_EQ(renamed.createdAt(), h.createdAt());
  // Not strictly later: the copy may be made within the same tick of the clock as the original.
  EXPECT_GE(renamed.updatedAt(), h.updatedAt());
  EXPECT_NE(renamed, h);
  EXPECT_EQ(h.copyWith({}), h);  // a new update time alone makes no difference
  // lastName can be emptied but never cleared to nothing through a copy.
  EXPECT_EQ(h.copyWith({.lastName = QString()}).lastName(), QString());

  // Records made apart get ids of their own.
  EXPECT_NE(makeHoroscope("Ada").id(), makeHoroscope("Ada").id());
}

TEST(Horoscope, CopiesShareOneRecordThatAChangeNeverTouches) {
  THoroscope h = makeHoroscope("Ada", TAstroDateTime(1815, 12, 10, 13, 0), "Europe/London", "Lovelace");
  const THoroscope copy = h;
  EXPECT_EQ(copy.identity(), h.identity());
  // The key is read before the copy is made, so that the loop below can show that neither h nor
  // copy took over anything from the changed record.
  const QString key = h.chartDataCacheKey();
  const THoroscope moved = h.copyWith({.name = QStringLiteral("Augusta"), .timezone = QStringLiteral("Europe/Paris")});
  EXPECT_NE(moved.identity(), h.identity());
  // The cast gives both list elements the type const THoroscope*. Without it &h would be a
  // THoroscope* and the list's type could not be deduced.
  for (const THoroscope* kept : {static_cast<const THoroscope*>(&h), &copy}) {
    EXPECT_EQ(kept->name(), "Ada");
    EXPECT_EQ(kept->timezone(), "Europe/London");
    EXPECT_EQ(kept->chartDataCacheKey(), key);
  }
  // The zone is part of the key, so a key carried over from the original into the changed copy
  // would show up here.
  EXPECT_NE(moved.chartDataCacheKey(), key);
  // A record moved away from still reads as it was.
  const THoroscope taken = std::move(h);
  EXPECT_EQ(h.name(), "Ada");  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(taken, copy);
}

TEST(Horoscope, FullNameAndEra) {
  // The last name is trimmed before it is joined: "  Lovelace " gives "Ada Lovelace", and a name
  // of blanks alone leaves "Ada" without a trailing space. The first row changes nothing, since an
  // empty optional in the changes means "keep what is there".
  const struct {
    std::optional<QString> lastName;
    QString expected;
  } cases[] = {{std::nullopt, "Ada"}, {QString("  Lovelace "), "Ada Lovelace"}, {QString("   "), "Ada"}};
  for (const auto& c : cases) {
    const THoroscope h = makeHoroscope("Ada").copyWith({.lastName = c.lastName});
    EXPECT_EQ(h.getFullName(), c.expected);
  }
  EXPECT_EQ(recordEventHoroscope().getFullName(), "Sun conjunct Moon");

  // Years are counted astronomically: year 0 is 1 BC, so it is still before the era, and year 1 is
  // the first year after it.
  EXPECT_TRUE(makeHoroscope("x", TAstroDateTime(0, 6, 1)).isBce());
  EXPECT_FALSE(makeHoroscope("x", TAstroDateTime(1, 1, 1)).isBce());
  EXPECT_EQ(horoscopesMinDate.toIso8601String(), "-2999-01-01T00:00:00.000");
  // The upper limit is written as midnight, but it stands for the whole day: the link test below
  // accepts 23:59 on 3000-12-31 and refuses the next midnight.
  EXPECT_EQ(horoscopesMaxDate.toIso8601String(), "3000-12-31T00:00:00.000");
}

TEST(Horoscope, DecimalTextIsTheShortestThatReadsBack) {
  // The rows cover the forms the text can take: a whole number keeps its ".0", a sum with a
  // rounding error needs all 17 digits, and a very small number turns to an exponent without
  // padding zeros.
  const struct {
    double value;
    const char* text;
  } cases[] = {{51.5, "51.5"},        {48.0, "48.0"}, {-0.1275, "-0.1275"}, {0.1 + 0.2, "0.30000000000000004"},
               {0.0000001, "1e-7"}, {0.0, "0.0"},   {-180.0, "-180.0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(horoscopeDecimalText(c.value), c.text) << c.text;
    // Exact comparison of doubles is meant here. A text that came back even one bit off would give
    // a chart read from a link another cache key than the chart that was sent.
    EXPECT_EQ(horoscopeDecimalText(c.value).toDouble(), c.value) << c.text;
  }
}

TEST(Horoscope, CacheKeyIsTheChartInputOnly) {
  const THoroscope h = makeHoroscope("Ada", TAstroDateTime(1990, 6, 15, 12, 0), "Europe/Berlin");
  // The parts in order are the moment in milliseconds, latitude, longitude, zone, and the flags
  // for unknown time and unknown location. The coordinates are the ones the fixture fills in.
  EXPECT_EQ(h.chartDataCacheKey(), QString::number(TAstroDateTime(1990, 6, 15, 12, 0).msecsSinceEpoch()) +
                                       ":52.52:13.405:Europe/Berlin:false:false");
  const THoroscope sameChart =
      h.copyWith({.name = QStringLiteral("Bea"), .lastName = QStringLiteral("B"), .description = QStringLiteral("n")});
  EXPECT_EQ(sameChart.chartDataCacheKey(), h.chartDataCacheKey());
  EXPECT_EQ(recordWithType(h, THoroscopeType::transit).chartDataCacheKey(), h.chartDataCacheKey());

  // One change for each input of the key, kept small on purpose: one minute, a hundredth of a
  // degree of latitude, 13.405 to 13.4 in longitude. The time stamp appears twice, once moved and
  // once turned into universal time.
  const THoroscopeChanges changes[] = {
      {.timeStamp = h.timeStamp().addMinutes(1)}, {.timeStamp = h.timeStamp().asUtc()},
      {.latitude = 52.53},                         {.longitude = 13.4},
      {.timezone = QStringLiteral("UTC +01:00")},  {.timeUnknown = true},
      {.locationUnknown = true},
  };
  // Collecting the keys in a set also proves that the changes differ from one another and not just
  // from the original: seven changes and the first key must leave eight entries.
  QSet<QString> keys{h.chartDataCacheKey()};
  for (const auto& change : changes) keys.insert(h.copyWith(change).chartDataCacheKey());
  EXPECT_EQ(keys.size(), 1 + qsizetype(std::size(changes)));
}

TEST(Horoscope, JsonMapWritesNullsAndTheLastNameOnlyForNatal) {
  const THoroscope h = makeHoroscope("Ada", TAstroDateTime(-2999, 1, 1, 0, 0), "UTC +05:30");
  const QJsonObject json = h.toJson();
  // The keys come out of a JSON object sorted, hence the alphabetical list. It has no entry for
  // the type, the public flag or the event, which is why these cannot survive reading back.
  EXPECT_EQ(json.keys(), (QStringList{"created_at", "description", "id", "last_name", "latitude", "location",
                                      "location_unknown", "longitude", "name", "time_stamp", "time_unknown",
                                      "timezone", "updated_at", "user_id"}));
  EXPECT_TRUE(json["last_name"].isNull());
  EXPECT_TRUE(json["description"].isNull());
  EXPECT_EQ(json["time_stamp"], "-2999-01-01T00:00:00.000");
  EXPECT_EQ(json["latitude"].toDouble(), 52.52);
  // For the other types the key is absent altogether, whereas a natal record without a last name
  // writes it as null.
  EXPECT_FALSE(recordWithType(h, THoroscopeType::clock).toJson().contains("last_name"));
  EXPECT_FALSE(recordEventHoroscope().toJson().contains("last_name"));

  // Read back: the same horoscope, except that every read record is natal and not public.
  const THoroscope described = h.copyWith({.lastName = QStringLiteral("L"), .description = QStringLiteral("notes")});
  // Both optional texts are filled in first, because the reader turns a missing one into an empty
  // text, and the record would then no longer equal one that has none.
  EXPECT_EQ(THoroscope::fromJson(described.toJson()), described);
  const THoroscope readEvent = THoroscope::fromJson(recordEventHoroscope().toJson());
  EXPECT_EQ(readEvent.horoscopeType(), THoroscopeType::natal);
  EXPECT_FALSE(readEvent.isPublic());
  EXPECT_EQ(readEvent.event(), nullptr);
}

TEST(Horoscope, JsonMapIsReadTolerantly) {
  // Taken before anything is read, so that every time stamp filled in with the current moment can
  // be checked against a lower bound.
  const TAstroDateTime before = TAstroDateTime::currentLocal();
  const THoroscope empty = THoroscope::fromJson(QVariantMap{});
  // A row without an id gets a new one; 36 characters is the length of a UUID written with hyphens
  // and without braces.
  EXPECT_EQ(empty.id().size(), 36);
  EXPECT_EQ(empty.userId(), "");
  EXPECT_EQ(empty.name(), "");
  EXPECT_EQ(empty.lastName(), QString());
  // The optional holds an empty text here. An optional holding nothing would not compare equal to
  // a QString, so this differs from a record read from a link, whose description is std::nullopt.
  EXPECT_EQ(empty.description(), QString());
  EXPECT_EQ(empty.latitude(), 0);
  EXPECT_FALSE(empty.timeUnknown());
  EXPECT_GE(empty.timeStamp(), before);
  EXPECT_GE(empty.createdAt(), before);

  const THoroscope odd = THoroscope::fromJson(QVariantMap{
      {"id", "h1"},
      {"name", 42},
      {"last_name", QVariant()},
      {"time_unknown", " T "},
      {"location_unknown", 1},
      {"latitude", "48.25"},
      {"longitude", "east"},
      {"time_stamp", "44-03-15 BC"},
      {"created_at", "2024-01-02T03:04:05.006Z"},
      {"updated_at", "not a date"},
  });
  EXPECT_EQ(odd.id(), "h1");
  EXPECT_EQ(odd.name(), "42");
  EXPECT_EQ(odd.lastName(), QString());
  EXPECT_TRUE(odd.timeUnknown());
  EXPECT_TRUE(odd.locationUnknown());
  EXPECT_EQ(odd.latitude(), 48.25);
  EXPECT_EQ(odd.longitude(), 0);
  // 44 BC is the astronomical year -43, because 1 BC is counted as year 0: 1 - 44 = -43.
  EXPECT_EQ(odd.timeStamp(), TAstroDateTime(-43, 3, 15));
  // The trailing Z makes this an instant in universal time, unlike the birth time, which is read
  // as a wall clock.
  EXPECT_EQ(odd.createdAt(), TAstroDateTime::utc(2024, 1, 2, 3, 4, 5, 6));
  EXPECT_GE(odd.updatedAt(), before);

  // Case and surrounding blanks do not matter here, just as " T " counted as true above. The flags
  // of a link are read far more strictly.
  for (const char* falseText : {"false", "f", "0", " FALSE"})
    EXPECT_FALSE(THoroscope::fromJson(QVariantMap{{"time_unknown", falseText}}).timeUnknown()) << falseText;
}

// Rows another client wrote may hold any coordinate: one off the globe, or no number, is unreadable and reads
// as 0, as a text that is no number does; a chart is never calculated from it.
TEST(Horoscope, CoordinatesOffTheGlobeInARowAreUnreadable) {
  // NaN fails every ordered comparison, so a check that only asks whether a value is below the
  // minimum or above the maximum would let it pass.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each stored value goes into both fields, and each field applies its own range, with the limits
  // included. So 90.000001 is unreadable as a latitude and reads as 0, but is kept as a longitude;
  // 180 behaves the same way, while -90 is good for both.
  const struct {
    QVariant stored;
    double latitude;   // as read from "latitude"
    double longitude;  // as read from "longitude"
  } cases[] = {
      {1e300, 0, 0},      {"1e300", 0, 0},   {1e19, 0, 0},      {-1e19, 0, 0},     {nan, 0, 0},
      {"NaN", 0, 0},      {"inf", 0, 0},     {10000, 0, 0},     {"1e30", 0, 0},    {90.000001, 0, 90.000001},
      {-90, -90, -90},    {180, 0, 180},     {-180.0, 0, -180}, {"48.25", 48.25, 48.25},
  };
  for (const auto& c : cases) {
    const std::string what = c.stored.toString().toStdString();
    const THoroscope read = THoroscope::fromJson(QVariantMap{{"latitude", c.stored}, {"longitude", c.stored}});
    EXPECT_EQ(read.latitude(), c.latitude) << what;
    EXPECT_EQ(read.longitude(), c.longitude) << what;
  }

  // The row of the report: Berlin in 1800 at longitude 10000 showed "LMT -526:22:47" and moved the chart by
  // about 22 days; read, it is a birth at longitude 0 in Berlin's own mean time.
  const THoroscope row = THoroscope::fromJson(QVariantMap{{"time_stamp", "1800-01-01T12:00:00.000"},
                                                          {"timezone", "Europe/Berlin"},
                                                          {"latitude", 1e30},
                                                          {"longitude", 10000}});
  // Local mean time moves four minutes for each degree of longitude, so longitude 0 gives no
  // offset at all and noon on the wall is noon in universal time. With Berlin's real 13.4 degrees
  // the offset would be about 54 minutes.
  EXPECT_EQ(getBirthOffsetString(row.timezone(), row.timeStamp(), horoscopeLongitude(row)), "LMT +00:00");
  EXPECT_EQ(wallClockToUtc(row.timeStamp(), row.timezone(), horoscopeLongitude(row)),
            TAstroDateTime::utc(1800, 1, 1, 12, 0));
}

// Another client of the account may write any text as a row's zone. Only a zone that passes the check of links
// and files is ever looked up: any other is no zone, and the chart says so at once, as for an unknown name (the
// list marks the horoscope, the form asks for a zone). The rows of the report: rules with summer time in year 0
// and on 0001-01-01 held the chart calculation for good.
TEST(Horoscope, ARowsZoneThatTheCheckRefusesIsNoZoneOfItsChart) {
  // Different ways of not being a zone: full rule texts, a well-formed but unknown name, a city
  // without its region, a region without a city, a path, and a fixed offset whose hour lacks its
  // second digit.
  const QStringList refused{"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "Nowhere/Land", "Berlin",
                            "Europe", "../../../etc/passwd", "UTC +5:30"};
  // The empty text stands apart from the others: it is not a known zone, yet a chart can be
  // calculated with it. That is why the check in the loop asks for isEmpty() as well.
  const QStringList accepted{"Europe/Berlin", "Etc/GMT-14", "UTC", "EST5EDT", "GMT0", "UTC +05:30", ""};
  const THoroscopeConfiguration configuration = defaultHoroscopeConfiguration();
  // The fourteen zones are tried at three moments each, under a time limit, because the failure
  // guarded against is a calculation that never returns and so could not fail an ordinary
  // expectation.
  finishesInTime([&](const std::function<void(std::string)>& at) {
    for (const QString& zone : refused + accepted) {
      for (const char* moment : {"0000-06-15T12:00:00.000", "0001-01-01T00:00:00.000", "1990-06-15T12:00:00.000"}) {
        const THoroscope read = THoroscope::fromJson(QVariantMap{{"time_stamp", moment}, {"timezone", zone},
                                                                 {"latitude", 52.5}, {"longitude", 13.4}});
        const std::string what = zone.toStdString() + " at " + moment;
        // Reported before the calculation starts; after a call that hangs it would be too late to
        // tell which zone and moment were being tried.
        at(what);
        EXPECT_EQ(isKnownTimeZone(zone) || zone.isEmpty(), accepted.contains(zone)) << what;
        if (accepted.contains(zone)) {
          // One luminary is enough, since the zone has to be resolved whatever the chart contains.
          EXPECT_NO_THROW(THoroscopeDataCache::calculate(read, configuration, TLuminarySet{&TPlanet::sun()})) << what;
        } else {
          // An unknown name; a malformed fixed offset is a format error.
          EXPECT_THROW(THoroscopeDataCache::calculate(read, configuration, TLuminarySet{&TPlanet::sun()}),
                       std::runtime_error) << what;
          // The displayed offset has to refuse the zone too, or a horoscope could show an offset
          // while its chart reports an error.
          EXPECT_THROW(getBirthOffsetString(read.timezone(), read.timeStamp(), horoscopeLongitude(read)),
                       std::runtime_error) << what;
        }
      }
    }
  });
  // A zone the database names like a rule is the database's zone: New York's clock. A bare city is no zone,
  // never universal time.
  const auto row = [](const char* zone) {
    return THoroscope::fromJson(QVariantMap{{"time_stamp", "1990-06-15T12:00:00.000"}, {"timezone", zone},
                                            {"latitude", 40.7}, {"longitude", -74.0}});
  };
  // Returns the moment the chart was calculated for, so two zones can be compared by the time they
  // lead to and not by their names.
  const auto chartTime = [&configuration](const THoroscope& read) {
    return THoroscopeDataCache::calculate(read, configuration, TLuminarySet{&TPlanet::sun()}).chartData.basis.julianDay;
  };
  // The 5 in the name is the winter offset; in June summer time applies, which makes it four hours
  // behind universal time.
  EXPECT_EQ(getBirthOffsetString(row("EST5EDT").timezone(), row("EST5EDT").timeStamp(), -74.0), "UTC -04:00");
  EXPECT_EQ(chartTime(row("EST5EDT")), chartTime(row("America/New_York")));
  EXPECT_THROW(chartTime(row("Berlin")), TTimeZoneNotFoundException);
}

// A birth time is a wall-clock reading: a row without a readable one reads as the local clock now, not as an
// instant in universal time.
TEST(Horoscope, AMissingBirthTimeReadsAsTheLocalClockNow) {
  // Nothing stored, a text that is no date, and a number: 42 must not be taken for a count of
  // seconds or milliseconds.
  for (const QVariant& stored : {QVariant(), QVariant("not a date"), QVariant(42)}) {
    const TAstroDateTime before = TAstroDateTime::currentLocal();
    const THoroscope read = THoroscope::fromJson(QVariantMap{{"time_stamp", stored}});
    // The default is the current time and cannot be known exactly, so it is enclosed between one
    // reading before and one after.
    const TAstroDateTime after = TAstroDateTime::currentLocal();
    EXPECT_FALSE(read.timeStamp().isUtc()) << stored.toString().toStdString();
    EXPECT_GE(read.timeStamp(), before);
    EXPECT_LE(read.timeStamp(), after);
  }
}

TEST(HoroscopeLink, KeysOfEachKind) {
  const THoroscope natal = makeHoroscope("Ada", TAstroDateTime(1990, 6, 15, 12, 0), "Europe/Berlin", "Lovelace");
  // The whole map is compared, so a key added to natal links has to be added here too.
  EXPECT_EQ(natal.toQueryParameters(), (THoroscopeQuery{{"ty", "natal"},
                                                         {"n", "Ada"},
                                                         {"ln", "Lovelace"},
                                                         {"tu", "false"},
                                                         {"lu", "false"},
                                                         {"ts", "1990-06-15T12:00:00.000"},
                                                         {"tz", "Europe/Berlin"},
                                                         {"loc", "Berlin"},
                                                         {"lat", "52.52"},
                                                         {"lng", "13.405"}}));
  EXPECT_EQ(makeHoroscope("Ada").toQueryParameters()["ln"], "");

  // The transit keys carry a "t" in front and include neither a type nor a name. This keeps them
  // apart from the main horoscope's keys, so one link can hold both.
  EXPECT_EQ(recordWithType(natal, THoroscopeType::transit).toQueryParameters().keys(),
            (QStringList{"tlat", "tlng", "tloc", "tlu", "tts", "ttu", "ttz"}));

  const THoroscopeQuery event = recordEventHoroscope().toQueryParameters();
  EXPECT_EQ(event["ty"], "event");
  EXPECT_EQ(event["eid"], "ev-1");
  EXPECT_EQ(event["n"], "Sun conjunct Moon");
  // Asking for another type than the record's own writes the link as that type, and the event id
  // is left out with it.
  const THoroscopeQuery asNatal = recordEventHoroscope().toQueryParameters(THoroscopeType::natal);
  EXPECT_EQ(asNatal["ty"], "natal");
  EXPECT_FALSE(asNatal.contains("eid"));
}

TEST(HoroscopeLink, ReadsMainAndTransitHoroscopes) {
  // A year before the era, a fixed offset, a southern latitude and an unknown time together, so
  // that signs and flags are shown to survive the link.
  const THoroscope natal = makeHoroscope("Ada", TAstroDateTime(-43, 3, 15, 12, 30), "UTC +01:00", "Lovelace")
                               .copyWith({.timeUnknown = true, .latitude = -33.8688});
  const THoroscope transit = makeHoroscope("", TAstroDateTime(2024, 1, 1, 0, 0), "Asia/Tokyo")
                                 .copyWith({.horoscopeType = THoroscopeType::transit, .locationUnknown = true});
  THoroscopeQuery link = natal.toQueryParameters();
  // Merging loses nothing because the two sets of keys do not overlap.
  link.insert(transit.toQueryParameters());

  const THoroscopeQueryParams params(link);
  EXPECT_TRUE(params.hasTransits());
  EXPECT_FALSE(THoroscopeQueryParams(natal.toQueryParameters()).hasTransits());

  const auto main = THoroscope::fromQueryParameters(link);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->horoscopeType(), THoroscopeType::natal);
  // The records themselves cannot be equal, since one read from a link gets an id of its own.
  // Equal cache keys show that both lead to the same chart.
  EXPECT_EQ(main->chartDataCacheKey(), natal.chartDataCacheKey());
  EXPECT_EQ(main->getFullName(), "Ada Lovelace");
  EXPECT_EQ(main->userId(), "");
  EXPECT_NE(main->id(), natal.id());
  EXPECT_EQ(main->description(), std::nullopt);

  const auto second = THoroscope::fromQueryParameters(link, THoroscopeType::transit);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->horoscopeType(), THoroscopeType::transit);
  // A transit link has no key for the name, so it must come back empty and must not pick up "Ada"
  // from the main horoscope in the same link.
  EXPECT_EQ(second->name(), "");
  EXPECT_EQ(second->lastName(), QString());
  EXPECT_EQ(second->chartDataCacheKey(), transit.chartDataCacheKey());
}

TEST(HoroscopeLink, BadLinks) {
  const THoroscope transit = makeHoroscope("", TAstroDateTime(2024, 1, 1, 9, 0), "Asia/Tokyo")
                                 .copyWith({.horoscopeType = THoroscopeType::transit});
  THoroscopeQuery good = makeHoroscope("Ada", TAstroDateTime(1990, 6, 15, 12, 0), "Europe/Berlin", "Lovelace").toQueryParameters();
  good.insert(transit.toQueryParameters());
  // Works on a copy, so each case starts from the good link with a single key wrong. A value of
  // std::nullopt removes the key, which is a different case from an empty value.
  const auto changed = [&good](const QString& key, std::optional<QString> value) {
    THoroscopeQuery query = good;
    if (value) query.insert(key, *value); else query.remove(key);
    return query;
  };

  // Each key wrong in turn: a link opens only with data the form itself could have made. The t-keys only
  // decide the transit horoscope.
  const QString longest(64, QLatin1Char('x'));
  // "opens" speaks of the horoscope the key belongs to. Unlike a stored row, a link gets no
  // replacement values: an empty or unreadable latitude refuses it instead of reading as 0. Limits
  // are tested from both sides, for example 64 characters pass and 65 fail, 90 passes and
  // 90.000001 fails. "1e400" is too large for a double, and 2021 had no 29 February.
  const struct {
    const char* key;
    std::optional<QString> value;
    bool opens;
  } cases[] = {
      {"ts", "-2999-01-01T00:00:00.000", true},
      {"ts", "3000-12-31T23:59:00.000", true},
      {"ts", "-3000-12-31T23:59:00.000", false},
      {"ts", "3001-01-01T00:00:00.000", false},
      // Years past the microsecond counter's range used to wrap round into the supported ones.
      {"ts", "+586512-06-01T12:00", false},
      {"ts", "-586512-06-01T12:00", false},
      {"ts", "+587000-01-01T00:00+05:00", false},
      {"ts", "2021-02-29T12:00:00.000", false},
      {"ts", "yesterday", false},
      {"ts", std::nullopt, false},
      {"tz", "UTC", true},
      {"tz", "UTC +05:30", true},
      {"tz", "UTC -12:00", true},
      {"tz", "UTC +24:00", false},
      {"tz", "UTC +05:60", false},
      {"tz", "UTC +5:30", false},
      {"tz", "Mars/Olympus_Mons", false},
      {"tz", "../../../etc/passwd", false},
      {"tz", "", false},
      {"tz", std::nullopt, false},
      {"lat", "-90", true},
      {"lat", "90", true},
      {"lat", "90.000001", false},
      {"lat", "-91", false},
      {"lat", "nan", false},
      {"lat", "north", false},
      {"lat", "", false},
      {"lng", "180", true},
      {"lng", "-180.5", false},
      {"lng", "inf", false},
      {"lng", "1e400", false},
      {"n", longest, true},
      {"n", longest + "x", false},
      {"n", std::nullopt, false},
      {"ln", longest + "x", false},
      {"loc", longest, true},
      {"loc", longest + "x", false},
      {"tts", "3001-01-01T00:00:00.000", false},
      {"tts", "not a time", false},
      {"ttz", "Nowhere/Land", false},
      {"ttz", "UTC +09:00", true},
      {"tlat", "90.5", false},
      {"tlng", "nan", false},
      {"tloc", longest + "x", false},
  };
  for (const auto& c : cases) {
    const QString key = QLatin1String(c.key);
    // "ts" and "tz" start with a "t" but belong to the main horoscope. So do "ty" and "tu": a row
    // added for one of them would need the same exception here.
    const bool transitKey = key.startsWith(QLatin1Char('t')) && key != QLatin1String("ts") && key != QLatin1String("tz");
    const THoroscopeQuery query = changed(key, c.value);
    // Created anew for each case, so that a message from an earlier row cannot satisfy the check
    // of a later one.
    TLogCapture log;
    const auto main = THoroscope::fromQueryParameters(query);
    const auto second = THoroscope::fromQueryParameters(query, THoroscopeType::transit);
    const std::string what = c.key + std::string(" = ") + c.value.value_or("(missing)").toStdString();
    // A wrong key must stop its own horoscope and leave the other alone. With "tlat" at 90.5 the
    // main horoscope opens and the transit does not; with "lat" at -91 it is the other way round.
    EXPECT_EQ(main.has_value(), transitKey || c.opens) << what;
    EXPECT_EQ(second.has_value(), !transitKey || c.opens) << what;
    // A refused link is no exception for the caller: it gets an empty optional, and the reason
    // goes to the log.
    if (!c.opens) EXPECT_TRUE(log.contains("Error creating horoscope from query parameters: ")) << what;
  }

  // An unknown type reads as the clock; the flags are true only for "true".
  EXPECT_EQ(THoroscope::fromQueryParameters(changed("ty", "planet"))->horoscopeType(), THoroscopeType::clock);
  EXPECT_FALSE(THoroscopeQueryParams(changed("tu", "TRUE")).getTimeUnknown());
  // Without "ty" and without a given type, the caller gets the failure.
  EXPECT_THROW(THoroscope::fromQueryParameters(changed("ty", std::nullopt)), TMissingQueryParameter);
  // A type given by the caller makes "ty" unnecessary, so the same link now opens.
  EXPECT_TRUE(THoroscope::fromQueryParameters(changed("ty", std::nullopt), THoroscopeType::natal));
  EXPECT_THROW(THoroscopeQueryParams(good).getEventId(), TMissingQueryParameter);
}

TEST(HoroscopeLink, QueryTextReadsPlusAsABlank) {
  // The order of decoding matters. The text must be split at "&" and "=" before the percent codes
  // are resolved, or "a%2Bb%26c%3Dd" would fall apart into two entries. A plus must become a blank
  // before that too, or the "%2B" of the zone would end up as a blank and "UTC +05:30" would lose
  // its sign.
  EXPECT_EQ(decodeHoroscopeLinkQuery("n=Ada+Lovelace&loc=S%C3%A3o+Paulo&ln=a%2Bb%26c%3Dd&tz=UTC+%2B05%3A30"),
            (THoroscopeQuery{{"n", "Ada Lovelace"}, {"loc", "São Paulo"}, {"ln", "a+b&c=d"}, {"tz", "UTC +05:30"}}));
  EXPECT_TRUE(decodeHoroscopeLinkQuery("").isEmpty());
}

// A link carries every zone the program itself writes: the nautical zones of places at sea, the AAF's "UTC",
// a machine's own zone, the older names a place service gives. Only names that are no zone of the database fail.
TEST(HoroscopeLink, OpensInEveryZoneTheProgramCalculatesWith) {
  QStringList zones{"Etc/UTC", "Etc/GMT", "Etc/GMT+3", "Etc/GMT-14", "Asia/Calcutta", "UTC", "Europe/Berlin",
                    "EST5EDT", "GMT-0", "UTC +05:30"};
  // Walks along the equator in steps of 15 degrees, one for each nautical hour. The clamp moves
  // the two ends from 180 to 179 degrees, off the edge of the map.
  for (int band = -12; band <= 12; ++band)
    zones << TTimeZoneLookup::instance().zoneAt(0, std::clamp(band * 15.0, -179.0, 179.0));
  // The lookup's list may hold an empty id; it is skipped because an empty text is not a known
  // zone.
  for (const QString& id : TTimeZoneLookup::instance().zoneIds())
    if (!id.isEmpty()) zones << id;
  for (const QString& zone : zones) {
    EXPECT_TRUE(isKnownTimeZone(zone)) << zone.toStdString();
    const THoroscope sent = makeHoroscope("Ada", TAstroDateTime(1990, 6, 15, 12, 0), zone);
    const auto read = THoroscope::fromQueryParameters(sent.toQueryParameters());
    // Ends the test at the first zone that does not open, since the next line dereferences the
    // result.
    ASSERT_TRUE(read) << zone.toStdString();
    EXPECT_EQ(read->chartDataCacheKey(), sent.chartDataCacheKey()) << zone.toStdString();
  }
  // Near misses of real names: one hour past the last zone west, paths that would lead to a real
  // zone file, a folder, a bare rule, and a good name with a blank behind it. The name has to
  // match as written, not merely lead to a file.
  for (const char* name : {"Etc/GMT+13", "Etc/../Etc/UTC", "/usr/share/zoneinfo/Etc/UTC", "Etc/", "ABC3",
                           "EST5EDT,M3.2.0,M11.1.0", "Nowhere/Land", "Europe/Berlin ", "Europe", "Berlin", ""})
    EXPECT_FALSE(isKnownTimeZone(QString::fromLatin1(name))) << name;
}
