// The events' date picker offers the days of the table's events and no others, and opens on a day inside
// them; while the range is unknown every supported year can be picked.
#include <gtest/gtest.h>

#include "features/events/ui/events.page.h"

namespace {

TEST(EventDatePicker, OffersTheEventsDaysAndOpensInsideThem) {
  TEventState state;
  state.firstEventDate = TAstroDateTime(2020, 3, 15, 10, 30);
  state.lastEventDate = TAstroDateTime(2030, 9, 1, 4, 0);
  const TAstroDateTime today(2026, 12, 15);
  struct Case {
    const char* what;
    std::optional<TAstroDateTime> chosen;
    bool isStart;
    TAstroDateTime initial;
  };
  for (const Case& c : {Case{"nothing chosen", std::nullopt, true, TAstroDateTime(2026, 12, 15)},
                        Case{"a day inside", TAstroDateTime(2024, 5, 6, 23, 59), false, TAstroDateTime(2024, 5, 6)},
                        Case{"a day before", TAstroDateTime(1999, 1, 1), true, TAstroDateTime(2020, 3, 15)},
                        Case{"a day after", TAstroDateTime(2031, 1, 1), false, TAstroDateTime(2030, 9, 1)}}) {
    (c.isStart ? state.startTime : state.endTime) = c.chosen;
    const auto range = TEventDateRangeSelection::pickerRange(state, c.isStart, today);
    EXPECT_EQ(range.first, TAstroDateTime(2020, 3, 15)) << c.what;
    EXPECT_EQ(range.last, TAstroDateTime(2030, 9, 1)) << c.what;
    EXPECT_EQ(range.initial, c.initial) << c.what;
  }

  const TEventState unknown;
  const auto wide = TEventDateRangeSelection::pickerRange(unknown, true, today);
  EXPECT_EQ(wide.first.year(), TAstroDateTime::minYear);
  EXPECT_EQ(wide.last.year(), TAstroDateTime::maxYear);
  EXPECT_EQ(wide.initial, today);
}

}  // namespace
