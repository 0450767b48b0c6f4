// The one chart-options object ("chart"): it carries every chart-level setting of a configuration
// (house system, orbs, alignment) and of a theme (circle and line colours, graphic switches).
#pragma once

#include "astro/chart/object.h"

class TChartViewOptions : public TObject,
                          public TOrbCalculationConfigurable,
                          public THouseSystemConfigurable,
                          public TPlanetPositionsVisibleConfigurable,
                          public TRetrogradationVisibleConfigurable,
                          public THouseNumbersVisibleConfigurable,
                          public TInnerCircleVisibleConfigurable,
                          public TAxesVisibleConfigurable,
                          public TInnerCircleColorConfigurable,
                          public TSignCircleColorConfigurable,
                          public TAspectCircleColorConfigurable,
                          public TPlanetCircleColorConfigurable,
                          public TLineColorConfigurable,
                          public TChartAlignmentConfigurable,
                          public TOrbLevelConfigurable {
 public:
  static const TChartViewOptions& instance();
  static void ensureObjectsInitialized() { instance(); }

 private:
  friend class TObject;
  TChartViewOptions();
};

// The chart-options object.
const TChartViewOptions& chartViewOptions();
