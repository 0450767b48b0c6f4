// The aspects found between the factors of one or two charts.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <optional>

#include "astro/chart/chart_type.enum.h"

class TFactor;
class TAspect;
class THoroscopeConfiguration;

struct TAspectInstance {
  const TFactor* factor1 = nullptr;  // from the first chart
  const TFactor* factor2 = nullptr;  // from the second chart
  const TAspect* aspect = nullptr;
  double strength = 0;  // 1 at the exact angle, towards 0 at the edge of the orb

  // Shown only when both factors show this aspect, both factors are shown and the aspect is shown. The first
  // factor belongs to the natal chart and is always read for the natal chart type; the second factor and the
  // aspect for the given one.
  bool isVisibleInChart(const THoroscopeConfiguration& configuration, TChartType chartType) const;
  bool isVisibleInAspectList(const THoroscopeConfiguration& configuration, TChartType chartType) const;
  bool isVisibleInAspectGrid(const THoroscopeConfiguration& configuration, TChartType chartType) const;

  bool operator==(const TAspectInstance&) const = default;
};

struct TAspectDataJsonOptions {
  // With both, only the instances visible in the chart for that chart type are listed.
  const THoroscopeConfiguration* settings = nullptr;
  std::optional<TChartType> chartType;
};

struct TAspectData {
  QList<TAspectInstance> instances;  // in search order

  // {"aspects": toJsonList}
  QJsonObject toJson(const TAspectDataJsonOptions& options = {}) const;
  // One list of three English names per instance: [factor1, factor2, aspect].
  QJsonArray toJsonList(std::optional<TChartType> chartType = std::nullopt,
                        const THoroscopeConfiguration* configuration = nullptr) const;

  bool operator==(const TAspectData&) const = default;
};
