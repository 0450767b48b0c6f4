#include "features/horoscopes/ui/horoscope_navigation.h"

#include "core/errors/error.service.h"
#include "features/chart/chart.h"
#include "astro/settings/current_settings.h"

std::function<void(QWidget*, HoroscopeNotifier*)>& THoroscopeNavigation::pushAddHoroscope() {
  static std::function<void(QWidget*, HoroscopeNotifier*)> push;
  return push;
}

std::function<void()>& THoroscopeNavigation::pushImportHoroscopes() {
  static std::function<void()> push;
  return push;
}

std::function<void(QWidget*, HoroscopeNotifier*, const THoroscope&)>& THoroscopeNavigation::pushEditHoroscope() {
  static std::function<void(QWidget*, HoroscopeNotifier*, const THoroscope&)> push;
  return push;
}

// By default the chart state holder of the service container shows the horoscope; a failed calculation is
// shown as a message.
std::function<void(const THoroscope&, const std::optional<TChartData>&)>& THoroscopeNavigation::selectHoroscope() {
  static std::function<void(const THoroscope&, const std::optional<TChartData>&)> select =
      [](const THoroscope& horoscope, const std::optional<TChartData>& chartData) {
        if (!hasGlobalContainer()) return;
        msgService().tryCallAsync([horoscope, chartData] {
          return readProvider(chartProvider)
              .selectHoroscope(horoscope, currentHoroscopeConfiguration(), currentHoroscopeTheme(),
                               {.mainChartData = chartData, .reCalculate = !chartData});
        });
      };
  return select;
}

std::function<void(const THoroscope&)>& THoroscopeNavigation::chartHoroscopeChanged() {
  static std::function<void(const THoroscope&)> changed = [](const THoroscope& horoscope) {
    if (!hasGlobalContainer()) return;
    msgService().tryCallAsync([horoscope] { return readProvider(chartProvider).setData({.horoscope = horoscope, .reCalculate = true}); });
  };
  return changed;
}

std::function<void(QWidget*, const QList<THoroscope>&)>& THoroscopeNavigation::shareExport() {
  static std::function<void(QWidget*, const QList<THoroscope>&)> open;
  return open;
}
