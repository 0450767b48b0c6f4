// The running application in a temporary data folder and a guest's shell on the horoscope list, as the shell
// tests start it.
#pragma once

#include <QMainWindow>
#include <memory>

#include "shell/domain/router/router.h"
#include "shell/ui/shell/shell_route.widget.h"
#include "shell/main.h"
#include "support/frames.h"
#include "support/test_support.h"

struct TGuestShell {
  TGuestShell() {
    window.resize(1400, 900);
    await(runMeridovaApp(&window));
    router = std::make_unique<TRouter>([] { return TAuthenticationState::guest(); });
    router->go("/horoscopes");
    shell = std::make_unique<TShellRoute>(router.get());
  }

  TTempDataDir dir;
  QMainWindow window;
  std::unique_ptr<TRouter> router;
  std::unique_ptr<TShellRoute> shell;
};
