/*
 * Decides where a found aspect is shown and writes aspects as JSON. The three visibility tests
 * have the same shape but read separate settings for the chart, the list and the grid. The JSON
 * output uses only the chart test, and only when it has both a configuration and a chart type.
 */
#include "astro/chart/aspect_data.h"

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"

// All five settings must agree, so a single one hides the aspect. For a natal chart type both
// factors are read alike; for transits only the second factor and the aspect follow the transit
// settings.
bool TAspectInstance::isVisibleInChart(const THoroscopeConfiguration& configuration, TChartType chartType) const {
  return factor1->getAspectVisibleInChart(configuration, TChartType::natal, *aspect) &&
         factor2->getAspectVisibleInChart(configuration, chartType, *aspect) &&
         factor1->getVisibleInChart(configuration, TChartType::natal) &&
         factor2->getVisibleInChart(configuration, chartType) && aspect->getVisibleInChart(configuration, chartType);
}

// Reads the list settings alone, so an aspect hidden in the chart can still be listed.
bool TAspectInstance::isVisibleInAspectList(const THoroscopeConfiguration& configuration, TChartType chartType) const {
  return factor1->getAspectVisibleInAspectList(configuration, TChartType::natal, *aspect) &&
         factor2->getAspectVisibleInAspectList(configuration, chartType, *aspect) &&
         factor1->getVisibleInAspectList(configuration, TChartType::natal) &&
         factor2->getVisibleInAspectList(configuration, chartType) &&
         aspect->getVisibleInAspectList(configuration, chartType);
}

bool TAspectInstance::isVisibleInAspectGrid(const THoroscopeConfiguration& configuration, TChartType chartType) const {
  return factor1->getAspectVisibleInAspectGrid(configuration, TChartType::natal, *aspect) &&
         factor2->getAspectVisibleInAspectGrid(configuration, chartType, *aspect) &&
         factor1->getVisibleInAspectGrid(configuration, TChartType::natal) &&
         factor2->getVisibleInAspectGrid(configuration, chartType) &&
         aspect->getVisibleInAspectGrid(configuration, chartType);
}

QJsonObject TAspectData::toJson(const TAspectDataJsonOptions& options) const {
  return {{QStringLiteral("aspects"), toJsonList(options.chartType, options.settings)}};
}

QJsonArray TAspectData::toJsonList(std::optional<TChartType> chartType,
                                   const THoroscopeConfiguration* configuration) const {
  QJsonArray list;
  for (const TAspectInstance& instance : instances) {
    // If either argument is missing, nothing is filtered and each instance is written.
    if (chartType && configuration && !instance.isVisibleInChart(*configuration, *chartType)) continue;
    // The position in the array carries the meaning, so readers depend on this order.
    list.append(QJsonArray{instance.factor1->toString(), instance.factor2->toString(), instance.aspect->toString()});
  }
  return list;
}
