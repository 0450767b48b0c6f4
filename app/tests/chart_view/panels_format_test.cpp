// What the side panels show: aspect list rows and their sort, positions and house lines, weight shares,
// the notes and initials of the information panel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "features/chart/ui/panels/chart_panels.format.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "core/locale/number_format.h"
#include "astro/settings/default_configuration.h"
#include "core/locale/localization.h"

namespace {

// Scope guard for the process-wide language: TLocalization's current locale is swapped for the
// guard's lifetime. Guards may be stacked in one scope, because they are destroyed in reverse
// order and each puts back what it found.
class PanelsLanguage {
 public:
  // The initializer list saves the current locale before the body replaces it. Swapped round, the
  // destructor would restore the test's own language and leak it into later tests.
  explicit PanelsLanguage(QLocale::Language language) : m_before(TLocalization::current()) {
    TLocalization::setCurrent(QLocale(language));
  }
  ~PanelsLanguage() { TLocalization::setCurrent(m_before); }

 private:
  QLocale m_before;
};

// Equal houses from the ascendant at `ascendant`, and the given bodies (direct unless listed as retrograde).
TChartData panelsChart(QList<std::pair<const TLuminary*, double>> bodies, std::optional<double> ascendant,
                       QList<const TLuminary*> retrograde = {}) {
  // Longitudes are stored exactly as given, without reduction to 0 to 360, so callers pass values
  // already in that range.
  TChartData chart;
  for (const auto& [body, longitude] : bodies) {
    chart.planets.insert(body, longitude);
    chart.movements.insert(body, retrograde.contains(body) ? &TMovement::retrograde() : &TMovement::direct());
  }
  // With no ascendant, the houses stay empty and both axis fields keep their defaults. That is how
  // the tests model a chart whose time or place is unknown.
  if (ascendant) {
    // Cusp n lies 30 * (n - 1) degrees after the ascendant and is wrapped at 360. From 265, cusp 5
    // is 265 + 120 = 385, stored as 25.
    for (int n = 1; n <= 12; ++n) chart.houses.insert(&THouse::getByNumber(n), std::fmod(*ascendant + 30 * (n - 1), 360));
    chart.ascendant = *ascendant;
    // 270 degrees is nine houses of 30, so the midheaven coincides with cusp 10. An ascendant of 0
    // puts it at 270, the start of Capricorn.
    chart.midheaven = std::fmod(*ascendant + 270, 360);
  }
  return chart;
}

// The instance keeps the addresses of its arguments, so these must outlive it. The last value is
// the same for each instance, leaving rows to differ only in factors and aspect.
TAspectInstance panelsInstance(const TFactor& a, const TFactor& b, const TAspect& aspect) {
  return {&a, &b, &aspect, 0.5};
}

// Reduces a row to its first factor and aspect, enough to tell the rows of these tests apart. The
// second factor is left out, so two rows that differ only there would read alike.
QStringList aspectNames(const QList<TAspectInstance>& rows) {
  QStringList names;
  for (const TAspectInstance& row : rows) names << row.factor1->toString() + u'/' + row.aspect->toString();
  return names;
}

}  // namespace

