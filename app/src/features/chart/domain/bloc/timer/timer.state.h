// What a time stepper shows: the moment with its zone and place, and the step size.
#pragma once

#include <QString>
#include <optional>

#include "features/chart/domain/bloc/timer/timer_unit.enum.h"
#include "astro/chart/chart_input.h"
#include "astro/dates/astro_date.h"

struct TTimerState {
  // A wall-clock reading in `timezone`, like a horoscope's time stamp.
  TAstroDateTime dateTime;
  QString timezone;
  int numUnits = 1;
  TTimerUnit unit = TTimerUnit::hour;
  // Empty when the place is unknown.
  QString location;
  // The place's longitude, none when the place is unknown: before standard time the chart keeps its mean time.
  std::optional<double> longitude;
  // Only the horoscope stepper: the moment differs from the kept horoscope's time stamp.
  bool isModified = false;

  // The moment as its chart is cast: zone and place.
  TChartInput chartInput() const {
    return {.dateTime = dateTime, .timezone = timezone, .longitude = longitude.value_or(0), .locationUnknown = !longitude};
  }

  bool operator==(const TTimerState&) const = default;
};
