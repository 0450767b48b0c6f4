// Positions, movements and house cusps of a chart, computed by the Swiss Ephemeris for a birth moment.
#pragma once

#include <optional>

#include "astro/chart/chart_data.h"
#include "astro/chart/chart_input.h"
#include "astro/chart/luminary_set.h"

class THoroscopeConfiguration;

// What a calculation is asked for beyond its input.
struct TChartDataOptions {
  // Houses also need the time and the place.
  bool housesWanted = true;
  // Only these luminaries are computed; without it those the configuration shows.
  std::optional<TLuminarySet> bodies;
};

class TChartDataCalculator {
 public:
  // The wall clock is read in the input's zone (empty: universal time), to the minute; seconds of the zone's
  // offset are kept, and before standard time a known place's own mean time counts. Houses need the time and
  // the place; on a pole there are none. A body the ephemeris cannot compute is left out of the chart; an
  // unknown zone throws.
  static TChartData calculateChartData(const TChartInput& input, const THoroscopeConfiguration& configuration,
                                       const TChartDataOptions& options = {});
  // Adds the luminaries of `bodies` that the chart was not asked for yet, at its moment, keeping the
  // registration order; false when nothing was missing.
  static bool extendChartData(TChartData& chart, const THoroscopeConfiguration& configuration,
                              const TLuminarySet& bodies);
};
