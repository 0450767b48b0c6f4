// The time-zone sheet's list: loading, sorting, search, clearing, the current zone and the row texts.
#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"
#include "support/test_support.h"

namespace {

// Hands the notifier a list function in place of the time-zone database and reads the results back
// through state(). init() fills the list and sets the current zone, and a text set on the search
// controller filters it at once, so no separate call stands between typing and checking. The
// checks within a test share one notifier and build on one another: clearing, for example, is
// checked while the search before it has left no rows.
TEST(TimezoneSelection, LoadsSortedSearchesAndClears) {
  TimezoneSelectionNotifier zones([] {
    return QList<QByteArray>{"Europe/Berlin", "America/New_York", "Africa/Abidjan", "America/Chicago", "Asia/Tokyo"};
  });
  zones.init(QStringLiteral("Europe/Berlin"));
  EXPECT_FALSE(zones.state().isLoading);
  EXPECT_EQ(zones.state().allTimezones,
            (QStringList{"Africa/Abidjan", "America/Chicago", "America/New_York", "Asia/Tokyo", "Europe/Berlin"}));
  EXPECT_EQ(zones.state().currentTimezone, QStringLiteral("Europe/Berlin"));

  // The filter ignores case, while the query is stored as typed: BERLIN finds Europe/Berlin and
  // stays BERLIN.
  zones.searchController().setText(QStringLiteral("BERLIN"));
  EXPECT_EQ(zones.state().filteredTimezones, QStringList{"Europe/Berlin"});
  EXPECT_EQ(zones.state().searchQuery, QStringLiteral("BERLIN"));
  zones.searchController().setText(QStringLiteral("america/"));
  EXPECT_EQ(zones.state().filteredTimezones, (QStringList{"America/Chicago", "America/New_York"}));
  zones.searchController().setText(QStringLiteral("xyz"));
  EXPECT_TRUE(zones.state().filteredTimezones.isEmpty());

  zones.clearSearch();
  EXPECT_TRUE(zones.searchController().text().isEmpty());
  EXPECT_EQ(zones.state().filteredTimezones, zones.state().allTimezones);
  EXPECT_EQ(zones.state().currentTimezone, QStringLiteral("Europe/Berlin"));  // copies keep it

  // Reopening starts with an empty search and the whole list, for the zone the form holds now.
  zones.searchController().setText(QStringLiteral("asia"));
  zones.init(std::nullopt);
  EXPECT_TRUE(zones.state().searchQuery.isEmpty());
  EXPECT_EQ(zones.state().filteredTimezones.size(), 5);
  EXPECT_FALSE(zones.state().currentTimezone.has_value());
}

TEST(TimezoneSelection, AFailingListShowsTheErrorAndKeepsIt) {
  bool fail = true;
  // fail is captured by reference, so one notifier can first fail and then load. The exception
  // must be caught inside init(), and its own text does not reach the state.
  TimezoneSelectionNotifier zones([&] {
    if (fail) throw std::runtime_error("no list");
    return QList<QByteArray>{"Europe/Berlin"};
  });
  zones.init(std::nullopt);
  EXPECT_FALSE(zones.state().isLoading);
  EXPECT_EQ(zones.state().error, QStringLiteral("Failed to load timezones. Please try again."));
  // A search over the list that failed to load must not wipe the message.
  zones.searchTimezones(QStringLiteral("x"));
  EXPECT_TRUE(zones.state().error.has_value());
  fail = false;
  zones.init(std::nullopt);  // the next opening loads again
  EXPECT_FALSE(zones.state().error.has_value());
  EXPECT_EQ(zones.state().allTimezones, QStringList{"Europe/Berlin"});
}

TEST(TimezoneSelection, RowTextFollowsTheGivenDay) {
  // Berlin is an hour further ahead in July than in January, so the offset has to be computed for
  // the day passed in.
  EXPECT_EQ(TimezoneSelectionNotifier::formatTimezoneDisplay(QStringLiteral("Europe/Berlin"), TAstroDateTime::utc(2024, 7, 1)),
            QStringLiteral("Europe/Berlin (UTC +02:00)"));
  EXPECT_EQ(TimezoneSelectionNotifier::formatTimezoneDisplay(QStringLiteral("Europe/Berlin"), TAstroDateTime::utc(2024, 1, 15)),
            QStringLiteral("Europe/Berlin (UTC +01:00)"));
  EXPECT_EQ(TimezoneSelectionNotifier::formatTimezoneDisplay(QStringLiteral("Nowhere/Atlantis")), QStringLiteral("Nowhere/Atlantis"));
  // The real list comes from the time-zone database and holds the usual names.
  TimezoneSelectionNotifier real;
  real.init(std::nullopt);
  EXPECT_TRUE(real.state().allTimezones.contains(QStringLiteral("Europe/Berlin")));
  // The two iterators come from separate state() calls, so both calls must reach the same list.
  EXPECT_TRUE(std::is_sorted(real.state().allTimezones.begin(), real.state().allTimezones.end()));
}

}  // namespace
