#include "features/filters/domain/filter_evaluation.h"

#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"

namespace filter_evaluation {

bool satisfiesValue(const TFactor& body, const TObject& value, const TChartData& chart) {
  const bool inChart = body.isValid(chart);  // a body the ephemeris could not compute is nowhere
  if (const auto* place = dynamic_cast<const TPlace*>(&value)) return inChart && body.isInPlace(*place, chart);
  // Axis points are in no state; asteroids and sensitive points only in their movement; planets also in the
  // dignities of their table.
  if (const auto* state = dynamic_cast<const TState*>(&value)) return inChart && body.isInState(*state, chart);
  throw std::invalid_argument("Unknown place or state type: " + value.id().toStdString());
}

bool satisfiesValues(const TFactor& body, const QList<const TObject*>& values, bool every, const TChartData& chart) {
  for (const TObject* value : values) {
    if (satisfiesValue(body, *value, chart) != every) return !every;
  }
  return every;
}

bool hasAnyAspect(const TFactor& body, const QList<const TAspect*>& aspects, const QList<const TFactor*>& others,
                  const TAspectData& aspectData) {
  for (const TAspect* aspect : aspects) {
    for (const TFactor* other : others) {
      if (other != &body && body.hasAspectTo(*aspect, *other, aspectData)) return true;
    }
  }
  return false;
}

QList<const TFactor*> allFactors() {
  QList<const TFactor*> factors;
  for (const auto* planet : planets()) factors.append(planet);
  for (const auto* asteroid : asteroids()) factors.append(asteroid);
  for (const auto* point : sensitivePoints()) factors.append(point);
  for (const auto* point : axisPoints()) factors.append(point);
  return factors;
}

}  // namespace filter_evaluation
