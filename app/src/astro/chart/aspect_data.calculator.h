// The aspects between the factors of two charts, or within one chart, under a configuration's orbs.
#pragma once

#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_type.enum.h"

struct TChartData;
class THoroscopeConfiguration;

class TAspectDataCalculator {
 public:
  // Orbs are read for the chart type. Within one chart (the same chart passed twice) each unordered pair of
  // factors is tried once and no factor meets itself. Instances come by first factor, then second factor,
  // then aspect, each in registration order.
  static TAspectData calculateAspectData(const THoroscopeConfiguration& configuration, const TChartData& first,
                                         const TChartData& second, TChartType chartType, bool aspectToSelf);
};
