// The events screen turns the event filters on when it opens; the filter button at its head counts the
// enabled filters while the master switch is on and takes no space while it is off. The open screen follows a
// switch of language.
#include <gtest/gtest.h>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/loading/loading.notifier.h"
#include "core/message/message.repository.h"
#include "core/update_gate/version_ok.notifier.h"
#include "data/connection/connection.h"
#include "events_fixture.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/events/domain/bloc/event.notifier.h"
#include "features/events/ui/event_filter_button.widget.h"
#include "features/events/ui/events.page.h"
#include "core/locale/localization.h"
#include "support/language_switch.h"
#include "uikit/design/design.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

// Stays in the guest state it starts with, so the filters are handled as for someone who has not
// signed in.
class TFilterButtonAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TFilterButtonAuthentication() : TNotifier(TAuthenticationState::guest()) {}
};

// Answers with a finished future, so the connection check holds up no load.
class TFilterButtonConnection : public TConnection {
 public:
  QFuture<bool> hasInternetAccess() override { return readyFuture(true); }
};

// Puts the events list and the filters on one local store. A filter written through filterRows
// therefore reaches the filter notifier, and from there the button and the list, without the test
// passing it on.
class EventFilterButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    // The design is global and is not removed in TearDown, so only the first test that finds none
    // creates it.
    if (!hasDesign()) {
      auto design = std::make_shared<TDesign>();
      setGlobalDesign(design);
      design->initialize();
    }
    services = buildLocalServices(guestLocalServices());
    storeLocally(*services.powerSync, januaryEventRows());
    events = std::make_unique<EventNotifier>(std::make_shared<TEventsRepository>(services.powerSync, nullptr), err,
                                             std::make_shared<TFilterButtonConnection>());
    filterRows = std::make_shared<TEventFilterRepository>(services.powerSync);
    filters = std::make_unique<EventFilterNotifier>(
        filterRows, std::make_shared<TEventFilterGroupRepository>(services.powerSync),
        TFilterListServices{err, messages, std::make_shared<LoadingNotifier>(),
                            std::make_shared<TFilterButtonAuthentication>(), std::make_shared<VersionOkNotifier>()});
  }
  // The page was given plain pointers to both notifiers, so it is destroyed before them. The
  // navigation hook is global and may still hold a lambda over a finished test's locals, so it is
  // emptied as well.
  void TearDown() override {
    page.reset();
    filters.reset();
    events.reset();
    TEventsNavigation::openFilters() = {};
    setCrashReporting(nullptr);
  }

  void openJanuary2030() {
    page = std::make_unique<TEventsPage>(events.get(), nullptr, filters.get());
    page->resize(420, 800);
    page->show();
    // The page's own first load has to finish before the dates change, so that the tests start
    // from one settled range. ASSERT_TRUE needs a void function, and a failure leaves this helper
    // but not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return events->state().kind == TEventState::Kind::loaded; }));
    await(events->setDate(TAstroDateTime(2030, 1, 1), true));
    await(events->setDate(TAstroDateTime(2030, 2, 28), false));
  }
  // Valid only while page is set; after page.reset() there is nothing to dereference.
  TEventFilterButton& button() { return *page->view()->filterButton(); }
  QStringList shownIds() { return eventIds(events->state().horoscopes); }

  // Members are destroyed in reverse order, so the directory, declared first, outlasts the
  // services that keep their data in it.
  TTempDataDir dir;
  TLocalServices services;
  // Declared before err, whose initializer uses it.
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  std::shared_ptr<TErrorService> err = std::make_shared<TErrorService>(messages);
  std::unique_ptr<EventNotifier> events;
  std::shared_ptr<TEventFilterRepository> filterRows;
  std::unique_ptr<EventFilterNotifier> filters;
  std::unique_ptr<TEventsPage> page;
};

TEST_F(EventFilterButtonTest, TheScreenTurnsTheFiltersOnAndTheButtonCountsTheEnabledOnes) {
  openJanuary2030();
  EXPECT_TRUE(filters->state().filtersEnabled);
  EXPECT_FALSE(button().isHidden());
  EXPECT_EQ(button().text(), "0 filters active");
  EXPECT_EQ(shownIds().size(), 8);

  // A stored filter narrows the list at once: Mars into Aries.
  await(filterRows->createEventFilter(exactFilter({&TPlanet::mars()}, {}, {&TSign::aries()})));
  ASSERT_TRUE(waitUntil([&] { return button().text() == "1 filter active"; }));
  ASSERT_TRUE(waitUntil([&] { return shownIds() == QStringList{"02"}; }));
  // Joined with or_, the second filter widens the list: 02 passes the first one and 06 the second.
  // Mars cannot stand in Aries and Taurus at once, so requiring both would leave nothing.
  await(filterRows->createEventFilter(exactFilter({&TPlanet::mars()}, {}, {&TSign::taurus()},
                                                  TFilterLogicOperator::or_)));
  ASSERT_TRUE(waitUntil([&] { return button().text() == "2 filters active"; }));
  ASSERT_TRUE(waitUntil([&] { return shownIds() == (QStringList{"02", "06"}); }));

  // A switched-off filter no longer counts.
  await(filters->toggleFilter(filters->state().filters.first()));
  // Which of the two filters came first does not matter here: the count drops from 2 to 1 either
  // way.
  ASSERT_TRUE(waitUntil([&] { return button().text() == "1 filter active"; }));

  // The tap opens the filters; with the master switch off the button is gone and the list whole again.
  int opened = 0;
  TEventsNavigation::openFilters() = [&] { ++opened; };
  button().tap();
  EXPECT_EQ(opened, 1);
  // The events notifier is passed along so that the list is reloaded too: all 8 events return
  // although both filters are still stored.
  filters->toggleFiltersEnabled(*events);
  EXPECT_TRUE(button().isHidden());
  ASSERT_TRUE(waitUntil([&] { return shownIds().size() == 8; }));

  // Opened again, the screen turns the switch on again.
  TEventsPage again(events.get(), nullptr, filters.get());
  // The master switch and each filter's own switch are separate. Opening a page sets only the
  // former, so the filter switched off earlier stays off and the button counts 1, not 2.
  ASSERT_TRUE(waitUntil([&] { return filters->state().filtersEnabled; }));
  EXPECT_EQ(again.view()->filterButton()->text(), "1 filter active");
}

TEST_F(EventFilterButtonTest, TheOpenScreenFollowsASwitchOfLanguageAtOnce) {
  // The language is shared by the whole process, so it is remembered here and put back at the end
  // for the tests that follow.
  const QLocale before = TLocalization::current();
  openJanuary2030();
  // This page was needed only to set the date range, which lives in the notifier; the screen under
  // test is built anew below.
  page.reset();
  await(filterRows->createEventFilter(exactFilter({&TPlanet::mars()}, {}, {&TSign::aries()})));
  // The loaded state alone is not enough, since it also holds for the unfiltered list of 8 events.
  const auto loaded = [&] { return events->state().kind == TEventState::Kind::loaded && shownIds() == QStringList{"02"}; };
  const TLanguageSwitchScreen screen{.make = [&] { return new TEventsPage(events.get(), nullptr, filters.get()); },
                                     .settle = [&](QWidget*) { ASSERT_TRUE(waitUntil(loaded, "the filtered events")); },
                                     .size = {420, 800}};
  // The result names the texts that were left behind, so empty means that all of them followed,
  // and a failure prints the ones that did not.
  EXPECT_EQ(textsMissedBySwitches(screen), "");
  TLocalization::setCurrent(before);
}

}  // namespace
