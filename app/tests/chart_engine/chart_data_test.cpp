/*
 * Checks computed charts against reference values printed by swetest: positions, directions of
 * movement, house cusps and axis points, and then their JSON form. Reference blocks are looked up
 * by a header of moment, place and house system letter, and a chart computed from the same input
 * must agree within a tolerance. Further tests compare charts with each other, where two inputs or
 * two orders of work must give the same result. The ephemeris library keeps state between calls,
 * so tests that could be influenced by earlier work reset it first. Charts without houses, missing
 * bodies and unknown zones are covered as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

#include "engine_support.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/place_type.enum.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "support/test_support.h"
#include "astro/timezone/timezone.h"

namespace {

// Letters are case-sensitive, as 'i' and 'I' are different systems. An unknown letter throws, so a
// typing error in a table fails the test instead of choosing some other system.
const THouseSystem& systemOfLetter(char letter) {
  for (const THouseSystem* system : THouseSystem::instances())
    if (system->letter() == letter) return *system;
  throw std::invalid_argument("No house system has the letter " + std::string(1, letter));
}

// Every luminary computed the same way, in a copy of the built-in configuration with the house system.
THoroscopeConfiguration configurationWith(TPositionCalculationType calculation, char houseSystem = 'P') {
  THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
  for (const TLuminary* luminary : TLuminary::instances())
    luminary->setPositionCalculationType(configuration, calculation);
  // Set after the luminaries and independent of them: the position calculation decides which body
  // is computed, the house system only the cusps.
  chartViewOptions().setHouseSystem(configuration, systemOfLetter(houseSystem));
  return configuration;
}

// The body swetest printed for each point under each position calculation; the planets and asteroids always
// compute their one body.
int expectedBody(const TLuminary& luminary, TPositionCalculationType calculation) {
  // Both nodes are expected at the same body and so at the same stored longitude; the south node
  // is turned to the opposite point only when it is read. The interpolated calculation gives the
  // nodes 10, the same as the mean one.
  const bool isNode = &luminary == &TSensitivePoint::northNode() || &luminary == &TSensitivePoint::southNode();
  if (isNode) return calculation == TPositionCalculationType::trueValue ? 11 : 10;
  // The one luminary here with a different body for each of the three calculations.
  if (&luminary == &TSensitivePoint::lilith())
    return calculation == TPositionCalculationType::meanValue   ? 12
           : calculation == TPositionCalculationType::trueValue ? 13
                                                                : 21;
  return luminary.heavenlyBody();
}

// Goes through every registered luminary, not just those in the block, so one that the chart lacks
// is noticed. Its assertions return from this helper only; the calling test carries on with its
// next case.
void expectChartMatches(const TChartData& chart, const TReferenceBlock& block, TPositionCalculationType calculation,
                        bool withHouses = true) {
  for (const TLuminary* luminary : TLuminary::instances()) {
    SCOPED_TRACE(luminary->toString().toStdString());
    const int body = expectedBody(*luminary, calculation);
    // Where the reference has no value for a body, the chart must leave it out of both maps rather
    // than hold a made-up position.
    if (block.missingBodies.contains(body)) {
      EXPECT_FALSE(chart.planets.contains(luminary));
      EXPECT_FALSE(chart.movements.contains(luminary));
      continue;
    }
    // Guards the lookups below: a body that is neither listed nor marked as missing is a gap in
    // the reference data and fails here with the luminary's name.
    ASSERT_TRUE(block.bodies.contains(body));
    ASSERT_TRUE(chart.planets.contains(luminary));
    EXPECT_NEAR(*chart.planets.value(luminary), block.bodies[body].first, referenceTolerance);
    // The second number of a body is its speed: above 0 is direct, otherwise retrograde. Movements
    // are single shared objects, so comparing their addresses is enough.
    EXPECT_EQ(*chart.movements.value(luminary),
              block.bodies[body].second > 0 ? &TMovement::direct() : &TMovement::retrograde());
  }
  // Checked before the early return, so a chart that has houses against expectation fails too.
  ASSERT_EQ(chart.hasHouses(), withHouses);
  if (!withHouses) return;
  for (int n = 1; n <= 12; ++n)
    EXPECT_NEAR(*chart.houses.value(&THouse::getByNumber(n)), block.cusps[n - 1], referenceTolerance) << "house " << n;
}

TEST(ChartData, PositionsMovementsAndCuspsAgreeWithSwetest) {
  for (const TReferenceBlock& block : referenceBlocks()) {
    // Moments with seconds come from a zone offset's seconds; the wall clock itself is read to the minute.
    if (block.bodies.isEmpty() || block.universalTime.second() != 0) continue;
    for (TPositionCalculationType calculation :
         {TPositionCalculationType::meanValue, TPositionCalculationType::trueValue,
          TPositionCalculationType::interpolatedValue}) {
      SCOPED_TRACE(block.label().toStdString() + " " + calculation.id().toStdString());
      // Clears what earlier charts left in the library, so a case does not depend on the order of
      // the blocks.
      resetEphemerisState();
      // No zone is given, as the moment is already universal time. The bodies are asked for
      // explicitly, because by default a chart computes just those its configuration shows.
      const TChartData chart = TChartDataCalculator::calculateChartData(
          {.dateTime = block.universalTime, .latitude = block.latitude, .longitude = block.longitude},
          configurationWith(calculation, block.houseSystem),
          {.bodies = TLuminarySet::all()});
      expectChartMatches(chart, block, calculation);
    }
  }
}

TEST(ChartData, EveryHouseSystemPassesItsLetter) {
  // Supplies the moment and place for all systems; the block looked up inside the loop supplies
  // only the cusps for its letter.
  const TReferenceBlock& moment = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  int systems = 0;
  for (const THouseSystem* system : THouseSystem::instances()) {
    SCOPED_TRACE(system->id().toStdString());
    const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), system->letter());
    THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
    chartViewOptions().setHouseSystem(configuration, *system);
    const TChartData chart = TChartDataCalculator::calculateChartData(
        {.dateTime = moment.universalTime, .latitude = moment.latitude, .longitude = moment.longitude},
        configuration);
    // The count comes first because the loop below reads twelve cusps by house number and
    // dereferences each.
    ASSERT_EQ(chart.houses.size(), 12);
    for (int n = 1; n <= 12; ++n)
      EXPECT_NEAR(*chart.houses.value(&THouse::getByNumber(n)), block.cusps[n - 1], referenceTolerance) << n;
    ++systems;
  }
  // Fixes the number of registered systems: if one were lost, the loop would simply run once less
  // and still pass. A new system needs a reference block as well as a new count here.
  EXPECT_EQ(systems, 23);
}

TEST(ChartData, TheWallClockIsReadInTheZoneToTheMinuteWithTheOffsetsSeconds) {
  const struct {
    TAstroDateTime wallClock;
    const char* zone;
    const char* reference;
  } cases[] = {
      {{1990, 6, 15, 16, 30}, "Europe/Berlin", "1990-06-15 14:30 52.52 13.405 P"},           // summer time, UTC+2
      {{1990, 6, 15, 16, 30, 59, 999}, "Europe/Berlin", "1990-06-15 14:30 52.52 13.405 P"},  // seconds are dropped
      {{2021, 12, 1, 9, 15}, "UTC +05:30", "2021-12-01 03:45 -34.6 -58.38 W"},               // a fixed offset
      // Before a zone's standard time the birthplace's own mean time (longitude / 15 h), seconds and all, not
      // the zone's reference city's: 2.3522 E +0:09:25 (Paris' tzdata +0:09:21).
      {{1880, 7, 14, 12, 0}, "Europe/Paris", "1880-07-14 11:50:35 48.8566 2.3522 P"},
      // Before year 1, too (12.5 E: +0:50, not Rome's +0:49:56), and a fixed offset stays fixed.
      {{-43, 3, 15, 12, 50}, "Europe/Rome", "-43-03-15 12:00 41.9 12.5 K"},
      {{-43, 3, 15, 13, 0}, "UTC +01:00", "-43-03-15 12:00 41.9 12.5 K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wallClock.toIso8601String().toStdString() + " " + c.zone);
    // The block carries the universal time the wall clock should lead to, as with 16:30 in
    // Berlin's summer becoming 14:30. The chart itself gets the wall clock and zone, and takes
    // just the place and house letter from the block, so a wrong offset shows up as shifted
    // positions and cusps.
    const TReferenceBlock& block = referenceBlockAt(QString::fromLatin1(c.reference));
    resetEphemerisState();
    const TChartData chart = TChartDataCalculator::calculateChartData(
        {.dateTime = c.wallClock,
         .timezone = QString::fromLatin1(c.zone),
         .latitude = block.latitude,
         .longitude = block.longitude},
        configurationWith(TPositionCalculationType::meanValue, block.houseSystem),
        {.bodies = TLuminarySet::all()});
    expectChartMatches(chart, block, TPositionCalculationType::meanValue);
  }
}

TEST(ChartData, TheRepeatedAutumnHourIsTheEarlierInstantEastAndWestOfUtc) {
  const THoroscopeConfiguration configuration = configurationWith(TPositionCalculationType::meanValue);
  // In Berlin 02:30 comes at UTC+2 and again at UTC+1, that is at 00:30 and 01:30 universal time;
  // the first is expected. New York's 01:30 is 05:30 at UTC-4 before it is 06:30 at UTC-5, and
  // Sydney's 02:30 is 15:30 of the day before at UTC+11.
  const struct {
    TAstroDateTime wallClock;
    const char* zone;
    TAstroDateTime universal;
    double latitude;
    double longitude;
  } cases[] = {
      {{2023, 10, 29, 2, 30}, "Europe/Berlin", TAstroDateTime::utc(2023, 10, 29, 0, 30), 52.52, 13.405},
      {{2023, 11, 5, 1, 30}, "America/New_York", TAstroDateTime::utc(2023, 11, 5, 5, 30), 40.71, -74.01},
      {{2023, 4, 2, 2, 30}, "Australia/Sydney", TAstroDateTime::utc(2023, 4, 1, 15, 30), -33.87, 151.21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // No reference block is needed: the chart from the wall clock must equal the chart from the
    // universal time written in the table.
    EXPECT_EQ(TChartDataCalculator::calculateChartData(
        {.dateTime = c.wallClock,
         .timezone = QString::fromLatin1(c.zone),
         .latitude = c.latitude,
         .longitude = c.longitude},
        configuration),
              TChartDataCalculator::calculateChartData(
                  {.dateTime = c.universal, .latitude = c.latitude, .longitude = c.longitude},
                  configuration));
  }
}

TEST(ChartData, WhereTheSystemIsUndefinedThePorphyryCuspsAreKeptAndNamed) {
  // Placidus and Koch from latitude 66.6, Sunshine (Makransky) where the Sun neither rises nor sets.
  const struct {
    const char* reference;
    // The system the chart must report: the requested one where it works, or 'O' where Porphyry
    // takes its place. The rows at 66.5 and 66.6 stand on either side of the limit, and the last
    // two show the same place with and without a fallback, depending on the date.
    char usedLetter;
  } cases[] = {
      {"1990-06-15 14:30 66.5 13.405 P", 'P'},  {"1990-06-15 14:30 66.5 13.405 K", 'K'},
      {"1990-06-15 14:30 66.6 13.405 P", 'O'},  {"1990-06-15 14:30 66.6 13.405 K", 'O'},
      {"2021-12-01 03:45 -70 -58.38 P", 'O'},   {"2021-12-01 03:45 -70 -58.38 K", 'O'},
      {"2000-01-01 12:00 69.65 18.96 P", 'O'},  {"2000-01-01 12:00 69.65 18.96 K", 'O'},
      {"2000-01-01 12:00 69.65 18.96 i", 'O'},  {"2000-03-20 12:00 69.65 18.96 i", 'i'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const TReferenceBlock& block = referenceBlockAt(QString::fromLatin1(c.reference));
    // A header ends with its house letter, so exchanging the last character names the Porphyry
    // block of the same moment and place.
    const QString porphyry = block.header.chopped(1) + QLatin1Char('O');
    const TReferenceBlock& expected = c.usedLetter == 'O' ? referenceBlockAt(porphyry) : block;
    // Has to exist before the chart is computed, as the message is written during the calculation.
    TLogCapture log;
    const TChartData chart = TChartDataCalculator::calculateChartData(
        {.dateTime = block.universalTime, .latitude = block.latitude, .longitude = block.longitude},
        configurationWith(TPositionCalculationType::meanValue, block.houseSystem));
    ASSERT_TRUE(chart.houseSystem);
    EXPECT_EQ(chart.houseSystem->letter(), c.usedLetter);
    ASSERT_EQ(chart.houses.size(), 12);
    for (int n = 1; n <= 12; ++n)
      EXPECT_NEAR(*chart.houses.value(&THouse::getByNumber(n)), expected.cusps[n - 1], referenceTolerance) << n;
    const bool fellBack = c.usedLetter != block.houseSystem;
    // Checks both directions: the message appears with a fallback and stays away without one.
    EXPECT_EQ(log.contains(QStringLiteral("is undefined at latitude")), fellBack);
    if (fellBack)
      EXPECT_TRUE(log.contains(QStringLiteral("House system %1 is undefined at latitude %2, using Porphyrius")
                                   .arg(systemOfLetter(block.houseSystem).toString(), QString::number(block.latitude))));
  }
}

// The public sample chart: 15 September 1990 13:30 Moscow summer time, 47.23627 N 38.9053 E.
const QString sampleChart = QStringLiteral("1990-09-15 09:30 47.23627 38.9053 ");

TEST(ChartData, AxisPointsAreTheLibrarysAscendantAndMidheavenUnderEveryHouseSystem) {
  // The house each axis point falls in where it differs from its own (AC, MC, DC, IC: 1, 10, 7, 4).
  const QMap<char, QList<int>> housesOf = {
      {'D', {12, 10, 6, 4}},  // Equal from the MC: the Ascendant lies in house 12
      {'N', {9, 6, 3, 12}},   // houses from 0° Aries
      {'V', {1, 11, 7, 5}},   // Vehlow: the Ascendant in the middle of house 1
      {'H', {11, 10, 5, 4}},  {'X', {12, 10, 6, 4}}, {'M', {12, 9, 6, 3}},
  };
  // Systems whose cusps 1 and 10 are the Ascendant and the MC.
  const QString onTheCusps = QStringLiteral("OYULQiIBKPTCR");
  int systems = 0;
  for (const THouseSystem* system : THouseSystem::instances()) {
    SCOPED_TRACE(system->id().toStdString());
    // The sample header ends with a space, so adding the letter completes it.
    const TReferenceBlock& block = referenceBlockAt(sampleChart + QLatin1Char(system->letter()));
    THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
    chartViewOptions().setHouseSystem(configuration, *system);
    const TChartData chart = TChartDataCalculator::calculateChartData(
        {.dateTime = block.universalTime, .latitude = block.latitude, .longitude = block.longitude},
        configuration);
    // At this latitude no system falls back, so the one requested is the one reported.
    EXPECT_EQ(chart.houseSystem, system);
    for (int n = 1; n <= 12; ++n)
      EXPECT_NEAR(*chart.houses.value(&THouse::getByNumber(n)), block.cusps[n - 1], referenceTolerance) << n;

    // The points, longitudes and house numbers are parallel lists in the order ascendant,
    // midheaven, descendant, immum coeli; the loop below reads them by the same index.
    const QList<const TAxisPoint*> points = {&TAxisPoint::ascendant(), &TAxisPoint::midheaven(),
                                             &TAxisPoint::descendant(), &TAxisPoint::immumcoeli()};
    // The reference gives only two of the four points. The others lie opposite, and fmod keeps
    // them below 360: 243.26 + 180 = 423.26 becomes 63.26.
    const QList<double> longitudes = {block.ascendant, block.midheaven, std::fmod(block.ascendant + 180, 360),
                                      std::fmod(block.midheaven + 180, 360)};
    // Letters missing from the table use the usual houses. With houses from 0° Aries the ascendant
    // at 243.26 is in the ninth span of 30 degrees, hence 9, and the midheaven at 175.09 in the
    // sixth. Whole sign is in neither list: its points fall in houses 1 and 10, but the cusps
    // stand at the starts of the signs, 240 and 150.
    const QList<int> houses = housesOf.value(system->letter(), {1, 10, 7, 4});
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(points[i]->label().toStdString());
      EXPECT_NEAR(*points[i]->getPosition(chart), longitudes[i], referenceTolerance);
      EXPECT_EQ(points[i]->getHouse(chart), &THouse::getByNumber(houses[i]));
      if (onTheCusps.contains(QLatin1Char(system->letter())))
        EXPECT_NEAR(*points[i]->getPosition(chart), *points[i]->house().getPosition(chart), 1e-9);
    }
    ++systems;
  }
  EXPECT_EQ(systems, 23);

  // True Ascendant 243.26 and MC 175.09: under whole sign the Sun (172.29) still meets the MC.
  const TReferenceBlock& whole = referenceBlockAt(sampleChart + QLatin1Char('W'));
  THoroscopeConfiguration configuration = defaultHoroscopeConfiguration();
  chartViewOptions().setHouseSystem(configuration, TEqualHouseSystem::whole());
  const TChartData chart = TChartDataCalculator::calculateChartData(
      {.dateTime = whole.universalTime, .latitude = whole.latitude, .longitude = whole.longitude},
      configuration);
  // The signs follow from the true points: 243.26 lies between 240 and 270, and 175.09 between 150
  // and 180.
  EXPECT_EQ(TAxisPoint::ascendant().getSign(chart), &TSign::sagittarius());
  EXPECT_EQ(TAxisPoint::midheaven().getSign(chart), &TSign::virgo());
  const TAspectData aspects =
      TAspectDataCalculator::calculateAspectData(configuration, chart, chart, TChartType::natal, true);
  // Sun and midheaven are 2.80 degrees apart. If the midheaven were read from the tenth whole-sign
  // cusp at 150, the distance would be 22.29 and the conjunction would be lost.
  EXPECT_TRUE(TPlanet::sun().hasAspectTo(TMajorAspect::conjunction(), TAxisPoint::midheaven(), aspects));
}

TEST(ChartData, AtThePolesTheChartHasNoHouses) {
  const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  for (const char letter : {'P', 'R', 'W', 'i'}) {
    for (const double latitude : {90.0, -90.0}) {
      SCOPED_TRACE(std::string(1, letter) + " " + std::to_string(latitude));
      const TChartData chart = TChartDataCalculator::calculateChartData(
          {.dateTime = block.universalTime, .latitude = latitude, .longitude = block.longitude},
          configurationWith(TPositionCalculationType::meanValue, letter));
      // This flag tells a chart at a pole from one whose houses were not wanted or lack a time or
      // place. Here no substitute system steps in, so none is named either.
      EXPECT_TRUE(chart.housesUndefinedAtPole);
      EXPECT_FALSE(chart.hasHouses());
      EXPECT_EQ(chart.houseSystem, nullptr);
      for (const TAxisPoint* point : axisPoints()) EXPECT_FALSE(point->isValid(chart));
      // Body 1 is the Moon. Its reference was made for another latitude, and it still agrees
      // because the houses alone depend on the latitude.
      EXPECT_NEAR(*chart.planets.value(&TPlanet::moon()), block.bodies[1].first, referenceTolerance);
    }
  }
  // Just off the pole the houses are there.
  const TChartData nearPole = TChartDataCalculator::calculateChartData(
      {.dateTime = block.universalTime, .latitude = 89.9, .longitude = block.longitude},
      configurationWith(TPositionCalculationType::meanValue, 'R'));
  EXPECT_TRUE(nearPole.hasHouses());
  EXPECT_FALSE(nearPole.housesUndefinedAtPole);
}

TEST(ChartData, HousesNeedTimePlaceAndTheWish) {
  const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  const THoroscopeConfiguration configuration = configurationWith(TPositionCalculationType::meanValue);
  // Each row takes away exactly one of the three conditions, so each is shown to be enough on its
  // own to drop the houses.
  const struct {
    bool housesWanted;
    bool placeUnknown;
    bool timeUnknown;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    const TChartData chart =
        TChartDataCalculator::calculateChartData(
            {.dateTime = block.universalTime,
             .latitude = block.latitude,
             .longitude = block.longitude,
             .timeUnknown = c.timeUnknown,
             .locationUnknown = c.placeUnknown},
            configuration,
            {.housesWanted = c.housesWanted});
    EXPECT_FALSE(chart.hasHouses());
    EXPECT_FALSE(TAxisPoint::ascendant().isValid(chart));
    // The positions are still those of the given time.
    EXPECT_NEAR(*chart.planets.value(&TPlanet::moon()), block.bodies[1].first, referenceTolerance);
  }
  // Place unknown: no coordinates needed.
  EXPECT_NO_THROW(
      TChartDataCalculator::calculateChartData(
          {.dateTime = block.universalTime, .locationUnknown = true},
          configuration));
}

TEST(ChartData, WithTheTimeUnknownTheSignChangesOfTheDayAreFlagged) {
  // Sun and Moon at 00:00 UT (swetest): 16 June 1990 Moon 352.08 -> 17 June 5.82;
  // 21 June Sun 89.38 -> 22 June 90.34; on 15 June neither changes sign.
  const THoroscopeConfiguration configuration = configurationWith(TPositionCalculationType::meanValue);
  // The day is taken from midnight to midnight universal time. On 16 June the Moon passes 360,
  // from 352.08 to 5.82; on 21 June the Sun passes 90. The last row repeats 16 June with the time
  // known, where the flag must stay off though the Moon does change sign that day.
  const struct {
    TAstroDateTime day;
    bool timeUnknown;
    bool sunChanges;
    bool moonChanges;
  } cases[] = {
      {TAstroDateTime::utc(1990, 6, 15, 12), true, false, false},
      {TAstroDateTime::utc(1990, 6, 16, 12), true, false, true},
      {TAstroDateTime::utc(1990, 6, 21, 12), true, true, false},
      {TAstroDateTime::utc(1990, 6, 16, 12), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day.toIso8601String().toStdString() + (c.timeUnknown ? " time unknown" : ""));
    const TChartData chart =
        TChartDataCalculator::calculateChartData(
            {.dateTime = c.day, .timeUnknown = c.timeUnknown, .locationUnknown = true},
            configuration,
            {.housesWanted = false});
    EXPECT_EQ(chart.sunChangesSign, c.sunChanges);
    EXPECT_EQ(chart.moonChangesSign, c.moonChanges);
  }
}

TEST(ChartData, ABodyTheLibraryCannotComputeIsLeftOutWithALogLine) {
  // Opened before the calculation so that the lines written during it are caught.
  TLogCapture log;
  const TChartData chart =
      TChartDataCalculator::calculateChartData(
          {.dateTime = TAstroDateTime(-43, 3, 15, 12), .locationUnknown = true},
          defaultHoroscopeConfiguration(),
          {.housesWanted = false, .bodies = TLuminarySet::all()});
  for (const TLuminary* asteroid :
       {static_cast<const TLuminary*>(&TAsteroid::chiron()), static_cast<const TLuminary*>(&TAsteroid::vesta())}) {
    // One body that cannot be computed does not fail the chart: it is missing and named in the
    // log, while Pluto, below, is still there for the same ancient date.
    EXPECT_FALSE(asteroid->isValid(chart));
    EXPECT_TRUE(log.contains(QStringLiteral("Left out of the chart: ") + asteroid->toString()));
  }
  EXPECT_TRUE(TPlanet::pluto().isValid(chart));
  // A body left out must be absent from both maps; a leftover entry in one of them would make the
  // sizes differ.
  EXPECT_EQ(chart.planets.size(), chart.movements.size());
}

// The built-in configuration with changes.
THoroscopeConfiguration lazyConfiguration(const std::function<void(THoroscopeConfiguration&)>& change) {
  // The changes go to a copy under its own id, so the built-in configuration stays as it is for
  // other tests.
  THoroscopeConfiguration configuration = defaultHoroscopeConfiguration().copyWith(QStringLiteral("lazy"));
  change(configuration);
  return configuration;
}

// The luminaries given and the rulers of the houses (the position list names the house each stands in), in
// registration order.
QList<const TLuminary*> withHouseRulers(const QList<const TLuminary*>& luminaries) {
  // The set brings the luminaries into registration order and holds each once, even one that rules
  // two houses or was also given by name. The expected lists can therefore be compared directly
  // with the values of another set.
  TLuminarySet set(luminaries);
  for (const THouse* house : THouse::instances()) set.insert(&house->ruler());
  return set.values();
}

TEST(ChartData, ALazyChartHoldsWhatTheConfigurationShowsAsTheFullChartHasIt) {
  const auto hideAll = [](THoroscopeConfiguration& c) {
    // Hiding alone is not enough: a luminary with a weight for its sign or house is computed even
    // if no display shows it, as the Ceres case below relies on. So both are cleared.
    for (const TLuminary* luminary : TLuminary::instances()) {
      luminary->setAllVisible(c, false);
      luminary->setWeights(c, {{TPlaceType::sign, 0}, {TPlaceType::house, 0}});
    }
  };
  const struct {
    const char* label;
    THoroscopeConfiguration configuration;
    QList<const TLuminary*> expected;
  } cases[] = {
      {"built-in", defaultHoroscopeConfiguration(), [] {
         // Written out by hand, so that the expectation does not come from the function under
         // test.
         QList<const TLuminary*> shown;
         for (const TPlanet* planet : TPlanet::instances()) shown << planet;
         return shown << &TAsteroid::chiron() << &TSensitivePoint::northNode();
       }()},
      {"nothing shown but the house rulers", lazyConfiguration(hideAll), withHouseRulers({})},
      {"Lilith in a transit chart, interpolated",
       lazyConfiguration([&](THoroscopeConfiguration& c) {
         // Everything is hidden first, so what is switched on next is the sole reason for a
         // luminary beyond the house rulers.
         hideAll(c);
         TSensitivePoint::lilith().setVisibleInChart(c, TChartType::transit, true);
         TSensitivePoint::lilith().setPositionCalculationType(c, TPositionCalculationType::interpolatedValue);
       }),
       withHouseRulers({&TSensitivePoint::lilith()})},
      {"both nodes in the position list, the Moon in the grid",
       lazyConfiguration([&](THoroscopeConfiguration& c) {
         hideAll(c);
         TSensitivePoint::northNode().setVisibleInPositionList(c, TChartType::natal, true);
         TSensitivePoint::southNode().setVisibleInPositionList(c, TChartType::natal, true);
         TPlanet::moon().setVisibleInAspectGrid(c, TChartType::natal, true);
       }),
       withHouseRulers({&TPlanet::moon(), &TSensitivePoint::northNode(), &TSensitivePoint::southNode()})},
      {"Ceres only weighed",
       lazyConfiguration([&](THoroscopeConfiguration& c) {
         hideAll(c);
         TAsteroid::ceres().setWeight(c, TPlaceType::house, 1);
       }),
       withHouseRulers({&TAsteroid::ceres()})},
  };
  const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  for (const auto& c : cases) {
    // The second moment lies in a year for which the asteroids cannot be computed, so the
    // comparison also covers luminaries that were asked for but are in neither chart.
    for (const TAstroDateTime& moment : {block.universalTime, TAstroDateTime::utc(2450, 3, 1, 12)}) {
      SCOPED_TRACE(std::string(c.label) + " " + moment.toIso8601String().toStdString());
      EXPECT_EQ(shownLuminaries(c.configuration).values(), c.expected);
      const TChartData lazy = TChartDataCalculator::calculateChartData(
          {.dateTime = moment, .latitude = block.latitude, .longitude = block.longitude},
          c.configuration);
      const TChartData full = TChartDataCalculator::calculateChartData(
          {.dateTime = moment, .latitude = block.latitude, .longitude = block.longitude},
          c.configuration,
          {.bodies = TLuminarySet::all()});
      // The basis records which bodies were asked for, not which were found: Ceres is listed for
      // 2450 as well, though it has no position there.
      EXPECT_EQ(lazy.basis.bodies.values(), c.expected);
      for (const TLuminary* luminary : TLuminary::instances()) {
        if (!c.expected.contains(luminary)) {
          EXPECT_FALSE(lazy.planets.contains(luminary)) << luminary->toString().toStdString();
          continue;
        }
        // A luminary missing from both charts yields an empty value on both sides and counts as
        // equal, so one that cannot be computed needs no case of its own.
        EXPECT_EQ(lazy.planets.value(luminary), full.planets.value(luminary)) << luminary->toString().toStdString();
        EXPECT_EQ(lazy.movements.value(luminary), full.movements.value(luminary));
      }
      EXPECT_EQ(lazy.houses, full.houses);

      // A reader that needs the rest gets exactly the full chart, in registration order.
      TChartData extended = lazy;
      // Extends a copy, leaving the lazy chart as it was. The call returns true because it had
      // bodies to add; the repeated call below returns false, even for 2450 where some could not
      // be computed, since the basis already lists them as asked for.
      EXPECT_TRUE(TChartDataCalculator::extendChartData(extended, c.configuration, TLuminarySet::all()));
      EXPECT_EQ(extended, full);
      EXPECT_EQ(extended.basis.bodies, TLuminarySet::all());
      EXPECT_FALSE(TChartDataCalculator::extendChartData(extended, c.configuration, TLuminarySet::all()));
    }
  }
}

TEST(ChartData, TheSameMomentGivesTheSameChartWhateverWasComputedBefore) {
  // In and out of the data files' years, and at their ends, every luminary.
  const QList<TAstroDateTime> moments = {
      TAstroDateTime::utc(2400, 6, 1, 12),    TAstroDateTime::utc(1990, 6, 15, 12),  TAstroDateTime::utc(1700, 3, 1),
      TAstroDateTime::utc(2399, 12, 31, 23, 55), TAstroDateTime::utc(1800, 1, 1, 3), TAstroDateTime::utc(2100, 1, 1),
      TAstroDateTime::utc(2399, 12, 30, 12),  TAstroDateTime::utc(-500, 7, 1),      TAstroDateTime::utc(1800, 1, 2, 6)};
  const THoroscopeConfiguration configuration = configurationWith(TPositionCalculationType::trueValue);
  // Resets the library, computes the charts in the order given and stores each under the index of
  // its moment, so the results of two orders can be compared entry by entry.
  const auto chartsInOrder = [&](const QList<qsizetype>& order) {
    resetEphemerisState();
    QList<TChartData> charts(moments.size());
    for (qsizetype i : order)
      charts[i] = TChartDataCalculator::calculateChartData(
          {.dateTime = moments[i], .latitude = 52.5, .longitude = 13.4},
          configuration,
          {.bodies = TLuminarySet::all()});
    return charts;
  };
  QList<qsizetype> forward;
  for (qsizetype i = 0; i < moments.size(); ++i) forward << i;
  // The reverse order gives each moment a different history: the first one is computed from a
  // fresh state in one run and after all the others in the second.
  const QList<qsizetype> backward(forward.rbegin(), forward.rend());
  const QList<TChartData> first = chartsInOrder(forward);
  const QList<TChartData> second = chartsInOrder(backward);
  for (qsizetype i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE(moments[i].toIso8601String().toStdString());
    EXPECT_EQ(first[i], second[i]);
  }
  // Inside the files' years the asteroids are there; after them they are not, in either order.
  EXPECT_TRUE(first[1].planets.contains(&TAsteroid::ceres()));
  // Entry 6 is 30 December 2399, close to the end of the files' years; entries 0 and 2, checked
  // below, are the years 2400 and 1700. Looking at the first run is enough, as the second was just
  // found equal.
  EXPECT_TRUE(first[6].planets.contains(&TAsteroid::ceres()));
  EXPECT_FALSE(first[0].planets.contains(&TAsteroid::ceres()));
  EXPECT_FALSE(first[2].planets.contains(&TAsteroid::ceres()));
}

TEST(ChartData, AnUnknownZoneFails) {
  // An unknown zone must not quietly be read as universal time, which would give a plausible but
  // wrong chart. Place and houses are left out, so they cannot be the reason for the exception.
  EXPECT_THROW(TChartDataCalculator::calculateChartData(
      {.dateTime = TAstroDateTime(1990, 6, 15, 12),
       .timezone = QStringLiteral("Mars/Olympus_Mons"),
       .locationUnknown = true},
      defaultHoroscopeConfiguration(),
      {.housesWanted = false}),
               TTimeZoneNotFoundException);
}

// --- JSON form --------------------------------------------------------------------------------------------

QJsonArray entry(const QJsonObject& json, const char* group, const QString& key) {
  // A missing group or key gives an empty array, so a wrong name shows up as a failed comparison
  // and not as a crash.
  return json.value(QLatin1String(group)).toObject().value(key).toArray();
}

TEST(ChartDataJson, ListsSignPositionMovementAndHouseInEnglish) {
  // The number after the longitudes is where the first house begins, and the last list names the
  // retrograde bodies. The south node gets the same stored longitude as the north node, as in a
  // computed chart.
  const TChartData natal = makeChart({{&TPlanet::sun(), 105.5},
                                      {&TPlanet::moon(), 359.99},
                                      {&TSensitivePoint::northNode(), 10.25},
                                      {&TSensitivePoint::southNode(), 10.25}},
                                     100.0, {&TPlanet::moon()});
  const QJsonObject json = natal.toJson();
  // 105.5 is 15.5 degrees into Cancer, which starts at 90, and 5.5 past the first cusp at 100. For
  // the Moon below, 29.99 degrees is written as 29° 59': the minutes are cut off, since rounding
  // could reach 30° 00', which no sign has.
  EXPECT_EQ(entry(json, "planets", QStringLiteral("Sun")), (QJsonArray{"Cancer", "15° 30'", "Direct", "1st house"}));
  EXPECT_EQ(entry(json, "planets", QStringLiteral("Moon")),
            (QJsonArray{"Pisces", "29° 59'", "Retrograde", "9th house"}));
  // The south node stands in the opposite sign.
  EXPECT_EQ(entry(json, "planets", QStringLiteral("South Node")).at(0), "Libra");
  EXPECT_EQ(entry(json, "houses", QStringLiteral("1")), (QJsonArray{"Cancer", "10° 00'"}));
  EXPECT_EQ(json.value("houses").toObject().size(), 12);
  EXPECT_EQ(json.value("planets").toObject().size(), 4);

  // Without houses: the house is unknown and the house object empty.
  const QJsonObject withoutHouses = makeChart({{&TPlanet::sun(), 105.5}}).toJson();
  EXPECT_EQ(entry(withoutHouses, "planets", QStringLiteral("Sun")).at(3), "unknown house");
  EXPECT_EQ(withoutHouses.value("houses"), QJsonObject());
}

TEST(ChartDataJson, ATransitChartIsPlacedInTheNatalHousesAndFilteredByVisibility) {
  // The natal houses start at 0, so the transit Sun at 45 falls in the second. The transit chart
  // has no houses of its own, and without the natal chart its house would be unknown.
  const TChartData natal = makeChart({{&TPlanet::sun(), 105.5}}, 0.0);
  const TChartData transit = makeChart({{&TPlanet::sun(), 45.0}, {&TPlanet::mars(), 200.0}});
  THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
  TPlanet::sun().setVisibleInChart(configuration, TChartType::transit, true);
  TPlanet::mars().setVisibleInChart(configuration, TChartType::transit, false);

  const QJsonObject json = transit.toJson(
      {.baseChartDataForTransits = &natal, .settings = &configuration, .chartType = TChartType::transit});
  // A transit chart leaves the key out altogether, unlike a natal chart without houses, which has
  // an empty object there.
  EXPECT_FALSE(json.contains("houses"));
  EXPECT_EQ(entry(json, "planets", QStringLiteral("Sun")), (QJsonArray{"Taurus", "15° 00'", "Direct", "2nd house"}));
  EXPECT_FALSE(json.value("planets").toObject().contains("Mars"));
  // Without settings every luminary is listed.
  EXPECT_TRUE(transit.toJson({.baseChartDataForTransits = &natal}).value("planets").toObject().contains("Mars"));
}

}  // namespace
