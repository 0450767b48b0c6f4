/*
 * Drives the events list first through its notifier alone, then through the screen that shows it.
 * Both work on a local table with a few events around January 2030 and 45 daily Moon ingresses
 * from March 2031, shown in pages of 20. Changing a date or the filters starts again from the
 * first page, while loadMore appends to what is there. Tests await the returned future before they
 * read the state, and a scripted connection lets them go offline or hold a load open halfway. The
 * screen's fixture builds on the notifier's and adds a view that observes the same notifier.
 */
#include <gtest/gtest.h>

#include <QPromise>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "core/utils/async.h"
#include "events_fixture.h"
#include "features/events/domain/bloc/event.notifier.h"
#include "features/events/ui/events.page.h"
#include "uikit/design/design.h"
#include "astro/dates/date_time.extension.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

// Answers online at once, or once with a future the test finishes.
class TEventsTestConnection : public TConnection {
 public:
  // A pending answer serves one call: it is copied out and cleared before it is returned, so the
  // next call is answered from online again. The copy shares its result with the test's promise,
  // so finishing the promise still reaches the caller.
  QFuture<bool> hasInternetAccess() override {
    if (pending) {
      QFuture<bool> answer = *pending;
      pending.reset();
      return answer;
    }
    return readyFuture(online);
  }
  std::optional<QFuture<bool>> pending;
  bool online = true;
};

// The events list on a local copy of the table (no backend client), with a scripted connection.
class EventNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    services = buildLocalServices(plainLocalServices());
    // The two groups lie more than a year apart, so a date range can pick one without the other:
    // the January rows for a short list, the ingresses for several pages.
    storeLocally(*services.powerSync, januaryEventRows() + moonIngressRows(45));
    repository = std::make_shared<TEventsRepository>(services.powerSync, nullptr);
    errors = std::make_shared<TErrorService>(std::make_shared<TMessageRepository>());
    connection = std::make_shared<TEventsTestConnection>();
    notifier = std::make_unique<EventNotifier>(repository, errors, connection);
  }
  void TearDown() override {
    notifier.reset();
    setCrashReporting(nullptr);
  }

  // Covers all 45 ingresses, one a day from 1 March to 14 April. Each call is awaited, so the load
  // for the new start is over before the end changes.
  void showMarch2031() {
    await(notifier->setDate(TAstroDateTime(2031, 3, 1), true));
    await(notifier->setDate(TAstroDateTime(2031, 5, 1), false));
  }

  // A location filter every event passes: the Sun stands in some sign.
  static TEventFilter sunInAnySign() {
    TEventFilter filter;
    filter.selectedPlanets1 = {&TPlanet::sun()};
    for (const TSign* sign : TSign::instances()) filter.selectedValues << sign;
    // With every sign selected, any place of the Sun matches. The rows describe the Moon, so the
    // Sun's sign has to come from a calculated chart, which makes this a computed filter that
    // rejects nothing.
    filter.whereType = THoroscopeFilterWhereType::any_of_x_places;
    filter.whatType = THoroscopeFilterWhatType::any_of_x;
    return filter;
  }

  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TEventsRepository> repository;
  std::shared_ptr<TErrorService> errors;
  std::shared_ptr<TEventsTestConnection> connection;
  std::unique_ptr<EventNotifier> notifier;
};

}  // namespace

