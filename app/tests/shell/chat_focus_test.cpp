// The assistant's composer takes the keyboard focus when the chat page opens on a desktop screen, so that the
// user can type at once; on a phone it leaves the focus alone (the on-screen keyboard would cover the chat).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chat/chat.h"
#include "features/chat/ui/chat.view.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "shell/guest_shell.h"

namespace {

// The guest's shell shown and active at the size, with the screen class that size brings.
void chatFocusShow(TGuestShell& guest, QSize size) {
  TShellRoute& shell = *guest.shell;
  shell.resize(size);
  shell.show();
  shell.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return shell.isActiveWindow(); }));
  readProvider(screenProvider).setConstraints(size);
  waitForAFrame(shell);
  // A chart to talk about: the desktop opens the astro clock by itself, a phone waits for a horoscope.
  if (size.width() < 800) {
    ASSERT_TRUE(waitUntil([] {
      return readProvider(horoscopeConfigurationProvider).state().isLoaded() && readProvider(horoscopeThemeProvider).state().isLoaded();
    }));
    await(readProvider(chartProvider)
              .selectHoroscope(THoroscope(THoroscopeInit{.name = "Ada", .timeStamp = TAstroDateTime(1990, 1, 15, 9, 41),
                                                         .timezone = "Europe/Berlin", .location = "Berlin", .latitude = 52.52,
                                                         .longitude = 13.4}),
                               readProvider(horoscopeConfigurationProvider).state().currentConfiguration,
                               readProvider(horoscopeThemeProvider).state().currentTheme));
  }
  ASSERT_TRUE(waitUntil([] { return loadedChart(readProvider(chartProvider).state()) != nullptr; }));
}

// The chat page as the chart navigation opens it, once it shows its composer.
QPlainTextEdit* openChat(TGuestShell& guest) {
  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  navigator.setRightPanelSelectedIndex(3);
  navigator.replaceAll(chatNavigatorPage());
  TChatView* shown = nullptr;
  waitUntil([&] {
    for (TChatView* view : guest.shell->findChildren<TChatView*>())
      if (view->isVisible() && view->chatWindow()) shown = view;
    return shown != nullptr;
  });
  return shown ? shown->chatWindow()->composer()->field() : nullptr;
}

TEST(ChatFocusInTheShell, TheComposerTakesTheFocusWhenTheChatOpensOnTheDesktopOnly) {
  {
    TGuestShell guest;
    chatFocusShow(guest, {1400, 900});
    QPlainTextEdit* field = openChat(guest);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  }
  {
    TGuestShell guest;
    chatFocusShow(guest, {420, 800});
    QPlainTextEdit* field = openChat(guest);
    ASSERT_NE(field, nullptr);
    waitForAFrame(*field);  // the page has been shown and drawn
    EXPECT_FALSE(field->hasFocus());
  }
}

}  // namespace
