// Shows the chart screen for a sample horoscope, for review and screenshots (not part of the application).
// Usage: meridova_chart_screen [--theme light|dark] [--lang en|de] [--page aspects|positions|weights|info]
//        [--transits] [--timer] [--steps N] [--menu] [--grid] [--sheet orbs|alignment|configuration|theme] [--mobile]
//        [--caesar] [--switch]
#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "uikit/image/image.repository.h"
#include "core/message/message.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "astro/chart/object.h"
#include "features/chart/ui/chart.view.h"
#include "features/chart/ui/panels/aspects.view.h"
#include "features/chart/ui/panels/chart_info.view.h"
#include "features/chart/ui/panels/positions.view.h"
#include "features/chart/ui/panels/weights.view.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "uikit/uikit_providers.h"
#include "uikit/design/design.h"
#include "uikit/design/fonts.h"
#include "core/locale/localization.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"
#include "astro/sweph/ephemeris.h"
#include "features/chart/ui/chart_options.bottom_sheet.h"
#include "features/chart/ui/chart_shell.view.h"
#include "features/chart/ui/transit_timer_bar.widget.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/main.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/page_layout.widget.h"

namespace {

// Builds the chart screen outside the application shell and drives it with the application's own
// notifiers. Once initialize() has finished, it sets mode, language and size, puts the wheel and,
// unless mobile, the side panel into a plain window, and adds a built-in sample birth to the list.
// Adding, selecting and opening pages are chained continuations, because each step builds on the
// one before; time steps, sheets and dialogs follow on a timer, once the views stand. A listener
// on the chart notifier passes each selected chart on to the steppers.
THoroscope chartScreenSample(double latitude) {
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = QStringLiteral("Ada"),
                     .timeStamp = TAstroDateTime(1990, 6, 15, 14, 30),
                     .timezone = QStringLiteral("Europe/Berlin"),
                     .location = QStringLiteral("Berlin, Germany"),
                     .latitude = latitude,
                     .longitude = 13.405,
                     .userId = QStringLiteral("00000000-0000-0000-0000-000000000000"),
                     .lastName = QStringLiteral("Lovelace"),
                     .description = QStringLiteral("Born on a sunny afternoon.\nFirst chart of the collection.")});
}

// Caesar's chart: before year 1, at Rome's local mean time.
THoroscope chartScreenCaesar() {
  // Years are counted astronomically, with a year 0 that stands for 1 BCE, so year -43 is 1 + 43 =
  // 44 BCE. The place is fixed, and --latitude has no effect on this sample.
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = QStringLiteral("Gaius Iulius"),
                     .timeStamp = TAstroDateTime(-43, 3, 15, 13, 13),
                     .timezone = QStringLiteral("Europe/Rome"),
                     .location = QStringLiteral("Rome, Italy"),
                     .latitude = 41.8933,
                     .longitude = 12.4829,
                     .userId = QStringLiteral("00000000-0000-0000-0000-000000000000"),
                     .lastName = QStringLiteral("Caesar")});
}

