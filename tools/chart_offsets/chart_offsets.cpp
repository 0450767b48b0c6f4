// Births before standard time as a guest meets them, for review. Usage:
//   meridova_chart_offsets --walk OUT_DIR [--theme light|dark] [--lang en|de]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen, adds Caesar
// (Rome, 44 BCE) and Einstein (Ulm, 1879, the birthplace's mean time), and for each opens the chart with its time
// bar, the information panel and the edit form at its zone field (from the time bar and from the list), saving a
// picture of each, then quits.
#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>

#include "../common/guest_review.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "shell/domain/router/router.h"
#include "features/chart/ui/transit_timer_bar.widget.h"
#include "features/horoscopes/horoscopes.routes.h"
#include "features/horoscopes/ui/form/horoscope_form.widget.h"
#include "features/horoscopes/ui/list/horoscope_list.widget.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

THoroscopeList* chartOffsetsList(QWidget* window) {
  for (auto* list : window->findChildren<THoroscopeList*>()) {
    if (list->isVisible() && list->listView()) return list;
  }
  return nullptr;
}

void chartOffsetsAddBirths() {
  HoroscopeNotifier& horoscopes = readProvider(horoscopeProvider);
  horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Gaius Julius"), .timeStamp = TAstroDateTime(-43, 3, 15, 13, 13),
                                                     .timezone = QStringLiteral("Europe/Rome"), .location = QStringLiteral("Rome"),
                                                     .latitude = 41.8925, .longitude = 12.5125, .lastName = QStringLiteral("Caesar")}));
  horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Albert"), .timeStamp = TAstroDateTime(1879, 3, 14, 11, 30),
                                                     .timezone = QStringLiteral("Europe/Berlin"), .location = QStringLiteral("Ulm"),
                                                     .latitude = 48.4, .longitude = 10.0, .lastName = QStringLiteral("Einstein")}));
}

// The edit button of the shown time bar: the first button of its information line.
void chartOffsetsEditFromBar(QWidget* window) {
  for (auto* bar : window->findChildren<THoroscopeInfoBar*>()) {
    if (!bar->isVisible()) continue;
    if (auto* button = bar->findChild<QAbstractButton*>()) button->click();
    return;
  }
}

void chartOffsetsRevealZone(QWidget* window) {
  for (auto* form : window->findChildren<THoroscopeForm*>()) {
    if (!form->isVisible()) continue;
    if (auto* scroll = form->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(form->timezoneField(), 0, 120);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaChartOffsets"));
  TGuestReview review(application, TGuestReview::Picture::window);
  QMainWindow& window = review.window;
  review.run([&] {
    if (review.out.isEmpty()) return;
    // Each picture is named for the chart it shows.
    const auto shot = [&review](const QString& what) {
      return [&review, what] {
        const auto* chart = loadedChart(readProvider(chartProvider).state());
        review.shot((chart ? chart->horoscope.lastName().value_or(QString()).toLower() : QStringLiteral("none")) + QLatin1Char('-') + what);
      };
    };
    TReviewSteps steps{
        {1200, TGuestReview::continueAsGuest},
        {1200, [&review] { review.useDarkChartTheme(); }},
        {300, chartOffsetsAddBirths},
        {1500, [] {}},
    };
    for (int row : {0, 1}) {
      steps += TReviewSteps{
          {100, [&window, row] {
             if (auto* list = chartOffsetsList(&window)) list->openRow(row);
           }},
          {1500, [] {
             const auto* chart = loadedChart(readProvider(chartProvider).state());
             if (chart && !chart->isTimerOpen) readProvider(chartProvider).toggleTimer();
           }},
          {1000, shot(QStringLiteral("time-bar"))},
          {100, [] { readProvider(navigatorProvider).replaceAll(infoNavigatorPage()); }},
          {1000, shot(QStringLiteral("info"))},
          {100, [&window] { chartOffsetsEditFromBar(&window); }},
          {1200, [&window] { chartOffsetsRevealZone(&window); }},
          {600, shot(QStringLiteral("form"))},
          {100, [] {
             readProvider(navigatorProvider).popToRoot();
             readProvider(navigatorProvider).closeOverlays();
           }},
          // The same form as the list opens it.
          {600, [] {
             const auto* chart = loadedChart(readProvider(chartProvider).state());
             if (chart) readProvider(routerProvider).push(TEditHoroscopeRoute{.horoscopes = &readProvider(horoscopeProvider), .horoscope = chart->horoscope});
           }},
          {1200, [&window] { chartOffsetsRevealZone(&window); }},
          {600, shot(QStringLiteral("list-form"))},
          {100, [] { readProvider(routerProvider).pop(); }},
          {800, [] {}},
      };
    }
    steps += TReviewSteps{{100, [] { QApplication::quit(); }}};
    walkReview(steps);
  });
  return application.exec();
}
