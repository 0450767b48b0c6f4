/*
 * Decides whether events pass the event filters. An exact filter is compared with the event's own
 * type, value and bodies; a computed one is evaluated on the chart of the horoscope, which is
 * taken from m_cache or calculated and stored there first. Conditions are resolved once per filter
 * and reused for later horoscopes. applyFilters combines the filters and groups in an expression
 * tree, which is given this calculator to test against.
 */
#include "features/filters/domain/event_filter.calculator.h"

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "features/horoscopes/horoscopes.h"

namespace {

// Whether the event's first body is in `first` and its second (when it has one) in `second`.
bool eventBodiesIn(const TEvent& event, const QList<const TFactor*>& first, const QList<const TFactor*>& second) {
  // Without a second body the first alone decides, and the second list is not looked at.
  return first.contains(event.planet1) && (!event.planet2 || second.contains(event.planet2));
}

}  // namespace

bool TEventFilterCalculator::matchesExactFilter(const TEvent& event, const TEventFilter& filter) {
  const auto kind = filter.filterType();
  // No match here whatever the include type: the result is not inverted for an excluding filter.
  if (!kind || kind->isComputed()) return false;
  const bool include = filter.includeType == TFilterIncludeType::include;
  // Another event type cannot meet the condition, so an including filter rejects it and an
  // excluding one lets it pass: an ingress passes a filter that excludes aspects.
  if (event.type != *kind) return !include;
  bool result = false;
  if (*kind == TEventType::aspect) {
    if (!filter.selectedValues.contains(event.value) || !dynamic_cast<const TAspect*>(event.value)) return !include;
    // The two lists match the event's two bodies in either order.
    result = eventBodiesIn(event, filter.selectedPlanets1, filter.selectedPlanets2) ||
             eventBodiesIn(event, filter.selectedPlanets2, filter.selectedPlanets1);
  } else {
    // The value must also be of the class that belongs to the type: a sign for an ingress, a
    // movement for the remaining types.
    const bool valueChosen = *kind == TEventType::ingress ? dynamic_cast<const TSign*>(event.value) != nullptr
                                                          : dynamic_cast<const TMovement*>(event.value) != nullptr;
    // One body found in its own list is enough here, whereas an aspect needs both bodies matched.
    result = valueChosen && filter.selectedValues.contains(event.value) &&
             (filter.selectedPlanets1.contains(event.planet1) ||
              (event.planet2 && filter.selectedPlanets2.contains(event.planet2)));
  }
  return include ? result : !result;
}

bool TEventFilterCalculator::matchesFilter(const TEvent& event, const TEventFilter& filter) {
  // Goes through a horoscope because a computed filter needs one for its chart and for the cache
  // lookup.
  return matchesFilter(event.toHoroscope(), filter);
}

bool TEventFilterCalculator::matchesFilter(const THoroscope& horoscope, const TEventFilter& filter) {
  const TEvent* event = eventOf(horoscope);
  const auto kind = filter.filterType();
  // A horoscope without an event, or a filter without a type, does not match, even when the filter
  // excludes.
  if (!event || !kind) return false;
  if (kind->isExact()) return matchesExactFilter(*event, filter);
  return matchesComputedFilter(horoscope, filter, *kind);
}

bool TEventFilterCalculator::matchesComputedFilter(const THoroscope& horoscope, const TEventFilter& filter,
                                                   TEventType kind) {
  const THoroscopeChart* chart = m_cache.findHoroscopeData(horoscope);
  if (!chart) {
    // Every body, so that the same entry also serves the list's row and the opened chart.
    THoroscopeChart calculated = THoroscopeDataCache::calculate(horoscope, m_configuration, TLuminarySet::all());
    m_cache.addHoroscopeData(horoscope, std::move(calculated.chartData), std::move(calculated.aspectData));
    // Looked up again because the calculated data has just been moved into the cache.
    chart = m_cache.findHoroscopeData(horoscope);
  }
  // Without a what or where type the condition counts as not met and nothing is resolved; an
  // excluding filter then passes the horoscope.
  const bool result = filter.whatType && filter.whereType &&
                      resolved(filter, kind).evaluate(chart->chartData, chart->aspectData);
  return filter.includeType == TFilterIncludeType::include ? result : !result;
}

const filter_evaluation::TResolvedCondition& TEventFilterCalculator::resolved(const TEventFilter& filter, TEventType kind) {
  // The key is the filter's address, not its content, so a filter has to stay in place and
  // unchanged while its condition is in use.
  auto it = m_resolved.find(&filter);
  if (it != m_resolved.end()) return *it;
  filter_evaluation::TResolvedCondition condition;
  // No defaults: an empty list stays empty.
  condition.bodies = filter_evaluation::resolveBodies(filter.selectedPlanets1);
  condition.what = filter.whatType.value_or(THoroscopeFilterWhatType::any_of_x);
  condition.aspects = kind == TEventType::computedAspect;
  condition.every = filter.whereType && filter.whereType->demandsEvery();
  // An exception from reading the values is stored with the condition, so the failed attempt is
  // cached too and not repeated for the next horoscope.
  try {
    if (condition.aspects) {
      condition.aspectValues = filter.selectedAspects();
      condition.others = filter.toValues;
    } else {
      condition.values = filter_evaluation::resolveValues(filter.selectedValues);
    }
  } catch (...) {
    condition.failure = std::current_exception();
  }
  return *m_resolved.insert(&filter, std::move(condition));
}

QList<THoroscope> TEventFilterCalculator::applyFilters(const QList<THoroscope>& horoscopes,
                                                       const QList<TEventFilter>& filters,
                                                       const QList<TEventFilterGroup>& groups) {
  // Built once for the whole list, since filters and groups do not change between horoscopes.
  const TEventFilterExpressionTree tree = TEventFilterExpressionTree::build(filters, groups);
  QList<THoroscope> passing;
  for (const THoroscope& horoscope : horoscopes) {
    // Horoscopes without an event drop out before the tree is asked; those that pass keep their
    // order.
    if (eventOf(horoscope) && tree.evaluate(horoscope, *this)) passing.append(horoscope);
  }
  return passing;
}
