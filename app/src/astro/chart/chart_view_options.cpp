/*
 * Creates the single chart-options object on first use and hands out the same reference on every
 * later call.
 */
#include "astro/chart/chart_view_options.h"

#include "astro/chart/other.strings.h"

TChartViewOptions::TChartViewOptions() : TObject(QStringLiteral("chart"), TOtherStrings::chart_options) {}

const TChartViewOptions& TChartViewOptions::instance() {
  static const TChartViewOptions& object = create<TChartViewOptions>();
  return object;
}

const TChartViewOptions& chartViewOptions() { return TChartViewOptions::instance(); }
