/*
 * Checks which aspects are found between the factors of one or two charts, how strong they are,
 * and which of them a display or the JSON list shows. The tests build charts from bare longitudes
 * and give orbs only to the factors they name, so the expected aspects can be worked out by hand.
 * The strength checked throughout is 1 - distance from exact / orb, which is 1 at the exact angle
 * and falls towards 0 at the orb. The visibility tests compute nothing: they build aspect
 * instances directly and flip one setting at a time.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

#include "engine_support.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"

namespace {

// Orbs for every aspect and chart type of the given factors; every other factor finds no aspect.
THoroscopeConfiguration configurationWithOrbs(const QList<std::pair<const TFactor*, double>>& orbs) {
  // Starts from a configuration in which no factor has an orb, so a factor left out of the list
  // cannot add unexpected aspects. The orbs are written for natal and transit alike, so a test
  // need not care which of the two types is read.
  THoroscopeConfiguration configuration = configurationWithoutOrbs();
  for (const auto& [factor, orb] : orbs)
    for (TChartType type : {TChartType::natal, TChartType::transit})
      for (const TAspect* aspect : aspects()) factor->setOrb(configuration, type, *aspect, orb);
  return configuration;
}

// Passes the same chart on both sides. The final true marks this as one chart, so a factor is not
// paired with itself and a pair does not come twice; the test with two charts passes false.
TAspectData aspectsWithin(const TChartData& chart, const THoroscopeConfiguration& configuration) {
  return TAspectDataCalculator::calculateAspectData(configuration, chart, chart, TChartType::natal, true);
}

TEST(AspectData, TheOrbRuleCombinesTheTwoOrbs) {
  // A trine 6.5 degrees from exact: only an orb above 6.5 holds it.
  const TChartData chart = makeChart({{&TPlanet::sun(), 0}, {&TPlanet::moon(), 126.5}});
  // With orbs of 8 and 6 the lower is 6, which 6.5 exceeds, so nothing is found. The mean is 7 and
  // gives 1 - 6.5 / 7, about 0.07; the higher is 8 and gives 1 - 6.5 / 8, about 0.19.
  const struct {
    TOrbCalculationType rule;
    double orb;  // 0: no aspect
  } cases[] = {
      {TOrbCalculationType::lowerValue, 0}, {TOrbCalculationType::meanValue, 7}, {TOrbCalculationType::higherValue, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.id().toStdString());
    THoroscopeConfiguration configuration = configurationWithOrbs({{&TPlanet::sun(), 8}, {&TPlanet::moon(), 6}});
    chartViewOptions().setOrbCalculationType(configuration, c.rule);
    const TAspectData data = aspectsWithin(chart, configuration);
    // The 0 row has to leave the loop here: there is no instance to look at, and the strength
    // expected below divides by the orb.
    if (c.orb == 0) {
      EXPECT_TRUE(data.instances.isEmpty());
      continue;
    }
    // Asserted rather than expected, because the next check reads the first instance and must not
    // run on an empty list.
    ASSERT_EQ(data.instances.size(), 1);
    EXPECT_EQ(data.instances[0],
              (TAspectInstance{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::trine(), 1 - 6.5 / c.orb}));
  }
}

// An aspect counts only while its distance from exact is smaller than the orb. From 350 to 10 the
// way across zero is 20 degrees: 20 from a conjunction and 10 from a semi-sextile. An orb of 21
// therefore holds both, while an orb of 20 holds only the semi-sextile, with 1 - 10 / 20 = 0.5.
TEST(AspectData, BoundsAreStrictAndTheDistanceCrossesZeroDegrees) {
  const struct {
    double sunAt;
    double moonAt;
    double orb;
    QList<std::pair<const TAspect*, double>> found;  // aspect, strength
  } cases[] = {
      {0, 126, 6, {}},  // exactly the orb from the trine
      {0, 125.999, 6, {{&TMajorAspect::trine(), 1 - 5.999 / 6}}},
      {10, 130, 8, {{&TMajorAspect::trine(), 1}}},  // exact
      {350, 10, 21, {{&TMajorAspect::conjunction(), 1 - 20.0 / 21}, {&TMinorAspect::semi_sextile(), 1 - 10.0 / 21}}},
      {350, 10, 20, {{&TMinorAspect::semi_sextile(), 0.5}}},  // 20 apart: no conjunction with orb 20
      {300, 60, 1, {{&TMajorAspect::trine(), 1}}},            // 120 apart the short way round
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sunAt) + " " + std::to_string(c.moonAt) + " orb " + std::to_string(c.orb));
    // Both factors get the same orb, so the lower, mean and higher value are equal and the rule
    // for combining orbs has no say in the result.
    const TAspectData data =
        aspectsWithin(makeChart({{&TPlanet::sun(), c.sunAt}, {&TPlanet::moon(), c.moonAt}}),
                      configurationWithOrbs({{&TPlanet::sun(), c.orb}, {&TPlanet::moon(), c.orb}}));
    ASSERT_EQ(data.instances.size(), c.found.size());
    for (qsizetype i = 0; i < c.found.size(); ++i) {
      // Compared by index, so the table also fixes the order in which two aspects of one pair
      // come: the conjunction before the semi-sextile.
      EXPECT_EQ(data.instances[i].aspect, c.found[i].first);
      // A tolerance is needed because 125.999 has no exact binary form, so its distance from 120
      // is not exactly 5.999.
      EXPECT_NEAR(data.instances[i].strength, c.found[i].second, 1e-12);
    }
  }
}

TEST(AspectData, TheOrbLevelScalesEveryOrbAndAZeroOrbFindsNothing) {
  const TChartData chart = makeChart({{&TPlanet::sun(), 0}, {&TPlanet::moon(), 124}});  // a trine 4 degrees off
  THoroscopeConfiguration configuration = configurationWithOrbs({{&TPlanet::sun(), 6}, {&TPlanet::moon(), 6}});
  // The level multiplies the orb: 6 * 0.5 = 3 is less than the 4 degrees of distance, while 6 *
  // 1.5 = 9 below is more and leaves a strength of 1 - 4 / 9, about 0.56.
  chartViewOptions().setOrbLevel(configuration, 0.5);  // orb 3
  EXPECT_TRUE(aspectsWithin(chart, configuration).instances.isEmpty());
  chartViewOptions().setOrbLevel(configuration, 1.5);  // orb 9
  ASSERT_EQ(aspectsWithin(chart, configuration).instances.size(), 1);
  EXPECT_DOUBLE_EQ(aspectsWithin(chart, configuration).instances[0].strength, 1 - 4.0 / 9);
  chartViewOptions().setOrbLevel(configuration, 0);
  EXPECT_TRUE(aspectsWithin(chart, configuration).instances.isEmpty());

  // One factor's orb of 0 for the aspect rules it out, whatever the other's.
  configuration = configurationWithOrbs({{&TPlanet::sun(), 6}, {&TPlanet::moon(), 6}});
  // Clears a single entry, the Moon's natal orb for the trine. The configuration had to be built
  // anew first, since the orb level of 0 set above finds nothing by itself.
  TPlanet::moon().setOrb(configuration, TChartType::natal, TMajorAspect::trine(), 0);
  EXPECT_TRUE(aspectsWithin(chart, configuration).instances.isEmpty());
}

TEST(AspectData, WithinOneChartEachPairIsTriedOnceInRegistrationOrder) {
  // Given out of order; all three conjunct.
  const TChartData chart = makeChart({{&TPlanet::mercury(), 2}, {&TPlanet::sun(), 1}, {&TPlanet::moon(), 3}});
  const TAspectData data = aspectsWithin(
      chart, configurationWithOrbs({{&TPlanet::sun(), 5}, {&TPlanet::moon(), 5}, {&TPlanet::mercury(), 5}}));
  QList<std::pair<const TFactor*, const TFactor*>> pairs;
  // Keeps the factors and drops the strengths, as only the pairs and their order matter here.
  // Three factors make 3 * 2 / 2 = 3 pairs, and the one registered earlier comes first in each.
  for (const TAspectInstance& instance : data.instances) pairs.append(std::pair(instance.factor1, instance.factor2));
  EXPECT_EQ(pairs, (QList<std::pair<const TFactor*, const TFactor*>>{{&TPlanet::sun(), &TPlanet::moon()},
                                                                     {&TPlanet::sun(), &TPlanet::mercury()},
                                                                     {&TPlanet::moon(), &TPlanet::mercury()}}));
}

// The first factor of an instance comes from the natal chart and the second from the transit
// chart, so Sun with Moon and Moon with Sun are different pairs, and a factor also meets itself.
// Two factors on each side make four pairs.
TEST(AspectData, TwoChartsPairEveryFactorWithEveryOtherUnderTheirChartType) {
  const TChartData natal = makeChart({{&TPlanet::sun(), 0}, {&TPlanet::moon(), 90}});
  const TChartData transit = makeChart({{&TPlanet::sun(), 1}, {&TPlanet::moon(), 180}});
  THoroscopeConfiguration configuration = configurationWithoutOrbs();
  for (const TPlanet* planet : {&TPlanet::sun(), &TPlanet::moon()}) {
    for (const TAspect* aspect : aspects()) {
      planet->setOrb(configuration, TChartType::transit, *aspect, 2);
      // An orb of 0 rules an aspect out, so if the natal orbs were read here the expected aspects
      // would be missing.
      planet->setOrb(configuration, TChartType::natal, *aspect, 0);  // not read for transits
    }
  }
  const TAspectData data =
      TAspectDataCalculator::calculateAspectData(configuration, natal, transit, TChartType::transit, false);
  // Natal Sun at 0 and transit Sun at 1 are 1 degree off with orb 2, hence 0.5; natal Moon at 90
  // and transit Sun at 1 are 89 apart, 1 off a square, hence 0.5 again. The other two pairs are
  // exact.
  const QList<TAspectInstance> expected = {{&TPlanet::sun(), &TPlanet::sun(), &TMajorAspect::conjunction(), 0.5},
                                           {&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::opposition(), 1},
                                           {&TPlanet::moon(), &TPlanet::sun(), &TMajorAspect::square(), 0.5},
                                           {&TPlanet::moon(), &TPlanet::moon(), &TMajorAspect::square(), 1}};
  EXPECT_EQ(data.instances, expected);
}

TEST(AspectData, AxisPointsNeedHousesAndTheSouthNodeStandsOpposite) {
  const THoroscopeConfiguration configuration =
      configurationWithOrbs({{&TPlanet::sun(), 3}, {&TAxisPoint::ascendant(), 3}, {&TSensitivePoint::southNode(), 3}});
  const QList<std::pair<const TLuminary*, double>> longitudes = {{&TPlanet::sun(), 100},
                                                                 {&TSensitivePoint::southNode(), 280}};
  // The south node is at 100: conjunct the TPlanet::sun() and the ascendant.
  const TAspectData withHouses = aspectsWithin(makeChart(longitudes, 100.0), configuration);
  const QList<TAspectInstance> expected = {
      {&TPlanet::sun(), &TAxisPoint::ascendant(), &TMajorAspect::conjunction(), 1},
      {&TPlanet::sun(), &TSensitivePoint::southNode(), &TMajorAspect::conjunction(), 1},
      {&TAxisPoint::ascendant(), &TSensitivePoint::southNode(), &TMajorAspect::conjunction(), 1}};
  EXPECT_EQ(withHouses.instances, expected);
  // Without houses the ascendant has no position, so both of its pairs drop out and only the
  // middle entry stays, Sun with south node.
  EXPECT_EQ(aspectsWithin(makeChart(longitudes), configuration).instances, expected.mid(1, 1));
}

// --- visibility and JSON ----------------------------------------------------------------------------------

TEST(AspectVisibility, FirstFactorReadsNatalTheRestTheDisplaysChartType) {
  using Setter = void (*)(THoroscopeConfiguration&, const TFactor&, TChartType, bool);
  using Test = bool (TAspectInstance::*)(const THoroscopeConfiguration&, TChartType) const;
  const TAspectInstance instance{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::trine(), 1};
  // Each row joins one visibility test with the three setters that feed it, so the same checks run
  // for the chart, the aspect list and the aspect grid. The lambdas capture nothing, which lets
  // them convert to the plain function pointers of the struct.
  const struct {
    const char* name;
    Test test;
    Setter factorVisible;
    Setter aspectVisibleForFactor;
    void (*aspectVisible)(THoroscopeConfiguration&, TChartType, bool);
  } views[] = {
      {"chart", &TAspectInstance::isVisibleInChart,
       [](THoroscopeConfiguration& c, const TFactor& f, TChartType t, bool v) { f.setVisibleInChart(c, t, v); },
       [](THoroscopeConfiguration& c, const TFactor& f, TChartType t, bool v) {
         // The per-factor switch exists for each aspect separately; the trine is the one that
         // counts, being the aspect of the instance under test.
         f.setAspectVisibleInChart(c, t, TMajorAspect::trine(), v);
       },
       [](THoroscopeConfiguration& c, TChartType t, bool v) { TMajorAspect::trine().setVisibleInChart(c, t, v); }},
      {"aspect list", &TAspectInstance::isVisibleInAspectList,
       [](THoroscopeConfiguration& c, const TFactor& f, TChartType t, bool v) { f.setVisibleInAspectList(c, t, v); },
       [](THoroscopeConfiguration& c, const TFactor& f, TChartType t, bool v) {
         f.setAspectVisibleInAspectList(c, t, TMajorAspect::trine(), v);
       },
       [](THoroscopeConfiguration& c, TChartType t, bool v) { TMajorAspect::trine().setVisibleInAspectList(c, t, v); }},
      {"aspect grid", &TAspectInstance::isVisibleInAspectGrid,
       [](THoroscopeConfiguration& c, const TFactor& f, TChartType t, bool v) { f.setVisibleInAspectGrid(c, t, v); },
       [](THoroscopeConfiguration& c, const TFactor& f, TChartType t, bool v) {
         f.setAspectVisibleInAspectGrid(c, t, TMajorAspect::trine(), v);
       },
       [](THoroscopeConfiguration& c, TChartType t, bool v) { TMajorAspect::trine().setVisibleInAspectGrid(c, t, v); }},
  };
  for (const auto& view : views) {
    SCOPED_TRACE(view.name);
    // Everything shown for natal and transit.
    THoroscopeConfiguration shown(QStringLiteral("shown"), QStringLiteral("Shown"));
    for (TChartType type : {TChartType::natal, TChartType::transit}) {
      for (const TFactor* factor :
           {static_cast<const TFactor*>(&TPlanet::sun()), static_cast<const TFactor*>(&TPlanet::moon())}) {
        view.factorVisible(shown, *factor, type, true);
        view.aspectVisibleForFactor(shown, *factor, type, true);
      }
      view.aspectVisible(shown, type, true);
    }
    // With everything on, the aspect must show; without this the checks below could pass for an
    // aspect that is never visible.
    EXPECT_TRUE((instance.*view.test)(shown, TChartType::transit));

    // Each of the five switches hides the transit display; the first factor's switches only for natal.
    const std::function<void(THoroscopeConfiguration&)> hides[] = {
        [&](THoroscopeConfiguration& c) { view.aspectVisibleForFactor(c, TPlanet::sun(), TChartType::natal, false); },
        [&](THoroscopeConfiguration& c) {
          view.aspectVisibleForFactor(c, TPlanet::moon(), TChartType::transit, false);
        },
        [&](THoroscopeConfiguration& c) { view.factorVisible(c, TPlanet::sun(), TChartType::natal, false); },
        [&](THoroscopeConfiguration& c) { view.factorVisible(c, TPlanet::moon(), TChartType::transit, false); },
        [&](THoroscopeConfiguration& c) { view.aspectVisible(c, TChartType::transit, false); },
    };
    for (const auto& hide : hides) {
      // A fresh copy each time, so exactly one switch is off and no other can be the cause of the
      // hiding.
      THoroscopeConfiguration configuration = shown;
      hide(configuration);
      EXPECT_FALSE((instance.*view.test)(configuration, TChartType::transit));
    }
    // The first factor hidden for transits still shows its aspects to transit factors.
    THoroscopeConfiguration natalFactorShown = shown;
    view.factorVisible(natalFactorShown, TPlanet::sun(), TChartType::transit, false);
    view.aspectVisibleForFactor(natalFactorShown, TPlanet::sun(), TChartType::transit, false);
    // The counterpart of the natal switches above: the Sun's transit switches are off and must not
    // be read for it.
    EXPECT_TRUE((instance.*view.test)(natalFactorShown, TChartType::transit));
  }
}

TEST(AspectDataJson, ListsEnglishNamesOfTheVisibleInstances) {
  const TAspectData data{{{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::trine(), 1},
                          {&TPlanet::sun(), &TPlanet::mercury(), &TMinorAspect::quincunx(), 0.5}}};
  THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
  TMinorAspect::quincunx().setVisibleInChart(configuration, TChartType::natal, false);
  const QJsonArray all = {QJsonArray{"Sun", "Moon", "Trine"}, QJsonArray{"Sun", "Mercury", "Quincunx"}};
  EXPECT_EQ(data.toJsonList(), all);
  EXPECT_EQ(data.toJsonList(TChartType::natal), all);  // a chart type alone filters nothing
  // Filtering needs both the chart type and the configuration. The quincunx, hidden in the natal
  // chart above, drops out and the trine stays.
  EXPECT_EQ(data.toJsonList(TChartType::natal, &configuration), QJsonArray{all[0]});
  EXPECT_EQ(data.toJson({.settings = &configuration, .chartType = TChartType::natal}),
            (QJsonObject{{"aspects", QJsonArray{all[0]}}}));
}

}  // namespace
