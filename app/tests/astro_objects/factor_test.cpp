/*
 * Checks how factors and places are related in a chart: the sign and house of a longitude,
 * membership, dignity and movement, aspects, and the body chosen for a position calculation. The
 * tests fill a TChartData by hand, mostly through chartWithHouses(), and ask the shared factor and
 * place objects about it. Those objects serve as map keys and results by address, so results are
 * compared as pointers. Many cases sit on a cusp, on the passage from 360 to 0, or in a chart that
 * lacks houses or planets.
 */
#include "astro/chart/factor.h"

#include <gtest/gtest.h>

#include "core/errors/general_error.strings.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "support/test_support.h"

namespace {

// House cusps starting at `first`, each `step` degrees after the previous one.
TChartData chartWithHouses(double first, double step = 30) {
  TChartData chart;
  // fmod brings the cusps back below 360: from 350, house1 stands at 350 and house2 at 20, not
  // 380.
  for (int n = 1; n <= 12; ++n) chart.houses.insert(&THouse::getByNumber(n), std::fmod(first + step * (n - 1), 360.0));
  // Keeps the axes in step with the cusps of house1 and house10. From 15, the ascendant is 15 and
  // the midheaven 15 + 9 × 30 = 285.
  chart.ascendant = *chart.houses.value(&THouse::house1());
  chart.midheaven = *chart.houses.value(&THouse::house10());
  return chart;
}

TEST(Places, ClassificationAndRulers) {
  struct Row {
    const TSign* sign;
    const TElement* element;
    const TModality* modality;
    const TQuadrant* quadrant;
    const TPolarity* polarity;
    const TPlanet* ruler;
  };
  const QList<Row> rows = {
      {&TSign::aries(), &TElement::fire(), &TModality::cardinal(), &TQuadrant::quadrant1(), &TPolarity::masculine(),
       &TPlanet::mars()},
      {&TSign::taurus(), &TElement::earth(), &TModality::fixed(), &TQuadrant::quadrant1(), &TPolarity::feminine(),
       &TPlanet::venus()},
      {&TSign::cancer(), &TElement::water(), &TModality::cardinal(), &TQuadrant::quadrant2(), &TPolarity::feminine(),
       &TPlanet::moon()},
      {&TSign::virgo(), &TElement::earth(), &TModality::mutable_(), &TQuadrant::quadrant2(), &TPolarity::feminine(),
       &TPlanet::mercury()},
      {&TSign::scorpio(), &TElement::water(), &TModality::fixed(), &TQuadrant::quadrant3(), &TPolarity::feminine(),
       &TPlanet::pluto()},
      {&TSign::aquarius(), &TElement::air(), &TModality::fixed(), &TQuadrant::quadrant4(), &TPolarity::masculine(),
       &TPlanet::uranus()},
      {&TSign::pisces(), &TElement::water(), &TModality::mutable_(), &TQuadrant::quadrant4(), &TPolarity::feminine(),
       &TPlanet::neptune()},
  };
  for (const Row& row : rows) {
    // A house shares the classification and ruler of the sign with the same number, so aries is
    // checked together with house1 and each row covers two places.
    const THouse& house = THouse::getByNumber(row.sign->number());
    for (const TPlace* place : {static_cast<const TPlace*>(row.sign), static_cast<const TPlace*>(&house)}) {
      SCOPED_TRACE(place->id().toStdString());
      EXPECT_EQ(&place->element(), row.element);
      EXPECT_EQ(&place->modality(), row.modality);
      EXPECT_EQ(&place->quadrant(), row.quadrant);
      EXPECT_EQ(&place->polarity(), row.polarity);
      EXPECT_EQ(&place->ruler(), row.ruler);
    }
  }
  // The houses form a ring: the one after the twelfth is the first.
  EXPECT_EQ(&THouse::house12().getNextHouse(), &THouse::house1());
  EXPECT_EQ(&THouse::house1().getNextHouse(), &THouse::house2());
  EXPECT_EQ(THouse::getByNumber(10).id(), "house10");
  // Numbers run from 1 to 12, and anything outside throws instead of wrapping round.
  EXPECT_THROW(THouse::getByNumber(0), std::out_of_range);
  EXPECT_THROW(THouse::getByNumber(13), std::out_of_range);
}

TEST(Places, SignOfALongitude) {
  // A sign includes its first degree and excludes its last: 29.999 is aries, 30 is taurus. Other
  // longitudes are wrapped first, so -10 counts as 350 and 725 as 5. For -1e-18, adding 360 rounds
  // to exactly 360 in a double, which would give the thirteenth sign if it were not brought back
  // to 0.
  const QList<std::pair<double, const TSign*>> cases = {
      {0, &TSign::aries()},      {29.999, &TSign::aries()}, {30, &TSign::taurus()},
      {359.9, &TSign::pisces()}, {360, &TSign::aries()},    {-10, &TSign::pisces()},
      {725, &TSign::aries()},    {-1e-18, &TSign::aries()}, {185, &TSign::libra()},
  };
  for (const auto& [longitude, sign] : cases) EXPECT_EQ(TSign::getByPosition(longitude), sign) << longitude;
  // No longitude gives no sign, and this is not an error.
  EXPECT_EQ(TSign::getByPosition(std::nullopt), nullptr);
}

TEST(Places, HouseOfALongitude) {
  struct Case {
    TChartData chart;
    double longitude;
    const THouse* house;
  };
  const TChartData even = chartWithHouses(0);
  // Here house1 runs from 350 across 0 to 20, so a plain test of "cusp <= longitude < next cusp"
  // would find nothing in it.
  const TChartData acrossAries = chartWithHouses(350);
  TChartData house12AcrossAries = chartWithHouses(10);
  house12AcrossAries.houses.insert(&THouse::house12(), 330);  // house12 runs from 330 across 0 to 10
  // A cusp belongs to the house it opens: 30 lies in house2 of the even chart, and 10 in house1 of
  // the last one. A negative longitude is wrapped as well, so -5 counts as 355 and falls in
  // house12.
  const QList<Case> cases = {
      {even, 0, &THouse::house1()},
      {even, 29.99, &THouse::house1()},
      {even, 30, &THouse::house2()},
      {even, -5, &THouse::house12()},
      {acrossAries, 355, &THouse::house1()},
      {acrossAries, 5, &THouse::house1()},
      {acrossAries, 20, &THouse::house2()},
      {house12AcrossAries, 355, &THouse::house12()},
      {house12AcrossAries, 5, &THouse::house12()},
      {house12AcrossAries, 10, &THouse::house1()},
  };
  for (const Case& c : cases) EXPECT_EQ(THouse::getByPosition(c.longitude, c.chart), c.house) << c.longitude;

  EXPECT_EQ(THouse::getByPosition(std::nullopt, even), nullptr);
  // A chart without cusps gives no house, even for a valid longitude.
  EXPECT_EQ(THouse::getByPosition(10, TChartData{}), nullptr);
  try {
    // NaN compares false with every cusp, so the search finds no house. Unlike the missing
    // longitude above, this throws.
    THouse::getByPosition(std::nan(""), even);
    FAIL() << "a longitude that is no number lies in no house";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "No house found for position NaN");
  }
  EXPECT_EQ(THouse::house4().getSign(chartWithHouses(100)), &TSign::libra());  // cusp 190
  EXPECT_EQ(THouse::house4().getSign(TChartData{}), nullptr);
}

