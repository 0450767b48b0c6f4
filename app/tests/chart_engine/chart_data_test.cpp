#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>

#include "engine_support.h"
#include "features/chart/domain/chart_data.calculator.h"
#include "features/chart/domain/chart_view_options.h"
#include "features/chart/domain/factor.h"
#include "features/chart/domain/house_system.h"
#include "features/chart/domain/place.h"
#include "features/chart/domain/state.h"
#include "features/settings/domain/default_configuration.h"
#include "support/test_support.h"
#include "utils/timezone/timezone.h"

namespace {

// Every luminary computed the same way, in a copy of the built-in configuration with the house system.
THoroscopeConfiguration configurationWith(TPositionCalculationType calculation, char houseSystem = 'P') {
  THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
  for (const TLuminary* luminary : TLuminary::instances())
    luminary->setPositionCalculationType(configuration, calculation);
  for (const THouseSystem* system : THouseSystem::instances())
    if (system->letter() == houseSystem) chartViewOptions().setHouseSystem(configuration, *system);
  return configuration;
}

// The body swetest printed for each point under each position calculation; the planets and asteroids always
// compute their one body.
int expectedBody(const TLuminary& luminary, TPositionCalculationType calculation) {
  const bool isNode = &luminary == &TSensitivePoint::northNode() || &luminary == &TSensitivePoint::southNode();
  if (isNode) return calculation == TPositionCalculationType::trueValue ? 11 : 10;
  if (&luminary == &TSensitivePoint::lilith())
    return calculation == TPositionCalculationType::meanValue   ? 12
           : calculation == TPositionCalculationType::trueValue ? 13
                                                                : 21;
  return luminary.heavenlyBody();
}

void expectChartMatches(const TChartData& chart, const TReferenceBlock& block, TPositionCalculationType calculation,
                        bool withHouses = true) {
  for (const TLuminary* luminary : TLuminary::instances()) {
    SCOPED_TRACE(luminary->toString().toStdString());
    const int body = expectedBody(*luminary, calculation);
    if (block.missingBodies.contains(body)) {
      EXPECT_FALSE(chart.planets.contains(luminary));
      EXPECT_FALSE(chart.movements.contains(luminary));
      continue;
    }
    ASSERT_TRUE(block.bodies.contains(body));
    ASSERT_TRUE(chart.planets.contains(luminary));
    EXPECT_NEAR(*chart.planets.value(luminary), block.bodies[body].first, referenceTolerance);
    EXPECT_EQ(*chart.movements.value(luminary),
              block.bodies[body].second > 0 ? &TMovement::direct() : &TMovement::retrograde());
  }
  ASSERT_EQ(chart.hasHouses(), withHouses);
  if (!withHouses) return;
  for (int n = 1; n <= 12; ++n)
    EXPECT_NEAR(*chart.houses.value(&THouse::getByNumber(n)), block.cusps[n - 1], referenceTolerance) << "house " << n;
}

TEST(ChartData, PositionsMovementsAndCuspsAgreeWithSwetest) {
  for (const TReferenceBlock& block : referenceBlocks()) {
    if (block.bodies.isEmpty()) continue;
    for (TPositionCalculationType calculation :
         {TPositionCalculationType::meanValue, TPositionCalculationType::trueValue,
          TPositionCalculationType::interpolatedValue}) {
      SCOPED_TRACE(block.label().toStdString() + " " + calculation.id().toStdString());
      resetEphemerisState();
      const TChartData chart = TChartDataCalculator::calculateChartData(
          true, false, configurationWith(calculation, block.houseSystem), block.universalTime, false, std::nullopt,
          block.latitude, block.longitude);
      expectChartMatches(chart, block, calculation);
    }
  }
}

TEST(ChartData, EveryHouseSystemPassesItsLetter) {
  const TReferenceBlock& moment = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  int systems = 0;
  for (const THouseSystem* system : THouseSystem::instances()) {
    SCOPED_TRACE(system->id().toStdString());
    const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), system->letter());
    THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
    chartViewOptions().setHouseSystem(configuration, *system);
    const TChartData chart = TChartDataCalculator::calculateChartData(
        true, false, configuration, moment.universalTime, false, std::nullopt, moment.latitude, moment.longitude);
    ASSERT_EQ(chart.houses.size(), 12);
    for (int n = 1; n <= 12; ++n)
      EXPECT_NEAR(*chart.houses.value(&THouse::getByNumber(n)), block.cusps[n - 1], referenceTolerance) << n;
    ++systems;
  }
  EXPECT_EQ(systems, 23);
}

TEST(ChartData, TheWallClockIsReadInTheZoneToTheMinute) {
  const struct {
    TAstroDateTime wallClock;
    const char* zone;
    const char* referenceDate;
    char houseSystem;
  } cases[] = {
      {{1990, 6, 15, 16, 30}, "Europe/Berlin", "1990-06-15", 'P'},           // summer time, UTC+2
      {{1990, 6, 15, 16, 30, 59, 999}, "Europe/Berlin", "1990-06-15", 'P'},  // seconds are dropped
      {{2021, 12, 1, 9, 15}, "UTC +05:30", "2021-12-01", 'W'},               // a fixed offset
      // Before a zone's standard time: its local mean time (Sydney +10:04:52 gives 16:00:08 UT).
      {{1492, 10, 13, 2, 5}, "Australia/Sydney", "1492-10-12", 'R'},
      // Before year 1, too (Rome +0:49:56 gives 12:00:04 UT), and a fixed offset stays fixed.
      {{-43, 3, 15, 12, 50}, "Europe/Rome", "-43-03-15", 'K'},
      {{-43, 3, 15, 13, 0}, "UTC +01:00", "-43-03-15", 'K'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wallClock.toIso8601String().toStdString() + " " + c.zone);
    const TReferenceBlock& block = referenceBlock(QString::fromLatin1(c.referenceDate), c.houseSystem);
    resetEphemerisState();
    const TChartData chart = TChartDataCalculator::calculateChartData(
        true, false, configurationWith(TPositionCalculationType::meanValue, c.houseSystem), c.wallClock, false,
        QString::fromLatin1(c.zone), block.latitude, block.longitude);
    expectChartMatches(chart, block, TPositionCalculationType::meanValue);
  }
}

