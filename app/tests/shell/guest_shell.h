// The running application in a temporary data folder and a guest's shell on the horoscope list, as the shell
// tests start it.
#pragma once

#include <QMainWindow>
#include <memory>

#include "shell/domain/router/router.h"
#include "shell/ui/shell/shell_route.widget.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/main.h"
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