TEST(AspectListRows, SortsByEnglishAspectNameInEveryLanguageAndKeepsCalculationOrderWithin) {
  // Two conjunctions and two trines give the sort ties to settle, and the trines and conjunctions
  // are deliberately not in name order.
  const TAspectData data{{
      panelsInstance(TPlanet::sun(), TPlanet::moon(), TMajorAspect::trine()),
      panelsInstance(TPlanet::sun(), TPlanet::mars(), TMajorAspect::opposition()),
      panelsInstance(TPlanet::moon(), TPlanet::venus(), TMajorAspect::conjunction()),
      panelsInstance(TPlanet::moon(), TPlanet::mars(), TMajorAspect::trine()),
      panelsInstance(TPlanet::venus(), TPlanet::mars(), TMajorAspect::conjunction()),
  }};
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();

  // With sorting off, the rows come back in the order of the data.
  EXPECT_EQ(aspectNames(aspectListRows(data, configuration, TChartType::natal, false)),
            (QStringList{"Sun/Trine", "Sun/Opposition", "Moon/Conjunction", "Moon/Trine", "Venus/Conjunction"}));
  // Conjunction, Opposition, Trine by name. Within a name the data's order holds: Moon before
  // Venus for the conjunctions, Sun before Moon for the trines. An unstable sort could swap these.
  const QStringList sorted{"Moon/Conjunction", "Venus/Conjunction", "Sun/Opposition", "Sun/Trine", "Moon/Trine"};
  EXPECT_EQ(aspectNames(aspectListRows(data, configuration, TChartType::natal, true)), sorted);
  // The German names are not read.
  const PanelsLanguage german(QLocale::German);
  EXPECT_EQ(aspectNames(aspectListRows(data, configuration, TChartType::natal, true)), sorted);
}

TEST(AspectListRows, EnglishNamesOrderByCharacterCodes) {
  QList<TAspectInstance> instances;
  // Both bodies are the same in each row, so the aspect's name alone decides the order.
  for (const TAspect* aspect : aspects()) instances.append(panelsInstance(TPlanet::sun(), TPlanet::moon(), *aspect));
  THoroscopeConfiguration everything = defaultHoroscopeConfiguration();
  for (const TAspect* aspect : aspects()) {
    // Visibility is switched on for the aspect itself and for both bodies with that aspect, so the
    // expected list does not depend on which aspects the defaults show.
    aspect->setVisibleInAspectList(everything, TChartType::natal, true);
    TPlanet::sun().setAspectVisibleInAspectList(everything, TChartType::natal, *aspect, true);
    TPlanet::moon().setAspectVisibleInAspectList(everything, TChartType::natal, *aspect, true);
  }
  QStringList names;
  for (const TAspectInstance& row : aspectListRows({instances}, everything, TChartType::natal, true))
    names << row.aspect->toString();
  // Names with a common beginning are settled by the first letter that differs: Quincunx before
  // Quintile (c before t), Semi Square before Sesqui Square (m before s), and that before Sextile
  // (s before x).
  EXPECT_EQ(names, (QStringList{"Bi Quintile", "Conjunction", "Opposition", "Quincunx", "Quintile", "Semi Sextile",
                                "Semi Square", "Sesqui Square", "Sextile", "Square", "Trine"}));
}

TEST(AspectListRows, HiddenFactorsAndAspectsLeaveTheList) {
  const TAspectData data{{
      panelsInstance(TPlanet::sun(), TPlanet::moon(), TMajorAspect::trine()),
      panelsInstance(TPlanet::sun(), TPlanet::mars(), TMajorAspect::square()),
      panelsInstance(TPlanet::moon(), TPlanet::mars(), TMajorAspect::trine()),
  }};
  THoroscopeConfiguration withoutMoon = defaultHoroscopeConfiguration();
  // A hidden factor takes out a row whichever side it stands on: the Moon is second in the first
  // row and first in the third, so only the Sun's square to Mars remains.
  TPlanet::moon().setVisibleInAspectList(withoutMoon, TChartType::natal, false);
  EXPECT_EQ(aspectNames(aspectListRows(data, withoutMoon, TChartType::natal, false)), QStringList{"Sun/Square"});

  // Starts again from the defaults, so the Moon is visible here and both trines disappear on
  // account of the aspect alone.
  THoroscopeConfiguration withoutTrine = defaultHoroscopeConfiguration();
  TMajorAspect::trine().setVisibleInAspectList(withoutTrine, TChartType::natal, false);
  EXPECT_EQ(aspectNames(aspectListRows(data, withoutTrine, TChartType::natal, false)), QStringList{"Sun/Square"});
}

