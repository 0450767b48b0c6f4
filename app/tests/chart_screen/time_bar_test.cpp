// The time bar: steps with their count and unit, the moment it hands to the chart, reset and save, holding a
// step button, closing; and the mend for a save without a stored horoscope.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "chart_screen/chart_screen_fixture.h"
#include "features/chart/domain/bloc/timer/chart_steppers.h"
#include "features/import_export/import_export_pages.h"
#include "features/chart/ui/chart_page.strings.h"
#include "features/chart/ui/chart_viewer.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "core/utils/timer.h"

namespace {

// QLineEdit::setText() emits textChanged but not textEdited, which Qt keeps for the user's own
// typing. The signal is therefore sent by hand after the text is in place, so that code listening
// for typed input runs too.
void timeBarType(QLineEdit* field, const QString& text) {
  field->setText(text);
  emit field->textEdited(text);
}

// Sends one half of a left click to the widget's centre. The buttons argument lists what is held
// after the event, so a press carries the left button and a release none. sendEvent() delivers
// before it returns, so the event may live on the stack and the caller can check the result at
// once.
void timeBarMouse(QWidget* widget, QEvent::Type type) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

class TimeBar : public ChartScreenTest {};

// The stepper changes within the call, while the chart is calculated afterwards. Stepper and bar
// are therefore checked directly and the chart through waitForChart().
TEST_F(TimeBar, StepsByTheCountAndUnitAndTheChartFollowsTheMoment) {
  const THoroscope ada = chartScreenHoroscope("Ada");
  select(ada);
  TTransitTimerBar bar(*horoscopeTimer, this->bar());
  TTimeControl* control = bar.timeControl();
  THoroscopeInfoBar* info = bar.infoBar();
  EXPECT_FALSE(info->isResetEnabled());
  EXPECT_FALSE(info->isSaveEnabled());
  EXPECT_EQ(control->unitDropdown()->itemText(1), "Hour");

  // The menu's wording follows the typed count: one gives "Hour", three gives "Hours". The step
  // then adds 3 hours to the stored 14:30, which makes 17:30 on the same day.
  timeBarType(control->numberField(), "3");
  EXPECT_EQ(control->unitDropdown()->itemText(1), "Hours");
  control->stepForward();
  const TAstroDateTime later(1990, 6, 15, 17, 30);
  EXPECT_EQ(horoscopeTimer->state().dateTime, later);
  EXPECT_TRUE(waitForChart([&](const TChartLoadedState& c) { return c.horoscope.timeStamp() == later; }));
  // Moved away from the stored moment: shown in red, with reset and save on.
  EXPECT_TRUE(info->isResetEnabled());
  EXPECT_TRUE(info->isSaveEnabled());
  EXPECT_EQ(info->momentText()->palette().color(QPalette::WindowText), QColor(Qt::red));

  // Reset goes back to the stored moment, and with nothing left to undo or store both buttons turn
  // off again.
  info->resetButton()->click();
  EXPECT_EQ(horoscopeTimer->state().dateTime, ada.timeStamp());
  EXPECT_TRUE(waitForChart([&](const TChartLoadedState& c) { return c.horoscope.timeStamp() == ada.timeStamp(); }));
  EXPECT_FALSE(info->isResetEnabled());
  EXPECT_FALSE(info->isSaveEnabled());
}

TEST_F(TimeBar, AnEmptyCountStepsByOneAndShowsOneAgainAndZeroKeepsTheMoment) {
  select(chartScreenHoroscope("Ada"));
  TTransitTimerBar bar(*horoscopeTimer, this->bar());
  TTimeControl* control = bar.timeControl();
  // The day has to be set in the menu and in the stepper before stepping, since the expected
  // moments below count in days.
  control->unitDropdown()->setValue(int(TTimerUnit::day));
  horoscopeTimer->setSelectedUnit(TTimerUnit::day);

  // An empty field counts as one: 15 June becomes 16 June at the same time of day, and the step
  // writes the 1 back into the field.
  timeBarType(control->numberField(), "");
  control->stepForward();
  EXPECT_EQ(horoscopeTimer->state().dateTime, TAstroDateTime(1990, 6, 16, 14, 30));
  EXPECT_EQ(control->numberField()->text(), "1");

  // Zero is taken as typed, unlike the empty field: the step back leaves 16 June where it is
  // instead of returning to 15 June.
  timeBarType(control->numberField(), "0");
  control->stepBack();
  EXPECT_EQ(horoscopeTimer->state().dateTime, TAstroDateTime(1990, 6, 16, 14, 30));
}

TEST_F(TimeBar, WithTransitsTheTransitMomentMovesAndResetStaysOn) {
  select(chartScreenHoroscope("Ada"));
  chartNotifier->setTransitView();
  ASSERT_TRUE(waitForChart([](const TChartLoadedState& c) { return c.transitPlanets.has_value(); }));
  // The transit stepper is given the chart's transit horoscope before the bar is built on it, so
  // the bar starts from the moment the chart shows.
  transitTimer->setHoroscope(chartNotifier->transitHoroscope());
  TTransitTimerBar bar(*transitTimer, this->bar());
  // Reset is on here although the stepper is not modified, in contrast to the bar of a natal
  // chart, where it waits for a change.
  EXPECT_TRUE(bar.infoBar()->isResetEnabled());
  EXPECT_FALSE(transitTimer->state().isModified);
  EXPECT_EQ(bar.infoBar()->placeText()->text(), "Unknown location");

  const TAstroDateTime before = transitTimer->state().dateTime;
  bar.timeControl()->stepForward();
  // The transit moment is not a fixed date in this test, so the expected value is worked out from
  // the one read before the step.
  const TAstroDateTime after = TTimerNotifier::addDuration(before, TTimerUnit::hour, 1);
  EXPECT_TRUE(waitForChart([&](const TChartLoadedState& c) {
    return c.transitHoroscope && c.transitHoroscope->timeStamp() == after && c.secondaryChartData;
  }));
  EXPECT_EQ(chart().horoscope.timeStamp(), TAstroDateTime(1990, 6, 15, 14, 30));  // the natal chart stays
  EXPECT_TRUE(bar.infoBar()->isResetEnabled());
}

TEST_F(TimeBar, HoldingAStepButtonRepeatsEvery100MsOnceHeldFor300Ms) {
  select(chartScreenHoroscope("Ada"));
  TTransitTimerBar bar(*horoscopeTimer, this->bar());
  // Size and layout are needed before the mouse events, because timeBarMouse() takes the button's
  // centre from its current size.
  bar.resize(420, 120);
  bar.show();
  TManualClock clock;
  QWidget* forward = bar.timeControl()->forwardButton();

  // The first delay of 300 ms starts the repeats, which step every 100 ms from then on.
  timeBarMouse(forward, QEvent::MouseButtonPress);
  // The first step is due at 300 + 100 = 400 ms, so one millisecond earlier the moment is still
  // 14:30.
  clock.advance(399);
  EXPECT_EQ(horoscopeTimer->state().dateTime, TAstroDateTime(1990, 6, 15, 14, 30));
  // The clock now stands at 399 + 601 = 1000 ms. That makes seven steps of an hour, from 14:30 to
  // 21:30.
  clock.advance(601);  // steps at 400, 500, … 1000 ms
  EXPECT_EQ(horoscopeTimer->state().dateTime, TAstroDateTime(1990, 6, 15, 21, 30));
  timeBarMouse(forward, QEvent::MouseButtonRelease);  // the click's own step, and the repeats end
  // Another second passes without a step: 22:30 is the seven repeats plus the one step of the
  // click.
  clock.advance(1000);
  const TAstroDateTime last(1990, 6, 15, 22, 30);
  EXPECT_EQ(horoscopeTimer->state().dateTime, last);
  // Only the newest of the overlapping recalculations is shown.
  EXPECT_TRUE(waitForChart([&](const TChartLoadedState& c) { return c.horoscope.timeStamp() == last; }));
}

TEST_F(TimeBar, SavingWithoutAStoredHoroscopeSaysSoAndKeepsTheMomentMarked) {
  select(chartScreenHoroscope("Ada"));
  auto fresh = std::make_shared<HoroscopeTimerNotifier>();  // keeps no horoscope
  // Setting a date is enough to turn save on, even though this stepper has no horoscope to save it
  // to.
  fresh->setDate(TAstroDateTime(1990, 6, 20, 0, 0));
  TTransitTimerBar bar(*fresh, this->bar());
  ASSERT_TRUE(bar.infoBar()->isSaveEnabled());

  bar.infoBar()->save();
  EXPECT_EQ(posted, QStringList{TTranslatable(TChartPageStrings::nothing_saved).en()});
  EXPECT_FALSE(fresh->keptHoroscope().has_value());
}

TEST_F(TimeBar, EditingFromTheBarMovesTheChartAndTheStepperAndStoresNothing) {
  const THoroscope ada = chartScreenHoroscope("Ada");
  select(ada);
  // The row count is taken before the edit and compared at the end, which shows that the edit
  // added no horoscope to the database.
  const int stored = await(db->execute("SELECT count(*) AS n FROM horoscopes")).first().value("n").toInt();
  const TAstroDateTime moved(1991, 2, 3, 4, 5);
  applyTimerEdit(*chartNotifier, horoscopeTimer.get(),
                 ada.copyWith({.timeStamp = moved, .timezone = "Europe/Paris", .location = "Paris", .latitude = 48.8566,
                               .longitude = 2.3522}));
  EXPECT_TRUE(waitForChart([&](const TChartLoadedState& c) { return c.horoscope.timeStamp() == moved && c.horoscope.location() == "Paris"; }));
  ASSERT_TRUE(waitUntil([&] { return horoscopeTimer->state().dateTime == moved; }));
  EXPECT_EQ(horoscopeTimer->state().location, "Paris");
  EXPECT_EQ(await(db->execute("SELECT count(*) AS n FROM horoscopes")).first().value("n").toInt(), stored);

  // The edit button opens the edit page in the side panel.
  openTimerEditPage(*chartNotifier, *horoscopeTimer, *navigator, nullptr);
  ASSERT_TRUE(navigator->state().currentPage);
  EXPECT_EQ(navigator->state().currentPage->name(), "edit_horoscope");
}

TEST_F(TimeBar, ClosingSlidesOutBeforeThePanelCloses) {
  select(chartScreenHoroscope("Ada"));
  chartNotifier->toggleTimer();
  ASSERT_TRUE(chart().isTimerOpen);
  TTransitTimerBar bar(*horoscopeTimer, this->bar());
  bar.close();
  // Closing only starts the slide, so the chart's state still says open right after the call. It
  // changes once the bar is fully out, at offset 1.
  EXPECT_TRUE(chart().isTimerOpen);
  EXPECT_TRUE(waitForChart([](const TChartLoadedState& c) { return !c.isTimerOpen; }));
  EXPECT_DOUBLE_EQ(bar.offset(), 1);
}

TEST_F(TimeBar, OnTheDesktopTheWheelKeepsClearOfTheBar) {
  select(chartScreenHoroscope("Ada"));
  TChartViewBody body(screen(), true);
  body.resize(900, 700);
  EXPECT_EQ(body.viewer()->geometry().height(), 700);
  chartNotifier->toggleTimer();
  ASSERT_TRUE(waitForChart([](const TChartLoadedState& c) { return c.isTimerOpen; }));
  ASSERT_NE(body.timerBar(), nullptr);
  // One pixel more makes this a real resize; Qt sends no resize event when the size stays the
  // same.
  body.resize(900, 701);  // lays out again, as the window does
  // The bar's geometry is relative to its own parent, so it is mapped into the body before it is
  // compared with the viewer.
  const QRect bar(body.timerBar()->mapTo(&body, QPoint(0, 0)), body.timerBar()->size());
  EXPECT_GT(bar.height(), 0);
  EXPECT_LE(body.viewer()->geometry().bottom(), bar.top());
  chartNotifier->toggleTimer();
  ASSERT_TRUE(waitForChart([](const TChartLoadedState& c) { return !c.isTimerOpen; }));
  // With the bar gone the viewer takes back the body's whole height, now 701.
  EXPECT_EQ(body.viewer()->geometry().height(), 701);
}

TEST_F(TimeBar, AfterShareAndExportTheBarShowsTheSharedChartWhole) {
  // The desktop starts on a clock chart, whose bar opens by itself with the clock's time.
  TChartSteppers steppers(*chartNotifier, *horoscopeTimer, *transitTimer, *clockTimer);
  await(chartNotifier->selectHoroscope(chartScreenHoroscope("Now", THoroscopeType::clock),
                                       configurations->state().currentConfiguration, themes->state().currentTheme,
                                       {.reCalculate = true}));
  TChartViewBody body(screen(), true);
  body.resize(900, 700);
  body.show();
  // The clock's bar must be up before the body is hidden, so that the later checks see a change
  // from one stepper to another.
  ASSERT_TRUE(waitUntil([&] { return body.timerBar() && body.timerBar()->isVisible(); }, "the clock's time bar"));

  // The share and export page covers the chart and shows the horoscope there without going to it.
  body.hide();
  const THoroscope bea = chartScreenHoroscope("Bea").copyWith({.timeStamp = TAstroDateTime(1985, 3, 2, 7, 5)});
  await(TShareExportPage::navigateTo(&body, {bea}, chartNotifier.get()));
  body.show();
  drainEvents();

  ASSERT_NE(body.timerBar(), nullptr);
  // Comparing addresses shows that the bar now works on the horoscope's stepper and no longer on
  // the clock's.
  EXPECT_EQ(body.timerBar()->property("stepper").value<void*>(), static_cast<void*>(horoscopeTimer.get()));
  EXPECT_EQ(horoscopeTimer->state().dateTime, bea.timeStamp());
  EXPECT_EQ(horoscopeTimer->keptHoroscope(), std::optional(bea));
  const QRect bar(body.timerBar()->mapTo(&body, QPoint(0, 0)), body.timerBar()->size());
  // The bar has the full height it asks for and lies wholly inside the body, so it is neither
  // squeezed nor cut off after the change made while hidden.
  EXPECT_EQ(bar.height(), body.timerBar()->sizeHint().height());
  EXPECT_TRUE(body.rect().contains(bar)) << bar.y() << "+" << bar.height() << " in " << body.height();
  EXPECT_LE(body.viewer()->geometry().bottom(), bar.top());
}