TEST_F(EventNotifierTest, PagesAreLoadedWhileScrollingUntilAllAreThere) {
  EXPECT_TRUE(notifier->state().isInitial());
  // The loading states have passed by the time an awaited call returns, so each change is recorded
  // as it happens.
  QList<TEventStateKind> kinds;
  QObject::connect(notifier.get(), &TNotifierBase::changed, [&] { kinds << notifier->state().kind; });
  await(notifier->loadInitialEvents());
  showMarch2031();
  const TEventState& state = notifier->state();
  EXPECT_EQ(state.kind, TEventStateKind::loaded);
  EXPECT_EQ(state.horoscopes.size(), 20);
  EXPECT_TRUE(state.hasMore);
  // This is the first event of the whole table, not of the chosen range: the range begins in March
  // 2031, the date is in January 2030.
  EXPECT_EQ(state.firstEventDate, TAstroDateTime::utc(2030, 1, 4, 10));
  EXPECT_TRUE(kinds.contains(TEventStateKind::loading));

  // The first page holds 20 events. This call brings 40 and page 1; the next adds the remaining 5,
  // which makes 45 and ends the paging.
  await(notifier->loadMore());
  EXPECT_EQ(notifier->state().currentPage, 1);
  await(notifier->loadMore());
  EXPECT_EQ(notifier->state().horoscopes.size(), 45);
  EXPECT_FALSE(notifier->state().hasMore);
  EXPECT_EQ(notifier->state().totalCount, 45);
  EXPECT_FALSE(notifier->canLoadMore());
  EXPECT_TRUE(kinds.contains(TEventStateKind::loadingMore));

  // A cleared start is absent; the query then runs from now.
  await(notifier->setDate(std::nullopt, true));
  EXPECT_FALSE(notifier->state().startTime);
}

TEST_F(EventNotifierTest, NoConnectionKeepsTheEventsAndARetryLoadsAgain) {
  showMarch2031();
  ASSERT_EQ(notifier->state().horoscopes.size(), 20);
  connection->online = false;
  await(notifier->loadMore());
  // A failed page changes the kind and the error but leaves the 20 rows in place, and the loading
  // flag must be down again.
  EXPECT_EQ(notifier->state().kind, TEventStateKind::error);
  EXPECT_EQ(notifier->state().error, TEventListError::noInternetConnection);
  EXPECT_EQ(notifier->state().horoscopes.size(), 20);
  EXPECT_FALSE(notifier->state().isLoadingMoreEvents);

  connection->online = true;
  // A refresh starts from the first page, so the count is 20 again and not 40.
  await(notifier->refreshList());
  EXPECT_EQ(notifier->state().kind, TEventStateKind::loaded);
  EXPECT_EQ(notifier->state().error, TEventListError::none);
  EXPECT_EQ(notifier->state().horoscopes.size(), 20);
}

TEST_F(EventNotifierTest, ComputedFiltersAreEvaluatedOnTheDeviceOnCachedCharts) {
  showMarch2031();
  TEventFilter aries = exactFilter({&TPlanet::moon()}, {}, {&TSign::aries()});
  await(notifier->updateFilters({aries}));
  // The rows pass through the twelve signs one a day, so Aries returns every twelfth day; the next
  // would be day 49, past the 45 rows.
  EXPECT_EQ(notifier->state().horoscopes.size(), 4);  // days 1, 13, 25, 37

  // 25 events pass a computed filter: 20, then 5 more.
  await(notifier->setDate(TAstroDateTime(2031, 3, 25, 12), false));
  await(notifier->updateFilters({sunInAnySign()}));
  EXPECT_EQ(notifier->state().horoscopes.size(), 20);
  EXPECT_TRUE(notifier->state().hasMore);
  // Only 20 events are shown, yet 25 charts are cached: the filter has already run over the whole
  // range, so loadMore can take the last 5 without calculating.
  const qsizetype charts = notifier->dataCache().size();
  EXPECT_EQ(charts, 25);
  await(notifier->loadMore());
  EXPECT_EQ(notifier->state().horoscopes.size(), 25);
  EXPECT_FALSE(notifier->state().hasMore);
  EXPECT_EQ(notifier->state().totalCount, 25);
  EXPECT_EQ(notifier->dataCache().size(), charts);  // nothing calculated twice

  // A disabled filter takes no part.
  TEventFilter disabled = aries;
  disabled.enabled = false;
  await(notifier->updateFilters({disabled}));
  EXPECT_EQ(notifier->state().horoscopes.size(), 20);
  // A disabled filter stays in the applied list although it has no effect; the 20 rows above are
  // the unfiltered first page.
  EXPECT_EQ(notifier->appliedFilters(), QList<TEventFilter>{disabled});
}

