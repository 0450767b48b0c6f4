// The positions of a chart's factors by object number, read once for the many look-ups of the aspects, the
// weights and the drawing records.
#pragma once

#include <QVarLengthArray>
#include <optional>

#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"

class TFactorPositions {
 public:
  explicit TFactorPositions(const TChartData& chart) : m_positions(TObject::objectCount()) {
    for (const auto& [luminary, longitude] : chart.planets)
      m_positions[luminary->objectNumber()] = luminary->positionOf(longitude);
    // Without houses (or without the axes the ephemeris gives) the axis points stand nowhere.
    for (const TAxisPoint* axis : axisPoints()) m_positions[axis->objectNumber()] = axis->getPosition(chart);
  }

  // What factor.isValid(chart) and factor.getPosition(chart) together answer: nothing for a factor the chart
  // does not hold.
  const std::optional<double>& of(const TFactor& factor) const { return m_positions[factor.objectNumber()]; }

 private:
  QVarLengthArray<std::optional<double>, 128> m_positions;
};