TEST(PositionEntry, WritesDegreesMinutesSecondsWithinTheSignWithoutRetrogradeMark) {
  const PanelsLanguage english(QLocale::English);
  // An ascendant of 0 lays the cusps on the sign borders, so the house follows from the longitude:
  // 105.5 lies between 90 and 120, in the 4th house and 15.5 degrees into Cancer.
  const TChartData chart = panelsChart({{&TPlanet::sun(), 105.5}, {&TPlanet::mercury(), 59.99999},
                                        {&TSensitivePoint::southNode(), 10.25}},
                                       0.0, {&TPlanet::mercury()});
  struct Case {
    const TFactor* factor;
    const TSign* sign;
    QString text;
    QString house;
  };
  // Seconds are cut off, not rounded. 59.99999 is 29.99999 degrees into Taurus, and the fraction
  // makes 3599.96 seconds, written as 59' 59". Rounding would give 30° 00' 00", which no sign
  // contains. The midheaven at exactly 270 belongs to the house that begins there.
  const QList<Case> cases{
      {&TPlanet::sun(), &TSign::cancer(), QString::fromUtf8("15° 30' 00\""), "4th house"},
      // Retrograde, and never rounded up into the next sign.
      {&TPlanet::mercury(), &TSign::taurus(), QString::fromUtf8("29° 59' 59\""), "2nd house"},
      // Stored at the node's own longitude, shown opposite it: 190.25, in Libra.
      {&TSensitivePoint::southNode(), &TSign::libra(), QString::fromUtf8("10° 15' 00\""), "7th house"},
      {&TAxisPoint::midheaven(), &TSign::capricorn(), QString::fromUtf8("00° 00' 00\""), "10th house"},
  };
  for (const Case& c : cases) {
    const auto entry = positionEntry(*c.factor, chart);
    // A missing entry ends the test here, before the optional is dereferenced below.
    ASSERT_TRUE(entry) << c.factor->toString().toStdString();
    EXPECT_EQ(entry->sign, c.sign) << c.factor->toString().toStdString();
    EXPECT_EQ(entry->positionText, c.text);
    // The second line is translated when it is read, so the English guard has to be alive at this
    // point.
    EXPECT_EQ(entry->secondLine.tr(), c.house);
  }
}

TEST(PositionEntry, AnAxisPointOffItsCuspShowsTheHouseItFallsIn) {
  const PanelsLanguage english(QLocale::English);
  // Equal houses from the MC (cusp 10 at 175): the Ascendant at 243 lies in house 12 (235 to 265).
  TChartData chart = panelsChart({}, 265.0);
  // The cusps were laid from 265 and do not move with these fields. Cusp 10 is (265 + 270) mod 360
  // = 175, so the midheaven stays on its cusp while the ascendant ends up 22 degrees before cusp
  // 1.
  chart.ascendant = 243.0;
  chart.midheaven = 175.0;
  const auto ascendant = positionEntry(TAxisPoint::ascendant(), chart);
  ASSERT_TRUE(ascendant);
  // The entry reports the axis point's own longitude, not the cusp at 265. 243 is 3 degrees into
  // Sagittarius.
  EXPECT_EQ(ascendant->position, 243.0);
  EXPECT_EQ(ascendant->sign, &TSign::sagittarius());
  EXPECT_EQ(ascendant->secondLine.tr(), "12th house");
  EXPECT_EQ(positionEntry(TAxisPoint::descendant(), chart)->secondLine.tr(), "6th house");  // 63 in 55 to 85
  EXPECT_EQ(positionEntry(TAxisPoint::midheaven(), chart)->secondLine.tr(), "10th house");
}

