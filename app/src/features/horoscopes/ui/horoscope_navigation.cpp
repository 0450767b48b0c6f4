/*
 * Holds each hook as a function-local static and hands it out by reference, so the same accessor
 * both installs a hook and reads it. The static is built on the first call, so installing does not
 * depend on the order in which other globals are initialised. A hook starts as an empty
 * std::function, and calling an empty one throws std::bad_function_call, so a caller tests it
 * first, as THoroscopeList::onTap does with selectHoroscope.
 */
#include "features/horoscopes/ui/horoscope_navigation.h"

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

std::function<void(const THoroscope&, const std::optional<TChartData>&)>& THoroscopeNavigation::selectHoroscope() {
  static std::function<void(const THoroscope&, const std::optional<TChartData>&)> select;
  return select;
}

std::function<void(const THoroscope&)>& THoroscopeNavigation::chartHoroscopeChanged() {
  static std::function<void(const THoroscope&)> changed;
  return changed;
}

std::function<void(QWidget*, const QList<THoroscope>&)>& THoroscopeNavigation::shareExport() {
  static std::function<void(QWidget*, const QList<THoroscope>&)> open;
  return open;
}

// The static has the accessor's own name and hides it inside the body, so the return hands out the
// variable and not the function. The hook gives back a future, which lets a caller wait for the
// end of the export.
std::function<QFuture<void>(QWidget*, const QList<THoroscope>&)>& THoroscopeNavigation::exportAaf() {
  static std::function<QFuture<void>(QWidget*, const QList<THoroscope>&)> exportAaf;
  return exportAaf;
}

std::function<QWidget*(QWidget*)>& THoroscopeNavigation::filterRow() {
  static std::function<QWidget*(QWidget*)> row;
  return row;
}

std::function<QWidget*(HoroscopeNotifier*)>& THoroscopeNavigation::filterToggle() {
  static std::function<QWidget*(HoroscopeNotifier*)> toggle;
  return toggle;
}

std::function<QWidget*(HoroscopeNotifier*, QWidget*)>& THoroscopeNavigation::staffMenu() {
  static std::function<QWidget*(HoroscopeNotifier*, QWidget*)> menu;
  return menu;
}
