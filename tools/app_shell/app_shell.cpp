// The application shell as a guest uses it, for review. Usage:
//   meridova_app_shell [--walk OUT_DIR] [--theme light|dark] [--lang en|de]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen. With --walk
// it continues as a guest (with the dark chart theme for --theme dark), adds two horoscopes, opens a chart and
// its time bar, uses both side panels (a second tap on a floating panel's rail item and Escape close it),
// resizes a pane, shows a snackbar and a toast, narrows the window into the mobile layout and widens it again
// when the screen is wide, and saves a picture of the screen after every step, then quits.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "core/message/message.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "shell/domain/router/router.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/list/horoscope_list.widget.h"
#include "features/horoscopes/ui/list/horoscopes.page.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "astro/settings/default_theme.h"
#include "shell/main.h"
#include "core/providers/core_providers.h"
#include "uikit/design/design.h"
#include "core/locale/localization.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "uikit/widgets/navigation_bar.widget.h"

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

THoroscopeList* visibleList(QWidget* window) {
  for (auto* list : window->findChildren<THoroscopeList*>()) {
    if (list->isVisible() && list->listView()) return list;
  }
  return nullptr;
}

void message(const char* text, TMessageLevel level, TMessageType type) {
  readProvider(messageRepositoryProvider)
      .sendMessage({TDynTranslatable::make({{QStringLiteral("en"), QString::fromUtf8(text)}}), level, type});
}

void tapChartRailItem(QWidget* window, int position) {
  for (auto* bar : window->findChildren<TChartNavigationBar*>()) {
    if (bar->isVisible() && bar->rail() && position < bar->items().size()) {
      bar->items()[position]->click();
      return;
    }
  }
}

void pressEscape(QWidget* window) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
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
        // Dark, as a user gets it: the dark chart theme, which the whole application follows.
        {1200, [dark, german] {
           if (!dark) return;
           readProvider(horoscopeThemeProvider).setCurrentTheme(defaultHoroscopeThemeDark()).then(qApp, [german] {
             // The stored settings come back with the mode; the language stays the one asked for.
             TLocalization::setCurrent(german ? QLocale(QLocale::German) : QLocale(QLocale::English));
           });
         }},
        {300, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("guest-list")); }},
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
           if (auto* list = visibleList(&window)) list->openRow(0);
         }},
        {2000, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("chart")); }},
        {100, [] {
           // The astro clock may have opened the time bar already.
           const auto* chart = loadedChart(readProvider(chartProvider).state());
           if (chart && !chart->isTimerOpen) readProvider(chartProvider).toggleTimer();
         }},
        {1200, [&s] { s.shot(QStringLiteral("time-bar")); }},
        {100, [&s, &window, wide, full, navigator] { navigator->setRightPanelSelectedIndex(wide ? 1 : 2); navigator->replaceAll(positionsNavigatorPage()); }},
        {1200, [&s, &window, wide, full, navigator] { s.shot(QStringLiteral("positions")); }},
        // A second tap on the floating panel's rail item closes it; a third opens it again.
        {100, [&window, wide] { if (wide) tapChartRailItem(&window, 1); }},
        {1000, [&s] { s.shot(QStringLiteral("positions-second-tap")); }},
        {100, [&window, wide] { if (wide) tapChartRailItem(&window, 1); }},
        {1000, [&s] { s.shot(QStringLiteral("positions-third-tap")); }},
        {100, [&window] { pressEscape(&window); }},
        {1000, [&s] { s.shot(QStringLiteral("positions-escape")); }},
        {100, [&s, &window, wide, full, navigator] { if (wide) { navigator->setRightPanelSelectedIndex(1); navigator->replaceAll(positionsNavigatorPage()); } }},
        {1000, [] {}},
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
        // Wide again: the list pane, the pinned chart panel and the widths are back.
        {100, [&window, wide, full] { if (wide) window.resize(full); }},
        {1500, [&s] { s.shot(QStringLiteral("widened-again")); }},
        {100, [] { QApplication::quit(); }},
    });
  });
  return application.exec();
}
