/*
 * Checks how TRenderDataCalculator turns chart data, a configuration and a theme into the records
 * a chart is painted from. Some tests switch on a few factors and aspects over a configuration
 * with everything hidden and compare with numbers worked out by hand; others run real charts under
 * the built-in configuration and compare results reached by two routes. Records with pictures
 * arrive as futures and are waited for through resultOf, while view options and aspect lines are
 * returned directly. The image repository from images() is shared by the whole process, so tests
 * about an empty cache or a failing load create their own. Passing the same chart object twice
 * stands for a single chart, two objects for a natal chart with a transit chart.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine_support.h"
#include "uikit/image/image.repository.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/render_data.calculator.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "support/test_support.h"
#include "uikit/design/imported/meridova.theme.h"

namespace {

// The function-local static is made on the first call and lives until the process ends. Pictures
// loaded by one test therefore stay cached for the next, and a test that needs a cold cache must
// not use this repository.
std::shared_ptr<TImageRepository> images() {
  static const auto repository = std::make_shared<TImageRepository>();
  return repository;
}

// Waits before reading the result, and does both within the caller's full expression, so a
// temporary calculator in the argument lives until its work is done. A stored exception is
// rethrown by result().
template <class T>
T resultOf(QFuture<T> future) {
  return waitFor(std::move(future)).result();
}

// Looks at the first entry alone. The test for emptiness has to come first, because front() on an
// empty list is undefined.
bool hasPicture(const TDynamicImage& image) {
  return !image.entries().empty() && !isEmptyPicture(image.entries().front().second);
}

// Nothing shown until a test shows it.
THoroscopeConfiguration everythingHidden() {
  THoroscopeConfiguration configuration(QStringLiteral("hidden"), QStringLiteral("Hidden"));
  for (const TFactor* factor : TFactor::instances()) {
    // The factors are shared instances that keep their settings in the configuration passed in, so
    // hiding them here touches this one configuration and not the built-in one.
    factor->setAllVisible(configuration, false);
    // The aspects of each factor are switched on rather than off, so that a test needs to set just
    // the visibility of the factors and of the aspects themselves to make a line or cell appear.
    factor->setAspectsAllVisible(configuration, aspects().values(), true);
  }
  for (const TAspect* aspect : aspects()) aspect->setAllVisible(configuration, false);
  return configuration;
}

TRenderDataCalculator calculator(const THoroscopeConfiguration& configuration,
                                 const THoroscopeTheme& theme = defaultHoroscopeThemeLight()) {
  return TRenderDataCalculator(images(), configuration, theme);
}

TEST(RenderData, ViewOptionsComeFromTheThemeAndTheAlignment) {
  // The setters below write into the theme they are given, so the test works on a copy under its
  // own id and leaves the built-in dark theme as other tests expect it.
  THoroscopeTheme theme = getDefaultHoroscopeThemeDark().copyWith(QStringLiteral("user"));
  chartViewOptions().setAxesVisible(theme, false);
  chartViewOptions().setLineColor(theme, QColor(0xFF123456));
  THoroscopeConfiguration configuration(QStringLiteral("user"), QStringLiteral("User"));
  const TChartViewOptionsRenderData dark =
      calculator(configuration, theme).calculateViewOptionsRenderData(makeChart({}));
  EXPECT_FALSE(dark.axesVisible);
  // Not set above: this value comes through from the dark theme the copy was made from, which
  // shows that changing one option leaves its neighbours alone.
  EXPECT_TRUE(dark.houseNumbersVisible);
  EXPECT_EQ(dark.lineColor, QColor(0xFF123456));
  EXPECT_EQ(dark.innerCircleColor, chartViewOptions().getInnerCircleColor(theme));
  // The copy still counts as dark although its id is now "user", so the surface comes from the
  // dark scheme. The default light theme gives the light one.
  EXPECT_EQ(dark.surfaceColor, MaterialTheme::darkScheme().surface);
  EXPECT_EQ(calculator(configuration).calculateViewOptionsRenderData(makeChart({})).surfaceColor,
            MaterialTheme::lightScheme().surface);

  // Cusps of 30° houses starting at `first`: the tenth cusp is first + 270.
  const struct {
    std::optional<double> firstCusp;
    TChartAlignment alignment;
    // With ac the expected offset is 360 minus the first cusp: 360 - 100 = 260. With mc it is 270
    // minus the tenth cusp: a first cusp of 100 puts the tenth at 370, which is 10, and 270 - 10 =
    // 260; a first cusp of 30 puts it at 300, giving -30, so the offset is not brought into 0 to
    // 360. Without houses, or with aries, it is 360.
    double offset;
  } cases[] = {
      {std::nullopt, TChartAlignment::ac, 360}, {std::nullopt, TChartAlignment::mc, 360},
      {100, TChartAlignment::ac, 260},          {100, TChartAlignment::mc, 260},  // tenth cusp 10
      {30, TChartAlignment::mc, -30},           {100, TChartAlignment::aries, 360},
  };
  for (const auto& c : cases) {
    chartViewOptions().setChartAlignment(configuration, c.alignment);
    const TChartData chart = makeChart({}, c.firstCusp);
    // The -1 appears in the failure message alone and marks a case without houses.
    EXPECT_DOUBLE_EQ(calculator(configuration).calculateViewOptionsRenderData(chart).alignmentOffset, c.offset)
        << c.alignment.id().toStdString() << " " << c.firstCusp.value_or(-1);
  }
}

TEST(RenderData, PlanetsVisibleForTheChartType) {
  THoroscopeConfiguration configuration = everythingHidden();
  // The casts give the braced list one element type; without them the range-for could not deduce
  // it from pointers to different classes.
  for (const TLuminary* luminary :
       {static_cast<const TLuminary*>(&TPlanet::sun()), static_cast<const TLuminary*>(&TPlanet::moon()),
        static_cast<const TLuminary*>(&TSensitivePoint::southNode())})
    luminary->setVisibleInChart(configuration, TChartType::natal, true);
  // Mars is shown for transits and not for natal charts, so a mix-up of the two types would show
  // in both lists below.
  TPlanet::mars().setVisibleInChart(configuration, TChartType::transit, true);
  // The factors are listed out of order on purpose for the comparison below: the records are
  // expected as sun, moon, south node. Ceres is in the chart but shown for neither type, so it
  // must drop out. The moon in the last argument is the one factor expected to be retrograde.
  const TChartData chart = makeChart({{&TSensitivePoint::southNode(), 10},
                                      {&TPlanet::moon(), 100},
                                      {&TPlanet::sun(), 5},
                                      {&TPlanet::mars(), 50},
                                      {&TAsteroid::ceres(), 7}},
                                     std::nullopt, {&TPlanet::moon()});
  const THoroscopeTheme& theme = defaultHoroscopeThemeLight();

  const QList<TPlanetRenderData> natal =
      resultOf(calculator(configuration).calculatePlanetRenderData(chart, TChartType::natal));
  // An assertion rather than an expectation, since the loop below indexes three records and would
  // run past the end of a shorter list.
  ASSERT_EQ(natal.size(), 3);
  // The south node goes in at 10 and is expected at 190, half a circle further on. The other
  // positions are unchanged.
  const struct {
    const TLuminary* luminary;
    double position;
    bool retrograde;
  } expected[] = {
      {&TPlanet::sun(), 5, false}, {&TPlanet::moon(), 100, true}, {&TSensitivePoint::southNode(), 190, false}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].luminary->toString().toStdString());
    EXPECT_DOUBLE_EQ(natal[i].position, expected[i].position);
    EXPECT_EQ(natal[i].isRetrograde, expected[i].retrograde);
    EXPECT_EQ(natal[i].color, expected[i].luminary->getColor(theme));
    EXPECT_TRUE(hasPicture(natal[i].image));
  }
  // The same chart and configuration, read for the other type: the three natal factors disappear
  // and Mars alone remains.
  const QList<TPlanetRenderData> transit =
      resultOf(calculator(configuration).calculatePlanetRenderData(chart, TChartType::transit));
  ASSERT_EQ(transit.size(), 1);
  EXPECT_DOUBLE_EQ(transit[0].position, 50);
}

TEST(RenderData, HousesSignsAndAxes) {
  THoroscopeConfiguration configuration = everythingHidden();
  for (const TAxisPoint* axis : {&TAxisPoint::ascendant(), &TAxisPoint::midheaven(), &TAxisPoint::immumcoeli()})
    axis->setVisibleInChart(configuration, TChartType::natal, true);
  THoroscopeTheme theme = getDefaultHoroscopeThemeLight().copyWith(QStringLiteral("user"));
  THouse::house2().setSymbolNr(theme, 1);  // the text "2"
  THouse::house3().setSymbolNr(theme, 7);  // no such symbol
  const TRenderDataCalculator render(images(), configuration, theme);
  // With a first cusp of 350 and houses of 30°, the second cusp is 380, which is 20. The first
  // house thus crosses 0°, where a plain nextCusp - cusp would give -330 instead of 30.
  const TChartData chart = makeChart({{&TPlanet::sun(), 5}}, 350.0);

  const QList<THouseRenderData> houses = resultOf(render.calculateHouseRenderData(chart));
  ASSERT_EQ(houses.size(), 12);
  EXPECT_DOUBLE_EQ(houses[0].cusp, 350);
  EXPECT_DOUBLE_EQ(houses[0].nextCusp, 20);
  EXPECT_DOUBLE_EQ(houses[0].size, 30);  // across 0° aries
  // The twelfth house closes the circle: its next cusp is that of the first house.
  EXPECT_DOUBLE_EQ(houses[11].nextCusp, 350);
  EXPECT_EQ(houses[6].backgroundColor, THouse::house7().getBackgroundColor(theme));
  EXPECT_TRUE(hasPicture(houses[1].image));
  // A symbol number without a symbol gives a record with an empty picture. The future does not
  // fail and the list keeps its twelve houses.
  EXPECT_FALSE(hasPicture(houses[2].image));

  const QList<TSignRenderData> signs = resultOf(render.calculateSignRenderData(chart));
  ASSERT_EQ(signs.size(), 12);
  EXPECT_EQ(signs[0].range, (TRange{0, 30}));
  // The last sign ends at 360 and not at 0, so the end of a range stays greater than its start,
  // unlike the cusps of a house that crosses 0°.
  EXPECT_EQ(signs[11].range, (TRange{330, 360}));
  EXPECT_EQ(signs[4].color, TSign::leo().getColor(theme));

  const QList<TAxisRenderData> axes = resultOf(render.calculateAxisRenderData(chart));
  // One record for each axis point shown above, in the order AC, MC, IC that the following checks
  // index by.
  ASSERT_EQ(axes.size(), 3);
  EXPECT_EQ((QStringList{axes[0].label, axes[1].label, axes[2].label}), (QStringList{"AC", "MC", "IC"}));
  EXPECT_EQ((QList<bool>{axes[0].isMain, axes[1].isMain, axes[2].isMain}), (QList<bool>{true, true, false}));
  // The midheaven is the tenth cusp: 350 + 270 = 620, which is 260. The IC is the fourth: 350 + 90
  // = 440, which is 80.
  EXPECT_DOUBLE_EQ(axes[1].position, 260);
  EXPECT_DOUBLE_EQ(axes[2].position, 80);

  // Without houses: signs only.
  const TChartData withoutHouses = makeChart({{&TPlanet::sun(), 5}});
  // The configuration still shows three axis points, yet a chart without houses yields empty lists
  // rather than an error. The signs do not depend on cusps and stay complete.
  EXPECT_TRUE(resultOf(render.calculateHouseRenderData(withoutHouses)).isEmpty());
  EXPECT_TRUE(resultOf(render.calculateAxisRenderData(withoutHouses)).isEmpty());
  EXPECT_EQ(resultOf(render.calculateSignRenderData(withoutHouses)).size(), 12);
}

// A natal chart of the reference data, and a transit chart without houses.
std::pair<TChartData, TChartData> natalAndTransit(const THoroscopeConfiguration& configuration) {
  // Both charts are returned by value. Callers keep them in named variables, because the loops
  // over them tell a single chart from a transit by comparing addresses.
  const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  return {TChartDataCalculator::calculateChartData(
              {.dateTime = block.universalTime, .latitude = block.latitude, .longitude = block.longitude},
              configuration),
          TChartDataCalculator::calculateChartData(
              {.dateTime = TAstroDateTime::utc(2024, 3, 1, 12), .locationUnknown = true}, configuration,
              {.housesWanted = false})};
}

TEST(RenderData, TheWholeChartIsItsPartsWithEachObjectsOwnSymbol) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  THoroscopeTheme theme = getDefaultHoroscopeThemeDark().copyWith(QStringLiteral("user"));
  THouse::house2().setSymbolNr(theme, 1);  // the text "2": waited for, not taken from the cache
  const auto [natal, transit] = natalAndTransit(configuration);
  const TRenderDataCalculator render = calculator(configuration, theme);
  // Finds the expected picture by a separate route: it asks the object for its symbol source in
  // this theme and fetches that from the repository. An object without a source is expected to
  // have an empty image, which is what the default-constructed one stands for.
  const auto symbolOf = [&theme](const TSymbolicObject& object) {
    const std::optional<TSymbolSource> source = object.getSymbolSource(theme);
    return source ? TDynamicImage::single(waitFor(images()->getSymbol(*source)).result()) : TDynamicImage();
  };

  // The first round passes the natal chart as both charts, the second passes the transit chart as
  // the second one. The address comparison picks the chart type and the last argument of
  // calculateAspectData to match.
  for (const TChartData* second : {&natal, &transit}) {
    SCOPED_TRACE(second == &natal ? "single" : "transit");
    const TChartType type = second == &natal ? TChartType::natal : TChartType::transit;
    const TAspectData aspectData =
        TAspectDataCalculator::calculateAspectData(configuration, natal, *second, type, second == &natal);
    const TRenderData whole =
        resultOf(render.calculateRenderData(natal, *second, aspectData));
    // View options come from the natal chart in both rounds, so a transit does not turn the wheel.
    EXPECT_EQ(whole.viewOptions, render.calculateViewOptionsRenderData(natal));
    EXPECT_EQ(whole.natalPlanets, resultOf(render.calculatePlanetRenderData(natal, TChartType::natal)));
    if (second == &natal) {
      // A single chart has no transit planets at all: the optional is unset, which differs from a
      // list that is present but empty.
      EXPECT_FALSE(whole.transitPlanets.has_value());
    } else {
      ASSERT_TRUE(whole.transitPlanets.has_value());
      EXPECT_EQ(*whole.transitPlanets, resultOf(render.calculatePlanetRenderData(transit, TChartType::transit)));
    }
    // Houses, signs and axes are also those of the natal chart. The transit chart was calculated
    // without houses and could not supply them.
    EXPECT_EQ(whole.houses, resultOf(render.calculateHouseRenderData(natal)));
    EXPECT_EQ(whole.signs, resultOf(render.calculateSignRenderData(natal)));
    EXPECT_EQ(whole.axes, resultOf(render.calculateAxisRenderData(natal)));
    EXPECT_EQ(whole.aspects, render.calculateAspectRenderData(natal, *second, aspectData));
    EXPECT_EQ(whole.aspectGrid,
              resultOf(render.calculateAspectGridRenderData(natal, *second, aspectData)));

    // Each record has its own object's symbol, whether taken from the cache or waited for.
    ASSERT_EQ(whole.houses.size(), 12);
    // House numbers start at 1 while the records start at 0, hence i + 1. Comparing each record
    // with its own object would reveal pictures swapped between neighbours when some come at once
    // and others later.
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(whole.houses[i].image, symbolOf(THouse::getByNumber(i + 1))) << "house " << i + 1;
      EXPECT_EQ(whole.signs[i].image, symbolOf(*TSign::instances().at(i))) << "sign " << i + 1;
    }
    // Rebuilds the expected grid legend: the aspects visible in the grid for this chart type, in
    // the order of aspects(). The item at index i must then carry the symbol of the i-th shown
    // aspect.
    QList<const TAspect*> shownAspects;
    for (const TAspect* aspect : aspects())
      if (aspect->getVisibleInAspectGrid(configuration, type))
        shownAspects.append(aspect);
    ASSERT_EQ(whole.aspectGrid.aspectItems.size(), shownAspects.size());
    for (qsizetype i = 0; i < shownAspects.size(); ++i)
      EXPECT_EQ(whole.aspectGrid.aspectItems[i].image, symbolOf(*shownAspects[i])) << shownAspects[i]->toString().toStdString();
  }
}

TEST(RenderData, RecordsAtOnceAreTheWaitedRecordsOnceEveryPictureIsCached) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const auto [natal, transit] = natalAndTransit(configuration);
  // A cache of its own, empty at first.
  const TRenderDataCalculator render(std::make_shared<TImageRepository>(), configuration,
                                     defaultHoroscopeThemeLight());
  for (const TChartData* second : {&natal, &transit}) {
    SCOPED_TRACE(second == &natal ? "single" : "transit");
    const TChartType type = second == &natal ? TChartType::natal : TChartType::transit;
    const TAspectData aspectData =
        TAspectDataCalculator::calculateAspectData(configuration, natal, *second, type, second == &natal);
    // Checked in the first round alone: by the second, the calculation below has already filled
    // this cache with the natal pictures.
    if (second == &natal) {
      EXPECT_FALSE(render.cachedRenderData(natal, *second, aspectData));
      // Asking loaded nothing.
      EXPECT_FALSE(render.cachedRenderData(natal, *second, aspectData));
    }
    // Has to run before the cached request, since it is what loads the pictures. For the transit
    // round it also brings in whatever the natal round did not need.
    const TRenderData waited = resultOf(render.calculateRenderData(natal, *second, aspectData));
    const std::optional<TRenderData> atOnce = render.cachedRenderData(natal, *second, aspectData);
    ASSERT_TRUE(atOnce);
    EXPECT_EQ(*atOnce, waited);
  }

  // A text glyph is drawn anew each time, never cached: such records are always waited for.
  THoroscopeTheme theme = getDefaultHoroscopeThemeLight().copyWith(QStringLiteral("user"));
  THouse::house2().setSymbolNr(theme, 1);
  // The shared repository will do here, because the expected answer does not depend on a cold
  // cache.
  const TRenderDataCalculator withText(images(), configuration, theme);
  const TAspectData aspectData =
      TAspectDataCalculator::calculateAspectData(configuration, natal, natal, TChartType::natal, true);
  // The records themselves are not needed. Waiting for them completes a full calculation first, so
  // the empty answer that follows cannot be put down to pictures that were merely not loaded yet.
  resultOf(withText.calculateRenderData(natal, natal, aspectData));
  EXPECT_FALSE(withText.cachedRenderData(natal, natal, aspectData));
}

TEST(RenderData, AFailingImageFailsTheRecords) {
  // A fresh cache reading from a folder without the symbol images.
  QTemporaryDir emptyAssets;
  // The environment belongs to the whole process, so the old value is kept and put back for the
  // tests that run later.
  const QByteArray previous = qgetenv("MERIDOVA_ASSETS_DIR");
  qputenv("MERIDOVA_ASSETS_DIR", emptyAssets.path().toUtf8());
  // With the shared repository the sign symbols might already be cached by an earlier test, and
  // nothing would be read from the empty folder.
  const TRenderDataCalculator render(std::make_shared<TImageRepository>(), defaultHoroscopeConfiguration(),
                                     defaultHoroscopeThemeLight());
  // Kept as a future instead of going through resultOf, which would throw before the environment
  // is restored.
  QFuture<QList<TSignRenderData>> signs = render.calculateSignRenderData(makeChart({}));
  // The work must be over before the folder is switched back; otherwise a load still under way
  // could find the real images and succeed. The future stays usable afterwards, as copies of a
  // QFuture share one result.
  waitFor(signs);
  qputenv("MERIDOVA_ASSETS_DIR", previous);
  // The load error travels inside the future and comes out when the result is read.
  EXPECT_THROW(signs.result(), TImageLoadError);
}

TEST(RenderData, AspectLinesOfTheShownInstances) {
  THoroscopeConfiguration configuration = everythingHidden();
  // The three factors and the conjunction are shown for both types, the trine below for transits
  // alone. The trine is thus what tells the two displays apart.
  for (TChartType type : {TChartType::natal, TChartType::transit}) {
    for (const TFactor* factor :
         {static_cast<const TFactor*>(&TPlanet::sun()), static_cast<const TFactor*>(&TPlanet::moon()),
          static_cast<const TFactor*>(&TSensitivePoint::southNode())})
      factor->setVisibleInChart(configuration, type, true);
    TMajorAspect::conjunction().setVisibleInChart(configuration, type, true);
  }
  TMajorAspect::trine().setVisibleInChart(configuration, TChartType::transit, true);
  const TChartData natal =
      makeChart({{&TPlanet::sun(), 5}, {&TPlanet::moon(), 125}, {&TSensitivePoint::southNode(), 185}});
  const TChartData transit = makeChart({{&TPlanet::sun(), 6}, {&TPlanet::moon(), 245}});
  // The aspects are written by hand, so the test covers which lines are drawn and where, not how
  // aspects are found.
  const TAspectData aspectData{{{&TPlanet::sun(), &TSensitivePoint::southNode(), &TMajorAspect::conjunction(), 1},
                                {&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::trine(), 0.5}}};
  const TRenderDataCalculator render = calculator(configuration);

  // A single chart reads the trine for the natal type: hidden.
  const QList<TAspectRenderData> single = render.calculateAspectRenderData(natal, natal, aspectData);
  ASSERT_EQ(single.size(), 1);
  // The south node stands at 185 in the chart and is drawn half a circle on: 185 + 180 = 365,
  // which is 5. Both ends of the line fall on 5, with strength 1 and the conjunction flag set.
  EXPECT_EQ(single[0],
            (TAspectRenderData{5, 5, TMajorAspect::conjunction().getColor(defaultHoroscopeThemeLight()), 1, true}));

  // Two chart objects: a transit display, the second position from the transit chart.
  const TAspectData transitData{{{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::trine(), 0.5}}};
  // The result has 5 from the natal sun, not 6 from the transit sun, and 245 from the transit
  // moon, not 125 from the natal moon. Differing positions in the two charts make a swapped chart
  // visible.
  const QList<TAspectRenderData> lines = render.calculateAspectRenderData(natal, transit, transitData);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_DOUBLE_EQ(lines[0].position1, 5);
  EXPECT_DOUBLE_EQ(lines[0].position2, 245);
  EXPECT_FALSE(lines[0].isConjunction);
  EXPECT_DOUBLE_EQ(lines[0].strength, 0.5);
}

TEST(RenderData, TheAspectGridOfOneChart) {
  THoroscopeConfiguration configuration = everythingHidden();
  for (const TPlanet* planet : {&TPlanet::sun(), &TPlanet::moon(), &TPlanet::mars()})
    planet->setVisibleInAspectGrid(configuration, TChartType::natal, true);
  TMajorAspect::conjunction().setVisibleInAspectGrid(configuration, TChartType::natal, true);
  TMajorAspect::trine().setVisibleInAspectGrid(configuration, TChartType::natal, true);
  const TChartData chart =
      makeChart({{&TPlanet::sun(), 0}, {&TPlanet::moon(), 120}, {&TPlanet::mars(), 1}, {&TPlanet::venus(), 2}});
  const TAspectData aspectData{{{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::trine(), 1},
                                {&TPlanet::sun(), &TPlanet::mars(), &TMajorAspect::conjunction(), 1},
                                {&TPlanet::sun(), &TPlanet::venus(), &TMajorAspect::conjunction(), 1},  // venus hidden
                                {&TPlanet::moon(), &TPlanet::mars(), &TMajorAspect::square(), 1}}};     // square hidden

  const TAspectGridRenderData grid =
      resultOf(calculator(configuration).calculateAspectGridRenderData(chart, chart, aspectData));
  // Venus is in the chart but hidden, so the items are sun 0, moon 1, mars 2. The trine from sun
  // to moon then lies in column 0, row 1, and the conjunction from sun to mars in column 0, row 2.
  EXPECT_EQ(grid.natalItems.size(), 3);
  EXPECT_TRUE(grid.transitItems.isEmpty());
  // The legend lists the conjunction first and the trine second, whatever the order in the aspect
  // data. The cells refer to it by aspectIndex, so the trine's cell, which comes first, has index
  // 1.
  ASSERT_EQ(grid.aspectItems.size(), 2);
  EXPECT_EQ(grid.aspectItems[1].color, TMajorAspect::trine().getColor(defaultHoroscopeThemeLight()));
  EXPECT_TRUE(hasPicture(grid.natalItems[2].image));
  // Columns are the first factors, rows the second ones, both among the natal items.
  EXPECT_EQ(grid.instances, (QList<TAspectGridInstanceRenderData>{{.row = 1, .column = 0, .aspectIndex = 1},
                                                                  {.row = 2, .column = 0, .aspectIndex = 0}}));
  EXPECT_EQ(grid.natalTitle.trLocale(QLocale(QLocale::English)), "N");
  EXPECT_EQ(grid.transitTitle.trLocale(QLocale(QLocale::English)), "T");
  EXPECT_FALSE(grid.isDark);
}

TEST(RenderData, ATransitGridHasAColumnPerFactorShownForTransits) {
  THoroscopeConfiguration configuration = everythingHidden();
  // Mars is shown for natal charts but not for transits, which makes the two item lists differ in
  // length.
  for (const TPlanet* planet : {&TPlanet::sun(), &TPlanet::moon(), &TPlanet::mars()})
    planet->setVisibleInAspectGrid(configuration, TChartType::natal, true);
  for (const TPlanet* planet : {&TPlanet::sun(), &TPlanet::moon()})
    planet->setVisibleInAspectGrid(configuration, TChartType::transit, true);
  // Shown for transits alone. With two chart objects that is the type that decides, so the natal
  // setting of the aspect stays hidden without effect.
  TMajorAspect::opposition().setVisibleInAspectGrid(configuration, TChartType::transit, true);
  const TChartData natal = makeChart({{&TPlanet::sun(), 0}, {&TPlanet::moon(), 90}, {&TPlanet::mars(), 45}});
  const TChartData transit = makeChart({{&TPlanet::sun(), 270}, {&TPlanet::moon(), 180}, {&TPlanet::mars(), 225}});
  // The first factor of each entry is taken from the natal chart and the second from the transit
  // chart, so sun–moon and moon–sun are two separate aspects here.
  const TAspectData aspectData{
      {{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::opposition(), 1},
       {&TPlanet::moon(), &TPlanet::sun(), &TMajorAspect::opposition(), 1},
       {&TPlanet::mars(), &TPlanet::mars(), &TMajorAspect::opposition(), 1}}};  // transit TPlanet::mars() hidden

  const TAspectGridRenderData grid =
      resultOf(calculator(configuration, defaultHoroscopeThemeDark())
                   .calculateAspectGridRenderData(natal, transit, aspectData));
  // Natal mars keeps its item even though its one aspect is dropped: the items follow the
  // visibility of the factors, not the cells in use.
  EXPECT_EQ(grid.natalItems.size(), 3);
  EXPECT_EQ(grid.transitItems.size(), 2);
  EXPECT_EQ(grid.aspectItems.size(), 1);
  // The column is the place of the first factor among the natal items, the row that of the second
  // among the transit items. Natal sun with transit moon gives column 0, row 1; natal moon with
  // transit sun gives column 1, row 0.
  EXPECT_EQ(grid.instances, (QList<TAspectGridInstanceRenderData>{{.row = 1, .column = 0, .aspectIndex = 0},
                                                                  {.row = 0, .column = 1, .aspectIndex = 0}}));
  // The titles are said in the language of the moment they are painted.
  EXPECT_EQ(grid.natalTitle.trLocale(QLocale(QLocale::German)), "G");
  EXPECT_EQ(grid.transitTitle.trLocale(QLocale(QLocale::German)), "T");
  EXPECT_TRUE(grid.isDark);
}

TEST(RenderData, AFullChartShowsWhatTheInstancesSayIsVisible) {
  // A real chart under the built-in configuration: lines and cells agree with the instances' own tests.
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const TReferenceBlock& block = referenceBlock(QStringLiteral("1990-06-15"), 'P');
  const TChartData natal = TChartDataCalculator::calculateChartData(
      {.dateTime = block.universalTime, .latitude = block.latitude, .longitude = block.longitude},
      configuration);
  const TChartData transit = TChartDataCalculator::calculateChartData(
      {.dateTime = TAstroDateTime::utc(2024, 3, 1, 12), .locationUnknown = true},
      configuration,
      {.housesWanted = false});
  const TRenderDataCalculator render = calculator(configuration);
  for (const TChartData* second : {&natal, &transit}) {
    const TChartType type = second == &natal ? TChartType::natal : TChartType::transit;
    SCOPED_TRACE(type.id().toStdString());
    const TAspectData aspectData =
        TAspectDataCalculator::calculateAspectData(configuration, natal, *second, type, second == &natal);
    qsizetype inChart = 0;
    qsizetype inGrid = 0;
    // The expected counts come from the instances' own tests, apart from the calculator. Each bool
    // adds 0 or 1.
    for (const TAspectInstance& instance : aspectData.instances) {
      inChart += instance.isVisibleInChart(configuration, type);
      inGrid += instance.isVisibleInAspectGrid(configuration, type);
    }
    // Without this, a chart with no visible aspects would let the comparison of the lines pass as
    // 0 against 0.
    ASSERT_GT(inChart, 0);
    EXPECT_EQ(render.calculateAspectRenderData(natal, *second, aspectData).size(), inChart);
    EXPECT_EQ(
        resultOf(render.calculateAspectGridRenderData(natal, *second, aspectData)).instances.size(),
        inGrid);
  }
}

}  // namespace
