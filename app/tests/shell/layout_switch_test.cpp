// The window narrowed into the phone layout and widened again, Escape over floating panels, and their dim.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "core/app_settings/app_settings.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/ui/chart.view.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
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

}  // namespace
