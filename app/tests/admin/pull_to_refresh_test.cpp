// The staff lists on the stand-in: pulled past their top with the mouse (or with F5) they load again, and the
// indication lasts until the new list has arrived.
#include <QApplication>
#include <QKeyEvent>

#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/data/app_versions.repository.h"
#include "features/admin/data/chart_shares/chart_shares_admin.repository.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/ui/pages/app_versions/app_versions_list.page.h"
#include "features/admin/ui/pages/chart_shares/chart_shares_list.page.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_list.page.h"
#include "support/pointer_drag.h"
#include "uikit/widgets/refresh_indicator.widget.h"

namespace {

// Runs one refresh scenario over three staff lists, each described by an entry of this type: the
// object name of its rows, a function that opens the page and one that stores a row. For each list
// the test stores one row and waits for it to show, stores a second and drags the list down, then
// stores a third and sends F5. Since a new row is added just before each reload, the count of
// shown rows tells whether the reload really fetched.
struct TPulledList {
  const char* name;
  const char* entry;  // object name of a shown row
  std::function<QWidget*(std::shared_ptr<TSupabaseDataSource>, QWidget*)> open;
  std::function<void(std::shared_ptr<TSupabaseDataSource>, int n, const QString& userId)> add;
};

QList<TPulledList> pulledLists() {
  return {
      {"app versions", "appVersion",
       [](auto backend, QWidget* parent) {
         return new TAdminAppVersionsListPage(std::make_shared<TAppVersionsAdminRepository>(backend), parent);
       },
       [](auto backend, int n, const QString&) {
         TAppVersionsAdminRepository versions(backend);
         waitFor(versions.create({{"platform", "linux"}, {"version", QStringLiteral("1.%1").arg(n)}, {"build_number", n}}));
       }},
      {"chart shares", "chartShare",
       [](auto backend, QWidget* parent) {
         return new TAdminChartSharesListPage(std::make_shared<TChartSharesAdminRepository>(backend), parent);
       },
       [](auto backend, int n, const QString& userId) {
         // Pads n with zeros to the twelve digits of a UUID's last group: 2 gives 000000000002.
         // The month in created_at below has room for one digit, so n must stay within 1 to 9.
         waitFor(backend->createRow("chart_shares", {{"id", QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
                                                   {"user_id", userId},
                                                   {"status", "ready"},
                                                   {"created_at", QStringLiteral("2025-0%1-01T10:00:00.000Z").arg(n)}}));
       }},
      {"announcements", "announcement",
       [](auto backend, QWidget* parent) {
         return new TAdminRemoteMessagesListPage(std::make_shared<TRemoteMessagesAdminRepository>(backend), parent);
       },
       [](auto backend, int, const QString&) {
         TRemoteMessagesAdminRepository announcements(backend);
         waitFor(announcements.create({{"is_active", false}}));
       }},
  };
}

TEST_F(AdminTest, StaffListsLoadAgainWhenPulledOrOnF5) {
  testDesign();
  signIn("staff@example.com");
  for (const TPulledList& list : pulledLists()) {
    SCOPED_TRACE(list.name);
    list.add(supabase, 1, plainId);
    QWidget window;
    window.resize(900, 700);
    QWidget* page = list.open(supabase, &window);
    page->resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    const auto shown = [&] { return page->findChildren<QWidget*>(list.entry).size(); };
    // Needs exactly one row, so rows left on this backend by another test would make the wait
    // fail.
    ASSERT_TRUE(waitUntil([&] { return shown() == 1; }, "the first list"));
    auto* indicator = page->findChild<TRefreshIndicator*>();
    ASSERT_NE(indicator, nullptr);

    list.add(supabase, 2, plainId);
    // Starts at a count that cannot occur, so a signal that never came is told apart from an empty
    // list.
    qsizetype shownWhenEnded = -1;
    // Counts the rows at the moment the refresh ends, which shows that the indicator waited for
    // the new list.
    QObject::connect(indicator, &TRefreshIndicator::refreshFinished, page, [&] { shownWhenEnded = shown(); });
    // Drags 40 pixels further than the trigger distance, so that the pull counts as a refresh.
    dragBy(page->findChildren<QWidget*>(list.entry).first(), QPoint(0, TRefreshIndicator::kTriggerDistance + 40));
    EXPECT_TRUE(indicator->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !indicator->isRefreshing(); }, "the pulled list"));
    EXPECT_EQ(shownWhenEnded, 2);

    list.add(supabase, 3, plainId);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(page, &f5);
    EXPECT_TRUE(waitUntil([&] { return shown() == 3; }, "the list after F5"));
  }
}

}  // namespace
