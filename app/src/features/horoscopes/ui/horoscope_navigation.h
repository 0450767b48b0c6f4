// Where the horoscope screens hand over to other parts of the application: the shell installs each hook (the
// add and edit routes of horoscopes.routes.h, the chart, the import and export, the filters and the staff menu);
// a screen offers nothing for a hook that is not installed.
#pragma once

#include <QFuture>
#include <QList>
#include <functional>
#include <optional>

#include "astro/chart/chart_data.h"
#include "features/horoscopes/data/horoscope.model.h"

class HoroscopeNotifier;
class QWidget;

struct THoroscopeNavigation {
  // Pushes the add page as a route (the list's add button).
  static std::function<void(QWidget* context, HoroscopeNotifier* horoscopes)>& pushAddHoroscope();
  // Pushes the import page, which asks for AAF files (the list's import action).
  static std::function<void()>& pushImportHoroscopes();
  // Pushes the edit page for the horoscope as a route (the list's edit action).
  static std::function<void(QWidget* context, HoroscopeNotifier* horoscopes, const THoroscope& horoscope)>&
  pushEditHoroscope();
  // Shows the horoscope as the chart (by default through the chart state holder); the chart data, when given,
  // is not calculated again.
  static std::function<void(const THoroscope& horoscope, const std::optional<TChartData>& chartData)>& selectHoroscope();
  // Hands the edited horoscope to the chart (by default the chart state holder recalculates with it).
  static std::function<void(const THoroscope& horoscope)>& chartHoroscopeChanged();
  // Opens sharing and export for the selected horoscopes; without it the selection bar offers no "More" menu.
  static std::function<void(QWidget* context, const QList<THoroscope>& horoscopes)>& shareExport();
  // Writes the horoscopes to an AAF file the user picks (the list's "Export all"); without it the action does
  // nothing.
  static std::function<QFuture<void>(QWidget* context, const QList<THoroscope>& horoscopes)>& exportAaf();
  // The pieces of other features the list screen shows: the filter row under the app bar, the filter toggle in
  // it and the staff menu at the bottom left. The screen goes without the ones not installed.
  static std::function<QWidget*(QWidget* parent)>& filterRow();
  static std::function<QWidget*(HoroscopeNotifier* horoscopes)>& filterToggle();
  static std::function<QWidget*(HoroscopeNotifier* horoscopes, QWidget* parent)>& staffMenu();
};