TEST(Factors, PositionsSignsAndHouses) {
  TChartData chart = chartWithHouses(15);
  chart.planets.insert(&TSensitivePoint::northNode(), 10);
  chart.planets.insert(&TPlanet::sun(), 100);
  const TSensitivePoint& south = TSensitivePoint::southNode();
  // The entry for the south node holds the longitude of the body it is computed from, and
  // getPosition() turns it by 180 degrees: 10 becomes 190. Code that reads chart.planets directly
  // gets the unturned value.
  chart.planets.insert(&south, 10);  // the body's own longitude

  EXPECT_DOUBLE_EQ(*south.getPosition(chart), 190);
  EXPECT_EQ(south.getSign(chart), &TSign::libra());
  chart.planets.insert(&south, 200);
  // 200 + 180 = 380, which wraps to 20.
  EXPECT_DOUBLE_EQ(*south.getPosition(chart), 20);
  EXPECT_EQ(south.getSign(chart), &TSign::aries());

  EXPECT_EQ(TPlanet::sun().getHouse(chart), &THouse::house3());  // cusps 75 and 105
  // The midheaven is 285, set by chartWithHouses(15), and capricorn covers 270 to 300.
  EXPECT_DOUBLE_EQ(*TAxisPoint::midheaven().getPosition(chart), 285);
  EXPECT_EQ(TAxisPoint::midheaven().getSign(chart), &TSign::capricorn());
  EXPECT_EQ(TAxisPoint::ascendant().getSign(chart), THouse::house1().getSign(chart));

  // A transit factor's house among the natal houses.
  const TChartData natal = chartWithHouses(90);
  // The position comes from the first chart and the cusps from the second: the sun's 100 lies
  // between the natal cusps 90 and 120. Among the chart's own cusps it was in house3.
  EXPECT_EQ(TPlanet::sun().getHouse(chart, &natal), &THouse::house1());
  EXPECT_EQ(TAxisPoint::ascendant().getHouse(chart, &natal), &THouse::house10());  // 15 in natal cusps 0..30

  // A luminary that is not in the chart has no sign and no house; asking its position is an error.
  EXPECT_FALSE(TPlanet::moon().isValid(chart));
  // The sign and house give null for a missing luminary, while getPosition() throws. A caller that
  // needs the longitude has to check isValid() first.
  EXPECT_EQ(TPlanet::moon().getSign(chart), nullptr);
  EXPECT_EQ(TPlanet::moon().getHouse(chart), nullptr);
  EXPECT_THROW(TPlanet::moon().getPosition(chart), std::logic_error);
}

