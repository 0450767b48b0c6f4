#include "astro/chart/aspect_data.calculator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"

namespace {

constexpr int maxAspects = 16;

// A factor of a chart with its position and its orb for every aspect (orb level applied), read once per
// calculation instead of once per pair.
struct TValidFactor {
  const TFactor* factor;
  double position;
  std::array<double, maxAspects> orbs;
};

std::vector<TValidFactor> validFactors(const TChartData& chart, const THoroscopeConfiguration& configuration,
                                       TChartType chartType, const QList<const TAspect*>& aspectList, double orbLevel) {
  std::vector<TValidFactor> result;
  for (const TFactor* factor : TFactor::instances()) {
    if (!factor->isValid(chart)) continue;
    const auto position = factor->getPosition(chart);
    if (!position) continue;
    TValidFactor valid{factor, *position, {}};
    for (qsizetype k = 0; k < aspectList.size(); ++k)
      valid.orbs[size_t(k)] = factor->getOrb(configuration, chartType, *aspectList[k]) * orbLevel;
    result.push_back(valid);
  }
  return result;
}

}  // namespace

TAspectData TAspectDataCalculator::calculateAspectData(const THoroscopeConfiguration& configuration,
                                                       const TChartData& first, const TChartData& second,
                                                       TChartType chartType, bool aspectToSelf) {
  const TChartViewOptions& options = chartViewOptions();
  const double orbLevel = options.getOrbLevel(configuration);
  const TOrbCalculationType orbRule = options.getOrbCalculationType(configuration);
  const QList<const TAspect*>& aspectList = aspects().values();
  Q_ASSERT(aspectList.size() <= maxAspects);

  const std::vector<TValidFactor> listA = validFactors(first, configuration, chartType, aspectList, orbLevel);
  const std::vector<TValidFactor> listB =
      aspectToSelf ? listA : validFactors(second, configuration, chartType, aspectList, orbLevel);

  TAspectData data;
  data.instances.reserve(128);  // a natal chart under the built-in orbs has about a hundred
  for (size_t i = 0; i < listA.size(); ++i) {
    const TValidFactor& a = listA[i];
    for (size_t j = aspectToSelf ? i + 1 : 0; j < listB.size(); ++j) {
      const TValidFactor& b = listB[j];
      double distance = std::fabs(a.position - b.position);
      if (distance > 180) distance = 360 - distance;
      for (qsizetype k = 0; k < aspectList.size(); ++k) {
        const double orb1 = a.orbs[size_t(k)];
        if (orb1 == 0) continue;
        const double orb2 = b.orbs[size_t(k)];
        if (orb2 == 0) continue;
        double orb = 0;
        switch (orbRule) {
          case TOrbCalculationType::lowerValue:
            orb = std::min(orb1, orb2);
            break;
          case TOrbCalculationType::meanValue:
            orb = (orb1 + orb2) / 2;
            break;
          case TOrbCalculationType::higherValue:
            orb = std::max(orb1, orb2);
            break;
        }
        const double angle = aspectList[k]->angle();
        if (angle - orb < distance && distance < angle + orb)
          data.instances.append({a.factor, b.factor, aspectList[k], 1 - std::fabs(angle - distance) / orb});
      }
    }
  }
  return data;
}
