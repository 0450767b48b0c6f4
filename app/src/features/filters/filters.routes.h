// The arguments of the filter routes that open the editors, and where the filter screens hand over to the
// application's routing (the shell installs the routes and the hooks).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "core/navigation/route_arguments.h"
#include "features/horoscopes/horoscopes.h"
#include "features/filters/data/event_filter.model.h"
#include "features/filters/data/horoscope_filter.model.h"

class QWidget;

// "/horoscopes/filters/add-filter": the kind chosen on the type selection; without it the page sends the
// user to the selection.
struct TAddHoroscopeFilterRoute {
  static constexpr std::string_view name = "add_horoscope_filter";
  std::optional<THoroscopeFilterWhereType> whereType;
};

// "/horoscopes/filters/edit-filter": the stored filter.
struct TEditHoroscopeFilterRoute {
  static constexpr std::string_view name = "edit_horoscope_filter";
  TRequired<THoroscopeFilter> filter;
};

// "/events/filters/add-filter".
struct TAddEventFilterRoute {
  static constexpr std::string_view name = "add_event_filter";
  std::optional<TEventType> filterType;
};

// "/events/filters/edit-filter".
struct TEditEventFilterRoute {
  static constexpr std::string_view name = "edit_event_filter";
  TRequired<TEventFilter> filter;
};

// The navigation the filter screens need; each does nothing until the shell installs it.
struct TFilterNavigation {
  std::function<void(const QString& name)> pushNamed;
  std::function<void(const QString& name)> goNamed;
  // Pops the page that holds `context`.
  std::function<void(QWidget* context)> pop;
  std::function<void(const TAddHoroscopeFilterRoute&)> pushAddHoroscopeFilter;
  std::function<void(const TEditHoroscopeFilterRoute&)> pushEditHoroscopeFilter;
  std::function<void(const TAddEventFilterRoute&)> pushAddEventFilter;
  std::function<void(const TEditEventFilterRoute&)> pushEditEventFilter;

  static TFilterNavigation& instance();
};