TEST(Factors, ChartWithoutHouses) {
  // Neither houses nor axes are set, only one planet.
  TChartData chart;
  chart.planets.insert(&TPlanet::mars(), 45);
  for (const TAxisPoint* point : axisPoints()) {
    EXPECT_FALSE(point->isValid(chart));
    EXPECT_EQ(point->getSign(chart), nullptr);
    EXPECT_FALSE(point->isInPlace(TSign::aries(), chart));
  }
  // Without a second chart, the ascendant belongs to house1 by definition, so it gets a house even
  // where no cusps exist. With natal houses given, as in the test above, it is looked up like
  // other factors.
  EXPECT_EQ(TAxisPoint::ascendant().getHouse(chart), &THouse::house1());
  EXPECT_EQ(TPlanet::mars().getHouse(chart), nullptr);
  EXPECT_FALSE(TPlanet::mars().isInPlace(THouse::house2(), chart));
  // A sign needs only the longitude, so 45 is in taurus although no house can be found.
  EXPECT_TRUE(TPlanet::mars().isInPlace(TSign::taurus(), chart));
  EXPECT_FALSE(TPlanet::mars().isInPlace(TSign::aries(), chart));
}

TEST(Factors, MembershipOfAPlace) {
  TChartData chart = chartWithHouses(10);
  // Moves the cusp from 340 back to 330, so house12 covers 330 to 10 and the sun and moon lie in
  // it on either side of 0.
  chart.houses.insert(&THouse::house12(), 330);
  chart.planets.insert(&TPlanet::sun(), 355);
  chart.planets.insert(&TPlanet::moon(), 5);
  chart.planets.insert(&TPlanet::mercury(), 10);
  chart.planets.insert(&TSensitivePoint::southNode(), 175);  // stands at 355

  EXPECT_TRUE(TPlanet::sun().isInPlace(THouse::house12(), chart));
  EXPECT_TRUE(TPlanet::moon().isInPlace(THouse::house12(), chart));
  EXPECT_TRUE(TPlanet::mercury().isInPlace(THouse::house1(), chart));
  // Mercury stands exactly on the cusp at 10, which ends house12 and opens house1. It must be in
  // one of them, not both.
  EXPECT_FALSE(TPlanet::mercury().isInPlace(THouse::house12(), chart));
  EXPECT_TRUE(TSensitivePoint::southNode().isInPlace(TSign::pisces(), chart));
  EXPECT_TRUE(TSensitivePoint::southNode().isInPlace(THouse::house12(), chart));
  EXPECT_TRUE(TAxisPoint::ascendant().isInPlace(THouse::house1(), chart));
  EXPECT_TRUE(TAxisPoint::ascendant().isInPlace(TSign::aries(), chart));
  // The descendant lies opposite the ascendant, at 190. That is the cusp of house7, so house6 ends
  // just before it.
  EXPECT_FALSE(TAxisPoint::descendant().isInPlace(THouse::house6(), chart));
}

TEST(Factors, States) {
  TChartData chart;
  chart.planets.insert(&TPlanet::mercury(), 70);  // gemini
  chart.movements.insert(&TPlanet::mercury(), &TMovement::retrograde());
  chart.planets.insert(&TPlanet::sun(), 10);  // aries: exaltation
  chart.movements.insert(&TPlanet::sun(), &TMovement::direct());
  chart.planets.insert(&TAsteroid::chiron(), 130);
  chart.movements.insert(&TAsteroid::chiron(), &TMovement::direct());

  EXPECT_TRUE(TPlanet::mercury().isInState(TDignity::domicile(), chart));
  EXPECT_FALSE(TPlanet::mercury().isInState(TDignity::exaltation(), chart));
  EXPECT_TRUE(TPlanet::mercury().isInState(TMovement::retrograde(), chart));
  EXPECT_FALSE(TPlanet::mercury().isInState(TMovement::direct(), chart));
  // Replaces the longitude only; the movement set earlier stays. Mercury also rules virgo in the
  // table of places above, yet a factor has one dignity per sign here, and in virgo it is the
  // exaltation.
  chart.planets.insert(&TPlanet::mercury(), 160);  // virgo: exaltation, not domicile
  EXPECT_FALSE(TPlanet::mercury().isInState(TDignity::domicile(), chart));
  EXPECT_TRUE(TPlanet::mercury().isInState(TDignity::exaltation(), chart));

  int states = 0;
  // Counts over all states, so a state that wrongly applies fails the test as well as one that is
  // missing.
  for (const TState* state : TState::instances()) states += TPlanet::sun().isInState(*state, chart) ? 1 : 0;
  EXPECT_EQ(states, 2);  // exaltation and direct
  EXPECT_TRUE(TAsteroid::chiron().isInState(TMovement::direct(), chart));
  // Chiron is in the chart and has a movement, but no dignity applies to it.
  for (const TDignity* dignity : TDignity::instances()) EXPECT_FALSE(TAsteroid::chiron().isInState(*dignity, chart));
  for (const TState* state : TState::instances()) {
    // Axis points have neither dignity nor movement. Asking for a state must answer false, not
    // throw as getMovement() does below.
    EXPECT_FALSE(TAxisPoint::ascendant().isInState(*state, chartWithHouses(0)));
    EXPECT_FALSE(TPlanet::venus().isInState(*state, chart));  // not in the chart
  }

  // Has to exist before the call, so that it catches the message logged on the way to the
  // exception.
  TLogCapture log;
  try {
    TAxisPoint::ascendant().getMovement(chartWithHouses(0));
    FAIL() << "axis points have no movement";
  } catch (const TTranslatableException& error) {
    // The exception carries only the general internal error text. Which factor was concerned is
    // told in the log alone, checked after the catch.
    EXPECT_TRUE(error.text().is(TGeneralErrorStrings::internal));
  }
  EXPECT_TRUE(log.contains("Movement not found for factor: Ascendant"));
}