TEST(HouseSystemLine, NamesTheSystemTheHousesReallyCameFrom) {
  const THouseSystem& placidus = TTimeHouseSystem::placidus();
  TChartData computed = panelsChart({}, 10.0);
  // This pointer records the system the houses were computed with. The configured system is passed
  // separately, and comparing the two reveals a fallback.
  computed.houseSystem = &placidus;
  TChartData fellBack = computed;
  fellBack.houseSystem = &TEqualHouseSystem::porphyrius();
  // A pole chart has no houses and no system, only the flag. The flag is what separates it from a
  // chart that merely lacks a time or place, which does not count as deviating.
  TChartData atPole;
  atPole.housesUndefinedAtPole = true;
  struct Case {
    const TChartData* chart;
    bool deviates;
    const char* english;
    const char* german;
  };
  const QList<Case> cases{
      {&computed, false, "Houses: Placidus", "Häuser: Placidus"},
      {&fellBack, true, "Houses: Porphyrius (Placidus is undefined at this latitude)",
       "Häuser: Porphyrius (Placidus ist auf dieser Breite nicht definiert)"},
      {&atPole, true, "Houses: undefined at a pole", "Häuser: an einem Pol nicht definiert"},
      // Without houses (time or place unknown) the configured system is named.
      {nullptr, false, "Houses: Placidus", "Häuser: Placidus"},
  };
  for (const Case& c : cases) {
    // A null case stands for an empty chart.
    const TChartData chart = c.chart ? *c.chart : TChartData{};
    EXPECT_EQ(housesDeviateFrom(placidus, chart), c.deviates) << c.english;
    const PanelsLanguage english(QLocale::English);
    EXPECT_EQ(houseSystemLine(placidus, chart).tr(), QString::fromUtf8(c.english));
    // Takes over from the English guard until the end of the iteration. Destruction in reverse
    // order then restores English first and the earlier language after it.
    const PanelsLanguage german(QLocale::German);
    EXPECT_EQ(houseSystemLine(placidus, chart).tr(), QString::fromUtf8(c.german));
  }
}

TEST(PositionEntry, ChartWithoutHousesHasNoHouseLinesAndNoAxisPoints) {
  const TChartData chart = panelsChart({{&TPlanet::sun(), 105.5}}, std::nullopt);
  const auto sun = positionEntry(TPlanet::sun(), chart);
  ASSERT_TRUE(sun);
  // A missing house only empties the second line. The entry itself, with sign and position, is
  // still there.
  EXPECT_TRUE(sun->secondLine.tr().isEmpty());
  EXPECT_FALSE(positionEntry(TAxisPoint::ascendant(), chart));
  EXPECT_FALSE(positionEntry(TPlanet::pluto(), chart));  // not computed
  // A house row is placed by its cusp, so without cusps there is no entry.
  EXPECT_FALSE(positionEntry(THouse::house1(), chart));

  // The list of cards has to agree with the single entries: no card of axis points may appear when
  // none of them has a position.
  for (const TPositionCard& card : positionCards(defaultHoroscopeConfiguration(), chart, false))
    EXPECT_NE(card.kind, TPositionCardKind::axisPoints);
}

TEST(PositionEntry, TransitPositionsFallIntoNatalHousesAndAxisPointsShowOnlyNatally) {
  const PanelsLanguage english(QLocale::English);
  const TChartData natal = panelsChart({{&TPlanet::sun(), 105.5}}, 20.0);
  // The transit chart has no houses of its own, so the house found below can only come from the
  // natal cusps. The Sun differs between the charts: 105.5 would give Cancer and the 3rd house.
  const TChartData transit = panelsChart({{&TPlanet::sun(), 200.0}}, std::nullopt);
  const auto sun = positionEntry(TPlanet::sun(), natal, &transit);
  ASSERT_TRUE(sun);
  EXPECT_EQ(sun->sign, &TSign::libra());
  EXPECT_EQ(sun->secondLine.tr(), "7th house");  // 200 lies in the natal 7th house (200 to 230)
  // The natal chart does have an ascendant, but passing a transit chart suppresses it.
  EXPECT_FALSE(positionEntry(TAxisPoint::ascendant(), natal, &transit));
}

