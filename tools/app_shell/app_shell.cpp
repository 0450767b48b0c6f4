// The application shell as a guest uses it, for review. Usage:
//   meridova_app_shell [--walk OUT_DIR] [--theme light|dark] [--lang en|de]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen. With --walk
// it continues as a guest (with the dark chart theme for --theme dark), adds two horoscopes, pulls the list to
// refresh it, opens a chart and its time bar, uses both side panels (a second tap on a floating panel's rail
// item and Escape close it), resizes a pane, shows a snackbar and a toast, narrows the window into the mobile
// layout (the chart's Info tab there, then back to the list) and widens it again when the screen is wide, and
// saves a picture of the screen after every step, then quits.
#include <QApplication>
#include <QKeyEvent>

#include "../common/guest_review.h"
#include "core/message/message.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "shell/domain/router/router.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/horoscopes/ui/list/horoscope_list.widget.h"
#include "features/horoscopes/ui/list/horoscopes.page.h"
#include "core/providers/core_providers.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "uikit/widgets/navigation_bar.widget.h"
#include "uikit/widgets/refresh_indicator.widget.h"

namespace {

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

// A tap on a destination of the phone's chart bar; false when none shows.
bool tapChartBarDestination(QWidget* window, int destination) {
  for (auto* bar : window->findChildren<TChartNavigationBar*>()) {
    if (!bar->isVisible() || bar->rail()) continue;
    const int position = TChartNavigationBar::visibleDestinations(false, false).indexOf(destination);
    if (position >= 0 && position < bar->items().size()) bar->items()[position]->click();
    return true;
  }
  return false;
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
  TGuestReview review(application, TGuestReview::Picture::screen);
  QMainWindow& window = review.window;
  review.run([&] {
    if (review.out.isEmpty()) return;
    const QSize full = window.size();
    const bool wide = full.width() >= 1000;
    NavigatorNotifier* navigator = &readProvider(navigatorProvider);
    const auto shot = [&review](const char* name) { return [&review, name] { review.shot(QString::fromUtf8(name)); }; };
    walkReview({
        {1200, shot("sign-in")},
        {100, TGuestReview::continueAsGuest},
        {1200, [&review] { review.useDarkChartTheme(); }},
        {300, shot("guest-list")},
        {100, [&window] {
           if (auto* view = window.findChild<THoroscopesView*>()) view->addButton()->press();
         }},
        {1000, shot("add-horoscope")},
        {100, [] { readProvider(routerProvider).pop(); }},
        {300, TGuestReview::addTwoHoroscopes},
        {1500, shot("list-with-horoscopes")},
        // Pulled past its top: the refresh indicator comes down over the list; let go, the list reloads.
        {100, [&window] {
           if (auto* list = visibleList(&window)) list->refreshIndicator()->pullBy(TRefreshIndicator::kTriggerDistance + 20);
         }},
        {300, shot("list-pulled")},
        {100, [&window] {
           if (auto* list = visibleList(&window)) list->refreshIndicator()->releasePull();
         }},
        {800, shot("list-refreshed")},
        {100, [&window] {
           if (auto* list = visibleList(&window)) list->openRow(0);
         }},
        {2000, shot("chart")},
        {100, [] {
           // The astro clock may have opened the time bar already.
           const auto* chart = loadedChart(readProvider(chartProvider).state());
           if (chart && !chart->isTimerOpen) readProvider(chartProvider).toggleTimer();
         }},
        {1200, shot("time-bar")},
        {100, [wide, navigator] { navigator->setRightPanelSelectedIndex(wide ? 1 : 2); navigator->replaceAll(positionsNavigatorPage()); }},
        {1200, shot("positions")},
        // A second tap on the floating panel's rail item closes it; a third opens it again.
        {100, [&window, wide] { if (wide) tapChartRailItem(&window, 1); }},
        {1000, shot("positions-second-tap")},
        {100, [&window, wide] { if (wide) tapChartRailItem(&window, 1); }},
        {1000, shot("positions-third-tap")},
        {100, [&window] { pressEscape(&window); }},
        {1000, shot("positions-escape")},
        {100, [wide, navigator] { if (wide) { navigator->setRightPanelSelectedIndex(1); navigator->replaceAll(positionsNavigatorPage()); } }},
        {1000, [] {}},
        {100, [wide, navigator] { if (wide) navigator->toggleRightPanel(); }},
        {1200, shot("right-panel-pinned")},
        {100, [wide, navigator] { if (wide) navigator->toggleLeftPanel(); }},
        {1000, shot("left-panel-collapsed")},
        {100, [wide, navigator] { if (wide) navigator->setLeftPanelSelectedIndex(0); }},
        {1000, shot("left-overlay")},
        {100, [wide, navigator] {
           navigator->closeOverlays();
           if (wide) navigator->toggleLeftPanel();
           readProvider(appSettingsProvider).updateRightPanelWidth(560);
         }},
        {1200, shot("right-panel-wider")},
        {100, [] { message("The horoscope could not be saved.", TMessageLevel::error, TMessageType::snackbar); }},
        {800, shot("snackbar")},
        {4500, [] { message("Copied to the clipboard", TMessageLevel::info, TMessageType::toast); }},
        {600, shot("toast")},
        {100, [] { message("You are offline", TMessageLevel::warning, TMessageType::snackbar); }},
        {800, shot("warning-snackbar")},
        {4000, [&window, wide, full] { if (wide) window.resize(420, full.height()); }},
        {1500, shot("narrowed")},
        {100, [navigator] { navigator->setRightPanelSelectedIndex(1); navigator->replaceAll(aspectsNavigatorPage()); }},
        {1200, shot("narrow-aspects")},
        // The phone's chart, its Info tab, back to the list: widened, the rail names the panel shown.
        {100, [&window] {
           if (auto* list = visibleList(&window)) list->openRow(0);
         }},
        {1500, [&window] { tapChartBarDestination(&window, 5); }},
        {1200, shot("narrow-info")},
        {100, [] { readProvider(routerProvider).pop(); }},
        {1000, shot("narrow-back-to-list")},
        // Wide again: the list pane, the pinned chart panel and the widths are back.
        {100, [&window, wide, full] { if (wide) window.resize(full); }},
        {1500, shot("widened-again")},
        {100, [] { QApplication::quit(); }},
    });
  });
  return application.exec();
}
