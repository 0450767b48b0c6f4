// The settings rows, groups and slider: switch rows that ask before they move and report after their flip,
// selectable rows that run their action after the frame, and a slider that reports where the user paused.
#include <gtest/gtest.h>

#include <QSlider>

#include "core/utils/async.h"
#include "core/utils/timer.h"
#include "settings_screens/settings_screens_fixture.h"
#include "uikit/widgets/settings_slider.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

using BuildingBlocks = SettingsScreens;

// The row is the holder's content and the switch is the row's trailing element. Both are looked up
// again at each use, and the casts give null if another kind of widget sits there.
TSettingsListTile* tileOf(TSwitchBuilder* holder) { return qobject_cast<TSettingsListTile*>(holder->content()); }
TSwitchControl* controlOf(TSwitchBuilder* holder) { return qobject_cast<TSwitchControl*>(tileOf(holder)->trailing()); }

// The switch starts on, so a first click asks for false. The refused clicks come first, then
// allowed ones with the clock moved by hand.
TEST_F(BuildingBlocks, ASwitchRowMovesOnlyWhenAllowedAndReportsEachFlip200MsLater) {
  TManualClock clock;
  QList<bool> reported;
  QList<bool> asked;
  bool allow = false;
  auto* holder = TSettingsListTile::switchButton([&](bool v) { reported << v; }, asTranslatable("History"), true,
                                                 {.onWillChange = [&](bool v) {
                                                   // The check receives the value the switch would
                                                   // change to, not the one it shows.
                                                   asked << v;
                                                   // The future is already finished, so an allowed flip
                                                   // is visible right after the click, without a turn
                                                   // of the event loop.
                                                   return readyFuture(allow);
                                                 }});
  show(holder);

  // Refused, by the switch and by the row: nothing moves, nothing is reported.
  controlOf(holder)->click();
  tileOf(holder)->click();
  // Both clicks ask for false: the first was refused, so the second still starts from true.
  EXPECT_EQ(asked, (QList<bool>{false, false}));
  EXPECT_TRUE(holder->value());
  EXPECT_TRUE(controlOf(holder)->isChecked());
  clock.advance(1000);
  EXPECT_TRUE(reported.isEmpty());

  // Allowed: two flips within 200 ms report both values in order, each 200 ms after its own flip.
  allow = true;
  // This flip to false happens at 0 ms and the next, to true, at 100 ms. At 200 ms only false has
  // been reported, and at 300 ms both have, so the delay postpones each report instead of merging
  // them.
  controlOf(holder)->click();
  EXPECT_FALSE(holder->value());
  EXPECT_FALSE(controlOf(holder)->isChecked());
  clock.advance(100);
  tileOf(holder)->click();
  EXPECT_TRUE(holder->value());
  clock.advance(100);
  EXPECT_EQ(reported, QList<bool>{false});
  clock.advance(100);
  EXPECT_EQ(reported, (QList<bool>{false, true}));
}

// The first click gets a failed future and the second one that stays open during the checks.
// Neither counts as permission, so the value stays false and no report follows.
TEST_F(BuildingBlocks, AFailedOrUnansweredCheckKeepsTheSwitch) {
  TManualClock clock;
  QList<bool> reported;
  QPromise<bool> pending;
  pending.start();
  int call = 0;
  auto* holder = TSettingsListTile::switchButton([&](bool v) { reported << v; }, asTranslatable("Newsletter"), false,
                                                 {.onWillChange = [&](bool) -> QFuture<bool> {
                                                   if (call++ == 0) return failedFuture<bool>(std::runtime_error("no"));
                                                   return pending.future();
                                                 }});
  show(holder);
  tileOf(holder)->click();
  tileOf(holder)->click();
  clock.advance(500);
  EXPECT_FALSE(holder->value());
  EXPECT_TRUE(reported.isEmpty());
  // The owner's new value still replaces the shown one, without a report.
  holder->setValue(true);
  EXPECT_TRUE(controlOf(holder)->isChecked());
  clock.advance(500);
  EXPECT_TRUE(reported.isEmpty());
  // The open question is settled with a refusal after the last check, so the promise is not
  // destroyed unfinished.
  pending.addResult(false);
  pending.finish();
}

// The list of taps grows by one for each action run, so its size tells whether an action ran
// within the click or later. It ends at four: one from the plain row, one from the choice and two
// from the toggling row.
TEST_F(BuildingBlocks, RowsReactToTapsByTheirKind) {
  QStringList taps;
  auto* plain = new TSettingsListTile({.title = asTranslatable("Plain"), .onTap = [&] { taps << "plain"; }});
  auto* choice = new TSettingsListTile(
      {.title = asTranslatable("Choice"), .onTap = [&] { taps << "choice"; }, .selected = true});
  auto* toggling = new TSettingsListTile(
      {.title = asTranslatable("Toggling"), .onTap = [&] { taps << "toggling"; }, .selected = false, .mayDeselect = true});
  auto* disabled = new TSettingsListTile(
      {.title = asTranslatable("Disabled"), .onTap = [&] { taps << "disabled"; }, .enabled = false});
  auto* inert = new TSettingsListTile({.title = asTranslatable("Inert")});
  show(new TSettingsGroup({.children = {plain, choice, toggling, disabled, inert}}));

  plain->click();
  EXPECT_EQ(taps, QStringList{"plain"}) << "a plain row acts at once";

  // A selected choice stays selected; its action runs again, after the frame.
  choice->click();
  EXPECT_TRUE(choice->isSelected());
  // The size is still one right after the click, which shows that the choice's action has not run
  // within it.
  EXPECT_EQ(taps.size(), 1);
  ASSERT_TRUE(waitUntil([&] { return taps.size() == 2; }));
  EXPECT_EQ(taps.last(), "choice");
  EXPECT_TRUE(choice->findChild<QWidget*>("settingsTileCheck")->isVisible());

  toggling->click();
  // The mark moves within the click although the action follows later; the wait below keeps the
  // two clicks' actions apart.
  EXPECT_TRUE(toggling->isSelected());
  ASSERT_TRUE(waitUntil([&] { return taps.size() == 3; }));
  toggling->click();
  EXPECT_FALSE(toggling->isSelected()) << "a row that may deselect turns off";
  EXPECT_FALSE(toggling->findChild<QWidget*>("settingsTileCheck")->isVisible());
  ASSERT_TRUE(waitUntil([&] { return taps.size() == 4; }));

  // The owner's value replaces the row's own.
  choice->setSelected(false);
  EXPECT_FALSE(choice->isSelected());

  // The disabled row has an action that must be held back, while the inert row has none to run.
  disabled->click();
  inert->click();
  waitForAFrame(*inert);  // a row's action would have run after it
  EXPECT_EQ(taps.size(), 4);
}

