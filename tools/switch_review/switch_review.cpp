// The open chart screen through switches of language and of light and dark, for review. Usage:
//   meridova_switch_review --walk OUT_DIR [--theme light|dark] [--lang en|de]
// Runs the real start-up and root as a guest in a window as large as the screen, opens Einstein's chart (Ulm
// 1879) with its time bar and, on a wide screen, the side panel pinned. The language switches to the other one
// and back; then the aspect grid dialog and the alignment, configuration and theme sheets open one by one, and
// over each the mode switches as the settings' toggle does, and back. A picture after each step, then it quits.
#include <QApplication>

#include "../common/guest_review.h"
#include "core/app_settings/app_settings.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/ui/chart_options.bottom_sheet.h"
#include "features/chart/ui/panels/aspects.view.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/ui/settings.page.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/dialog.widget.h"

namespace {

void switchReviewOpenEinstein() {
  HoroscopeNotifier& horoscopes = readProvider(horoscopeProvider);
  for (const THoroscope& horoscope : horoscopes.allHoroscopes()) {
    if (horoscope.name() != QLatin1String("Albert")) continue;
    readProvider(chartProvider)
        .selectHoroscope(horoscope, readProvider(horoscopeConfigurationProvider).state().currentConfiguration,
                         readProvider(horoscopeThemeProvider).state().currentTheme, {.reCalculate = true});
  }
}

// As the settings' toggle: the chart theme of the other lightness, which the whole application follows.
void switchReviewToggleMode() {
  HoroscopeThemeNotifier& themes = readProvider(horoscopeThemeProvider);
  themes.setCurrentTheme(TSettingsView::otherLightnessTheme(themes));
}

template <class T>
T* switchReviewFind() {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* found = qobject_cast<T*>(widget)) return found;
  return nullptr;
}

// The panel opens, the mode switches over it and back, with a picture after each, and it closes.
TReviewSteps switchReviewPanel(TGuestReview& review, const QString& name, std::function<void()> open,
                               std::function<void()> close) {
  const auto shot = [&review](QString picture) { return [&review, picture] { review.shot(picture); }; };
  return {{100, std::move(open)},
          {1200, shot(name)},
          {100, switchReviewToggleMode},
          {1200, shot(name + QStringLiteral("-after-mode-switch"))},
          {100, switchReviewToggleMode},
          {1200, shot(name + QStringLiteral("-after-mode-switch-back"))},
          {100, std::move(close)},
          {600, [] {}}};
}

void switchReviewSheet(QWidget* host, QWidget* (*make)(QWidget*, TChartOptionsDependencies)) {
  TBottomSheet::show(host, [host, make] { return make(host, {}); });
}

void switchReviewCloseSheet() {
  if (auto* sheet = switchReviewFind<TBottomSheet>()) TBottomSheet::close(sheet);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaSwitchReview"));
  TGuestReview review(application, TGuestReview::Picture::window);
  QMainWindow& window = review.window;
  review.run([&] {
    if (review.out.isEmpty()) return;
    const bool wide = window.width() >= 1000;
    const QString first = review.german ? QStringLiteral("de") : QStringLiteral("en");
    const QString other = review.german ? QStringLiteral("en") : QStringLiteral("de");
    const auto shot = [&review](QString picture) { return [&review, picture] { review.shot(picture); }; };
    const auto setLanguage = [](QString code) {
      return [code] { readProvider(appSettingsProvider).setLocale({code, QString()}); };
    };
    TReviewSteps steps{
        {1200, TGuestReview::continueAsGuest},
        {1200, [&review] { review.useDarkChartTheme(); }},
        {300, TGuestReview::addTwoHoroscopes},
        {1500, setLanguage(first)},
        {300, switchReviewOpenEinstein},
        {2000, [wide] {
           const auto* chart = loadedChart(readProvider(chartProvider).state());
           if (chart && !chart->isTimerOpen) readProvider(chartProvider).toggleTimer();
           NavigatorNotifier& navigator = readProvider(navigatorProvider);
           if (wide && !navigator.state().isRightPanelExpanded) navigator.toggleRightPanel();
         }},
        {1500, shot(QStringLiteral("time-card-") + first)},
        {100, setLanguage(other)},
        {1200, shot(QStringLiteral("time-card-after-switch-to-") + other)},
        {100, setLanguage(first)},
        {1200, shot(QStringLiteral("time-card-after-switch-to-") + first)},
    };
    QWidget* host = &window;
    const auto add = [&steps](TReviewSteps more) { steps.append(more); };
    add(switchReviewPanel(review, QStringLiteral("time-card"), [] {}, [] {}));
    add(switchReviewPanel(
        review, QStringLiteral("grid-dialog"), [host] { TDialog::show(host, [] { return new TAspectGridDialog(); }); },
        [] {
          if (auto* dialog = switchReviewFind<TAspectGridDialog>()) TDialog::close(dialog);
        }));
    add(switchReviewPanel(review, QStringLiteral("alignment-sheet"),
                          [host] { switchReviewSheet(host, TChartOptionSheets::chartAlignment); }, switchReviewCloseSheet));
    add(switchReviewPanel(review, QStringLiteral("configuration-sheet"),
                          [host] { switchReviewSheet(host, TChartOptionSheets::configuration); }, switchReviewCloseSheet));
    add(switchReviewPanel(review, QStringLiteral("theme-sheet"),
                          [host] { switchReviewSheet(host, TChartOptionSheets::theme); }, switchReviewCloseSheet));
    steps.append({100, [] { QApplication::quit(); }});
    walkReview(steps);
  });
  return application.exec();
}