TEST(Factors, AspectPresence) {
  TAspectData data;
  // Each pair is stored once, in one order. The checks ask for it from both sides, then with
  // another aspect for the same pair, and last with the trine for a pair that does not have it.
  data.instances = {{&TPlanet::moon(), &TPlanet::sun(), &TMajorAspect::opposition(), 0.9},
                    {&TPlanet::venus(), &TPlanet::mars(), &TMajorAspect::trine(), 0.5}};
  EXPECT_TRUE(TPlanet::sun().hasAspectTo(TMajorAspect::opposition(), TPlanet::moon(), data));
  EXPECT_TRUE(TPlanet::moon().hasAspectTo(TMajorAspect::opposition(), TPlanet::sun(), data));
  EXPECT_FALSE(TPlanet::sun().hasAspectTo(TMajorAspect::square(), TPlanet::moon(), data));
  EXPECT_FALSE(TPlanet::sun().hasAspectTo(TMajorAspect::trine(), TPlanet::mars(), data));
}

TEST(Factors, BodyPerPositionCalculation) {
  struct Case {
    const TLuminary* luminary;
    TPositionCalculationType type;
    int body;
  };
  // The body depends on the calculation type only for some luminaries. The north node has 10 for
  // the mean and 11 for the true value, and falls back to 10 for the interpolated one. Lilith has
  // a body of its own for each type, while priapus gives 22 for both types listed.
  const QList<Case> cases = {
      {&TPlanet::sun(), TPositionCalculationType::trueValue, 0},
      {&TAsteroid::pholus(), TPositionCalculationType::meanValue, 16},
      {&TSensitivePoint::northNode(), TPositionCalculationType::meanValue, 10},
      {&TSensitivePoint::northNode(), TPositionCalculationType::trueValue, 11},
      {&TSensitivePoint::northNode(), TPositionCalculationType::interpolatedValue, 10},
      {&TSensitivePoint::southNode(), TPositionCalculationType::trueValue, 11},
      {&TSensitivePoint::lilith(), TPositionCalculationType::meanValue, 12},
      {&TSensitivePoint::lilith(), TPositionCalculationType::trueValue, 13},
      {&TSensitivePoint::lilith(), TPositionCalculationType::interpolatedValue, 21},
      {&TSensitivePoint::priapus(), TPositionCalculationType::meanValue, 22},
      {&TSensitivePoint::priapus(), TPositionCalculationType::trueValue, 22},
  };
  for (const Case& c : cases) {
    // A new configuration for each case keeps the type set for one luminary from reaching the
    // next.
    THoroscopeConfiguration configuration("user", "Mine");
    c.luminary->setPositionCalculationType(configuration, c.type);
    EXPECT_EQ(c.luminary->getHeavenlyBody(configuration), c.body)
        << c.luminary->id().toStdString() << " " << c.type.id().toStdString();
  }
  // The built-in computes the true node.
  EXPECT_EQ(TSensitivePoint::northNode().getHeavenlyBody(defaultHoroscopeConfiguration()), 11);
  // The south node uses the same body as the north node, 11 for the true value. This flag is what
  // tells them apart: its longitude has to be turned by 180 degrees.
  EXPECT_TRUE(TSensitivePoint::southNode().isOppositePosition());
  EXPECT_FALSE(TSensitivePoint::northNode().isOppositePosition());
}

}  // namespace
