// What a chart is cast for: a wall-clock reading in its zone at a place, and whether the time of day and the
// place are known. The horoscope form makes it, the horoscope keeps it, the chart calculator reads it.
#pragma once

#include <QString>

#include "astro/dates/astro_date.h"

struct TChartInput {
  // The wall clock at the place; a universal reading when the zone is empty.
  TAstroDateTime dateTime;
  // An IANA id or a fixed offset "UTC +HH:MM".
  QString timezone;
  // Degrees, north and east positive; read only when the place is known.
  double latitude = 0;
  double longitude = 0;
  bool timeUnknown = false;
  bool locationUnknown = false;

  bool operator==(const TChartInput&) const = default;
};
