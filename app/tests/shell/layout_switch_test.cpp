// The window narrowed into the phone layout and widened again, Escape over floating panels, and their dim.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "core/app_settings/app_settings.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/ui/chart.view.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "shell/ui/shell/desktop_layout.widget.h"
#include "shell/ui/shell/mobile_layout.widget.h"
#include "shell/guest_shell.h"
#include "uikit/widgets/navigation_bar.widget.h"

namespace {

// The guest's shell shown wide: its desktop layout.
TDesktopLayout* shownDesktop(TGuestShell& guest) {
  guest.shell->show();
  resizeShell(*guest.shell, {1400, 900});
  return qobject_cast<TDesktopLayout*>(guest.shell->layoutWidget());
}

TEST(ShellLayouts, ANarrowAndWideRoundTripKeepsThePanelsAsTheUserLeftThem) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  shell.show();
  resizeShell(shell, {1400, 900});
  ASSERT_NE(qobject_cast<TDesktopLayout*>(shell.layoutWidget()), nullptr);

  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  AppSettingsNotifier& settings = readProvider(appSettingsProvider);
  navigator.toggleRightPanel();  // pinned
  await(settings.setLeftPanelWidth(520));
  ASSERT_TRUE(waitUntil([&] { return navigator.state().isLeftPanelExpanded && navigator.state().isRightPanelExpanded; },
                        "both panels expanded"));

  resizeShell(shell, {420, 800});
  ASSERT_NE(qobject_cast<TMobileLayout*>(shell.layoutWidget()), nullptr);
  EXPECT_EQ(navigator.state().currentPage, chartNavigatorPage());

  resizeShell(shell, {1400, 900});
  auto* desktop = qobject_cast<TDesktopLayout*>(shell.layoutWidget());
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(navigator.state().isLeftPanelExpanded);
  EXPECT_TRUE(navigator.state().isRightPanelExpanded);
  EXPECT_EQ(settings.state().leftPanelWidth, 520);
  EXPECT_TRUE(desktop->leftPanel()->isVisible());
  EXPECT_EQ(navigator.state().currentPage, aspectsNavigatorPage());
}

// Between the rails, the panels and the chart the desktop shows its own background, in either mode (the
// window's palette behind it is light).
TEST(ShellLayouts, TheGapsBetweenThePanelsFollowTheMode) {
  TGuestShell guest;
  TDesktopLayout* desktop = shownDesktop(guest);
  ASSERT_NE(desktop, nullptr);
  ASSERT_TRUE(readProvider(navigatorProvider).state().isLeftPanelExpanded);
  for (const TThemeMode mode : {TThemeMode::dark, TThemeMode::light}) {
    SCOPED_TRACE(mode == TThemeMode::dark ? "dark" : "light");
    readProvider(appSettingsProvider).setThemeMode(mode);
    // The gap between the left rail's card and the panel's card, and the one before the chart's card.
    const QPoint rail = desktop->leftPanel()->geometry().topLeft() + QPoint(int(TNavigationRailPanel::kRailWidth) + 1, 450);
    const QPoint chart = desktop->middle()->geometry().topLeft() + QPoint(1, 450);
    const auto dark = [&](const QImage& image) { return image.pixelColor(chart).lightness() < 80; };
    waitUntil([&] { return dark(desktop->grab().toImage()) == (mode == TThemeMode::dark); }, "the mode's colours");
    const QImage picture = desktop->grab().toImage();
    for (const QPoint& gap : {rail, chart}) {
      const int lightness = picture.pixelColor(gap).lightness();
      if (mode == TThemeMode::dark) EXPECT_LT(lightness, 80) << gap.x();
      else EXPECT_GT(lightness, 180) << gap.x();
    }
  }
}

TEST(ShellLayouts, EscapeClosesTheFloatingPanel) {
  TGuestShell guest;
  TDesktopLayout* desktop = shownDesktop(guest);
  ASSERT_NE(desktop, nullptr);

  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  navigator.toggleLeftPanel();
  navigator.setLeftPanelSelectedIndex(0);
  ASSERT_TRUE(desktop->isDimmed());
  // Wherever the focus is in the window.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(desktop->middle(), &escape);
  EXPECT_FALSE(navigator.state().isLeftOverlayOpen);
  EXPECT_FALSE(desktop->isDimmed());
}

