// The option sheets: the orb level by buttons and by the resting slider, the alignment, the configuration
// and theme lists.
#include <QSlider>

#include "chart_screen/chart_screen_fixture.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/setting_types.enum.h"
#include "astro/settings/default_theme.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "core/utils/timer.h"

namespace {

// Reads the level out of a configuration, so one helper checks both the notifier's state and the
// configuration that a drawn chart carries.
double sheetOrbLevel(const THoroscopeConfiguration& configuration) {
  return chartViewOptions().getOrbLevel(configuration);
}

// The texts of the sheet's tiles and group titles, top to bottom.
QStringList sheetTexts(QWidget* sheet) {
  // The search is recursive, so an extra label inside a tile, such as "Modified", becomes an entry
  // of its own in the list.
  QStringList texts;
  for (const TText* text : sheet->findChildren<TText*>()) texts << text->text();
  return texts;
}

}  // namespace

class OptionSheets : public ChartScreenTest {};

TEST_F(OptionSheets, OrbButtonsStepByATenthWithinZeroAndTwo) {
  select(chartScreenHoroscope("Ada"));
  TOrbSliderBottomSheet sheet(sheets());
  EXPECT_EQ(sheet.valueText(), "0%");
  // The level starts at 1.0, shown as "0%". Twelve steps of 0.1 would reach 2.2, so the level has
  // to stop at 2.0, which reads as "+100%".
  for (int i = 0; i < 12; ++i) sheet.step(0.1);
  EXPECT_DOUBLE_EQ(sheetOrbLevel(configurations->state().currentConfiguration), 2.0);
  EXPECT_FALSE(sheet.plusButton()->isEnabled());
  EXPECT_EQ(sheet.valueText(), "+100%");
  EXPECT_TRUE(configurations->state().isModified);
  // The chart is redrawn with it, without a new main chart.
  EXPECT_TRUE(waitForChart([](const TChartLoadedState& c) { return sheetOrbLevel(c.horoscopeConfiguration) == 2.0; }));

  // Twenty-five steps down from 2.0 would end at -0.5. The level stops at 0.0, which reads as
  // "-100%", and the plus button is enabled again.
  for (int i = 0; i < 25; ++i) sheet.step(-0.1);
  EXPECT_DOUBLE_EQ(sheetOrbLevel(configurations->state().currentConfiguration), 0.0);
  EXPECT_FALSE(sheet.minusButton()->isEnabled());
  EXPECT_TRUE(sheet.plusButton()->isEnabled());
  EXPECT_EQ(sheet.valueText(), "-100%");
}

TEST_F(OptionSheets, TheSliderAppliesOnlyTheLevelItRestsAt) {
  select(chartScreenHoroscope("Ada"));
  // Declared before the sheet, so the manual clock is in place when the sheet is made and is
  // destroyed after it.
  TManualClock clock;
  TOrbSliderBottomSheet sheet(sheets());
  int applied = 0;
  QObject::connect(configurations.get(), &TNotifierBase::changed, configurations.get(), [&] { ++applied; });
  // Slider values are tenths of the level: 15 means 1.5, or "+50%". The pauses of 100 ms add up to
  // 500 ms without a change being applied, so each move must start the wait again.
  for (int value = 11; value <= 15; ++value) {
    sheet.slider()->setValue(value);
    clock.advance(100);
  }
  // The text follows the slider at once, while the configuration is still untouched.
  EXPECT_EQ(sheet.valueText(), "+50%");
  EXPECT_EQ(applied, 0);
  // 100 ms have already passed since the last move. With these 49 the rest is 149 ms, still too
  // short; the next millisecond completes the 150 ms after which the level is applied.
  clock.advance(49);
  EXPECT_EQ(applied, 0);
  clock.advance(1);
  EXPECT_TRUE(waitUntil([&] { return applied > 0; }));
  EXPECT_DOUBLE_EQ(sheetOrbLevel(configurations->state().currentConfiguration), 1.5);
}

TEST_F(OptionSheets, AChosenAlignmentTurnsTheWheel) {
  select(chartScreenHoroscope("Ada"));
  const double byAscendant = chart().viewOptions.alignmentOffset;
  TSelectChartAlignmentBottomSheet sheet(sheets());
  const QStringList texts = sheetTexts(&sheet);
  EXPECT_EQ(texts, (QStringList{"Ascendant", "Medium Coeli", "Aries"}));
  QList<QAbstractButton*> tiles = sheet.findChildren<QAbstractButton*>();
  ASSERT_EQ(tiles.size(), 3);
  tiles[2]->click();
  EXPECT_EQ(chartViewOptions().getChartAlignment(configurations->state().currentConfiguration),
            TChartAlignment(TChartAlignment::aries));
  EXPECT_TRUE(waitForChart([](const TChartLoadedState& c) { return c.viewOptions.alignmentOffset == 360; }));
  // Makes the wait above meaningful: had the chart started at 360, the old state would have
  // satisfied it without any turn.
  EXPECT_NE(byAscendant, 360);
}

TEST_F(OptionSheets, ConfigurationListMarksTheModifiedCurrentOneUntilItIsChosenAgain) {
  select(chartScreenHoroscope("Ada"));
  // Both sheets are open on the same dependencies, so a step in the orb sheet has to show up in
  // the configuration list by itself.
  TSelectConfigurationBottomSheet sheet(sheets());
  TOrbSliderBottomSheet orbs(sheets());
  orbs.step(0.1);
  EXPECT_TRUE(waitUntil([&] { return sheetTexts(&sheet).contains("Modified"); }));

  // The first tile is the current configuration. Choosing it again drops the change, so the level
  // goes from 1.1 back to 1.0.
  sheet.findChildren<QAbstractButton*>().first()->click();
  EXPECT_TRUE(waitUntil([&] { return !sheetTexts(&sheet).contains("Modified"); }));
  EXPECT_DOUBLE_EQ(sheetOrbLevel(configurations->state().currentConfiguration), 1.0);
  EXPECT_TRUE(waitForChart([](const TChartLoadedState& c) { return sheetOrbLevel(c.horoscopeConfiguration) == 1.0; }));
}

TEST_F(OptionSheets, ThemesAreGroupedLightThenDarkAndAChoiceRedrawsTheChart) {
  select(chartScreenHoroscope("Ada"));
  TSelectThemeBottomSheet sheet(sheets());
  EXPECT_EQ(sheetTexts(&sheet), (QStringList{"Light Themes", defaultHoroscopeThemeLight().name(), "Dark Themes",
                                             defaultHoroscopeThemeDark().name()}));
  // Group titles are not buttons, so the four texts belong to two tiles, and tiles[1] is the dark
  // theme.
  QList<QAbstractButton*> tiles = sheet.findChildren<QAbstractButton*>();
  ASSERT_EQ(tiles.size(), 2);
  tiles[1]->click();
  EXPECT_TRUE(waitForChart([](const TChartLoadedState& c) { return !c.horoscopeTheme.isLight(); }));
  EXPECT_TRUE(waitUntil([&] { return !themes->state().currentTheme.isLight(); }));
}
