// The events screen on the stand-in: pulled past its top with the mouse, or with F5, the list loads again
// from the backend and shows what was published meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "core/utils/async.h"
#include "data/connection/connection.h"
#include "design/design_fixture.h"
#include "events_fixture.h"
#include "features/events/domain/bloc/event.notifier.h"
#include "features/events/ui/events.page.h"
#include "support/pointer_drag.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "uikit/widgets/refresh_indicator.widget.h"

namespace {

// Reports internet access at once, so the notifier's view of the connection doesn't depend on the
// machine's network.
class TEventsPullConnection : public TConnection {
 public:
  QFuture<bool> hasInternetAccess() override { return readyFuture(true); }
};

class EventsPullToRefreshTest : public WithBackend<::testing::Test> {
 protected:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    testDesign();
    services = buildLocalServices(standInLocalServices(*backend));
    notifier = std::make_unique<EventNotifier>(std::make_shared<TEventsRepository>(services.powerSync, services.supabase),
                                               std::make_shared<TErrorService>(std::make_shared<TMessageRepository>()),
                                               std::make_shared<TEventsPullConnection>());
    // The view gets a bare pointer, so the notifier has to be created before it and outlive it.
    view = std::make_unique<TEventsView>(notifier.get());
    view->resize(420, 800);
    view->show();
    QApplication::setActiveWindow(view.get());
  }
  void TearDown() override {
    // The view goes first because it still points to the notifier.
    view.reset();
    notifier.reset();
    setCrashReporting(nullptr);
  }

  TEventList& list() { return *view->list(); }
  // January 2030 and the first days of February.
  void showJanuary() {
    // The flag tells the start of the range from its end. The end is 28 February so that row 8, on
    // 2 February, can appear in the list.
    await(notifier->setDate(TAstroDateTime(2030, 1, 1), true));
    await(notifier->setDate(TAstroDateTime(2030, 2, 28), false));
  }
  void waitForTiles(int count) {
    // Both conditions are needed: just after a reload is asked for, the state may still be the
    // loaded one of the old list, and the number of tiles shows that the new rows have arrived.
    waitUntil([&] { return notifier->state().kind == TEventStateKind::loaded && list().tiles().size() == count; },
              "the reloaded list");
  }

  // Declared first and so destroyed last, after the services and the view.
  TTempDataDir dir;
  TLocalServices services;
  std::unique_ptr<EventNotifier> notifier;
  std::unique_ptr<TEventsView> view;
};

TEST_F(EventsPullToRefreshTest, APullOrF5LoadsWhatWasPublishedMeanwhile) {
  const QList<QVariantMap> rows = januaryEventRows();
  // Rows 7 and 8 are held back and published later, one for the pull and one for F5.
  ASSERT_TRUE(storeOnBackend(*backend, rows.mid(0, 6)));
  showJanuary();
  ASSERT_EQ(list().tiles().size(), 6);
  TRefreshIndicator* indicator = list().refreshIndicator();
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->isEnabled());

  // Published after the list was shown; a pull from the first row brings it.
  ASSERT_TRUE(storeOnBackend(*backend, {rows.at(6)}));
  // The drag goes 40 pixels beyond the trigger distance, so it is long enough to count as a pull.
  dragBy(list().tiles().first(), QPoint(0, TRefreshIndicator::kTriggerDistance + 40));
  EXPECT_TRUE(indicator->isRefreshing());
  waitForTiles(7);
  waitUntil([&] { return !indicator->isRefreshing(); }, "the indication to end");
  // The drag was no tap: nothing got selected.
  EXPECT_TRUE(notifier->state().selectedHoroscopes.isEmpty());

  ASSERT_TRUE(storeOnBackend(*backend, {rows.at(7)}));
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  // The key goes to a tile rather than to the list, as it would when a row has the focus, and
  // still has to start a reload.
  QApplication::sendEvent(list().tiles().first(), &f5);
  waitForTiles(8);
}

}  // namespace
