// The arguments of the horoscope routes that open the add and edit pages; the shell's route table installs
// the pages under these names.
#pragma once

#include <QPointer>
#include <optional>
#include <string_view>

#include "core/navigation/route_arguments.h"
#include "features/horoscopes/data/horoscope.model.h"

class HoroscopeNotifier;

// "/horoscopes/add": a new horoscope, or a copy of the one given.
struct TAddHoroscopeRoute {
  static constexpr std::string_view name = "add_horoscope";
  TRequired<QPointer<HoroscopeNotifier>> horoscopes;
  std::optional<THoroscope> horoscope;
};

// "/horoscopes/edit": the horoscope as the list or the chart's timer holds it.
struct TEditHoroscopeRoute {
  static constexpr std::string_view name = "edit_horoscope";
  TRequired<QPointer<HoroscopeNotifier>> horoscopes;
  TRequired<THoroscope> horoscope;
};