TEST_F(BuildingBlocks, AGroupHasAHeadingLineOnlyWithATitleOrATrailingElement) {
  auto* bare = new TSettingsGroup({.children = {new TSettingsListTile({.title = asTranslatable("Row")})}});
  EXPECT_EQ(bare->heading(), nullptr);
  auto* titled = new TSettingsGroup({.title = asTranslatable("Group")});
  ASSERT_NE(titled->heading(), nullptr);
  EXPECT_EQ(titled->titleText()->text(), "Group");
  auto* action = new QWidget();
  auto* trailing = new TSettingsGroup({.trailing = action});
  ASSERT_NE(trailing->heading(), nullptr);
  // The heading becomes the parent of the trailing widget, so deleting the group deletes that
  // widget too.
  EXPECT_EQ(action->parentWidget(), trailing->heading());
  delete bare;
  delete titled;
  delete trailing;

  // A trailing element of a row is at most 120 wide.
  auto* wide = new QWidget();
  wide->setMinimumWidth(0);
  auto* row = new TSettingsListTile({.title = asTranslatable("Row"), .trailing = wide});
  EXPECT_EQ(wide->maximumWidth(), TSettingsListTile::kTrailingMaximumWidth);
  delete row;
}

// Twenty divisions over a range of 10 make steps of 0.5, so the value 2.0 is handle position 4 and
// position 5 reads "2.5".
TEST_F(BuildingBlocks, ASliderReportsOnlyWhereTheUserPausedWhileItsLabelFollowsEveryStep) {
  TManualClock clock;
  QList<double> reported;
  auto* slider = new TSettingsSlider({.title = asTranslatable("Sun"),
                                      .value = 2.0,
                                      .maximum = 10,
                                      .divisions = 20,
                                      .onChanged = [&](double v) { reported << v; },
                                      .debounceMs = 600});
  show(slider);
  EXPECT_EQ(slider->labelText(), "2.0");
  QStringList labels;
  for (int step = 5; step <= 9; ++step) {
    slider->slider()->setValue(step);  // as a drag moves the handle
    labels << slider->labelText();
    // Each pause of 100 ms is shorter than the 600 ms delay, so every new step starts the wait
    // again and no value in between is reported.
    clock.advance(100);
  }
  EXPECT_EQ(labels, (QStringList{"2.5", "3.0", "3.5", "4.0", "4.5"}));
  EXPECT_TRUE(reported.isEmpty());
  // The loop already let 100 ms pass after the last step. These 499 ms make 599, and one more
  // reaches the 600 at which position 9 is reported as 4.5.
  clock.advance(499);
  EXPECT_TRUE(reported.isEmpty());
  clock.advance(1);
  EXPECT_EQ(reported, QList<double>{4.5});

  // The owner's value replaces the current one without a report.
  slider->setValue(7);
  // The value 7 divided by the step of 0.5 is position 14.
  EXPECT_EQ(slider->slider()->value(), 14);
  EXPECT_EQ(slider->labelText(), "7.0");
  clock.advance(1000);
  EXPECT_EQ(reported.size(), 1);

  // A label function wins, unless it gives no text.
  auto* labelled = new TSettingsSlider({.title = asTranslatable("Orb level"),
                                        .value = 1.2,
                                        .maximum = 2,
                                        .divisions = 20,
                                        .valueLabel = [](double v) -> std::optional<QString> {
                                          // At 1.2 the function answers "120%". At 1.8 it gives no
                                          // text, and the label falls back to the plain number
                                          // "1.8".
                                          if (v > 1.5) return std::nullopt;
                                          return QString::number(v * 100) + u'%';
                                        },
                                        .debounceMs = 150});
  EXPECT_EQ(labelled->labelText(), "120%");
  labelled->drag(1.8);
  EXPECT_EQ(labelled->labelText(), "1.8");
  delete labelled;
}

// Whole numbers gain ".0", while 0.1 + 0.2 keeps all its digits because a shorter text would read
// back as a different double.
TEST(SettingsSliderNumbers, AreTheShortestTextWithADigitAfterThePoint) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.5, "0.5"}, {10.0, "10.0"}, {0, "0.0"}, {0.1 + 0.2, "0.30000000000000004"}, {12, "12.0"}, {4.25, "4.25"}};
  for (const auto& c : cases) EXPECT_EQ(TSettingsSlider::numberText(c.value), QString::fromLatin1(c.text)) << c.value;
}

}  // namespace
