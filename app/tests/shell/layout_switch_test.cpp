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
  spin(100);
  readProvider(screenProvider).setConstraints(size);
  spin(100);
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
  spin(100);
  ASSERT_TRUE(navigator.state().isLeftPanelExpanded);
  ASSERT_TRUE(navigator.state().isRightPanelExpanded);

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

TEST(ShellLayouts, EscapeClosesTheFloatingPanel) {
  TGuestShell guest;
  TShellRoute& shell = *guest.shell;
  shell.show();
  layoutSwitchResize(shell, {1400, 900});
  auto* desktop = qobject_cast<TDesktopLayout*>(shell.layoutWidget());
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
