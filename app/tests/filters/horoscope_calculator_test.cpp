/*
 * Runs the filter calculator over two hand-made charts and compares the names of the horoscopes
 * that pass. The fixture puts the charts into a cache, a helper assembles filters from bodies,
 * conditions and values, and another runs them through a new calculator. A third horoscope has no
 * cached chart, which shows how filtering and direct matching treat missing data. Further tests
 * cover joining by operators and groups, the set of bodies a filter needs, and the ready-made
 * filtering step for the list.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/horoscope_settings.h"
#include "features/filters/domain/horoscope_filter.calculator.h"
#include "features/filters/domain/horoscope_list_filters.h"

namespace {

using What = THoroscopeFilterWhatType;
using Where = THoroscopeFilterWhereType;

// The day doubles as the name, so expected results can be written as "1" or "2". The birth data
// otherwise stays the same and plays no part in matching, because positions come from the cached
// charts.
THoroscope horoscopeAt(int day) {
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = QString::number(day),
                     .timeStamp = TAstroDateTime(1990, 6, day, 12, 0),
                     .timezone = QStringLiteral("Europe/Berlin"),
                     .location = QStringLiteral("Berlin"),
                     .latitude = 52.52,
                     .longitude = 13.405});
}

}  // namespace

// Charts made by hand, so that each case states exactly where the bodies stand.
class HoroscopeFilterCalculatorTest : public ::testing::Test {
 protected:
  // The shared objects are initialized before their addresses are taken. They are held by
  // reference because the charts store pointers: the address of a local copy would dangle once
  // SetUp() returns.
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    const auto& sun = TPlanet::sun();
    const auto& moon = TPlanet::moon();
    const auto& mars = TPlanet::mars();
    const auto& ceres = TAsteroid::ceres();
    const auto* direct = &TMovement::direct();
    const auto* retro = &TMovement::retrograde();

    // a: Sun and Moon conjunct in Aries, Mars in Aries (its domicile), Ceres retrograde; houses from 0 degrees.
    TChartData a;
    // Positions are ecliptic degrees, with 30 to a sign counted from Aries. So 10, 12 and 20 fall
    // in Aries (0 to 30), and 200 falls in Libra (180 to 210).
    a.planets.insert(&sun, 10);
    a.planets.insert(&moon, 12);
    a.planets.insert(&mars, 20);
    a.planets.insert(&ceres, 200);
    a.movements.insert(&sun, direct);
    a.movements.insert(&moon, direct);
    a.movements.insert(&mars, direct);
    a.movements.insert(&ceres, retro);
    // House n begins at (n - 1) * 30, so house 1 covers the same 0 to 30 degrees as Aries. That
    // lets one body satisfy a sign and a house at the same time.
    for (int i = 0; i < 12; ++i) a.houses.insert(THouse::instances().at(i), i * 30.0);
    TAspectData aAspects;
    aAspects.instances.append({&sun, &moon, &TMajorAspect::conjunction(), 1});
    cache.addHoroscopeData(horoscopes[0], a, aAspects);

    // b: nothing in Aries, Sun opposite Moon, Mars retrograde in Libra (its detriment), Ceres direct; no houses.
    TChartData b;
    // 40 is in Taurus and 220 in Scorpio, exactly 180 degrees apart, which fits the opposition
    // entered below. 190 puts Mars in Libra.
    b.planets.insert(&sun, 40);
    b.planets.insert(&moon, 220);
    b.planets.insert(&mars, 190);
    b.planets.insert(&ceres, 100);
    b.movements.insert(&sun, direct);
    b.movements.insert(&moon, direct);
    b.movements.insert(&mars, retro);
    b.movements.insert(&ceres, direct);
    TAspectData bAspects;
    // The Moon is entered first here, while the test filter asks for Sun to Moon, so a match
    // proves that the order of the pair doesn't matter.
    bAspects.instances.append({&moon, &sun, &TMajorAspect::opposition(), 1});
    cache.addHoroscopeData(horoscopes[1], b, bAspects);
    // horoscopes[2] has no cached chart.
  }

  // An empty list of bodies, values or targets leaves that part of the condition open instead of
  // matching nothing. Operator, group and position keep their defaults, and tests that need others
  // set them afterwards.
  THoroscopeFilter filter(What what, Where where, QList<const TFactor*> bodies, QList<const TObject*> values,
                          QList<const TFactor*> to = {}, TFilterIncludeType include = TFilterIncludeType::include) {
    THoroscopeFilter f;
    f.whatType = what;
    f.whereType = where;
    f.whatValues = std::move(bodies);
    f.whereValues = std::move(values);
    f.toValues = std::move(to);
    f.includeType = include;
    return f;
  }

  // Returns the names of the passing horoscopes, in the order the calculator gives them. With
  // groups left at nullopt, the filters are joined by their own operators alone.
  QStringList passing(const QList<THoroscopeFilter>& filters,
                      const std::optional<QList<THoroscopeFilterGroup>>& groups = std::nullopt) {
    THoroscopeFilterCalculator calculator(configuration, cache, horoscopes);
    QStringList names;
    for (const THoroscope& h : calculator.applyFilters(filters, groups)) names.append(h.name());
    return names;
  }

  THoroscopeConfiguration configuration{QStringLiteral("test"), QStringLiteral("test")};
  THoroscopeDataCache cache;
  QList<THoroscope> horoscopes{horoscopeAt(1), horoscopeAt(2), horoscopeAt(3)};
};

TEST_F(HoroscopeFilterCalculatorTest, ConditionsAndCountingRules) {
  const TFactor* sun = &TPlanet::sun();
  const TFactor* moon = &TPlanet::moon();
  const TFactor* mars = &TPlanet::mars();
  const TFactor* ceres = &TAsteroid::ceres();
  const TObject* aries = &TSign::aries();
  const TObject* libra = &TSign::libra();
  const TObject* house1 = &THouse::house1();
  const TObject* retro = &TMovement::retrograde();
  const TObject* domicile = &TDignity::domicile();
  const TObject* conjunction = &TMajorAspect::conjunction();
  const TObject* opposition = &TMajorAspect::opposition();
  // Some empty results need a reason. Only Mars, at 190 in chart 2, is in Libra, one short of "any
  // 2". "Any 3" of two bodies asks for more matches than there are bodies, and no body stands in
  // every place at once. The exclude case gives "2" and not "3", because the horoscope without a
  // chart is left out even when the condition is negated.
  const struct {
    const char* name;
    THoroscopeFilter filter;
    QStringList expected;
  } cases[] = {
      {"any body in Aries", filter(What::any_of_x, Where::any_of_x_places, {}, {aries}), {"1"}},
      {"all of Sun, Mars in Aries", filter(What::all_of_x, Where::any_of_x_places, {sun, mars}, {aries}), {"1"}},
      {"any 2 of Sun, Moon, Mars in Libra", filter(What::any_2_of_x, Where::any_of_x_places, {sun, moon, mars}, {libra}),
       {}},
      {"any 3 of two bodies never passes", filter(What::any_3_of_x, Where::any_of_x_places, {sun, moon}, {aries}), {}},
      {"in Aries and house 1 at once", filter(What::any_of_x, Where::all_of_x_places, {sun}, {aries, house1}), {"1"}},
      {"every place at once never", filter(What::any_of_x, Where::all_of_x_places, {}, {}), {}},
      {"a chart without houses has no house", filter(What::any_of_x, Where::any_of_x_places, {}, {house1}), {"1"}},
      {"asteroid in its movement", filter(What::any_of_x, Where::any_of_x_states, {ceres}, {retro}), {"1"}},
      {"asteroid never in a dignity", filter(What::any_of_x, Where::any_of_x_states, {ceres}, {domicile}), {}},
      {"planet in its domicile", filter(What::any_of_x, Where::any_of_x_states, {mars}, {domicile}), {"1"}},
      {"every body in a state: axis points never", filter(What::all_of_x, Where::any_of_x_states, {}, {}), {}},
      {"Sun conjunct Moon", filter(What::any_of_x, Where::any_of_x_aspects, {sun}, {conjunction}, {moon}), {"1"}},
      {"Sun opposite Moon in either order", filter(What::any_of_x, Where::any_of_x_aspects, {sun}, {opposition}, {moon}),
       {"2"}},
      {"no Sun-Moon conjunction",
       filter(What::any_of_x, Where::any_of_x_aspects, {sun}, {conjunction}, {moon}, TFilterIncludeType::exclude),
       {"2"}},
      {"any aspect to any body", filter(What::any_of_x, Where::any_of_x_aspects, {moon}, {}, {}), {"1", "2"}},
  };
  // Each filter runs alone, so no operator or group affects these results.
  for (const auto& c : cases) {
    EXPECT_EQ(passing({c.filter}), c.expected) << c.name;
  }
}

TEST_F(HoroscopeFilterCalculatorTest, CombinesFiltersAndGroupsOnCachedChartsOnly) {
  // Chart 1 meets only this filter and chart 2 only the next one, so "or" lets both pass and "and"
  // lets neither.
  THoroscopeFilter inAries = filter(What::any_of_x, Where::any_of_x_places, {&TPlanet::sun()}, {&TSign::aries()});
  THoroscopeFilter marsRetro =
      filter(What::any_of_x, Where::any_of_x_states, {&TPlanet::mars()}, {&TMovement::retrograde()});
  // The operator sits on the later filter and joins it to what comes before.
  marsRetro.operatorBefore = TFilterLogicOperator::or_;
  EXPECT_EQ(passing({inAries, marsRetro}), QStringList({"1", "2"}));
  EXPECT_EQ(passing({}), QStringList({"1", "2"}));  // the uncached one is the caller's to add

  // In one and-group both must hold; without groups the group id is ignored and the or joins them.
  THoroscopeFilterGroup group;
  inAries.groupId = group.id;
  marsRetro.groupId = group.id;
  // Places this filter after the first within the group. Its own "or" has no effect there, since
  // the group's operator decides and the result is empty.
  marsRetro.position = 1;
  EXPECT_EQ(passing({inAries, marsRetro}, QList<THoroscopeFilterGroup>{group}), QStringList());
  EXPECT_EQ(passing({inAries, marsRetro}), QStringList({"1", "2"}));
}

// Matching one horoscope directly is stricter than applyFilters(): a missing chart is an error
// here, not a horoscope silently left out.
TEST_F(HoroscopeFilterCalculatorTest, FailsOnMissingChartsAndUnknownValues) {
  THoroscopeFilterCalculator calculator(configuration, cache, horoscopes);
  const THoroscopeFilter any = filter(What::any_of_x, Where::any_of_x_places, {}, {});
  // Caught by hand because the message is checked as well as the type; it must name the
  // horoscope's id.
  try {
    calculator.matchesFilter(horoscopes[2], any);
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(QString(error.what()), "Chart data not found for horoscope: " + horoscopes[2].id());
  }
  // A trine is an aspect and can't be a place, so it must throw rather than count as "no match",
  // which would hide a badly built filter.
  const THoroscopeFilter wrong =
      filter(What::any_of_x, Where::any_of_x_places, {&TPlanet::sun()}, {&TMajorAspect::trine()});
  EXPECT_THROW(calculator.matchesFilter(horoscopes[0], wrong), std::invalid_argument);
}

// bodiesRead() gives the union of the bodies that a list of filters needs.
TEST(HoroscopeFilterBodies, AFilterReadsOnlyItsBodiesUnlessItLeavesThemOpen) {
  TObject::ensureObjectsInitialized();
  THoroscopeFilter sunOnly;
  sunOnly.whatValues = {&TPlanet::sun()};
  sunOnly.whereType = THoroscopeFilterWhereType::any_of_x_places;
  EXPECT_EQ(THoroscopeFilterCalculator::bodiesRead({sunOnly}), TLuminarySet({&TPlanet::sun()}));
  THoroscopeFilter aspects = sunOnly;
  aspects.whereType = THoroscopeFilterWhereType::any_of_x_aspects;
  // With an aspect condition the target bodies are needed too, so the Moon joins the Sun. The
  // ascendant is an axis point and doesn't appear in the set.
  aspects.toValues = {&TPlanet::moon(), &TAxisPoint::ascendant()};
  EXPECT_EQ(THoroscopeFilterCalculator::bodiesRead({aspects}), TLuminarySet({&TPlanet::sun(), &TPlanet::moon()}));
  // A default filter names no bodies, so it may concern any of them. One such filter widens the
  // whole result to all, whatever the others name.
  THoroscopeFilter open;
  EXPECT_EQ(THoroscopeFilterCalculator::bodiesRead({sunOnly, open}), TLuminarySet::all());
}

TEST_F(HoroscopeFilterCalculatorTest, TheListsFilteringStepUsesTheGivenFiltersAndGroups) {
  THoroscopeFilter inAries = filter(What::any_of_x, Where::any_of_x_places, {&TPlanet::sun()}, {&TSign::aries()});
  // The filters are bound here, and the configuration, cache and horoscopes are supplied only when
  // the pass is called.
  const THoroscopeFilterPass pass = horoscopeFilterPass({inAries}, std::nullopt);
  const QList<THoroscope> shown = pass(configuration, cache, horoscopes);
  // Must be an ASSERT, since the next line reads the first element.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].name(), "1");
}
