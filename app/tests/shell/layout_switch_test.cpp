// The window narrowed into the phone layout and widened again, and Escape over floating panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "shell/ui/shell/desktop_layout.widget.h"
#include "shell/ui/shell/mobile_layout.widget.h"
#include "shell/guest_shell.h"
#include "uikit/widgets/navigation_bar.widget.h"

namespace {

// The window and then the screen class, in the order a resize brings them (the class follows a frame later).
void layoutSwitchResize(TShellRoute& shell, QSize size) {
  shell.resize(size);
  waitForAFrame(shell);
  readProvider(screenProvider).setConstraints(size);
  waitForAFrame(shell);
}

// The guest's shell shown wide: its desktop layout.
TDesktopLayout* shownDesktop(TGuestShell& guest) {
  guest.shell->show();
  layoutSwitchResize(*guest.shell, {1400, 900});
  return qobject_cast<TDesktopLayout*>(guest.shell->layoutWidget());
}

TEST(ShellLayouts, ANarrowAndWideRoundTripKeepsThePanelsAsTheUserLeftThem) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  shell.show();
  layoutSwitchResize(shell, {1400, 900});
  ASSERT_NE(qobject_cast<TDesktopLayout*>(shell.layoutWidget()), nullptr);

  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  AppSettingsNotifier& settings = readProvider(appSettingsProvider);
  navigator.toggleRightPanel();  // pinned
  await(settings.setLeftPanelWidth(520));
  ASSERT_TRUE(waitUntil([&] { return navigator.state().isLeftPanelExpanded && navigator.state().isRightPanelExpanded; },
                        "both panels expanded"));

  layoutSwitchResize(shell, {420, 800});
  ASSERT_NE(qobject_cast<TMobileLayout*>(shell.layoutWidget()), nullptr);
  EXPECT_EQ(navigator.state().currentPage, chartNavigatorPage());

  layoutSwitchResize(shell, {1400, 900});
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

}  // namespace