// What the application shell does on a fresh selection: the side panel returns to its root and the steppers
// take the horoscope and the transit horoscope.
void chartScreenFollowSelections(ChartNotifier& chart) {
  // The chart notifier is sender and context in one, so the connection ends together with the
  // object that the lambda holds by reference.
  QObject::connect(&chart, &TNotifierBase::changed, &chart, [&chart] {
    // std::get below throws std::bad_variant_access if the state holds another alternative, so
    // changes that come while no chart is selected must leave here.
    if (!isChartSelected(chart.state())) return;
    const auto& selected = std::get<TChartSelectedState>(chart.state());
    readProvider(navigatorProvider).popToRoot();
    // Both samples are natal, so in this program they take the default branch and land in
    // horoscopeTimerProvider.
    switch (selected.horoscope.horoscopeType()) {
      case THoroscopeType::transit: readProvider(transitTimerProvider).setHoroscope(selected.horoscope); break;
      case THoroscopeType::clock: readProvider(clockTimerProvider).setHoroscope(selected.horoscope); break;
      default: readProvider(horoscopeTimerProvider).setHoroscope(selected.horoscope); break;
    }
    // Runs after the switch for every type of chart: a natal one fills two steppers, its own with
    // the birth and this one with the transit horoscope.
    readProvider(transitTimerProvider).setHoroscope(selected.transitHoroscope);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Declared first in main so that it is destroyed last: the folder is deleted with its contents
  // only after the window and the application are gone.
  QTemporaryDir data;
  // A folder set by the caller wins, and what the run stores there stays; otherwise the temporary
  // one is used. This has to happen before initialize(), which starts the services.
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaChartScreen"));
  QCommandLineParser parser;
  // Options with a value name carry a value; the rest are plain switches read with isSet(). page
  // and sheet have no default, so left out they read as empty and match none of the names compared
  // below.
  parser.addOptions({
      {QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
      {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
      {QStringLiteral("page"), QStringLiteral("side panel page"), QStringLiteral("name")},
      {QStringLiteral("sheet"), QStringLiteral("orbs, alignment, configuration or theme"), QStringLiteral("name")},
      {QStringLiteral("steps"), QStringLiteral("time steps forward after opening"), QStringLiteral("n"), QStringLiteral("0")},
      {QStringLiteral("transits"), QStringLiteral("show the transit chart")},
      {QStringLiteral("timer"), QStringLiteral("open the time bar")},
      {QStringLiteral("menu"), QStringLiteral("open the options menu")},
      {QStringLiteral("grid"), QStringLiteral("open the enlarged aspectarium")},
      {QStringLiteral("mobile"), QStringLiteral("the mobile layout")},
      {QStringLiteral("latitude"), QStringLiteral("the sample's latitude (70: no Placidus there, 90: a pole)"),
       QStringLiteral("degrees"), QStringLiteral("52.52")},
      {QStringLiteral("caesar"), QStringLiteral("the sample on 15 March 44 BCE at Rome's mean time")},
      {QStringLiteral("switch"), QStringLiteral("switch to the other language once the screen shows")},
  });
  // An unknown option ends the program here with a message. Values are not checked: the code
  // compares with "dark" and "de" only, so any other theme means light and any other language
  // English.
  parser.process(app);

  QWidget window;
  window.setWindowTitle(QStringLiteral("Meridova chart screen"));
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  window.resize(1400, 900);

  // The window is the context, so the continuation runs in its thread and is dropped if the window
  // goes first. Capturing parser and layout by reference works because exec() keeps main's frame
  // alive while the callbacks run.
  initialize().then(&window, [&] {
    readProvider(designProvider).setDarkMode(parser.value(QStringLiteral("theme")) == QLatin1String("dark"));
    TLocalization::setCurrent(parser.value(QStringLiteral("lang")) == QLatin1String("de") ? QLocale(QLocale::German)
                                                                                           : QLocale(QLocale::English));
    const bool mobile = parser.isSet(QStringLiteral("mobile"));
    // The screen size is reported by hand, since this plain QWidget does not pass its resizes on.
    // Keep the numbers equal to those given to window.resize(), or the layout is chosen for a size
    // the window does not have.
    readProvider(screenProvider).setConstraints(mobile ? QSize(420, 860) : QSize(1400, 900));
    if (mobile) window.resize(420, 860);
    registerChartScreens();
    HoroscopeConfigNotifier& configurations = readProvider(horoscopeConfigurationProvider);
    HoroscopeThemeNotifier& themes = readProvider(horoscopeThemeProvider);
    ChartNotifier& chart = readProvider(chartProvider);
    // Must be connected before selectHoroscope() below, or the first chart would never reach the
    // steppers.
    chartScreenFollowSelections(chart);

    // The wheel takes the width that the fixed side panel leaves: 1400 - 460 = 940 pixels at the
    // starting size, as margins and spacing are 0. The layout makes the window the parent of both
    // views, which then deletes them.
    layout->addWidget(new TChartView(!mobile), 3);
    if (!mobile) {
      auto* side = new TChartShellView(true);
      side->setFixedWidth(460);
      layout->addWidget(side);
    }

    // As a user would: the sample goes into the list, and a tap on it opens its chart.
    HoroscopeNotifier& horoscopes = readProvider(horoscopeProvider);
    const THoroscope sample = parser.isSet(QStringLiteral("caesar"))
                                  ? chartScreenCaesar()
                                  : chartScreenSample(parser.value(QStringLiteral("latitude")).toDouble());
    // The dark application draws with the built-in dark chart theme.
    const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
    const THoroscopeTheme chartTheme = dark ? defaultHoroscopeThemeDark() : defaultHoroscopeThemeLight();
    // The call is not waited for. The same theme is also handed straight to selectHoroscope(), so
    // the chart does not depend on this one having finished.
    themes.setCurrentTheme(chartTheme);
    // sample, chartTheme and mobile are copied because the enclosing callback has returned by the
    // time this runs. chart and configurations are references to the notifiers themselves and stay
    // valid. The bool result is ignored, so the selection follows either way.
    horoscopes.addHoroscope(sample).then(&window, [&, sample, chartTheme, mobile](bool) {
      chart.selectHoroscope(sample, configurations.state().currentConfiguration, chartTheme, {.reCalculate = true})
          .then(&window, [&, mobile] {
            // The desktop's side panel shows a chart page beside the wheel.
            const QString page = parser.value(QStringLiteral("page"));
            // Pages are pushed only after the selection, because the listener pops the navigator
            // to its root when a chart is selected. Without --page the desktop falls through to
            // the aspects, while mobile pushes nothing and stays on the wheel.
            NavigatorNotifier& navigator = readProvider(navigatorProvider);
            if (page == QLatin1String("positions")) navigator.push(positionsNavigatorPage());
            else if (page == QLatin1String("weights")) navigator.push(weightsNavigatorPage());
            else if (page == QLatin1String("info")) navigator.push(infoNavigatorPage());
            else if (page == QLatin1String("aspects") || !mobile) navigator.push(aspectsNavigatorPage());
            if (parser.isSet(QStringLiteral("transits"))) chart.setTransitView();
            // toggleTimer() flips the state, so without the check it would close a bar that is
            // already open.
            if (parser.isSet(QStringLiteral("timer")) && !chart.isTimerOpen()) chart.toggleTimer();
            // The pause lets the event loop build and lay out the views, so that findChild() can
            // find them. Only parser and window, both locals of main, are used by reference in
            // here.
            QTimer::singleShot(400, &window, [&] {
              const int steps = parser.value(QStringLiteral("steps")).toInt();
              auto* bar = window.findChild<TTransitTimerBar*>();
              // Without a time bar in the window the steps are dropped. Text that is no number
              // counts as 0, and a negative count runs no step, so time moves forward only.
              for (int i = 0; bar && i < steps; ++i) bar->timeControl()->stepForward();
              const QString sheet = parser.value(QStringLiteral("sheet"));
              // Kept as a pointer of its own so that the builders below can copy it and stay valid
              // even if they run after this callback has returned.
              QWidget* host = &window;
              if (sheet == QLatin1String("orbs")) TBottomSheet::show(host, [host] { return TChartOptionSheets::orbs(host); });
              if (sheet == QLatin1String("alignment"))
                TBottomSheet::show(host, [host] { return TChartOptionSheets::chartAlignment(host); });
              if (sheet == QLatin1String("configuration"))
                TBottomSheet::show(host, [host] { return TChartOptionSheets::configuration(host); });
              if (sheet == QLatin1String("theme")) TBottomSheet::show(host, [host] { return TChartOptionSheets::theme(host); });
              // Independent of --sheet and --menu: given together, each of them opens.
              if (parser.isSet(QStringLiteral("grid")))
                TDialog::show(host, [] { return new TAspectGridDialog(); });
              if (parser.isSet(QStringLiteral("menu")))
                if (auto* body = window.findChild<TChartViewBody*>()) body->openMenu();
              // The open screen as it is after a switch of language, as the settings make it.
              if (parser.isSet(QStringLiteral("switch")))
                QTimer::singleShot(600, &window, [] {
                  // Flips whichever language is in force: --lang de ends in English, the default
                  // in German. It comes 400 + 600 ms, about a second, after the selection, so the
                  // widgets exist by then and have to change their texts in place.
                  TLocalization::setCurrent(TLocalization::currentLanguageCode() == QLatin1String("de")
                                                ? QLocale(QLocale::English)
                                                : QLocale(QLocale::German));
                });
            });
          });
    });
  });
  // Shown without waiting for initialize(), so the window can be empty at first; the layout shows
  // the views when they are added.
  window.show();
  return app.exec();
}
