/*
 * Checks the built-in horoscope configuration and the light and dark themes against fixed tables.
 * For both kinds of record, one test counts the keys per setting, so that a missing or additional
 * key shows up, and another compares chosen values as stored text and then through the typed
 * getters. The getDefault... functions build a new record on each call, while the default...
 * functions hand out a shared one. A further test keeps these two apart by changing one copy and
 * looking at the others.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "support/test_support.h"

namespace {

// Groups by the part before the first '|': "orb|sun|radix|conjunction" counts under "orb". A
// setting met for the first time starts at 0, because QMap's operator[] inserts a zero value.
QMap<QString, int> keysPerSetting(const TSettings& record) {
  QMap<QString, int> counts;
  for (const auto& entry : record.data()) counts[entry.key.section('|', 0, 0)] += 1;
  return counts;
}

TEST(BuiltInConfiguration, HoldsExactlyTheTabledKeys) {
  const THoroscopeConfiguration configuration = getDefaultHoroscopeConfiguration();
  EXPECT_EQ(configuration.collectionId(), "268ca6a6-f884-4b88-9794-d8dad4d1de35");
  EXPECT_EQ(configuration.name(), "Meridova");
  EXPECT_TRUE(configuration.isDefault());
  EXPECT_EQ(configuration.data().size(), 2425);
  // The counts add up to the total above: 4 × 528 + 3 × 70 + 2 × 48 + 3 + 4 × 1 = 2425. A key
  // added to the built-in configuration therefore needs a change in both places.
  const QMap<QString, int> expected{
      {"aspect_visible_in_chart", 528},
      {"aspect_visible_in_aspect_list", 528},
      {"aspect_visible_in_aspect_grid", 528},
      {"orb", 528},
      {"visible_in_chart", 70},
      {"visible_in_aspect_list", 70},
      {"visible_in_aspect_grid", 70},
      {"visible_in_position_list", 48},
      {"weight", 48},
      {"position_calculation", 3},
      {"chart_alignment", 1},
      {"house_system", 1},
      {"orb_calculation", 1},
      {"orb_level", 1},
  };
  // Comparing whole maps also fails on a setting that the table does not name, not only on a wrong
  // count.
  EXPECT_EQ(keysPerSetting(configuration), expected);
  for (const auto& entry : configuration.data()) {
    // Numbers and booleans are stored as text too, such as "10.0" and "true", so a value of
    // another type would be an error here.
    EXPECT_TRUE(entry.value.isText()) << entry.key.toStdString();
    EXPECT_FALSE(entry.key.contains("|solar")) << entry.key.toStdString();
  }
  // The builder writes the visibilities first and the weights last.
  EXPECT_EQ(configuration.data().entries().first().key, "visible_in_chart|sun|radix");
  EXPECT_EQ(configuration.data().entries().last().key, "weight|priapus|house");
}

TEST(BuiltInConfiguration, SpotValues) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  // Keys read setting, subject, then chart type or place, then aspect where there is one. Values
  // are compared as exact text, so "10.0" and "10" would differ.
  const QList<std::pair<const char*, const char*>> values = {
      {"visible_in_chart|chiron|radix", "true"},
      {"visible_in_chart|chiron|transit", "false"},
      {"visible_in_position_list|sun|radix", "true"},
      {"visible_in_aspect_grid|northNode|transit", "true"},
      {"visible_in_aspect_list|southNode|radix", "false"},
      {"visible_in_chart|ascendant|radix", "true"},
      {"visible_in_chart|ascendant|transit", "false"},
      {"visible_in_chart|ceres|radix", "false"},
      {"visible_in_chart|trine|transit", "true"},
      {"visible_in_aspect_grid|quintile|radix", "false"},
      {"aspect_visible_in_chart|sun|radix|conjunction", "true"},
      {"aspect_visible_in_chart|lilith|transit|conjunction", "true"},
      {"aspect_visible_in_aspect_list|lilith|transit|trine", "false"},
      {"aspect_visible_in_chart|ascendant|transit|conjunction", "false"},
      {"aspect_visible_in_aspect_grid|ascendant|radix|conjunction", "true"},
      {"aspect_visible_in_chart|juno|radix|conjunction", "true"},
      {"aspect_visible_in_chart|juno|transit|conjunction", "false"},
      {"aspect_visible_in_aspect_grid|pluto|transit|bi_quintile", "true"},
      {"orb|sun|radix|conjunction", "10.0"},
      {"orb|moon|radix|quincunx", "2.5"},
      {"orb|saturn|radix|trine", "7.0"},
      {"orb|saturn|transit|conjunction", "1.0"},
      {"orb|mars|transit|conjunction", "1.5"},
      {"orb|neptune|radix|sextile", "4.0"},
      {"orb|chiron|radix|sextile", "3.0"},
      {"orb|southNode|radix|square", "3.0"},
      {"orb|pholus|radix|sextile", "1.5"},
      {"orb|pholus|transit|quincunx", "0.0"},
      {"orb|lilith|transit|quincunx", "0.5"},
      {"orb|lilith|transit|semi_square", "0.0"},
      {"orb|priapus|radix|trine", "2.0"},
      {"orb|immumcoeli|radix|semi_sextile", "1.5"},
      {"orb|midheaven|transit|opposition", "2.0"},
      {"weight|sun|house", "12.0"},
      {"weight|venus|sign", "8.0"},
      {"weight|pluto|house", "4.0"},
      {"weight|ascendant|sign", "10.0"},
      {"weight|ascendant|house", "0.0"},
      {"weight|midheaven|sign", "4.0"},
      {"weight|chiron|sign", "0.0"},
      {"chart_alignment|chart", "ac"},
      {"house_system|chart", "placidus"},
      {"orb_calculation|chart", "mean_value"},
      {"orb_level|chart", "1.0"},
      {"position_calculation|northNode", "true_value"},
      {"position_calculation|southNode", "true_value"},
      {"position_calculation|lilith", "mean_value"},
  };
  for (const auto& [key, value] : values) EXPECT_EQ(configuration.data().value(key), value) << key;
  // Only three position_calculation keys exist, those of northNode, southNode and lilith listed
  // above. For other factors the key must be absent, not merely hold a default.
  EXPECT_FALSE(configuration.data().contains("position_calculation|sun"));
  EXPECT_FALSE(configuration.data().contains("position_calculation|priapus"));

  // The getters read the same values.
  EXPECT_DOUBLE_EQ(TPlanet::sun().getOrb(configuration, TChartType::natal, TMajorAspect::conjunction()), 10);
  // The getter turns the stored "0.0" into the number 0. In the keys the natal chart is called
  // "radix", so TChartType::natal in the line above reads "orb|sun|radix|conjunction".
  EXPECT_DOUBLE_EQ(TAsteroid::pholus().getOrb(configuration, TChartType::transit, TMinorAspect::quincunx()), 0);
  EXPECT_DOUBLE_EQ(TAxisPoint::ascendant().getWeight(configuration, TPlaceType::sign), 10);
  EXPECT_FALSE(TAsteroid::chiron().getVisibleInChart(configuration, TChartType::transit));
  EXPECT_TRUE(TSensitivePoint::lilith().getAspectVisibleInChart(configuration, TChartType::transit,
                                                                TMajorAspect::conjunction()));
  // Compares addresses: the getter must return the one placidus instance itself, not an equal
  // object.
  EXPECT_EQ(&chartViewOptions().getHouseSystem(configuration), &TTimeHouseSystem::placidus());
}

TEST(BuiltInConfiguration, EveryCallBuildsItsOwnCopy) {
  THoroscopeConfiguration first = getDefaultHoroscopeConfiguration();
  const THoroscopeConfiguration second = getDefaultHoroscopeConfiguration();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.data().keys(), second.data().keys());
  // Writes to the first copy only. The trine orb of the sun must still read "8.0" in the second
  // copy and in the shared record; if they shared data, a user's edit would alter the defaults.
  TPlanet::sun().setOrb(first, TChartType::natal, TMajorAspect::trine(), 1);
  EXPECT_EQ(second.data().value("orb|sun|radix|trine"), "8.0");
  EXPECT_EQ(defaultHoroscopeConfiguration().data().value("orb|sun|radix|trine"), "8.0");
  // Two calls give the same address, so references to the shared record can be compared and kept,
  // in contrast to the copies above.
  EXPECT_EQ(&defaultHoroscopeConfiguration(), &defaultHoroscopeConfiguration());
}

TEST(BuiltInThemes, HoldExactlyTheTabledKeys) {
  const THoroscopeTheme light = getDefaultHoroscopeThemeLight();
  const THoroscopeTheme dark = getDefaultHoroscopeThemeDark();
  EXPECT_EQ(light.collectionId(), "df37e092-f5d9-4f39-9e68-42e9e2073cb9");
  EXPECT_EQ(dark.collectionId(), "48f50ca9-1d7b-4f42-a6f7-051fd210ed02");
  EXPECT_EQ(light.name(), "Meridova (Light)");
  EXPECT_EQ(dark.name(), "Meridova (Dark)");
  EXPECT_TRUE(light.isLight());
  EXPECT_FALSE(dark.isLight());
  // 72 + 24 + 95 and ten single settings make the 201 keys checked below. Both themes are held to
  // this one table.
  const QMap<QString, int> expected{
      {"color", 72},
      {"background_color", 24},
      {"symbol_nr", 95},
      {"sign_circle_color", 1},
      {"planet_circle_color", 1},
      {"aspect_circle_color", 1},
      {"inner_circle_color", 1},
      {"line_color", 1},
      {"axes_visible", 1},
      {"planet_positions_visible", 1},
      {"retrogradation_visible", 1},
      {"house_numbers_visible", 1},
      {"inner_circle_visible", 1},
  };
  // Goes through pointers, so both themes are checked without being copied.
  for (const THoroscopeTheme* theme : {&light, &dark}) {
    EXPECT_EQ(theme->data().size(), 201);
    EXPECT_EQ(keysPerSetting(*theme), expected);
    for (const auto& entry : theme->data())
      if (entry.key.startsWith("symbol_nr|")) EXPECT_EQ(entry.value.text(), "0") << entry.key.toStdString();
  }
  // Equal counts could still hide different keys, for instance a colour defined for one factor in
  // light and for another in dark. This comparison rules that out.
  EXPECT_EQ(light.data().keys(), dark.data().keys());
}

TEST(BuiltInThemes, SpotValues) {
  // One key with its expected text in each theme, so a pair of equal values marks a colour that
  // both themes share.
  struct Row {
    const char* key;
    const char* light;
    const char* dark;
  };
  // Colours are stored as the decimal text of a 32-bit ARGB number. 4278190080 is 0xFF000000,
  // opaque black, and 4294967295 is 0xFFFFFFFF, opaque white. "0" has alpha 0 and so is fully
  // transparent, not black.
  const QList<Row> rows = {
      {"color|mercury", "4294958957", "4294960778"},
      {"color|sun", "4294075235", "4294075235"},
      {"color|vesta", "4294075235", "4294075235"},
      {"color|pholus", "4286420973", "4286420973"},
      {"color|southNode", "4287876505", "4287876505"},
      {"color|house1", "4278190080", "4294967295"},
      {"color|ascendant", "4278190080", "4294967295"},
      {"color|aries", "4294075235", "4294075235"},
      {"color|virgo", "4287876505", "4287876505"},
      {"color|aquarius", "4294958957", "4294960778"},
      {"color|pisces", "4286420973", "4286420973"},
      {"color|sesqui_square", "4294093411", "4294093411"},
      {"color|bi_quintile", "4291728344", "4291728344"},
      {"color|fixed", "4286420973", "4286420973"},
      {"color|air", "4294958957", "4294960778"},
      {"color|quadrant2", "4287876505", "4287876505"},
      {"color|feminine", "4286420973", "4286420973"},
      {"background_color|aries", "2147478510", "4280091395"},
      {"background_color|taurus", "2162750953", "4278784521"},
      {"background_color|gemini", "2164260330", "4280293632"},
      {"background_color|cancer", "2145645309", "4278587180"},
      {"background_color|capricorn", "2162750953", "4278784521"},
      {"background_color|house1", "0", "0"},
      {"symbol_nr|pluto", "0", "0"},
      {"symbol_nr|regiomontanus", "0", "0"},
      {"inner_circle_color|chart", "4294967295", "4279176994"},
      {"sign_circle_color|chart", "0", "0"},
      {"line_color|chart", "4280032032", "4293255657"},
      {"house_numbers_visible|chart", "true", "true"},
  };
  const THoroscopeTheme& light = defaultHoroscopeThemeLight();
  const THoroscopeTheme& dark = defaultHoroscopeThemeDark();
  for (const Row& row : rows) {
    EXPECT_EQ(light.data().value(row.key), row.light) << row.key;
    EXPECT_EQ(dark.data().value(row.key), row.dark) << row.key;
  }
  // 0xFFFFDF6D is 4294958957, the light value in the first row, so this checks the way from
  // decimal text to QColor.
  EXPECT_EQ(TPlanet::mercury().getColor(light), QColor::fromRgba(0xFFFFDF6D));
  // The light sign backgrounds are half transparent: 2162750953 is 0x80E8F5E9, whose top byte 0x80
  // is the alpha. A getter that ignored the alpha would return 255 here.
  EXPECT_EQ(TSign::taurus().getBackgroundColor(light).alpha(), 0x80);
  // 2147478510 is 0x7FFFEBEE, so aries has an alpha one below that of taurus. The two must not be
  // assumed equal.
  EXPECT_EQ(TSign::aries().getBackgroundColor(light).alpha(), 0x7F);
  EXPECT_EQ(chartViewOptions().getInnerCircleColor(light), QColor(Qt::white));
  // The hub of the dark wheel is the dark surface, not a white disc.
  EXPECT_EQ(chartViewOptions().getInnerCircleColor(dark), QColor::fromRgba(0xFF0F0F22));
}

}  // namespace
