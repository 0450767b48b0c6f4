#include "features/filters/domain/filter_evaluation.h"

#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"

namespace filter_evaluation {

[[noreturn]] void unknownValue(const TObject& value) {
  throw std::invalid_argument("Unknown place or state type: " + value.id().toStdString());
}

QList<TFilterValue> resolveValues(const QList<const TObject*>& values) {
  QList<TFilterValue> resolved;
  resolved.reserve(values.size());
  for (const TObject* value : values) {
    const auto* house = dynamic_cast<const THouse*>(value);
    TFilterValue v{dynamic_cast<const TPlace*>(value), dynamic_cast<const TState*>(value),
                   dynamic_cast<const TSign*>(value), house, house ? &house->getNextHouse() : nullptr,
                   dynamic_cast<const TMovement*>(value)};
    if (!v.place && !v.state) unknownValue(*value);
    resolved.append(v);
  }
  return resolved;
}

QList<const TAspect*> resolveAspects(const QList<const TObject*>& values) {
  QList<const TAspect*> resolved;
  for (const TObject* value : values) {
    const auto* aspect = dynamic_cast<const TAspect*>(value);
    if (!aspect) unknownValue(*value);
    resolved.append(aspect);
  }
  return resolved;
}

QList<TFilterBody> resolveBodies(const QList<const TFactor*>& bodies) {
  QList<TFilterBody> resolved;
  resolved.reserve(bodies.size());
  for (const TFactor* body : bodies) resolved.append({body, dynamic_cast<const TLuminary*>(body)});
  return resolved;
}

bool satisfiesValue(const TFilterBody& body, const TFilterValue& value, const TChartData& chart) {
  // The common cases, a luminary in a sign or a movement, read the chart directly: the filters ask them for
  // every horoscope of the list.
  if (body.luminary) {
    if (!body.luminary->isValid(chart)) return false;  // a body the ephemeris could not compute is nowhere
    if (value.sign) {
      const double longitude = *body.luminary->getPosition(chart);
      return int(longitude / 30.0) == value.sign->number() - 1;
    }
    if (value.house) {
      // A luminary stands in a house from its cusp up to the next house's cusp; without cusps in no house.
      const double* cusp = chart.houses.find(value.house);
      const double* next = chart.houses.find(value.nextHouse);
      return cusp && next && isInInterval(*body.luminary->getPosition(chart), *cusp, *next);
    }
    if (value.movement) {
      const TMovement* const* movement = chart.movements.find(body.luminary);
      return movement && *movement == value.movement;
    }
  } else if (!body.factor->isValid(chart)) {
    return false;
  }
  if (value.place) return body.factor->isInPlace(*value.place, chart);
  // Axis points are in no state; asteroids and sensitive points only in their movement; planets also in the
  // dignities of their table.
  return body.factor->isInState(*value.state, chart);
}

bool satisfiesValues(const TFilterBody& body, const QList<TFilterValue>& values, bool every, const TChartData& chart) {
  for (const TFilterValue& value : values) {
    if (satisfiesValue(body, value, chart) != every) return !every;
  }
  return every;
}

bool hasAnyAspect(const TFactor& body, const QList<const TAspect*>& aspects, const QList<const TFactor*>& others,
                  const TAspectData& aspectData) {
  // One walk over the chart's aspects answers every pair of chosen aspect and second body at once.
  for (const TAspectInstance& instance : aspectData.instances) {
    const TFactor* other = instance.factor1 == &body ? instance.factor2
                           : instance.factor2 == &body ? instance.factor1
                                                       : nullptr;
    if (!other || other == &body) continue;
    if (aspects.contains(instance.aspect) && others.contains(other)) return true;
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

namespace filter_evaluation {

bool TResolvedCondition::evaluate(const TChartData& chart, const TAspectData& aspectData) const {
  if (failure) std::rethrow_exception(failure);
  if (aspects) {
    return countPasses(bodies, what, [&](const TFilterBody& body) {
      return hasAnyAspect(*body.factor, aspectValues, others, aspectData);
    });
  }
  return countPasses(bodies, what,
                     [&](const TFilterBody& body) { return satisfiesValues(body, values, every, chart); });
}

}  // namespace filter_evaluation
