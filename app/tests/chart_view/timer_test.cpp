/*
 * Checks how a chart's moment is stepped through time, first as bare date arithmetic and then
 * through the horoscope, transit and clock steppers. The stepper tests hand over a horoscope,
 * choose a unit or count where needed, step, and compare the published state. Moments are
 * wall-clock values with the zone beside them, so zone scopes are set up to show that the device's
 * zone does not interfere. The horoscope stepper also keeps its horoscope, which decides whether
 * the moment counts as modified and what a reset returns to.
 */
#include <gtest/gtest.h>

#include "chart_view_support.h"
#include "dates/dates_test_support.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "support/test_support.h"
#include "core/locale/localization.h"

namespace {

// The count is a plain amount and the direction is kept apart in forward, which selects adding or
// subtracting.
struct TTimerStepCase {
  const char* label;
  TAstroDateTime from;
  TTimerUnit unit;
  int count;
  bool forward;
  TAstroDateTime expected;
};

}  // namespace

TEST(TimeStepper, StepsAreCalendarAndClockArithmeticOnTheWallClock) {
  // Days that overflow a month are carried on, not clamped: 31 January plus a month is 31
  // February, hence 3 March in 2023 and 2 March in leap year 2024. Month steps drop the seconds,
  // as 10:15:42 becomes 10:15. Years are counted through zero, so -43 plus 50 is 7.
  const TTimerStepCase cases[] = {
      {"month past a short month's end", {2023, 1, 31, 10, 15, 42}, TTimerUnit::month, 1, true, {2023, 3, 3, 10, 15}},
      {"month in a leap year", {2024, 1, 31, 10, 15}, TTimerUnit::month, 1, true, {2024, 3, 2, 10, 15}},
      {"year from a leap day", {2024, 2, 29}, TTimerUnit::year, 1, true, {2025, 3, 1}},
      {"month back over the new year", {2024, 1, 15, 8, 0, 30}, TTimerUnit::month, 1, false, {2023, 12, 15, 8, 0}},
      {"twelve months forward", {2023, 5, 10}, TTimerUnit::month, 12, true, {2024, 5, 10}},
      {"year before the common era", {-43, 3, 15, 12}, TTimerUnit::year, 50, true, {7, 3, 15, 12}},
      // Clock units keep seconds and never meet a zone: a day is 24 hours of the wall clock.
      {"hour into Berlin's spring gap", {2024, 3, 31, 1, 30, 5}, TTimerUnit::hour, 1, true, {2024, 3, 31, 2, 30, 5}},
      {"day over Berlin's autumn change", {2024, 10, 26, 12}, TTimerUnit::day, 1, true, {2024, 10, 27, 12}},
      {"weeks back", {2024, 3, 31, 12}, TTimerUnit::week, 3, false, {2024, 3, 10, 12}},
      {"minutes over midnight", {2024, 12, 31, 23, 58}, TTimerUnit::minute, 5, true, {2025, 1, 1, 0, 3}},
  };
  for (const TTimerStepCase& c : cases) {
    const TAstroDateTime got = c.forward ? TTimerNotifier::addDuration(c.from, c.unit, c.count)
                                         : TTimerNotifier::subtractDuration(c.from, c.unit, c.count);
    EXPECT_EQ(got, c.expected) << c.label << ": " << got.toIso8601String().toStdString();
  }
}

// The device's daylight-saving change must not move the clock of a chart: three weeks from noon stay at noon,
// here for a New York chart stepped on a device in Berlin (both zones change their clocks in between).
TEST(TimeStepper, DeviceZoneDoesNotShiftTheChartsClock) {
  TLocalZoneScope berlin("Europe/Berlin");
  HoroscopeTimerNotifier timer;
  timer.setHoroscope(makeChartHoroscope("Ada", {2024, 3, 10, 12}, THoroscopeType::natal, "America/New_York"));
  // The count arrives as text, the way the count field supplies it.
  timer.setNumUnits("3");
  timer.setSelectedUnit(TTimerUnit::week);
  ASSERT_TRUE(timer.increment());
  EXPECT_EQ(timer.state().dateTime, TAstroDateTime(2024, 3, 31, 12));
  EXPECT_EQ(timer.state().timezone, "America/New_York");
}

