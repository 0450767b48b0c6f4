// The running application in a temporary data folder and a guest's shell on the horoscope list, as the shell
// tests start it.
#pragma once

#include <QMainWindow>
#include <memory>

#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/ui/chart.view.h"
#include "shell/domain/router/router.h"
#include "shell/ui/shell/shell_route.widget.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/main.h"
#include "uikit/screen/screen.notifier.h"
#include "support/frames.h"
#include "support/test_support.h"

// The running application in the window, once what every screen follows has been read from the local
// database, which opens after the first screen: the current chart theme (it sets the light or dark mode) and
// configuration.
inline void startMeridova(QWidget& window) {
  await(runMeridovaApp(&window));
  waitUntil(
      [] {
        return readProvider(horoscopeThemeProvider).state().isLoaded() &&
               readProvider(horoscopeConfigurationProvider).state().isLoaded();
      },
      "the current chart theme and configuration to be read");
}

// The window and then the screen class, in the order a resize brings them (the class follows a frame later).
inline void resizeShell(TShellRoute& shell, QSize size) {
  shell.resize(size);
  waitForAFrame(shell);
  readProvider(screenProvider).setConstraints(size);
  waitForAFrame(shell);
}

// The wheel the shell shows, once it shows one; null (the wait failing the test) when none appears.
inline TChartViewBody* shownChartBody(QWidget& shell, const char* what = "the wheel") {
  TChartViewBody* body = nullptr;
  waitUntil(
      [&] {
        for (TChartViewBody* b : shell.findChildren<TChartViewBody*>())
          if (b->isVisible()) body = b;
        return body != nullptr;
      },
      what);
  return body;
}

// Ada's natal chart selected, as a tap on her row does.
inline void selectAdasChart() {
  await(readProvider(chartProvider)
            .selectHoroscope(THoroscope(THoroscopeInit{.name = "Ada", .timeStamp = TAstroDateTime(1990, 1, 15, 9, 41),
                                                       .timezone = "Europe/Berlin", .location = "Berlin",
                                                       .latitude = 52.52, .longitude = 13.4}),
                             readProvider(horoscopeConfigurationProvider).state().currentConfiguration,
                             readProvider(horoscopeThemeProvider).state().currentTheme));
}

struct TGuestShell {
  TGuestShell() {
    window.resize(1400, 900);
    startMeridova(window);
    router = std::make_unique<TRouter>([] { return TAuthenticationState::guest(); });
    router->go("/horoscopes");
    shell = std::make_unique<TShellRoute>(router.get());
  }

  TTempDataDir dir;
  QMainWindow window;
  std::unique_ptr<TRouter> router;
  std::unique_ptr<TShellRoute> shell;
};
