/*
 * Runs a list of horoscopes through an expression tree of filters. For each horoscope with a
 * cached chart the tree calls back into matchesFilter once per filter it needs, which evaluates
 * that filter's resolved condition and then applies include or exclude. Conditions are resolved at
 * first use and kept by the filter's address, so a filter changed after that is still judged by
 * its old condition.
 */
#include "features/filters/domain/horoscope_filter.calculator.h"

#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "features/filters/domain/filter_evaluation.h"

namespace {

template <class T>
void appendAll(QList<const TObject*>& list, const TObjectMap<T>& objects) {
  for (const T* object : objects) list.append(object);
}

}  // namespace

// The horoscopes, the cache and the configuration are held by reference and must outlive the
// calculator. The lists filled here stand in for whatever a filter leaves empty.
THoroscopeFilterCalculator::THoroscopeFilterCalculator(const THoroscopeConfiguration& configuration,
                                                       const THoroscopeDataCache& cache,
                                                       const QList<THoroscope>& horoscopes)
    : m_configuration(configuration),
      m_cache(cache),
      m_horoscopes(horoscopes),
      m_allFactors(filter_evaluation::allFactors()) {
  for (const TAspect* aspect : aspects()) m_allAspects.append(aspect);
  appendAll(m_allPlaces, TSign::instances());
  appendAll(m_allPlaces, THouse::instances());
  appendAll(m_allStates, TMovement::instances());
  appendAll(m_allStates, TDignity::instances());
}

QList<THoroscope> THoroscopeFilterCalculator::applyFilters(
    const QList<THoroscopeFilter>& filters, const std::optional<QList<THoroscopeFilterGroup>>& groups) {
  const bool grouped = groups && !groups->isEmpty();
  QList<THoroscopeFilter> standalone;
  if (!grouped) {
    // Group ids are cleared on a copy, leaving the caller's filters as they were. The tree's nodes
    // point into this copy, so it is declared outside the block.
    standalone = filters;
    for (THoroscopeFilter& filter : standalone) filter.groupId.reset();
  }
  const QList<THoroscopeFilter>& used = grouped ? filters : standalone;
  const TFilterExpressionTree tree = TFilterExpressionTree::build(used, grouped ? *groups : QList<THoroscopeFilterGroup>{});

  QList<THoroscope> passing;
  passing.reserve(m_horoscopes.size());
  for (const THoroscope& horoscope : m_horoscopes) {
    const THoroscopeChart* chart = m_cache.findHoroscopeData(horoscope);
    // Skipped before any filter is asked, so a horoscope without a chart does not pass even an
    // exclude filter or an empty filter list.
    if (!chart) continue;
    if (tree.evaluate(THoroscopeFilterTarget{&horoscope, chart}, *this)) passing.append(horoscope);
  }
  return passing;
}

bool THoroscopeFilterCalculator::matchesFilter(const THoroscope& horoscope, const THoroscopeFilter& filter) {
  const THoroscopeChart* chart = m_cache.findHoroscopeData(horoscope);
  if (!chart) throw std::runtime_error("Chart data not found for horoscope: " + horoscope.id().toStdString());
  return matchesFilter(THoroscopeFilterTarget{&horoscope, chart}, filter);
}

bool THoroscopeFilterCalculator::matchesFilter(const THoroscopeFilterTarget& target, const THoroscopeFilter& filter) {
  const bool result = resolved(filter).evaluate(target.chart->chartData, target.chart->aspectData);
  // The inversion covers the whole count, not single bodies: with any_2_of_x and one body passing,
  // the condition is false and exclude lets the horoscope through. A failed condition throws
  // before this line.
  return filter.includeType == TFilterIncludeType::include ? result : !result;
}

const filter_evaluation::TResolvedCondition& THoroscopeFilterCalculator::resolved(const THoroscopeFilter& filter) {
  auto it = m_resolved.find(&filter);
  if (it != m_resolved.end()) return *it;
  filter_evaluation::TResolvedCondition condition;
  condition.bodies = filter_evaluation::resolveBodies(filter.whatValues.isEmpty() ? m_allFactors : filter.whatValues);
  condition.what = filter.whatType;
  condition.aspects = filter.whereType.isAspects();
  condition.every = filter.whereType.demandsEvery();
  // A failure is stored with the condition and thrown at each evaluation, without resolving again.
  // A filtering run that finds no cached chart therefore never reports it.
  try {
    if (condition.aspects) {
      condition.aspectValues =
          filter.whereValues.isEmpty() ? m_allAspects : filter_evaluation::resolveAspects(filter.whereValues);
      condition.others = filter.toValues.isEmpty() ? m_allFactors : filter.toValues;
    } else {
      condition.values = filter_evaluation::resolveValues(!filter.whereValues.isEmpty() ? filter.whereValues
                                                          : filter.whereType.isPlaces() ? m_allPlaces
                                                                                        : m_allStates);
    }
  } catch (...) {
    condition.failure = std::current_exception();
  }
  return *m_resolved.insert(&filter, std::move(condition));
}

TLuminarySet THoroscopeFilterCalculator::bodiesRead(const QList<THoroscopeFilter>& filters) {
  TLuminarySet bodies;
  const auto addAll = [&bodies](const QList<const TFactor*>& factors) {
    if (factors.isEmpty()) {
      // An empty list means every factor when the condition is resolved, so the set becomes
      // complete here too.
      bodies = TLuminarySet::all();
      return;
    }
    for (const TFactor* factor : factors) {
      if (const auto* luminary = dynamic_cast<const TLuminary*>(factor)) bodies.insert(luminary);
    }
  };
  for (const THoroscopeFilter& filter : filters) {
    addAll(filter.whatValues);
    // Second bodies count for aspects only. Without this check a place filter, whose second bodies
    // are empty, would widen the set to all luminaries.
    if (filter.whereType.isAspects()) addAll(filter.toValues);
  }
  return bodies;
}