// A phone's chart page leaves the side panel's overlay flag set: widened, the desktop starts dimming for the
// overlay and the switch closes it at once. The dim must go with it (before, it stayed over the list and chart
// panes, and neither Escape nor a click took it away, since nothing was open any more).
TEST(ShellLayouts, TheDimGoesWithTheFloatingPanelsThroughALayoutSwitch) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  shell.show();
  resizeShell(shell, {420, 800});
  ChartNotifier& chart = readProvider(chartProvider);
  await(chart.selectHoroscope(THoroscope(THoroscopeInit{.name = "Ada", .timeStamp = TAstroDateTime(1990, 1, 15, 9, 41),
                                                        .timezone = "Europe/Berlin", .location = "Berlin",
                                                        .latitude = 52.52, .longitude = 13.4}),
                              readProvider(horoscopeConfigurationProvider).state().currentConfiguration,
                              readProvider(horoscopeThemeProvider).state().currentTheme));
  readProvider(navigatorProvider).replaceAll(chartNavigatorPage());  // an earlier walk may have left another page
  TChartViewBody* body = shownChartBody(shell, "the phone's chart page");
  ASSERT_TRUE(body);
  // The chart's menu, closed with Escape.
  body->openMenu();
  QWidget* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = QApplication::activePopupWidget()) != nullptr; }, "the chart's menu"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(menu, &escape);
  ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, "the menu closed"));

  resizeShell(shell, {1400, 900});
  auto* desktop = qobject_cast<TDesktopLayout*>(shell.layoutWidget());
  ASSERT_NE(desktop, nullptr);
  EXPECT_FALSE(desktop->isDimmed());
  EXPECT_FALSE(readProvider(navigatorProvider).state().isRightOverlayOpen);
  EXPECT_TRUE(waitUntil([&] { return !desktop->dim()->isVisible(); }, "the dim to go"));
  EXPECT_FALSE(desktop->rightOverlay()->isVisible());
}

// The chart's bar or rail shown, if any.
TChartNavigationBar* shownChartBar(QWidget& shell) {
  for (TChartNavigationBar* bar : shell.findChildren<TChartNavigationBar*>())
    if (bar->isVisible()) return bar;
  return nullptr;
}

// The positions the chart's bar or rail highlights, and the one of the page the side panel shows (-1: none).
std::pair<QList<int>, int> chartBarSelection(QWidget& shell) {
  TChartNavigationBar* bar = shownChartBar(shell);
  if (!bar) return {{}, -1};
  const QList<int> visible = TChartNavigationBar::visibleDestinations(
      bar->rail() != nullptr, readProvider(authenticationProvider).state().hasAiChatAccess());
  QList<int> selected;
  const QList<TNavigationItem*> items = bar->items();
  for (int position = 0; position < items.size(); ++position)
    if (items[position]->isSelected()) selected << position;
  int shown = -1;
  const QList<TNavigatorPagePtr>& stack = readProvider(navigatorProvider).stack();
  for (int position = 0; position < visible.size() && !stack.isEmpty(); ++position)
    if (TChartNavigationBar::destinations()[visible[position]].page == stack.first()) shown = position;
  return {selected, shown};
}

// The guest's tester role granted or withdrawn, as the sync brings its row.
void setTester(bool granted) {
  AuthenticationNotifier& authentication = readProvider(authenticationProvider);
  authentication.listenToUserRoles();
  TPowerSyncDataSource& db = readProvider(powerSyncDataSourceProvider);
  if (granted)
    await(db.execute("INSERT INTO user_roles (id, user_id, role, created_at) VALUES ('r-1', ?, 'tester', '2026-01-01')",
                     {authentication.state().user.id}));
  else
    await(db.execute("DELETE FROM user_roles"));
  waitUntil([&] { return authentication.state().hasAiChatAccess() == granted; }, "the role change");
}

void openChart(QWidget& shell) {
  selectAdasChart();
  waitUntil([&] { return shownChartBar(shell) != nullptr; }, "the chart's bar");
}

// A tap on the destination in the chart's bar or rail shown.
void tapChartDestination(QWidget& shell, int destination) {
  TChartNavigationBar* bar = shownChartBar(shell);
  ASSERT_NE(bar, nullptr);
  const int position = TChartNavigationBar::visibleDestinations(
                           bar->rail() != nullptr, readProvider(authenticationProvider).state().hasAiChatAccess())
                           .indexOf(destination);
  ASSERT_GE(position, 0);
  QTest::mouseClick(bar->items().at(position), Qt::LeftButton);
  drainEvents();
}

constexpr int kWeights = 3, kAssistant = 4, kInfo = 5;

