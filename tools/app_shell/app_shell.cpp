// The application shell as a guest uses it, for review. Usage:
//   meridova_app_shell [--walk OUT_DIR] [--theme light|dark] [--lang en|de]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen. With --walk
// it continues as a guest, adds two horoscopes, opens a chart, uses both side panels, resizes a pane, shows a
// snackbar and a toast, narrows the window into the mobile layout when the screen is wide, and saves a
// picture of the screen after every step, then quits.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "features/app/data/message/message.repository.h"
#include "features/app/domain/bloc/app_settings/app_settings.notifier.h"
#include "features/app/domain/bloc/navigator/navigator.notifier.h"
#include "features/app/domain/router/router.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/list/horoscope_list_tile.widget.h"
#include "features/horoscopes/ui/list/horoscopes.page.h"
#include "main.h"
#include "providers/data_providers.h"
#include "ui/design/design.h"
#include "ui/locale/localization.h"

namespace {

struct TShellWalk {
  QMainWindow* window = nullptr;
  QString out;
  int step = 0;

  void shot(const QString& name) {
    // The whole screen, so that toasts and menus (windows of their own) show too.
    window->screen()->grabWindow(0).save(
        QDir(out).filePath(QStringLiteral("%1-%2.png").arg(++step, 2, 10, QLatin1Char('0')).arg(name)));
  }
};

void walkShell(QList<QPair<int, std::function<void()>>> steps) {
  if (steps.isEmpty()) return;
  auto [pause, step] = steps.takeFirst();
  QTimer::singleShot(pause, [step, steps] {
    step();
    walkShell(steps);
  });
}

THoroscopeListTile* firstTile(QWidget* window) {
  const auto tiles = window->findChildren<THoroscopeListTile*>();
  for (auto* tile : tiles) {
    if (tile->isVisible()) return tile;
  }
  return nullptr;
}

void message(const char* text, TMessageLevel level, TMessageType type) {
  readProvider(messageRepositoryProvider)
      .sendMessage({TDynTranslatable::make({{QStringLiteral("en"), QString::fromUtf8(text)}}), level, type});
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaAppShell"));
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("walk"), QStringLiteral("walk through and save pictures"), QStringLiteral("dir")}});
  parser.process(application);

  QTemporaryDir data;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());

  TShellWalk s;
  s.out = parser.value(QStringLiteral("walk"));
  if (!s.out.isEmpty()) QDir().mkpath(s.out);
  const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
  const bool german = parser.value(QStringLiteral("lang")) == QLatin1String("de");

  QMainWindow window;
  s.window = &window;
  window.setGeometry(window.screen()->availableGeometry());
  runMeridovaApp(&window).then(&window, [&] {
    design().setDarkMode(dark);
    TLocalization::setCurrent(german ? QLocale(QLocale::German) : QLocale(QLocale::English));
    if (s.out.isEmpty()) return;
    const QSize full = window.size();
    const bool wide = full.width() >= 1000;
    NavigatorNotifier* navigator = &readProvider(navigatorProvider);
    walkShell({
        {1200, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("sign-in")); }},
        {100, [] { readProvider(authenticationProvider).loginAsGuest(); }},
        {1500, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("guest-list")); }},
        {100, [&s, &window, wide, full, navigator] {
           if (auto* view = window.findChild<THoroscopesView*>()) view->addButton()->press();
         }},
        {1000, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("add-horoscope")); }},
        {100, [] { readProvider(routerProvider).pop(); }},
        {300, [&s, &window, wide, full, navigator] {
           HoroscopeNotifier& horoscopes = readProvider(horoscopeProvider);
           horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Ada"), .timeStamp = TAstroDateTime(1815, 12, 10, 13, 0),
                                                              .timezone = QStringLiteral("Europe/London"), .location = QStringLiteral("London"),
                                                              .latitude = 51.5074, .longitude = -0.1278, .lastName = QStringLiteral("Lovelace")}));
           horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Albert"), .timeStamp = TAstroDateTime(1879, 3, 14, 11, 30),
                                                              .timezone = QStringLiteral("Europe/Berlin"), .location = QStringLiteral("Ulm"),
                                                              .latitude = 48.4011, .longitude = 9.9876, .lastName = QStringLiteral("Einstein")}));
         }},
        {1500, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("list-with-horoscopes")); }},
        {100, [&s, &window, wide, full, navigator] {
           if (auto* tile = firstTile(&window)) tile->tap();
         }},
        {2000, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("chart")); }},
        {100, [&s, &window, wide, full, navigator] { navigator->setRightPanelSelectedIndex(wide ? 1 : 2); navigator->replaceAll(positionsNavigatorPage()); }},
        {1200, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("positions")); }},
        {100, [&s, &window, wide, full, navigator] { if (wide) navigator->toggleRightPanel(); }},
        {1200, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("right-panel-pinned")); }},
        {100, [&s, &window, wide, full, navigator] { if (wide) navigator->toggleLeftPanel(); }},
        {1000, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("left-panel-collapsed")); }},
        {100, [&s, &window, wide, full, navigator] { if (wide) navigator->setLeftPanelSelectedIndex(0); }},
        {1000, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("left-overlay")); }},
        {100, [&s, &window, wide, full, navigator] {
           navigator->closeOverlays();
           if (wide) navigator->toggleLeftPanel();
           readProvider(appSettingsProvider).updateRightPanelWidth(560);
         }},
        {1200, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("right-panel-wider")); }},
        {100, [] { message("The horoscope could not be saved.", TMessageLevel::error, TMessageType::snackbar); }},
        {800, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("snackbar")); }},
        {4500, [] { message("Copied to the clipboard", TMessageLevel::info, TMessageType::toast); }},
        {600, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("toast")); }},
        {100, [] { message("You are offline", TMessageLevel::warning, TMessageType::snackbar); }},
        {800, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("warning-snackbar")); }},
        {4000, [&s, &window, wide, full, navigator] { if (wide) window.resize(420, full.height()); }},
        {1500, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("narrowed")); }},
        {100, [&s, &window, wide, full, navigator] { navigator->setRightPanelSelectedIndex(1); navigator->replaceAll(aspectsNavigatorPage()); }},
        {1200, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("narrow-aspects")); }},
        {100, [] { QApplication::quit(); }},
    });
  });
  return application.exec();
}
