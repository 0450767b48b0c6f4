/*
 * Gives a chart type its id and its translated name. The id array is indexed by the enum value, so
 * its entries must follow the enumerators' order.
 */
#include "features/chart/domain/chart_type.enum.h"

#include <array>

#include "features/chart/domain/chart.strings.h"

const QString& TChartType::id() const {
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
