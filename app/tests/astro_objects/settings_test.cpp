/*
 * Checks how chart settings are written, looked up and stored in configurations and themes. The
 * objects' setters turn a value into text under a key such as "orb|sun|radix|trine"; their getters
 * read it back and turn to the built-in record, or to a fixed fall-back, when the entry is absent
 * or unusable. Tests on keys and text forms come first, then the look-up chain with damaged
 * values, then the records' JSON and row forms. The last test covers the process-wide sources of
 * the current records, which have to be reset after use.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>
#include <limits>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/chart/settings_snapshot.h"
#include "astro/settings/horoscope_settings.model.h"
#include "astro/settings/current_settings.h"
#include "support/local_zone.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "support/test_support.h"
#include "core/utils/extensions/color.extension.h"

namespace {

// Builds a configuration whose id differs from the built-in's, so it does not count as the default
// and anything absent from data is answered by the built-in.
THoroscopeConfiguration userConfiguration(TSettingsData data = {}) {
  return THoroscopeConfiguration("9d5bd8d0-8a0e-4c39-b0a7-6f0f5e0e1a11", "Mine", std::move(data));
}

// The isLight flag also decides which built-in theme answers for keys missing from data.
THoroscopeTheme userTheme(bool isLight, TSettingsData data = {}) {
  return THoroscopeTheme("0b3e7d0e-2a73-4c2f-9f0f-6a4a9f7f6c22", "Mine", isLight, std::move(data));
}

// Text that does not parse gives an empty object without an error, so a typing mistake in a
// literal shows up as missing fields.
QJsonObject parseObject(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Pins the exact texts that stored records contain. A change to them would alter how existing
// entries compare and read.
TEST(SettingValues, StoredTextForms) {
  // A whole number keeps a ".0", large and small ones switch to an exponent, and enough digits are
  // kept to read back the same double, as 0.1 + 0.2 shows.
  const QList<std::pair<double, QString>> numbers = {
      {10, "10.0"},
      {2.5, "2.5"},
      {0, "0.0"},
      {1, "1.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-20, "-20.0"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {123456789012, "123456789012.0"},
  };
  for (const auto& [number, text] : numbers) EXPECT_EQ(TSettingValue::textOf(number), text);
  EXPECT_EQ(TSettingValue::textOf(true), "true");
  // A colour is the decimal form of its unsigned 32-bit alpha-red-green-blue value: opaque black
  // is 0xFF000000, which is 4278190080. Transparent has alpha 0 and becomes "0".
  EXPECT_EQ(TSettingValue::textOf(QColor(Qt::black)), "4278190080");
  EXPECT_EQ(TSettingValue::textOf(QColor(Qt::white)), "4294967295");
  EXPECT_EQ(TSettingValue::textOf(QColor(Qt::transparent)), "0");

  THoroscopeConfiguration configuration = userConfiguration();
  const TChartViewOptions& chart = chartViewOptions();
  // The natal chart type is written as "radix" in keys, and the number 10 is stored as "10.0".
  TPlanet::sun().setOrb(configuration, TChartType::natal, TMajorAspect::trine(), 10);
  chart.setOrbLevel(configuration, 1);
  chart.setHouseSystem(configuration, TTimeHouseSystem::koch());
  chart.setOrbCalculationType(configuration, TOrbCalculationType::higherValue);
  chart.setChartAlignment(configuration, TChartAlignment::mc);
  TSensitivePoint::lilith().setPositionCalculationType(configuration, TPositionCalculationType::interpolatedValue);
  TPlanet::mars().setWeight(configuration, TPlaceType::house, 2.5);
  TPlanet::sun().setVisibleInChart(configuration, TChartType::transit, false);
  // A QVariantMap sorts its keys, so this comparison covers keys and texts but not the order in
  // which they were written.
  const QVariantMap expected{
      {"orb|sun|radix|trine", "10.0"}, {"orb_level|chart", "1.0"},
      {"house_system|chart", "koch"},  {"orb_calculation|chart", "higher_value"},
      {"chart_alignment|chart", "mc"}, {"position_calculation|lilith", "interpolated_value"},
      {"weight|mars|house", "2.5"},    {"visible_in_chart|sun|transit", "false"},
  };
  EXPECT_EQ(configuration.data().toJson().toVariantMap(), expected);
  EXPECT_EQ(chart.getOrbLevelString(configuration), "0%");

  THoroscopeTheme theme = userTheme(true);
  TPlanet::sun().setColor(theme, Qt::black);
  // A symbol number is an integer and is stored as "2", without the ".0" that orbs and weights
  // get.
  THouse::house4().setSymbolNr(theme, 2);
  chart.setAxesVisible(theme, false);
  EXPECT_EQ(theme.data().value("color|sun"), "4278190080");
  EXPECT_EQ(theme.data().value("symbol_nr|house4"), "2");
  EXPECT_EQ(theme.data().value("axes_visible|chart"), "false");
  EXPECT_EQ(TPlanet::sun().getColor(theme), QColor(Qt::black));
}

// The text shows the level's distance from 1 in percent: 1.25 gives +25% and 0 gives -100%. In
// binary, 0.8 minus 1 falls just short of -0.2, so cutting off the decimals of that product
// instead of rounding would show -19%.
TEST(SettingValues, OrbLevelText) {
  const QList<std::pair<double, QString>> cases = {
      {1.0, "0%"}, {1.25, "+25%"}, {0.8, "-20%"}, {2, "+100%"}, {0, "-100%"}};
  for (const auto& [level, text] : cases) {
    THoroscopeConfiguration configuration = userConfiguration();
    chartViewOptions().setOrbLevel(configuration, level);
    EXPECT_EQ(chartViewOptions().getOrbLevelString(configuration), text) << level;
  }
}

// Settings for the solar chart are only partly its own. Visibility in the chart and orbs have
// solar keys, while the lists, the grid and the aspect switches share the natal keys, so writing
// them for solar changes the natal chart too.
TEST(SettingKeys, SolarReadsTheNatalListGridAndAspectKeys) {
  THoroscopeConfiguration configuration = userConfiguration();
  const TPlanet& sun = TPlanet::sun();
  const TAspect& square = TMajorAspect::square();
  sun.setVisibleInChart(configuration, TChartType::solar, true);
  sun.setVisibleInAspectList(configuration, TChartType::solar, true);
  sun.setVisibleInAspectGrid(configuration, TChartType::solar, true);
  sun.setVisibleInPositionList(configuration, TChartType::solar, true);
  sun.setAspectVisibleInChart(configuration, TChartType::solar, square, false);
  sun.setAspectVisibleInAspectList(configuration, TChartType::solar, square, false);
  sun.setAspectVisibleInAspectGrid(configuration, TChartType::solar, square, false);
  sun.setOrb(configuration, TChartType::solar, square, 3);
  // The keys come back in the order of the calls above. Only the first and the last end up under
  // "solar".
  EXPECT_EQ(configuration.data().keys(),
            QStringList({"visible_in_chart|sun|solar", "visible_in_aspect_list|sun|radix",
                         "visible_in_aspect_grid|sun|radix", "visible_in_position_list|sun|radix",
                         "aspect_visible_in_chart|sun|radix|square", "aspect_visible_in_aspect_list|sun|radix|square",
                         "aspect_visible_in_aspect_grid|sun|radix|square", "orb|sun|solar|square"}));
  // Written for solar but read as natal: both resolve to the same "radix" key.
  EXPECT_TRUE(sun.getVisibleInAspectList(configuration, TChartType::natal));
  EXPECT_FALSE(sun.getAspectVisibleInAspectGrid(configuration, TChartType::natal, square));
  EXPECT_DOUBLE_EQ(sun.getOrb(configuration, TChartType::solar, square), 3);
  // The natal chart keeps its own visibility in the chart and its own orb.
  EXPECT_TRUE(sun.getVisibleInChart(configuration, TChartType::natal));
  // No natal orb was written, so the 8 is the built-in's value and the solar 3 has not leaked into
  // it.
  EXPECT_DOUBLE_EQ(sun.getOrb(configuration, TChartType::natal, square), 8);

  // A key is the setting, the object's id and any further parts, joined by a bar. The parts are
  // ids as texts, and the index of a place type is such a text.
  EXPECT_EQ(TConfigurable::mergeKeys("orb", "mars", {"radix", "trine"}), "orb|mars|radix|trine");
  EXPECT_EQ(sun.key(TSetting::weight, TPlaceType(TPlaceType::house).index()), "weight|sun|house");
}

// Counts the entries each bulk setter writes. The counts matter because an extra key would
// silently override the built-in for that setting.
TEST(SettingKeys, BulkSettersWriteNatalAndTransitOnly) {
  THoroscopeConfiguration configuration = userConfiguration();
  TPlanet::venus().setAllVisible(configuration, false);
  // Four kinds of visibility (chart, aspect list, aspect grid, position list) for two chart types
  // make 8 entries.
  EXPECT_EQ(configuration.data().size(), 8);
  for (const QString& key : configuration.data().keys()) {
    EXPECT_FALSE(key.endsWith("|solar")) << key.toStdString();
    EXPECT_EQ(configuration.data().value(key), "false");
  }

  // Each part starts from an empty configuration, since the entries would otherwise add up and
  // spoil the counts.
  configuration = userConfiguration();
  TPlanet::venus().setAspectsAllVisible(configuration, {&TMajorAspect::trine(), &TMinorAspect::quintile()}, true);
  // Two aspects in three places for two chart types: 2 x 3 x 2 = 12.
  EXPECT_EQ(configuration.data().size(), 12);
  EXPECT_EQ(configuration.data().value("aspect_visible_in_aspect_grid|venus|transit|quintile"), "true");

  configuration = userConfiguration();
  TMinorAspect::quintile().setAllVisible(configuration, true);
  // An aspect has no position list, so it gets three entries per chart type, natal first and then
  // transit.
  EXPECT_EQ(configuration.data().keys(),
            QStringList({"visible_in_chart|quintile|radix", "visible_in_aspect_list|quintile|radix",
                         "visible_in_aspect_grid|quintile|radix", "visible_in_chart|quintile|transit",
                         "visible_in_aspect_list|quintile|transit", "visible_in_aspect_grid|quintile|transit"}));

  configuration = userConfiguration();
  TPlanet::venus().setAllVisibleForType(configuration, TChartType::transit, true);
  TPlanet::venus().setOrbs(configuration, TChartType::natal,
                           {{&TMajorAspect::square(), 4}, {&TMajorAspect::trine(), 5}});
  // The four transit visibilities plus the two natal orbs.
  EXPECT_EQ(configuration.data().size(), 6);
  EXPECT_EQ(configuration.data().value("orb|venus|radix|trine"), "5.0");
}

// Compares an empty user configuration with the built-in getter by getter, for each factor, chart
// type and aspect. Exact comparison of the doubles is fine here, because both sides should come
// from the same entry.
TEST(LookUpChain, AnEmptyUserConfigurationAnswersAsTheBuiltIn) {
  const THoroscopeConfiguration empty = userConfiguration();
  const THoroscopeConfiguration& builtIn = defaultHoroscopeConfiguration();
  for (const TFactor* factor : TFactor::instances()) {
    // Names the factor in a failure message, which would otherwise not tell which of the 24
    // failed.
    SCOPED_TRACE(factor->id().toStdString());
    for (TChartType type : {TChartType::natal, TChartType::transit, TChartType::solar}) {
      EXPECT_EQ(factor->getVisibleInChart(empty, type), factor->getVisibleInChart(builtIn, type));
      EXPECT_EQ(factor->getVisibleInAspectList(empty, type), factor->getVisibleInAspectList(builtIn, type));
      EXPECT_EQ(factor->getVisibleInAspectGrid(empty, type), factor->getVisibleInAspectGrid(builtIn, type));
      EXPECT_EQ(factor->getVisibleInPositionList(empty, type), factor->getVisibleInPositionList(builtIn, type));
      for (const TAspect* aspect : aspects()) {
        EXPECT_EQ(factor->getOrb(empty, type, *aspect), factor->getOrb(builtIn, type, *aspect));
        EXPECT_EQ(factor->getAspectVisibleInChart(empty, type, *aspect),
                  factor->getAspectVisibleInChart(builtIn, type, *aspect));
      }
    }
    for (TPlaceType place : {TPlaceType::sign, TPlaceType::house})
      EXPECT_EQ(factor->getWeight(empty, place), factor->getWeight(builtIn, place));
  }
  // The position calculation is a setting of luminaries, so it is checked outside the loop over
  // the factors.
  for (const TLuminary* luminary : TLuminary::instances())
    EXPECT_EQ(luminary->getPositionCalculationType(empty), luminary->getPositionCalculationType(builtIn));
  const TChartViewOptions& chart = chartViewOptions();
  EXPECT_EQ(&chart.getHouseSystem(empty), &TTimeHouseSystem::placidus());
  EXPECT_EQ(chart.getOrbCalculationType(empty), TOrbCalculationType::meanValue);
  EXPECT_EQ(chart.getChartAlignment(empty), TChartAlignment::ac);
  EXPECT_DOUBLE_EQ(chart.getOrbLevel(empty), 1);
  // Solar orbs are in no record: every factor answers the fall-back.
  EXPECT_DOUBLE_EQ(TPlanet::sun().getOrb(empty, TChartType::solar, TMajorAspect::conjunction()), 1);
  // The built-in itself, asked for what it does not hold, answers the fall-back.
  EXPECT_EQ(TPlanet::sun().getPositionCalculationType(builtIn), TPositionCalculationType::meanValue);
}

// Two kinds of bad entry end differently. A number that cannot be read gives way to the built-in's
// value, whereas an unknown text for an enumeration gives that enumeration's default, even where
// the built-in holds something else.
TEST(LookUpChain, UnusableEntriesFallThrough) {
  const TPlanet& sun = TPlanet::sun();
  const TAspect& trine = TMajorAspect::trine();
  // Has to exist before the getters run, because the messages are written while the values are
  // being read.
  TLogCapture log;
  const THoroscopeConfiguration configuration = userConfiguration({
      {"orb|sun|radix|trine", "abc"},                // no number: logged, built-in's 8
      {"weight|sun|sign", "heavy"},                  // no number: logged, built-in's 12
      {"visible_in_chart|chiron|transit", "TRUE"},   // only the exact lower-case texts count
      {"orb_calculation|chart", "median"},           // no id: the enumeration's default
      {"position_calculation|northNode", "median"},  // default mean, although the built-in says true
      {"chart_alignment|chart", "mc"},
  });
  EXPECT_DOUBLE_EQ(sun.getOrb(configuration, TChartType::natal, trine), 8);
  EXPECT_DOUBLE_EQ(sun.getWeight(configuration, TPlaceType::sign), 12);
  EXPECT_FALSE(TAsteroid::chiron().getVisibleInChart(configuration, TChartType::transit));
  EXPECT_EQ(chartViewOptions().getOrbCalculationType(configuration), TOrbCalculationType::meanValue);
  EXPECT_EQ(TSensitivePoint::northNode().getPositionCalculationType(configuration),
            TPositionCalculationType::meanValue);
  EXPECT_EQ(chartViewOptions().getChartAlignment(configuration), TChartAlignment::mc);
  // The alignment leads to a registered object, so "mc" ends at the same midheaven instance the
  // registry holds.
  EXPECT_EQ(&chartViewOptions().getChartAlignment(configuration).getObject(), &TAxisPoint::midheaven());
  EXPECT_TRUE(log.contains("Invalid orb value: abc"));
  EXPECT_TRUE(log.contains("Invalid weight value: heavy"));
}

// A record's getters run on every calculation and redraw: an unreadable value is logged once per record read,
// with its key, however often it is read and whatever copies of the record read it.
TEST(LookUpChain, AnUnreadableValueIsLoggedOncePerRecordReadWithItsKey) {
  // One entry for each kind of fault: a number far out of range, a negative orb, and a number
  // where a text belongs.
  const QList<QVariantMap> rows{{{"setting_key", "orb_level|chart"}, {"setting_value", "1e300"}},
                                {{"setting_key", "orb|sun|radix|trine"}, {"setting_value", "-5"}},
                                {{"setting_key", "house_system|chart"}, {"setting_value", 7}}};
  const QVariantMap header{{"id", "9d5bd8d0-8a0e-4c39-b0a7-6f0f5e0e1a11"}, {"name", "Theirs"}};
  // Listed in sorted order, because the captured lines are sorted before the comparison.
  const QStringList once{"data|ERROR|Data house_system|chart is not of type String nor type String: 7",
                         "data|ERROR|Invalid orb level value: 1e300 under orb_level|chart",
                         "data|ERROR|Invalid orb value: -5 under orb|sun|radix|trine"};
  // The second pass builds the record again from the same rows and expects the messages again:
  // what has been logged is remembered per record read, not for the whole process.
  for (int read = 0; read < 2; ++read) {
    TLogCapture log;
    const THoroscopeConfiguration configuration = configurationFromRows(header, rows);
    // The braced list copies the first record, and the second is a renamed copy, so both have to
    // share the memory of what was logged with the record they came from.
    for (const THoroscopeConfiguration& record : {configuration, configuration.copyWith(std::nullopt, "Copy")}) {
      for (int recalculation = 0; recalculation < 3; ++recalculation) {
        EXPECT_EQ(chartViewOptions().getOrbLevel(record), 1);
        EXPECT_EQ(TPlanet::sun().getOrb(record, TChartType::natal, TMajorAspect::trine()), 8);
        EXPECT_EQ(&chartViewOptions().getHouseSystem(record), &TTimeHouseSystem::placidus());
        // Taking a snapshot reads the settings as well and must not add a line of its own.
        EXPECT_EQ(TConfigurationSnapshot::of(record)->orbLevel(), 1);
      }
    }
    QStringList logged = log.lines().filter("data|ERROR|");
    // The lines arrive in the order of the getter calls, with the orb level first. Sorting frees
    // the test from that order.
    logged.sort();
    // Joined into one std::string so that a failure prints the complete text of both sides.
    EXPECT_EQ(logged.join('\n').toStdString(), once.join('\n').toStdString()) << read;
  }
}

// A record another account or device wrote (a shared configuration, an import) may hold any number: one out of
// its setting's range, or no number at all, is unreadable, and the built-in's value applies.
TEST(LookUpChain, NumbersOutOfTheirRangeAreUnreadable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TPlanet& sun = TPlanet::sun();
  const TAspect& trine = TMajorAspect::trine();
  // Each value lies outside the ranges of all three settings at once. They come as text and as
  // real doubles, because a stored value may be either.
  const QList<QVariant> hostile{"1e300", "1e19", "-1e19", "NaN", "nan", "Infinity", "-0.5", "180.5", 1e300, nan, -1.0};
  for (const QVariant& value : hostile) {
    const std::string what = value.toString().toStdString();
    TLogCapture log;
    const THoroscopeConfiguration configuration = userConfiguration({{"orb_level|chart", value},
                                                                     {"orb|sun|radix|trine", value},
                                                                     {"weight|sun|sign", value}});
    EXPECT_EQ(chartViewOptions().getOrbLevel(configuration), 1) << what;
    EXPECT_EQ(chartViewOptions().getOrbLevelString(configuration), "0%") << what;
    EXPECT_EQ(sun.getOrb(configuration, TChartType::natal, trine), 8) << what;
    EXPECT_EQ(sun.getWeight(configuration, TPlaceType::sign), 12) << what;
    // Only the bare nan entry skips this check. The text "NaN" is a QString, so its message is
    // required.
    if (value.typeId() == QMetaType::QString || std::isfinite(value.toDouble()))
      EXPECT_TRUE(log.contains("Invalid orb level value: ")) << what;
  }
  // The edges of each range still count.
  const THoroscopeConfiguration edges = userConfiguration({{"orb_level|chart", "2.0"},
                                                          {"orb|sun|radix|trine", "180.0"},
                                                          {"weight|sun|sign", "0.0"},
                                                          {"weight|sun|house", 12}});
  EXPECT_EQ(chartViewOptions().getOrbLevelString(edges), "+100%");
  EXPECT_EQ(sun.getOrb(edges, TChartType::natal, trine), 180);
  EXPECT_EQ(sun.getWeight(edges, TPlaceType::sign), 0);
  EXPECT_EQ(sun.getWeight(edges, TPlaceType::house), 12);
  // Just past the upper edge, the entry is dropped rather than cut to 2: the answer is the
  // built-in's 1, shown as 0%.
  EXPECT_EQ(chartViewOptions().getOrbLevelString(userConfiguration({{"orb_level|chart", "2.1"}})), "0%");

  // Colours are 32-bit numbers; a symbol is chosen by a number of an int.
  const THoroscopeTheme theme = userTheme(false, {{"color|mars", "4294967296"},
                                                  {"color|sun", "-1"},
                                                  {"symbol_nr|pluto", "10000000000000000000"},
                                                  {"symbol_nr|house4", "4294967298"},
                                                  {"symbol_nr|moon", 1e19}});
  // The theme is a dark one, so the dark built-in supplies the colours.
  EXPECT_EQ(TPlanet::mars().getColor(theme), TPlanet::mars().getColor(defaultHoroscopeThemeDark()));
  EXPECT_EQ(TPlanet::sun().getColor(theme), TPlanet::sun().getColor(defaultHoroscopeThemeDark()));
  EXPECT_EQ(TPlanet::pluto().getSymbolNr(theme), 0);
  EXPECT_EQ(THouse::house4().getSymbolNr(theme), 0);
  EXPECT_EQ(TPlanet::moon().getSymbolNr(theme), 0);
}

// Imported data may hold JSON booleans and numbers instead of the texts that the setters write.
// These are accepted wherever the setting's type allows.
TEST(LookUpChain, ValuesOfOtherJsonTypes) {
  TLogCapture log;
  const THoroscopeConfiguration configuration = THoroscopeConfiguration::fromJson(parseObject(R"({
    "collection_id": "c1", "name": "Imported",
    "data": {"visible_in_chart|sun|radix": false, "orb|sun|radix|trine": 3, "orb|moon|radix|trine": 2.5,
             "orb_level|chart": 2, "house_system|chart": 5, "visible_in_chart|moon|radix": null}})"));
  EXPECT_FALSE(TPlanet::sun().getVisibleInChart(configuration, TChartType::natal));
  EXPECT_DOUBLE_EQ(TPlanet::sun().getOrb(configuration, TChartType::natal, TMajorAspect::trine()), 3);
  EXPECT_DOUBLE_EQ(TPlanet::moon().getOrb(configuration, TChartType::natal, TMajorAspect::trine()), 2.5);
  EXPECT_DOUBLE_EQ(chartViewOptions().getOrbLevel(configuration), 2);
  // A null counts as not set, so the built-in's true applies.
  EXPECT_TRUE(TPlanet::moon().getVisibleInChart(configuration, TChartType::natal));
  // A number under a text setting is logged and the built-in answers.
  EXPECT_EQ(&chartViewOptions().getHouseSystem(configuration), &TTimeHouseSystem::placidus());
  EXPECT_TRUE(log.contains("Data house_system|chart is not of type String nor type String: 5"));

  // The colour is opaque black as a plain number. It is above the largest signed 32-bit integer,
  // so it must not pass through an int.
  const THoroscopeTheme theme = THoroscopeTheme::fromJson(
      parseObject(R"({"collection_id": "t1", "name": "T", "is_light": false, "data": {"color|sun": 4278190080}})"));
  EXPECT_EQ(TPlanet::sun().getColor(theme), QColor(Qt::black));
}

// Here the value is a proper text but not the id of a house system, so it passes the type check
// and fails only at the look-up, with a different message.
TEST(LookUpChain, AnUnknownHouseSystemFallsBackToPlacidus) {
  TLogCapture log;
  THoroscopeConfiguration configuration = userConfiguration({{"house_system|chart", "gauquelin"}});
  EXPECT_EQ(&chartViewOptions().getHouseSystem(configuration), &TTimeHouseSystem::placidus());
  EXPECT_TRUE(log.contains("Unknown house system gauquelin, using placidus"));
  // Setting a known system replaces the unusable entry under the same key.
  chartViewOptions().setHouseSystem(configuration, TOtherHouseSystem::sunshineMakransky());
  EXPECT_EQ(&chartViewOptions().getHouseSystem(configuration), &TOtherHouseSystem::sunshineMakransky());
}

// Shows that the theme's light or dark flag picks the built-in: the same object without an entry
// gets a different colour in each mode.
TEST(LookUpChain, ThemesFallBackToTheBuiltInOfTheirMode) {
  const THoroscopeTheme dark = userTheme(false);
  const THoroscopeTheme light = userTheme(true);
  // Colours are compared as alpha-red-green-blue numbers, where the leading FF means opaque. The u
  // suffix keeps both sides unsigned.
  EXPECT_EQ(toInt(TPlanet::mercury().getColor(dark)), 0xFFFFE68Au);
  EXPECT_EQ(toInt(TPlanet::mercury().getColor(light)), 0xFFFFDF6Du);
  EXPECT_EQ(toInt(THouse::house1().getColor(dark)), 0xFFFFFFFFu);
  EXPECT_EQ(toInt(THouse::house1().getColor(light)), 0xFF000000u);
  EXPECT_EQ(toInt(TSign::aries().getBackgroundColor(dark)), 0xFF1D0303u);
  EXPECT_EQ(toInt(chartViewOptions().getLineColor(dark)), 0xFFE5E1E9u);
  EXPECT_TRUE(chartViewOptions().getRetrogradationVisible(dark));

  // The fall-backs, where no record holds the key: house systems have no colour in the built-ins.
  EXPECT_EQ(TTimeHouseSystem::koch().getColor(dark), QColor(Qt::black));
  EXPECT_EQ(TTimeHouseSystem::koch().getColor(defaultHoroscopeThemeDark()), QColor(Qt::black));

  // The record's own entries win over the built-in. Symbol number 3 is Pluto's fourth and last
  // image.
  THoroscopeTheme own = userTheme(false, {{"color|mars", "4294967295"}, {"symbol_nr|pluto", "3"}});
  EXPECT_EQ(TPlanet::mars().getColor(own), QColor(Qt::white));
  EXPECT_EQ(TPlanet::pluto().getSymbolNr(own), 3);
  EXPECT_EQ(TPlanet::pluto().getSymbolPath(own), "assets/chart/planets/pluto_4/pluto_4_image.png");
}

TEST(Records, JsonForms) {
  // Both values are "0", a transparent colour and the first symbol. They have to survive the round
  // trip and not be dropped as if unset.
  THoroscopeTheme theme = userTheme(false, {{"color|sun", "0"}, {"symbol_nr|sun", "0"}});
  const THoroscopeTheme back = THoroscopeTheme::fromJson(theme.toJson());
  EXPECT_EQ(back, theme);
  EXPECT_FALSE(back.isLight());
  // In JSON the flag is a boolean; the stored row further down has a 0 or 1 instead.
  EXPECT_EQ(theme.toJson().value("is_light"), QJsonValue(false));

  // A theme without the flag, or with null, is read as light.
  EXPECT_TRUE(THoroscopeTheme::fromJson(parseObject(R"({"collection_id": "a", "name": "b", "data": {}})")).isLight());
  EXPECT_TRUE(
      THoroscopeTheme::fromJson(parseObject(R"({"collection_id": "a", "name": "b", "data": {}, "is_light": null})"))
          .isLight());

  const THoroscopeConfiguration configuration = userConfiguration({{"orb_level|chart", "1.5"}});
  EXPECT_EQ(THoroscopeConfiguration::fromJson(configuration.toJson()), configuration);

  // Each literal breaks one rule: the id is missing, the id is a number, the name is missing, the
  // data is missing, the data is an array.
  const char* broken[] = {
      R"({"name": "b", "data": {}})",
      R"({"collection_id": 5, "name": "b", "data": {}})",
      R"({"collection_id": "a", "data": {}})",
      R"({"collection_id": "a", "name": "b"})",
      R"({"collection_id": "a", "name": "b", "data": []})",
  };
  for (const char* json : broken) {
    EXPECT_THROW(THoroscopeConfiguration::fromJson(parseObject(json)), std::invalid_argument) << json;
    // None of the literals has is_light, which a theme may omit, so the exception comes from the
    // broken field.
    EXPECT_THROW(THoroscopeTheme::fromJson(parseObject(json)), std::invalid_argument) << json;
  }
  // JSON insists on a real boolean and refuses 1, although a database row may hold 1 for the same
  // flag.
  EXPECT_THROW(
      THoroscopeTheme::fromJson(parseObject(R"({"collection_id": "a", "name": "b", "data": {}, "is_light": 1})")),
      std::invalid_argument);
}

// Covers what a copy takes along and what decides identity: copyWith keeps whatever is not given,
// and copyValuesFrom takes over the settings but not the id or the name.
TEST(Records, CopiesAndIdentity) {
  THoroscopeConfiguration configuration = userConfiguration({{"b", "1"}, {"a", "2"}});
  configuration.data().insert("b", "3");  // replaced in place
  // Keys keep their insertion order, and replacing a value does not move its key, so "b" still
  // comes before "a".
  EXPECT_EQ(configuration.data().keys(), QStringList({"b", "a"}));

  THoroscopeConfiguration other = userConfiguration({{"x", "1"}}).copyWith(QString("other-id"), QString("Other"));
  other.copyValuesFrom(configuration);
  EXPECT_EQ(other.collectionId(), "other-id");
  EXPECT_EQ(other.name(), "Other");
  // The values are replaced, not merged: the earlier "x" is gone.
  EXPECT_EQ(other.data().keys(), QStringList({"b", "a"}));
  other.copyValuesFrom(userConfiguration());
  // For the same reason, copying from an empty record clears the settings.
  EXPECT_TRUE(other.data().isEmpty());
  EXPECT_EQ(other.name(), "Other");

  // A copy owns its settings: changing one leaves the other alone.
  THoroscopeConfiguration copy = configuration.copyWith();
  TPlanet::sun().setVisibleInChart(copy, TChartType::natal, false);
  EXPECT_FALSE(configuration.data().contains("visible_in_chart|sun|radix"));
  EXPECT_NE(copy, configuration);

  // Settings compare as unordered sets.
  EXPECT_EQ(TSettingsData({{"a", "1"}, {"b", "2"}}), TSettingsData({{"b", "2"}, {"a", "1"}}));
  // The type of a value counts too: the text "1" and the boolean true are not equal.
  EXPECT_NE(TSettingsData({{"a", "1"}}), TSettingsData({{"a", true}}));

  // A new id ends the default status, but the copy stays dark because the flag is carried over.
  const THoroscopeTheme dark = defaultHoroscopeThemeDark().copyWith(QString("mine"));
  EXPECT_FALSE(dark.isLight());
  EXPECT_FALSE(dark.isDefault());
  // Only the id decides whether a record is the default: a user's configuration that is given the
  // built-in's id counts as built-in.
  EXPECT_TRUE(userConfiguration().copyWith(QString("268ca6a6-f884-4b88-9794-d8dad4d1de35")).isDefault());
  EXPECT_TRUE(defaultHoroscopeThemeLight().isDefault());
  EXPECT_FALSE(userTheme(true).isDefault());
}

// Covers the database form: header rows with UTC times and 0 or 1 for flags, and settings as one
// row per key.
TEST(Records, StoredRows) {
  // A header's moments are written in UTC, whatever the device's clock.
  const TLocalZone zone("Europe/Berlin");
  // A QDateTime without a zone is local time, so the zone above must already be set. Berlin is one
  // hour ahead of UTC on 1 March, which turns 12:30:05.250 into 11:30:05.250Z.
  const QDateTime updated(QDate(2024, 3, 1), QTime(12, 30, 5, 250));
  THoroscopeThemeModel header{"t1", "u1", "Night", false, std::nullopt, updated};
  QVariantMap row = header.toJson();
  // A creation time that is not set leaves its column out altogether instead of writing a null.
  EXPECT_FALSE(row.contains("created_at"));
  EXPECT_EQ(row.value("is_light"), 0);
  EXPECT_EQ(row.value("updated_at"), "2024-03-01T11:30:05.250Z");
  // The times compare as moments, so reading the UTC text back gives an equal header.
  EXPECT_EQ(THoroscopeThemeModel::fromJson(row), header);
  header.createdAt = updated;
  EXPECT_EQ(header.toJson().value("created_at"), "2024-03-01T11:30:05.250Z");

  THoroscopeConfigurationModel configurationHeader{"c1", "u1", "Mine", updated, updated};
  EXPECT_EQ(THoroscopeConfigurationModel::fromJson(configurationHeader.toJson()), configurationHeader);

  // The first key appears twice. The later row wins with 5.0, while the key keeps the place of its
  // first row.
  const QList<QVariantMap> settings = {
      {{"setting_key", "orb|sun|radix|trine"}, {"setting_value", "4.0"}},
      {{"setting_key", "orb_level|chart"}, {"setting_value", "1.0"}},
      {{"setting_key", "orb|sun|radix|trine"}, {"setting_value", "5.0"}},
  };
  const THoroscopeConfiguration configuration = configurationFromRows({{"id", "c1"}}, settings);
  // The header row has no name, which gives an empty one and not an exception as in the JSON form.
  EXPECT_EQ(configuration.name(), "");
  EXPECT_EQ(configuration.data().keys(), QStringList({"orb|sun|radix|trine", "orb_level|chart"}));
  EXPECT_DOUBLE_EQ(TPlanet::sun().getOrb(configuration, TChartType::natal, TMajorAspect::trine()), 5);

  // A row may deliver the flag as a boolean, an integer or a text. A null means light, as in JSON.
  const QList<std::pair<QVariant, bool>> isLight = {
      {true, true}, {false, false}, {1, true}, {0, false}, {"1", true}, {"0", false}, {QVariant(), true},
  };
  for (const auto& [value, light] : isLight)
    EXPECT_EQ(themeFromRows({{"id", "t"}, {"name", "n"}, {"is_light", value}}, {}).isLight(), light)
        << value.toString().toStdString();
}

// Without a source the current records are the built-ins. Once a function is installed, it
// supplies the record.
TEST(CurrentRecords, BuiltInsUntilAStateHolderTakesOver) {
  EXPECT_EQ(currentHoroscopeConfiguration().collectionId(), "268ca6a6-f884-4b88-9794-d8dad4d1de35");
  EXPECT_EQ(currentHoroscopeTheme().collectionId(), "df37e092-f5d9-4f39-9e68-42e9e2073cb9");
  const THoroscopeConfiguration mine = userConfiguration({{"orb_level|chart", "2.0"}});
  // The lambda holds its own copy of the configuration, so it does not depend on the local
  // variable.
  setCurrentHoroscopeConfigurationSource([mine] { return mine; });
  setCurrentHoroscopeThemeSource([] { return defaultHoroscopeThemeDark(); });
  EXPECT_DOUBLE_EQ(chartViewOptions().getOrbLevel(currentHoroscopeConfiguration()), 2);
  EXPECT_FALSE(currentHoroscopeTheme().isLight());
  // An empty function brings the built-ins back. The sources are process-wide, so without this
  // reset later tests would go on reading these records.
  setCurrentHoroscopeConfigurationSource({});
  setCurrentHoroscopeThemeSource({});
  EXPECT_TRUE(currentHoroscopeConfiguration().isDefault());
  EXPECT_TRUE(currentHoroscopeTheme().isLight());
}

}  // namespace