// The chart's rail and bottom bar always highlight the page the side panel shows: through narrowing and
// widening the window, a page picked on the phone's bar, and the assistant's access granted or withdrawn
// on either layout (the positions after the assistant move then).
TEST(ShellLayouts, TheChartsRailNamesThePanelShownThroughResizesAndRoleChanges) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  TRouter& router = *guest.router;
  shell.show();
  resizeShell(shell, {1280, 720});
  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  navigator.toggleRightPanel();  // pinned, so the rail highlights its page
  ASSERT_TRUE(waitUntil([&] { return navigator.state().isRightPanelExpanded; }, "the right panel pinned"));
  const auto tester = [](bool granted) { setTester(granted); };
  const auto openChart = [&] { ::openChart(shell); };
  const auto tap = [&](int destination) { tapChartDestination(shell, destination); };
  const int info = kInfo, assistant = kAssistant, weights = kWeights;
  const auto narrow = [&] { resizeShell(shell, {420, 800}); };
  const auto wide = [&] { resizeShell(shell, {1280, 720}); };
  const auto back = [&] {
    router.pop();
    drainEvents();
  };
  const struct {
    const char* step;
    std::function<void()> act;
  } steps[] = {
      {"a chart opened wide", openChart},
      {"Info tapped on the rail", [&] { tap(info); }},
      {"narrow", narrow},
      {"the tester role granted", [&] { tester(true); }},
      {"wide again", wide},
      {"Info tapped on the rail", [&] { tap(info); }},
      {"narrow", narrow},
      {"the role withdrawn", [&] { tester(false); }},
      {"wide again", wide},
      {"narrow, the chart opened on the phone", [&] { narrow(); openChart(); }},
      {"Info tapped", [&] { tap(info); }},
      {"back to the list", back},
      {"wide again", wide},
      {"Weights tapped on the rail", [&] { tap(weights); }},
      {"narrow, the chart, Info", [&] { narrow(); openChart(); tap(info); }},
      {"the tester role granted", [&] { tester(true); }},
      {"back to the list", back},
      {"wide again", wide},
      {"the role withdrawn on the wide layout", [&] { tester(false); }},
      {"the role granted on the wide layout", [&] { tester(true); }},
      {"the assistant tapped", [&] { tap(assistant); }},
      {"narrow, the chart, Info", [&] { narrow(); openChart(); tap(info); }},
      {"the role withdrawn", [&] { tester(false); }},
      {"back to the list", back},
      {"wide again", wide},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.act();
    drainEvents();
    if (!shownChartBar(shell)) continue;  // the phone's list: no chart bar
    const auto [selected, shown] = chartBarSelection(shell);
    EXPECT_NE(shown, -1) << "the panel shows a page of the bar";
    EXPECT_EQ(selected, shown == -1 ? QList<int>{} : QList<int>{shown});
  }
}

// The assistant's access withdrawn while its page is open: the panel leaves it for the first page the bar or
// rail offers, which is highlighted, with the chat history pushed above it as well; a collapsed panel stays
// closed.
TEST(ShellLayouts, AWithdrawnAssistantLeavesThePanelForAPageTheBarOffers) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  shell.show();
  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  const struct {
    const char* step;
    QSize size;
    bool pinned;
    bool history;  // the chat history pushed above the assistant
    TNavigatorPagePtr left;
  } cases[] = {
      {"phone", {420, 800}, false, false, chartNavigatorPage()},
      {"phone, the history open", {420, 800}, false, true, chartNavigatorPage()},
      {"wide, pinned", {1280, 720}, true, false, aspectsNavigatorPage()},
      {"wide, floating", {1280, 720}, false, false, aspectsNavigatorPage()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    resizeShell(shell, c.size);
    if (navigator.state().isRightPanelExpanded != c.pinned) navigator.toggleRightPanel();
    setTester(true);
    openChart(shell);
    tapChartDestination(shell, kAssistant);
    ASSERT_EQ(navigator.stack().first(), chatNavigatorPage());
    if (c.history) {
      navigator.push(std::make_shared<const TNavigatorPage>(TNavigatorPage::screenOf(QStringLiteral("chat_history")),
                                                            QStringLiteral("chat_history")));
      drainEvents();
    }
    const bool overlay = navigator.state().isRightOverlayOpen;
    setTester(false);
    drainEvents();
    EXPECT_EQ(navigator.stack(), QList<TNavigatorPagePtr>{c.left});
    EXPECT_EQ(navigator.state().currentPage, c.left);
    EXPECT_EQ(navigator.state().isRightOverlayOpen, overlay);
    ASSERT_NE(shownChartBar(shell), nullptr);
    const auto [selected, shown] = chartBarSelection(shell);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(selected, c.pinned || overlay || c.size.width() < 800 ? QList<int>{0} : QList<int>{});
    navigator.closeOverlays();
    guest.router->go("/horoscopes");
    drainEvents();
  }
}

}  // namespace
