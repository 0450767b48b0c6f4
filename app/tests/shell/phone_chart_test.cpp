// The chart on a narrow window: its tabs in the bottom bar and the way back out of it; Escape out of the
// full-screen chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QUrl>

#include "core/app_settings/app_settings.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/ui/chart.view.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/guest_shell.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "shell/ui/shell/main_navigation_bar.widget.h"
#include "shell/domain/router/route_table.h"
#include "shell/ui/shell/mobile_layout.widget.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/icon_button.widget.h"

namespace {

// The back arrow of the app bar shown, if any.
QAbstractButton* phoneChartBackArrow(QWidget& root) {
  for (TAppBar* bar : root.findChildren<TAppBar*>()) {
    if (!bar->isVisible()) continue;
    for (TIconButton* button : bar->findChildren<TIconButton*>())
      if (button->isVisible() && button->tIcon() == TIcon::arrow_back) return button;
  }
  return nullptr;
}

TEST(PhoneChart, BackLeavesTheChartWhateverTabsWereVisited) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  shell.show();
  resizeShell(shell, {420, 800});
  TRouter& router = *guest.router;
  installRouterNavigation(router);  // the back arrows ask the shell's router
  auto* mobile = qobject_cast<TMobileLayout*>(shell.layoutWidget());
  ASSERT_NE(mobile, nullptr);
  // Positions in the bottom bar: Chart, Aspects, Positions, Weights, Info. Each walk opens the chart from the
  // list again: a chart opened before stayed below the next one, and back led there instead of out.
  const QList<QList<int>> walks = {{}, {2}, {1}, {1, 2, 3, 4}, {4, 0}};
  for (const QList<int>& walk : walks) {
    SCOPED_TRACE(testing::PrintToString(walk));
    selectAdasChart();
    ASSERT_TRUE(waitUntil([&] { return mobile->mode() == TMobileLayout::Mode::chart; }, "the chart route"));
    for (const int position : walk) {
      auto* bar = qobject_cast<TChartNavigationBar*>(mobile->bottomBar());
      ASSERT_NE(bar, nullptr);
      QTest::mouseClick(bar->items().at(position), Qt::LeftButton);
      const int destination = TChartNavigationBar::visibleDestinations(false, false).at(position);  // a guest's
      ASSERT_EQ(readProvider(navigatorProvider).state().currentPage, TChartNavigationBar::destinations()[destination].page);
    }
    QAbstractButton* back = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (back = phoneChartBackArrow(shell)) != nullptr; }, "the back arrow"));
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return mobile->mode() == TMobileLayout::Mode::branch; }, "the list again"));
    EXPECT_EQ(router.currentRouteName(), "horoscopes");
    EXPECT_NE(qobject_cast<TMainNavigationBar*>(mobile->bottomBar()), nullptr);
  }
  installRouterNavigation(readProvider(routerProvider));
}

TEST(PhoneChart, EscapeLeavesTheFullScreenChart) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  shell.show();
  for (const QSize size : {QSize(420, 800), QSize(1400, 900)}) {
    SCOPED_TRACE(size.width());
    resizeShell(shell, size);
    selectAdasChart();
    AppSettingsNotifier& settings = readProvider(appSettingsProvider);
    settings.toggleFullscreen();
    ASSERT_TRUE(settings.state().isFullscreen);
    TChartViewBody* body = shownChartBody(shell);
    ASSERT_TRUE(body);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(body, &escape);
    EXPECT_FALSE(settings.state().isFullscreen);
    guest.router->go("/horoscopes");
  }
}

// On the phone every page of the shell has the bar of its branch: the chart's tabs on the chart alone, the
// main navigation on every staff page (Chart Shares, whose location names charts, had the chart's tabs, and
// widening the window left it for the list).
TEST(PhoneChart, EveryStaffPageHasTheMainNavigation) {
  TTempDataDir dir;
  QMainWindow window;
  window.resize(420, 800);
  startMeridova(window);
  const TAuthenticationState staff =
      TAuthenticationState::fromUser({"u-1", "a@b.c", "a@b.c"}, {{"u-1", TUserRoleType::admin}});
  TRouter router([staff] { return staff; });
  router.go("/horoscopes");
  TShellRoute shell(&router);
  shell.show();
  resizeShell(shell, {420, 800});
  auto* mobile = qobject_cast<TMobileLayout*>(shell.layoutWidget());
  ASSERT_NE(mobile, nullptr);
  QStringList checked;
  for (const TRouteDefinition& route : TRouteTable::routes()) {
    if (route.branch != 3 && route.branch != TRouteTable::kChartBranch) continue;
    const QString location = TRouteTable::location(route, {{"userId", "u-1"}});
    SCOPED_TRACE(location.toStdString());
    router.go(location);
    drainEvents();
    if (QUrl(router.currentLocation()).path() != location) continue;  // a page opened only with its arguments
    checked << location;
    const bool chart = route.branch == TRouteTable::kChartBranch;
    EXPECT_EQ(mobile->mode(), chart ? TMobileLayout::Mode::chart : TMobileLayout::Mode::branch);
    EXPECT_EQ(qobject_cast<TChartNavigationBar*>(mobile->bottomBar()) != nullptr, chart);
    EXPECT_EQ(qobject_cast<TMainNavigationBar*>(mobile->bottomBar()) != nullptr, !chart);
  }
  for (const char* page : {"/admin/chart-shares", "/admin/user-console", "/admin/user-roles", "/chart"})
    EXPECT_TRUE(checked.contains(page)) << page;
  // Widened on Chart Shares, the page stays: only the phone's chart gives way to the list.
  router.go("/admin/chart-shares");
  resizeShell(shell, {1280, 720});
  drainEvents();
  EXPECT_EQ(router.currentRouteName(), "admin_chart_shares");
}

}  // namespace