TEST_F(EventNotifierTest, SelectionIsKeptByIdAndChartsAreCached) {
  showMarch2031();
  const THoroscope first = notifier->state().horoscopes.at(0);
  const THoroscope second = notifier->state().horoscopes.at(1);
  notifier->selectEvent(first);
  // Selecting an event again must not add it twice: three calls leave two entries.
  notifier->selectEvent(first);
  notifier->selectEvent(second);
  EXPECT_EQ(notifier->state().selectedHoroscopes.size(), 2);
  // Another object with the same id deselects it.
  const THoroscope sameId = eventOf(first)->toHoroscope();
  notifier->deselectEvent(sameId);
  EXPECT_FALSE(notifier->isEventSelected(first));
  EXPECT_TRUE(notifier->isEventSelected(second));
  notifier->clearSelectedHoroscopes();
  EXPECT_TRUE(notifier->state().selectedHoroscopes.isEmpty());

  const auto chart = notifier->getChartData(first, notifier->chartConfiguration());
  ASSERT_TRUE(chart);
  EXPECT_TRUE(notifier->dataCache().hasHoroscopeData(first));
}

TEST_F(EventNotifierTest, AnOlderLoadThatFinishesLastPublishesNothing) {
  showMarch2031();
  // The next load's connection check answers only when the test says so.
  auto pending = std::make_shared<QPromise<bool>>();
  // Started but without a result, the promise keeps the connection check open, and the load that
  // asked waits there.
  pending->start();
  connection->pending = pending->future();
  // Not awaited here, because it cannot finish before the promise does. It has already used up the
  // pending answer, so the next load gets an immediate one.
  QFuture<void> older = notifier->loadMore();
  // A newer range loads at once: the first ten days of March.
  await(notifier->setDate(TAstroDateTime(2031, 3, 10, 12), false));
  ASSERT_EQ(notifier->state().horoscopes.size(), 10);
  // The older load resumes only now, with a further page of the former range. Had it been
  // published, the ten events and page 0 of the newer range would change.
  pending->addResult(true);
  pending->finish();
  await(older);
  EXPECT_EQ(notifier->state().horoscopes.size(), 10);
  EXPECT_EQ(notifier->state().currentPage, 0);
  EXPECT_FALSE(notifier->state().isLoadingMoreEvents);
}

namespace {

// The screen on the same list, in a window.
class EventScreenTest : public EventNotifierTest {
 protected:
  // The base goes first because the view is built on its notifier.
  void SetUp() override {
    EventNotifierTest::SetUp();
    if (!hasDesign()) {
      auto design = std::make_shared<TDesign>();
      setGlobalDesign(design);
      design->initialize();
    }
    view = std::make_unique<TEventsView>(notifier.get());
    view->resize(420, 800);
    view->show();
  }
  // The reverse of SetUp: the view goes while the notifier it observes still exists, and the base
  // destroys the notifier last. The chart hook is global and may hold a lambda over a test's
  // locals, so it is emptied in between.
  void TearDown() override {
    view.reset();
    TEventsNavigation::openChart() = {};
    EventNotifierTest::TearDown();
  }
  TEventList& list() { return *view->list(); }

  std::unique_ptr<TEventsView> view;
};

}  // namespace