TEST(TimeStepper, StepsBeyondTheSupportedDatesAreRefused) {
  struct TLimitCase {
    const char* label;
    TAstroDateTime from;
    bool forward;
    TTimerUnit unit;
    // Both limits are themselves allowed, and they are moments, not whole days: 30 December at
    // noon plus a day is 31 December at noon, already past the upper limit at midnight.
    std::optional<TAstroDateTime> expected;  // absent: refused
  } cases[] = {
      {"later on the last day", {3000, 12, 30, 12}, true, TTimerUnit::day, std::nullopt},
      {"exactly onto the upper limit", {3000, 12, 30}, true, TTimerUnit::day, TAstroDateTime(3000, 12, 31)},
      {"a year past the upper limit", {3000, 1, 1}, true, TTimerUnit::year, std::nullopt},
      {"before the lower limit", {-2999, 1, 1, 0, 30}, false, TTimerUnit::hour, std::nullopt},
      {"exactly onto the lower limit", {-2999, 1, 1, 1}, false, TTimerUnit::hour, TAstroDateTime(-2999, 1, 1)},
  };
  for (const TLimitCase& c : cases) {
    TransitTimerNotifier timer;
    timer.setHoroscope(makeChartHoroscope("Limit", c.from, THoroscopeType::transit));
    timer.setSelectedUnit(c.unit);
    int published = 0;
    // Connected after the setup, so only notifications from the step itself are counted.
    QObject::connect(&timer, &TNotifierBase::changed, &timer, [&] { ++published; });
    const bool taken = c.forward ? timer.increment() : timer.decrement();
    EXPECT_EQ(taken, c.expected.has_value()) << c.label;
    // A refused step leaves the moment untouched, returns false and notifies nobody.
    EXPECT_EQ(timer.state().dateTime, c.expected.value_or(c.from)) << c.label;
    EXPECT_EQ(published, c.expected ? 1 : 0) << c.label;
  }

  // A negative count does not carry a forward step below the lower limit either.
  TransitTimerNotifier timer;
  timer.setHoroscope(makeChartHoroscope("Limit", {-2999, 1, 1, 0, 30}, THoroscopeType::transit));
  // A count of -1 makes increment move backwards, so the lower limit has to be checked on forward
  // steps too.
  timer.setNumUnits("-1");
  EXPECT_FALSE(timer.increment());
}

TEST(TimeStepper, CountFieldTextSetsTheStepAndIsWrittenBackOnAStep) {
  struct TCountCase {
    const char* text;
    TAstroDateTime expected;
    const char* fieldAfter;
  } cases[] = {
      {"", {2024, 1, 1, 13}, "1"},
      {"abc", {2024, 1, 1, 13}, "1"},
      {"007", {2024, 1, 1, 19}, "7"},
      {"0", {2024, 1, 1, 12}, "0"},
  };
  for (const TCountCase& c : cases) {
    ClockTimerNotifier timer;
    timer.setHoroscope(makeChartHoroscope("Clock", {2024, 1, 1, 12}, THoroscopeType::clock));
    // The field and the stepper are fed separately. The step then writes the parsed count back,
    // which turns 007 into 7.
    timer.numUnitsController().setText(c.text);
    timer.setNumUnits(c.text);
    EXPECT_TRUE(timer.increment()) << c.text;
    EXPECT_EQ(timer.state().dateTime, c.expected) << c.text;
    EXPECT_EQ(timer.numUnitsController().text(), c.fieldAfter) << c.text;
  }
}

