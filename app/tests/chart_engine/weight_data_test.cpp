#include "astro/chart/weight_data.h"

#include <gtest/gtest.h>

#include "engine_support.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/settings/default_configuration.h"

namespace {

const QList<const TFundamentalType*>& allTypes() {
  static const QList<const TFundamentalType*> types = {
      &TModality::cardinal(),  &TModality::fixed(),     &TModality::mutable_(),  &TElement::fire(),
      &TElement::earth(),      &TElement::air(),        &TElement::water(),      &TQuadrant::quadrant1(),
      &TQuadrant::quadrant2(), &TQuadrant::quadrant3(), &TQuadrant::quadrant4(), &TPolarity::masculine(),
      &TPolarity::feminine()};
  return types;
}

// Every factor weighs 0 except the given ones (sign weight, house weight).
THoroscopeConfiguration configurationWithWeights(const QList<std::tuple<const TFactor*, double, double>>& weights) {
  THoroscopeConfiguration configuration(QStringLiteral("weights"), QStringLiteral("Weights"));
  for (const TFactor* factor : TFactor::instances())
    factor->setWeights(configuration, {{TPlaceType::sign, 0}, {TPlaceType::house, 0}});
  for (const auto& [factor, sign, house] : weights)
    factor->setWeights(configuration, {{TPlaceType::sign, sign}, {TPlaceType::house, house}});
  return configuration;
}

// The shares of one place type, in the record's order.
QList<double> sharesOf(const TWeightData& data, TPlaceType placeType) {
  QList<double> shares;
  for (const TFundamentalType* type : allTypes()) shares.append(data.share(*type, placeType));
  return shares;
}

TEST(WeightData, HoldsTheThirteenTypesInOrder) {
  const TWeightData data = TWeightDataCalculator::calculateWeightData(makeChart({}), defaultHoroscopeConfiguration());
  QList<const TFundamentalType*> order;
  for (const auto& [type, shares] : data.weights) order.append(type);
  EXPECT_EQ(order, allTypes());
  EXPECT_EQ(sharesOf(data, TPlaceType::sign), QList<double>(13, 0.0));  // no factor: every share 0
}

TEST(WeightData, EachFactorCountsForTheFourTypesOfItsSignAndHouse) {
  const QList<double> none(13, 0.0);
  const struct {
    const char* name;
    TChartData chart;
    QList<std::tuple<const TFactor*, double, double>> weights;
    QList<double> bySign;
    QList<double> byHouse;
  } cases[] = {
      // Aries: cardinal, fire, first quadrant, masculine; the first house likewise.
      {"sun in aries",
       makeChart({{&TPlanet::sun(), 5}}, 0.0),
       {{&TPlanet::sun(), 2, 1}},
       {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
       {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
      // Without houses nothing counts by house.
      {"no houses",
       makeChart({{&TPlanet::sun(), 5}}),
       {{&TPlanet::sun(), 2, 1}},
       {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
       none},
      {"all weights 0", makeChart({{&TPlanet::sun(), 5}, {&TPlanet::moon(), 100}}, 0.0), {}, none, none},
      // The south node (stored at the north node's 10°) stands in libra: cardinal, air, third quadrant,
      // masculine; in the seventh house of cusps starting at 0°.
      {"south node",
       makeChart({{&TSensitivePoint::southNode(), 10}}, 0.0),
       {{&TSensitivePoint::southNode(), 1, 1}},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0}},
      // The ascendant on a first cusp of 100° (cancer) in the first house; gone without houses.
      {"ascendant",
       makeChart({}, 100.0),
       {{&TAxisPoint::ascendant(), 1, 1}},
       {1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1},
       {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {"ascendant without houses", makeChart({}), {{&TAxisPoint::ascendant(), 1, 1}}, none, none},
      // Sun 3 in aries and moon 1 in taurus (second house): shares of each family's total.
      {"two factors",
       makeChart({{&TPlanet::sun(), 5}, {&TPlanet::moon(), 40}}, 0.0),
       {{&TPlanet::sun(), 3, 1}, {&TPlanet::moon(), 1, 1}},
       {0.75, 0.25, 0, 0.75, 0.25, 0, 0, 1, 0, 0, 0, 0.75, 0.25},
       {0.5, 0.5, 0, 0.5, 0.5, 0, 0, 1, 0, 0, 0, 0.5, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TWeightData data = TWeightDataCalculator::calculateWeightData(c.chart, configurationWithWeights(c.weights));
    EXPECT_EQ(sharesOf(data, TPlaceType::sign), c.bySign);
    EXPECT_EQ(sharesOf(data, TPlaceType::house), c.byHouse);
  }
}

}  // namespace
