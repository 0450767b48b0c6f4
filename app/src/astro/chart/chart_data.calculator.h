// Positions, movements and house cusps of a chart, computed by the Swiss Ephemeris for a birth moment.
#pragma once

#include <QString>
#include <optional>

#include "astro/chart/chart_data.h"
#include "astro/chart/luminary_set.h"

class TAstroDateTime;
class THoroscopeConfiguration;

class TChartDataCalculator {
 public:
  // The wall-clock moment is read in the zone (an IANA id or "UTC +HH:MM"; absent or empty: universal time),
  // to the minute; seconds of the zone's offset are kept. Houses need the time and the place: latitude and
  // longitude (degrees, north and east positive) must then be given; on a pole there are none. A body the
  // ephemeris cannot compute is left out of the chart; an unknown zone throws. Only the luminaries of `bodies`
  // are computed; without it those the configuration shows.
  static TChartData calculateChartData(bool housesWanted, bool placeUnknown,
                                       const THoroscopeConfiguration& configuration, const TAstroDateTime& dateTime,
                                       bool timeUnknown, const std::optional<QString>& timeZone,
                                       std::optional<double> latitude = std::nullopt,
                                       std::optional<double> longitude = std::nullopt,
                                       const std::optional<TLuminarySet>& bodies = std::nullopt);
  // Adds the luminaries of `bodies` that the chart was not asked for yet, at its moment, keeping the
  // registration order; false when nothing was missing.
  static bool extendChartData(TChartData& chart, const THoroscopeConfiguration& configuration,
                              const TLuminarySet& bodies);
};
