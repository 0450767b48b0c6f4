// What a time stepper shows: the moment with its zone and place, and the step size.
#pragma once

#include <QString>

#include "features/chart/domain/bloc/timer/timer_unit.enum.h"
#include "astro/dates/astro_date.h"

struct TTimerState {
  // A wall-clock reading in `timezone`, like a horoscope's time stamp.
  TAstroDateTime dateTime;
  QString timezone;
  int numUnits = 1;
  TTimerUnit unit = TTimerUnit::hour;
  // Empty when the place is unknown.
  QString location;
  // Only the horoscope stepper: the moment differs from the kept horoscope's time stamp.
  bool isModified = false;

  bool operator==(const TTimerState&) const = default;
};
