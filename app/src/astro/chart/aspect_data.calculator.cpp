/*
 * Finds the aspects by comparing the positions of factor pairs. Each chart is first reduced to the
 * factors that have a position, together with their orbs; then the distance of each pair selects a
 * few candidate aspects from the settings snapshot, and the configured rule merges the two orbs
 * into the one that decides. Factor order, aspect index and orb tables all come from the same
 * snapshot, so they fit together.
 */
#include "astro/chart/aspect_data.calculator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor_positions.h"
#include "astro/chart/settings_snapshot.h"

namespace {

// A factor of a chart with its position and its orbs (orb level applied) for every aspect, by aspect index.
struct TValidFactor {
  // The orbs are borrowed through the settings, so an entry must not outlive the snapshot it was
  // built from.
  const TFactor* factor;
  double position;
  const TConfigurationSnapshot::TAspectValues* orbs;
};

// Factors without a position in the chart are dropped here, and the rest keep the order of the
// settings.
std::vector<TValidFactor> validFactors(const TChartData& chart, const TConfigurationSnapshot& settings,
                                       TChartType chartType) {
  std::vector<TValidFactor> result;
  result.reserve(size_t(settings.factors().size()));
  const TFactorPositions positions(chart);
  for (const TFactor* factor : settings.factors()) {
    if (const std::optional<double>& position = positions.of(*factor))
      result.push_back({factor, *position, &settings.levelledOrbs(*factor, chartType)});
  }
  return result;
}

}  // namespace

TAspectData TAspectDataCalculator::calculateAspectData(const THoroscopeConfiguration& configuration,
                                                       const TChartData& first, const TChartData& second,
                                                       TChartType chartType, bool aspectToSelf) {
  // Held until the search ends, because the factor lists keep pointers to orbs obtained from it.
  const std::shared_ptr<const TConfigurationSnapshot> settings = TConfigurationSnapshot::of(configuration);
  const TOrbCalculationType orbRule = settings->orbCalculation();
  const QList<const TAspect*>& aspectList = settings->aspects();

  const std::vector<TValidFactor> listA = validFactors(first, *settings, chartType);
  // A chart's aspects to itself read the same list twice.
  const std::vector<TValidFactor> others =
      aspectToSelf ? std::vector<TValidFactor>() : validFactors(second, *settings, chartType);
  const std::vector<TValidFactor>& listB = aspectToSelf ? listA : others;

  TAspectData data;
  data.instances.reserve(128);  // a natal chart under the built-in orbs has about a hundred
  for (size_t i = 0; i < listA.size(); ++i) {
    const TValidFactor& a = listA[i];
    // Starting after i avoids self-pairs and mirrored pairs: three factors give (0,1), (0,2) and
    // (1,2).
    for (size_t j = aspectToSelf ? i + 1 : 0; j < listB.size(); ++j) {
      const TValidFactor& b = listB[j];
      double distance = std::fabs(a.position - b.position);
      // Takes the shorter way round the circle: 350 and 10 differ by 340, which becomes 20.
      if (distance > 180) distance = 360 - distance;
      // Only the aspects whose orbs can reach this distance, in registration order.
      for (quint32 near = settings->aspectsNear(chartType, distance) & ((1u << aspectList.size()) - 1); near;
           near &= near - 1) {
        // The lowest set bit is the aspect index, and the loop step clears it: bits 2 and 4 give k
        // = 2, then 4.
        const int k = std::countr_zero(near);
        const double orb1 = (*a.orbs)[size_t(k)];
        // A zero orb on either side rules the aspect out before the orbs are merged, so
        // higherValue cannot bring it back.
        if (orb1 == 0) continue;
        const double orb2 = (*b.orbs)[size_t(k)];
        if (orb2 == 0) continue;
        double orb = 0;
        // Orbs of 6 and 8 give 6, 7 or 8, depending on the rule.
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
        const double angle = settings->aspectAngle(k);
        // Both limits are exclusive. For a square with orb 8, a distance of 94 gives strength 1 -
        // 4/8 = 0.5, while 98 is no aspect.
        if (angle - orb < distance && distance < angle + orb)
          data.instances.append({a.factor, b.factor, aspectList[k], 1 - std::fabs(angle - distance) / orb});
      }
    }
  }
  return data;
}