TEST(TimeStepper, HoroscopeStepperTellsWhetherTheMomentLeftItsHoroscope) {
  HoroscopeTimerNotifier timer;
  const THoroscope ada = makeChartHoroscope("Ada", {1990, 6, 15, 14, 30});
  timer.setSelectedUnit(TTimerUnit::day);
  timer.setHoroscope(ada);
  EXPECT_FALSE(timer.state().isModified);
  EXPECT_EQ(timer.state().location, "Berlin");

  timer.increment();
  EXPECT_TRUE(timer.state().isModified);
  // Modified is a comparison with the kept horoscope's moment, not a flag raised by stepping, so
  // returning to that moment clears it.
  timer.decrement();
  EXPECT_FALSE(timer.state().isModified) << "back on the horoscope's moment";

  // Zone and place alone are no change of the moment; date and time are.
  timer.setTimezone("Asia/Tokyo");
  timer.setLocation("Tokyo", 139.69);
  EXPECT_FALSE(timer.state().isModified);
  timer.setTime(QTime(9, 5));
  EXPECT_EQ(timer.state().dateTime, TAstroDateTime(1990, 6, 15, 9, 5));
  // Only the date is taken from the argument; the time set just before, 9:05, survives.
  timer.setDate(TAstroDateTime(-100, 2, 3));
  EXPECT_EQ(timer.state().dateTime, TAstroDateTime(-100, 2, 3, 9, 5));
  EXPECT_TRUE(timer.state().isModified);

  timer.reset();
  EXPECT_EQ(timer.state().dateTime, ada.timeStamp());
  EXPECT_EQ(timer.state().timezone, "Europe/Berlin");
  EXPECT_EQ(timer.state().location, "Berlin");
  EXPECT_EQ(timer.state().longitude, ada.longitude()) << "the place's longitude comes back with its name";
  EXPECT_FALSE(timer.state().isModified);
  EXPECT_EQ(timer.state().unit, TTimerUnit::day) << "the step size stays";

  // Saving the moved moment keeps the new horoscope.
  timer.increment();
  // The kept horoscope now has the stepped moment, so the two agree again.
  timer.setHoroscope(ada.copyWith({.timeStamp = timer.state().dateTime}));
  EXPECT_FALSE(timer.state().isModified);
}

TEST(TimeStepper, TransitAndClockSteppersKeepNothingAndResetToNow) {
  TLocalZoneScope tokyo("Asia/Tokyo");
  TransitTimerNotifier transit;
  transit.setHoroscope(makeChartHoroscope("Transit", {2001, 1, 1}, THoroscopeType::transit));
  transit.increment();
  // With no horoscope kept there is nothing to compare against, so a step never marks the state as
  // modified.
  EXPECT_FALSE(transit.keptHoroscope().has_value());
  EXPECT_FALSE(transit.state().isModified);

  // The clock runs on during the reset, so its result is bracketed between a reading before and
  // one after.
  const TAstroDateTime before = TAstroDateTime::currentLocal();
  transit.reset();
  EXPECT_GE(transit.state().dateTime, before);
  EXPECT_LE(transit.state().dateTime, TAstroDateTime::currentLocal());
  EXPECT_EQ(transit.state().timezone, "Asia/Tokyo");
  EXPECT_TRUE(transit.state().location.isEmpty());
  EXPECT_FALSE(transit.state().isModified);

  // The horoscope stepper has nothing to return to before it keeps a horoscope.
  HoroscopeTimerNotifier horoscope;
  horoscope.setTimezone("UTC +05:30");
  // Must leave the state alone: the zone set above survives instead of being replaced by the
  // device's.
  horoscope.reset();
  EXPECT_EQ(horoscope.state().timezone, "UTC +05:30");
}

TEST(TimeStepper, UnitNamesFollowTheCount) {
  TLocalization::setCurrent(QLocale(QLocale::German));
  EXPECT_EQ(timerUnitName(TTimerUnit::week, 1), "Woche");
  EXPECT_EQ(timerUnitName(TTimerUnit::week, 3), "Wochen");
  TLocalization::setCurrent(QLocale(QLocale::English));
  // Zero takes the plural, as in English speech; only a count of one gives the singular.
  EXPECT_EQ(timerUnitName(TTimerUnit::hour, 0), "Hours");
  EXPECT_EQ(timerUnitName(TTimerUnit::minute, 1), "Minute");
}
