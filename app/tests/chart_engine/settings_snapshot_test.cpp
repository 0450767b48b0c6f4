// A chart reads its configuration and theme once per state of the record: what it read must follow every
// change of the record, and never leak between records that shared their settings before one changed.
#include <gtest/gtest.h>

#include <QtConcurrent>

#include "engine_support.h"
#include "uikit/image/image.repository.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/house_system.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/render_data.calculator.h"
#include "astro/chart/weight_data.h"
#include "astro/settings/default_theme.h"
#include "support/test_support.h"

namespace {

// The two stand 90° apart, an exact square, so whether an aspect appears depends on the
// configuration's orbs alone. The chart is built once and then only read, which lets the pool
// workers of the last test share it.
const TChartData& sunSquareMoon() {
  static const TChartData chart = makeChart({{&TPlanet::sun(), 10}, {&TPlanet::moon(), 100}});
  return chart;
}

// Compares the chart with itself and counts the aspects found. The tests expect the Sun and Moon
// square to count once: 0 without orbs, 1 once both planets have one.
qsizetype aspectCount(const THoroscopeConfiguration& configuration) {
  return TAspectDataCalculator::calculateAspectData(configuration, sunSquareMoon(), sunSquareMoon(),
                                                    TChartType::natal, true)
      .instances.size();
}

// Each call makes a new calculator, so nothing kept in an earlier calculator can hide a change of
// the record. Only the image repository is shared between calls.
TRenderDataCalculator renderer(const THoroscopeConfiguration& configuration, const THoroscopeTheme& theme) {
  static const auto images = std::make_shared<TImageRepository>();
  return TRenderDataCalculator(images, configuration, theme);
}

TEST(SettingsSnapshot, AChangeShowsInTheNextChartWhileACopyTakenBeforeKeepsItsValues) {
  THoroscopeConfiguration configuration = configurationWithoutOrbs();
  const auto fireShare = [](const THoroscopeConfiguration& c) {
    return TWeightDataCalculator::calculateWeightData(sunSquareMoon(), c).share(TElement::fire(), TPlaceType::sign);
  };
  // Read (and kept) before the changes.
  EXPECT_EQ(aspectCount(configuration), 0);
  // Both weigh the same here, so fire gets one half of the total.
  EXPECT_DOUBLE_EQ(fireShare(configuration), 0.5);  // the Sun in aries, the Moon in cancer
  EXPECT_TRUE(shownLuminaries(configuration).contains(&TAsteroid::chiron()));
  // Taken after the reads above, so the copy starts out with whatever the record had already kept
  // from them. Copying before the first read would not test that case.
  const THoroscopeConfiguration before = configuration;

  // Both partners of the square get the orb. The angle is exact, so 5 is ample.
  for (const TPlanet* planet : {&TPlanet::sun(), &TPlanet::moon()})
    planet->setOrb(configuration, TChartType::natal, TMajorAspect::square(), 5);
  // With the Moon at 0 only the Sun still counts by sign, and the fire share rises from 0.5 to 1.
  TPlanet::moon().setWeight(configuration, TPlaceType::sign, 0);
  TAsteroid::chiron().setAllVisible(configuration, false);
  TAsteroid::chiron().setVisibleInChart(configuration, TChartType::solar, false);
  TPlanet::jupiter().setVisibleInChart(configuration, TChartType::natal, false);
  chartViewOptions().setHouseSystem(configuration, TTimeHouseSystem::koch());

  EXPECT_EQ(aspectCount(configuration), 1);
  EXPECT_DOUBLE_EQ(fireShare(configuration), 1);
  EXPECT_FALSE(shownLuminaries(configuration).contains(&TAsteroid::chiron()));
  // Jupiter is the only factor in this chart, so an empty result can only come from its
  // visibility, and the same chart must give one entry with the earlier copy.
  const TChartData jupiterChart = makeChart({{&TPlanet::jupiter(), 50}});
  EXPECT_TRUE(waitFor(renderer(configuration, defaultHoroscopeThemeLight())
                          .calculatePlanetRenderData(jupiterChart, TChartType::natal))
                  .result()
                  .isEmpty());
  const TChartInput berlin{.dateTime = TAstroDateTime(1990, 6, 15, 14, 30),
                           .timezone = QStringLiteral("Europe/Berlin"),
                           .latitude = 52.52,
                           .longitude = 13.405};
  EXPECT_EQ(TChartDataCalculator::calculateChartData(berlin, configuration).houseSystem, &TTimeHouseSystem::koch());

  // The copy taken before the changes still reads what the record held then.
  EXPECT_EQ(aspectCount(before), 0);
  EXPECT_DOUBLE_EQ(fireShare(before), 0.5);
  EXPECT_TRUE(shownLuminaries(before).contains(&TAsteroid::chiron()));
  // No line here sets Placidus: it is what the configuration held before Koch was chosen.
  EXPECT_EQ(TChartDataCalculator::calculateChartData(berlin, before).houseSystem, &TTimeHouseSystem::placidus());
  EXPECT_EQ(waitFor(renderer(before, defaultHoroscopeThemeLight())
                        .calculatePlanetRenderData(jupiterChart, TChartType::natal))
                .result()
                .size(),
            1);
}

TEST(SettingsSnapshot, AThemeChangeShowsInTheNextRecordsAndEachModeFallsBackToItsOwnBuiltIn) {
  THoroscopeTheme light(QStringLiteral("light"), QStringLiteral("Light"), true);
  const THoroscopeConfiguration configuration = configurationWithoutOrbs();
  const TChartData chart = makeChart({{&TPlanet::sun(), 10}});
  // Renders the Sun anew for the given theme and returns its colour. The chart holds nothing else,
  // so entry 0 is the Sun; at(0) needs the Sun to be visible in the configuration.
  const auto sunColor = [&](const THoroscopeTheme& theme) {
    return waitFor(renderer(configuration, theme).calculatePlanetRenderData(chart, TChartType::natal))
        .result()
        .at(0)
        .color;
  };
  // This read comes before the colour is set, so the next check fails if the theme keeps serving
  // what it read first.
  EXPECT_EQ(sunColor(light), TPlanet::sun().getColor(defaultHoroscopeThemeLight()));
  TPlanet::sun().setColor(light, QColor(0xFF123456));
  EXPECT_EQ(sunColor(light), QColor(0xFF123456));

  // A dark theme given the light one's settings: what they leave open comes from the dark built-in.
  THoroscopeTheme dark(QStringLiteral("dark"), QStringLiteral("Dark"), false);
  // Only the Sun's colour was set in the light theme; the line colour was left open. So the first
  // must carry over and the second must follow the mode of the receiving theme.
  dark.copyValuesFrom(light);
  const TChartViewOptionsRenderData lightOptions = renderer(configuration, light).calculateViewOptionsRenderData(chart);
  const TChartViewOptionsRenderData darkOptions = renderer(configuration, dark).calculateViewOptionsRenderData(chart);
  EXPECT_EQ(lightOptions.lineColor, chartViewOptions().getLineColor(defaultHoroscopeThemeLight()));
  EXPECT_EQ(darkOptions.lineColor, chartViewOptions().getLineColor(defaultHoroscopeThemeDark()));
  // Without this the two checks above could pass with the wrong fallback, should both built-ins
  // have the same line colour.
  EXPECT_NE(darkOptions.lineColor, lightOptions.lineColor);
  EXPECT_EQ(sunColor(dark), QColor(0xFF123456));
}

// The list's pool workers calculate with copies of one record at once, the first of them reading its settings.
TEST(SettingsSnapshot, WorkersSharingAFreshRecordAllReadTheSameValues) {
  // Nothing may read this record before the workers start, or the first read would no longer
  // happen among them.
  THoroscopeConfiguration configuration = configurationWithoutOrbs();
  for (const TPlanet* planet : {&TPlanet::sun(), &TPlanet::moon()})
    planet->setOrb(configuration, TChartType::natal, TMajorAspect::square(), 5);
  // The sixteen entries only set the number of calls; their values are ignored.
  QList<int> workers(16);
  // The functor owns its copy of the record, and each call passes it on to aspectCount by value or
  // reference as const. The call blocks until all results are in.
  const QList<qsizetype> counts =
      QtConcurrent::blockingMapped(workers, [copy = configuration](int) { return aspectCount(copy); });
  for (qsizetype count : counts) EXPECT_EQ(count, 1);
}

}  // namespace
