/*
 * Maps each chart type to its stored id and its display name.
 */
#include "astro/chart/chart_type.enum.h"

#include <array>

#include "astro/chart/chart.strings.h"

const QString& TChartType::id() const {
  // The order must follow the Value enumerators, since the value itself is the index.
  static const std::array<QString, count> ids{QStringLiteral("radix"), QStringLiteral("transit"),
                                              QStringLiteral("solar")};
  return ids[m_value];
}

TTranslatable TChartType::name() const {
  switch (m_value) {
    case natal:
      return TChartStrings::natal_chart;
    case transit:
      return TChartStrings::transits;
    case solar:
      return TChartStrings::solar;
  }
  return {};
}