TEST(PositionEntry, HouseRowsNameTheirCuspAndTheHouseOfTheirRuler) {
  const PanelsLanguage german(QLocale::German);
  // House 1 is ruled by Mars, here at 75 degrees: in the 3rd equal house from 10 degrees.
  const TChartData chart = panelsChart({{&TPlanet::mars(), 75.0}}, 10.0);
  const auto first = positionEntry(THouse::house1(), chart);
  ASSERT_TRUE(first);
  // The row's sign and degrees are those of the cusp, 10 degrees Aries, while Mars at 75 serves
  // only the second line.
  EXPECT_EQ(first->sign, &TSign::aries());
  EXPECT_EQ(first->positionText, QString::fromUtf8("10° 00' 00\""));
  EXPECT_EQ(first->secondLine.tr(), "Herrscher in 3");
  // House 2 is ruled by Venus, which this chart does not hold.
  const auto second = positionEntry(THouse::house2(), chart);
  // An absent ruler empties the ruler line but keeps the row with its cusp.
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->secondLine.tr().isEmpty());
}

TEST(PositionCards, ListFactorsVisibleForTransitsOnlyWhileATransitChartIsShown) {
  THoroscopeConfiguration configuration = defaultHoroscopeConfiguration();
  // Both switches are set explicitly, so that natal and transit visibility disagree whatever the
  // defaults say.
  TAsteroid::pholus().setVisibleInPositionList(configuration, TChartType::natal, false);
  TAsteroid::pholus().setVisibleInPositionList(configuration, TChartType::transit, true);
  // Pholus has no position in this chart, yet the second check finds it on a card: its listing
  // follows the configuration, not the computed bodies.
  const TChartData chart = panelsChart({{&TPlanet::sun(), 10}}, 0.0);

  const auto holdsPholus = [](const QList<TPositionCard>& cards) {
    for (const TPositionCard& card : cards)
      if (card.factors.contains(&TAsteroid::pholus())) return true;
    return false;
  };
  EXPECT_FALSE(holdsPholus(positionCards(configuration, chart, false)));
  EXPECT_TRUE(holdsPholus(positionCards(configuration, chart, true)));

  // Cards keep the display order, and a kind with no visible factor has no card.
  for (const TAsteroid* asteroid : asteroids()) {
    // Hidden for both chart types, since the cards below are requested with a transit chart shown
    // and natal visibility alone would not empty the kind.
    asteroid->setVisibleInPositionList(configuration, TChartType::natal, false);
    asteroid->setVisibleInPositionList(configuration, TChartType::transit, false);
  }
  QList<TPositionCardKind> kinds;
  for (const TPositionCard& card : positionCards(configuration, chart, true)) kinds << card.kind;
  EXPECT_FALSE(kinds.contains(TPositionCardKind::asteroids));
  // This compares enumerator values, so the enumerators of TPositionCardKind must be declared in
  // display order.
  EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
}