TEST(ChartData, HousesNeedTimePlaceAndTheWish) {
  const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  const THoroscopeConfiguration configuration = configurationWith(TPositionCalculationType::meanValue);
  const struct {
    bool housesWanted;
    bool placeUnknown;
    bool timeUnknown;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    const TChartData chart =
        TChartDataCalculator::calculateChartData(c.housesWanted, c.placeUnknown, configuration, block.universalTime,
                                                 c.timeUnknown, std::nullopt, block.latitude, block.longitude);
    EXPECT_FALSE(chart.hasHouses());
    EXPECT_FALSE(TAxisPoint::ascendant().isValid(chart));
    // The positions are still those of the given time.
    EXPECT_NEAR(*chart.planets.value(&TPlanet::moon()), block.bodies[1].first, referenceTolerance);
  }
  // Place unknown: no coordinates needed.
  EXPECT_NO_THROW(
      TChartDataCalculator::calculateChartData(true, true, configuration, block.universalTime, false, std::nullopt));
  EXPECT_THROW(
      TChartDataCalculator::calculateChartData(true, false, configuration, block.universalTime, false, std::nullopt),
      std::invalid_argument);
}

TEST(ChartData, WithTheTimeUnknownTheSignChangesOfTheDayAreFlagged) {
  // Sun and Moon at 00:00 UT (swetest): 16 June 1990 Moon 352.08 -> 17 June 5.82;
  // 21 June Sun 89.38 -> 22 June 90.34; on 15 June neither changes sign.
  const THoroscopeConfiguration configuration = configurationWith(TPositionCalculationType::meanValue);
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
        TChartDataCalculator::calculateChartData(false, true, configuration, c.day, c.timeUnknown, std::nullopt);
    EXPECT_EQ(chart.sunChangesSign, c.sunChanges);
    EXPECT_EQ(chart.moonChangesSign, c.moonChanges);
  }
}

TEST(ChartData, ABodyTheLibraryCannotComputeIsLeftOutWithALogLine) {
  TLogCapture log;
  const TChartData chart = TChartDataCalculator::calculateChartData(
      false, true, defaultHoroscopeConfiguration(), TAstroDateTime(-43, 3, 15, 12), false, std::nullopt);
  for (const TLuminary* asteroid :
       {static_cast<const TLuminary*>(&TAsteroid::chiron()), static_cast<const TLuminary*>(&TAsteroid::vesta())}) {
    EXPECT_FALSE(asteroid->isValid(chart));
    EXPECT_TRUE(log.contains(QStringLiteral("Left out of the chart: ") + asteroid->toString()));
  }
  EXPECT_TRUE(TPlanet::pluto().isValid(chart));
  EXPECT_EQ(chart.planets.size(), chart.movements.size());
}

TEST(ChartData, AnUnknownZoneFails) {
  EXPECT_THROW(TChartDataCalculator::calculateChartData(false, true, defaultHoroscopeConfiguration(),
                                                        TAstroDateTime(1990, 6, 15, 12), false,
                                                        QStringLiteral("Mars/Olympus_Mons")),
               TTimeZoneNotFoundException);
}

// --- JSON form --------------------------------------------------------------------------------------------

QJsonArray entry(const QJsonObject& json, const char* group, const QString& key) {
  return json.value(QLatin1String(group)).toObject().value(key).toArray();
}

TEST(ChartDataJson, ListsSignPositionMovementAndHouseInEnglish) {
  const TChartData natal = makeChart({{&TPlanet::sun(), 105.5},
                                      {&TPlanet::moon(), 359.99},
                                      {&TSensitivePoint::northNode(), 10.25},
                                      {&TSensitivePoint::southNode(), 10.25}},
                                     100.0, {&TPlanet::moon()});
  const QJsonObject json = natal.toJson();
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
  const TChartData natal = makeChart({{&TPlanet::sun(), 105.5}}, 0.0);
  const TChartData transit = makeChart({{&TPlanet::sun(), 45.0}, {&TPlanet::mars(), 200.0}});
  THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
  TPlanet::sun().setVisibleInChart(configuration, TChartType::transit, true);
  TPlanet::mars().setVisibleInChart(configuration, TChartType::transit, false);

  const QJsonObject json = transit.toJson(
      {.baseChartDataForTransits = &natal, .settings = &configuration, .chartType = TChartType::transit});
  EXPECT_FALSE(json.contains("houses"));
  EXPECT_EQ(entry(json, "planets", QStringLiteral("Sun")), (QJsonArray{"Taurus", "15° 00'", "Direct", "2nd house"}));
  EXPECT_FALSE(json.value("planets").toObject().contains("Mars"));
  // Without settings every luminary is listed.
  EXPECT_TRUE(transit.toJson({.baseChartDataForTransits = &natal}).value("planets").toObject().contains("Mars"));
}

}  // namespace