TEST_F(EventScreenTest, TheListShowsLoadingErrorsRowsAndWhatFollowsThem) {
  // The first page: only the loading indicator (the list follows the state before this test's observer does).
  QList<bool> loadingShown;
  // The view is the context object, so the connection ends with it. An entry is true only if the
  // indicator shows and no row does; a single true below means there was exactly one loading
  // state.
  QObject::connect(notifier.get(), &TNotifierBase::changed, view.get(), [&] {
    if (notifier->state().isLoading()) loadingShown << (list().showsLoading() && list().tiles().isEmpty());
  });
  await(notifier->loadInitialEvents());
  EXPECT_EQ(loadingShown, QList<bool>{true});
  EXPECT_FALSE(list().showsLoading());
  // No connection and no events: the error view; Retry loads from the first page.
  connection->online = false;
  await(notifier->refreshList());
  EXPECT_TRUE(list().showsErrorView());
  connection->online = true;
  list().retry();
  // retry() is not awaited, so the test polls the state until the load is through.
  ASSERT_TRUE(waitUntil([&] { return notifier->state().kind == TEventStateKind::loaded; }));
  EXPECT_FALSE(list().showsErrorView());
  // January 2030 holds 8 events with the first of February: no further page.
  await(notifier->setDate(TAstroDateTime(2030, 1, 1), true));
  await(notifier->setDate(TAstroDateTime(2030, 2, 28), false));
  EXPECT_EQ(list().tiles().size(), 8);
  EXPECT_TRUE(list().notes().contains("All events loaded"));
  EXPECT_EQ(view->dates()->startText(), TDateTimeExtension::toLocalizedAstroDisplayString(TAstroDateTime(2030, 1, 1)));

  // The end now lies a year before the start, so no event can match; the list says so in a note
  // and shows no rows.
  await(notifier->setDate(TAstroDateTime(2029, 1, 1), false));
  EXPECT_TRUE(list().tiles().isEmpty());
  EXPECT_EQ(list().notes(), QStringList{"No events found"});
}

TEST_F(EventScreenTest, ATapOpensTheChartUnlessEventsAreSelected) {
  QList<QString> opened;
  TEventsNavigation::openChart() = [&](const THoroscope& h, const std::optional<TChartData>& chart) {
    // Counts a tap only if a chart came with the event, so the test also proves that the chart was
    // calculated before opening.
    if (chart) opened << h.id();
  };
  await(notifier->setDate(TAstroDateTime(2030, 1, 1), true));
  await(notifier->setDate(TAstroDateTime(2030, 2, 28), false));
  ASSERT_EQ(list().tiles().size(), 8);
  list().tiles().at(0)->tap();
  EXPECT_EQ(opened.size(), 1);

  // The first long press starts the selection. The tap on row 2 and the long press on row 3 then
  // add to it, which makes 3, and pressing row 3 again takes it back to 2. None of this opens a
  // chart.
  list().tiles().at(1)->longPress();
  EXPECT_TRUE(view->appBar()->showsSelection());
  list().tiles().at(2)->tap();  // selects instead of opening
  list().tiles().at(3)->longPress();
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(view->appBar()->selectionCountText(), "3");
  list().tiles().at(3)->longPress();  // a long press on a selected event deselects it
  EXPECT_EQ(notifier->state().selectedHoroscopes.size(), 2);
  notifier->clearSelectedHoroscopes();
  EXPECT_FALSE(view->appBar()->showsSelection());

  // A station shows the movement's letter; a picked day becomes its start or its end.
  const THoroscope station = list().tiles().at(3)->horoscope();
  EXPECT_EQ(eventOf(station)->type, TEventType::movement);
  EXPECT_EQ(TEventListTileAvatar::movementLetter(station), "R");
  // The time of the picked moment is dropped: 10 March 15:20 becomes midnight as a start and the
  // last microsecond of that day as an end, so the picked day is covered in full.
  EXPECT_EQ(TEventDateRangeSelection::boundOfDay(TAstroDateTime(2030, 3, 10, 15, 20), true), TAstroDateTime(2030, 3, 10));
  EXPECT_EQ(TEventDateRangeSelection::boundOfDay(TAstroDateTime(2030, 3, 10, 15, 20), false),
            TAstroDateTime(2030, 3, 10, 23, 59, 59, 999, 999));
}