TEST(WeightTexts, SharesAreWrittenWithOneDecimalInParentheses) {
  // Shares are fractions of 1, turned into percent and rounded to one decimal: 0.12345 becomes
  // 12.345 and then 12.3. NaN, the result of 0.0 / 0.0, is written as zero.
  const struct {
    double share;
    const char* text;
  } cases[] = {
      {1.0 / 3, "(33.3 %)"},
      {2.0 / 3, "(66.7 %)"},
      {0, "(0.0 %)"},
      {1, "(100.0 %)"},
      {0.12345, "(12.3 %)"},
      {0.00049, "(0.0 %)"},
      {std::numeric_limits<double>::quiet_NaN(), "(0.0 %)"},
  };
  for (const auto& c : cases) EXPECT_EQ(weightShareText(c.share), QString::fromUtf8(c.text)) << c.share;
  // The numeric value gets the same treatment as the text: NaN becomes 0, and other shares are
  // scaled to percent.
  EXPECT_EQ(weightSectionValue(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_DOUBLE_EQ(weightSectionValue(0.25), 25);
}

TEST(WeightTexts, FamiliesInDisplayOrderAndSectionTitlesFollowTheLanguage) {
  const QList<TWeightFamily> families = weightFamilies();
  // Must stop the test on a mismatch, because the families are indexed by position below.
  ASSERT_EQ(families.size(), 4);
  EXPECT_EQ(families[0].types, (QList<const TFundamentalType*>{&TModality::cardinal(), &TModality::fixed(),
                                                               &TModality::mutable_()}));
  EXPECT_EQ(families[1].types.size(), 4);
  EXPECT_EQ(families[2].types.first(), &TQuadrant::quadrant1());
  EXPECT_EQ(families[3].types.size(), 2);

  QStringList english, german;
  {
    // The block ends this guard before the German one is created, and the titles are collected as
    // plain strings while their language is current.
    const PanelsLanguage language(QLocale::English);
    EXPECT_EQ(families[1].title.tp(2), "Elements");
    for (const TFundamentalType* type : families[1].types) english << weightSectionTitle(*type);
  }
  {
    const PanelsLanguage language(QLocale::German);
    EXPECT_EQ(families[0].title.tp(2), "Impulse");
    for (const TFundamentalType* type : families[1].types) german << weightSectionTitle(*type);
  }
  // Titles are initials of the translated names, so only Air changes between the languages, to the
  // L of Luft.
  EXPECT_EQ(english, (QStringList{"F", "E", "A", "W"}));
  EXPECT_EQ(german, (QStringList{"F", "E", "L", "W"}));
}

TEST(InfoNotes, ShortenedAfterThreeLinesOrHundredCharacters) {
  // Exactly one hundred characters still fit; one more triggers the cut.
  const QString hundred(100, u'x');
  // Four lines stay whole, and the fifth causes the cut, which then leaves three. In the last row
  // the length of 106 makes the notes expandable, but the line limit decides where they are cut.
  const struct {
    QString notes;
    bool expandable;
    QString truncated;
  } cases[] = {
      {hundred, false, hundred},
      {hundred + u'y', true, hundred + "..."},
      {"a\nb\nc\nd", false, "a\nb\nc\nd"},
      {"a\nb\nc\nd\ne", true, "a\nb\nc..."},
      {"a\nb\nc\n" + hundred, true, "a\nb\nc..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notesExpandable(c.notes), c.expandable) << c.notes.toStdString();
    // The cut text matters only for expandable notes, so the last column is not read for the other
    // rows.
    if (c.expandable) EXPECT_EQ(truncatedNotes(c.notes), c.truncated);
  }
}

TEST(InfoNotes, InitialsOfNameAndLastName) {
  // A missing last name and an empty one are separate inputs here, and both must yield just the
  // first initial, in upper case.
  const auto initials = [](const QString& name, std::optional<QString> lastName) {
    THoroscopeInit init;
    init.name = name;
    init.lastName = lastName;
    return horoscopeInitials(THoroscope(init));
  };
  EXPECT_EQ(initials("ada", "lovelace"), "AL");
  EXPECT_EQ(initials("ada", std::nullopt), "A");
  EXPECT_EQ(initials("ada", ""), "A");
  // With no letter to show, a question mark takes the place of the initials.
  EXPECT_EQ(initials("", std::nullopt), "?");
}

TEST(WeightTexts, SharesFollowTheLanguagesDecimalSeparator) {
  // The locale is passed in, so these results do not depend on the current language.
  EXPECT_EQ(weightShareText(0.178, QLocale(QLocale::German)), "(17,8 %)");
  EXPECT_EQ(weightShareText(1, QLocale(QLocale::German)), "(100,0 %)");
  EXPECT_EQ(weightShareText(0.178, QLocale(QLocale::English)), "(17.8 %)");
  // The legend's text follows a change of language.
  const TTranslatable text = weightShareTranslatable(0.178);
  EXPECT_EQ(text.trLocale(QLocale(QLocale::German)), "(17,8 %)");
  EXPECT_EQ(text.trLocale(QLocale(QLocale::English)), "(17.8 %)");
  // Rounded to two decimals and written without a thousands separator, which German would
  // otherwise put after 12.
  EXPECT_EQ(formatDecimal(12345.678, 2, QLocale(QLocale::German)), "12345,68");
  // Rounding -0.01 to one decimal gives negative zero, and its minus sign must not be shown.
  EXPECT_EQ(formatDecimal(-0.01, 1, QLocale(QLocale::English)), "0.0");
}
