// The settings screens for review. Usage:
//   meridova_settings_screens [--theme light|dark] [--lang en|de] [--route LOCATION] [--tap "ROW TITLE"] [--update]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen, continues as
// a guest and opens the settings location (default /settings); --update publishes a newer release; --tap taps
// the row with that English title once the screen is shown (a dialog or sheet opens).
#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "astro/settings/default_theme.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/locale/localization.h"
#include "core/utils/async.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/settings_pages.h"
#include "shell/domain/router/router.h"
#include "shell/main.h"
#include "uikit/design/design.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

void tapRow(QWidget* window, const QString& title) {
  for (TSettingsListTile* tile : window->findChildren<TSettingsListTile*>())
    if (tile->isVisible() && tile->titleText()->translatable().en() == title) {
      tile->click();
      return;
    }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaSettingsScreens"));
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("route"), QStringLiteral("settings location"), QStringLiteral("location"), QStringLiteral("/settings")},
                     {QStringLiteral("tap"), QStringLiteral("English title of a row to tap"), QStringLiteral("title")},
                     {QStringLiteral("update"), QStringLiteral("a newer release is published")}});
  parser.process(application);

  QTemporaryDir data;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
  const bool german = parser.value(QStringLiteral("lang")) == QLatin1String("de");
  const QString route = parser.value(QStringLiteral("route"));
  const QString tap = parser.value(QStringLiteral("tap"));
  const bool update = parser.isSet(QStringLiteral("update"));

  QMainWindow window;
  window.setGeometry(window.screen()->availableGeometry());
  runMeridovaApp(&window).then(&window, [&] {
    readProvider(appSettingsProvider).setLocale(TAppLocale::canonical(german ? "de" : "en"));
    if (update)
      TSettingsLinks::instance().latestRelease = [] { return readyFuture(std::optional(TAppRelease{"9.9.0", 1})); };
    continueWhileAlive(readProvider(authenticationProvider).loginAsGuest(), &window, [&] {
      QFuture<void> themed = dark ? readProvider(horoscopeThemeProvider).setCurrentTheme(defaultHoroscopeThemeDark())
                                  : readyFuture();
      continueWhileAlive(themed, &window, [&] {
        readProvider(appSettingsProvider).setLocale(TAppLocale::canonical(german ? "de" : "en"));
        readProvider(routerProvider).go(route);
      });
    });
  });
  window.show();
  // Once the start-up and the route have settled.
  QTimer::singleShot(6000, &window, [&] {
    if (!tap.isEmpty()) QTimer::singleShot(300, &window, [&window, tap] { tapRow(&window, tap); });
  });
  return application.exec();
}
