// Where the horoscope screens hand over to parts of the application that own routing and the chart: the
// application shell installs the routes "add_horoscope" and "edit_horoscope"; the chart is shown through the
// chart state holder unless something else is installed.
#pragma once

#include <QList>
#include <functional>
#include <optional>

#include "astro/chart/chart_data.h"
#include "features/horoscopes/data/horoscope.model.h"

class HoroscopeNotifier;
class QWidget;

struct THoroscopeNavigation {
  // Pushes the add page as a route (the list's add button).
  static std::function<void(QWidget* context, HoroscopeNotifier* horoscopeBloc)>& pushAddHoroscope();
  // Pushes the import page, which asks for AAF files (the list's import action).
  static std::function<void()>& pushImportHoroscopes();
  // Pushes the edit page for the horoscope as a route (the list's edit action).
  static std::function<void(QWidget* context, HoroscopeNotifier* horoscopeBloc, const THoroscope& horoscope)>&
  pushEditHoroscope();
  // Shows the horoscope as the chart (by default through the chart state holder); the chart data, when given,
  // is not calculated again.
  static std::function<void(const THoroscope& horoscope, const std::optional<TChartData>& chartData)>& selectHoroscope();
  // Hands the edited horoscope to the chart (by default the chart state holder recalculates with it).
  static std::function<void(const THoroscope& horoscope)>& chartHoroscopeChanged();
  // Opens sharing and export for the selected horoscopes; without it the selection bar offers no "More" menu.
  static std::function<void(QWidget* context, const QList<THoroscope>& horoscopes)>& shareExport();
};
