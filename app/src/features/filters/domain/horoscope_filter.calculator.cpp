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
    standalone = filters;
    for (THoroscopeFilter& filter : standalone) filter.groupId.reset();
  }
  const QList<THoroscopeFilter>& used = grouped ? filters : standalone;
  const TFilterExpressionTree tree = TFilterExpressionTree::build(used, grouped ? *groups : QList<THoroscopeFilterGroup>{});

  QList<THoroscope> passing;
  for (const THoroscope& horoscope : m_horoscopes) {
    const THoroscopeChart* chart = m_cache.findHoroscopeData(horoscope);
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
  const bool result = evaluateFilter(filter, *target.chart);
  return filter.includeType == TFilterIncludeType::include ? result : !result;
}

bool THoroscopeFilterCalculator::evaluateFilter(const THoroscopeFilter& filter, const THoroscopeChart& chart) {
  const QList<const TFactor*>& bodies = filter.whatValues.isEmpty() ? m_allFactors : filter.whatValues;
  if (filter.whereType.isAspects()) {
    QList<const TAspect*> chosen;
    for (const TObject* value : filter.whereValues) {
      const auto* aspect = dynamic_cast<const TAspect*>(value);
      if (!aspect) throw std::invalid_argument("Unknown place or state type: " + value->id().toStdString());
      chosen.append(aspect);
    }
    const QList<const TAspect*>& aspectsUsed = chosen.isEmpty() ? m_allAspects : chosen;
    const QList<const TFactor*>& others = filter.toValues.isEmpty() ? m_allFactors : filter.toValues;
    return filter_evaluation::countPasses(bodies, filter.whatType, [&](const TFactor& body) {
      return filter_evaluation::hasAnyAspect(body, aspectsUsed, others, chart.aspectData);
    });
  }
  const QList<const TObject*>& values = !filter.whereValues.isEmpty() ? filter.whereValues
                                        : filter.whereType.isPlaces()   ? m_allPlaces
                                                                        : m_allStates;
  const bool every = filter.whereType.demandsEvery();
  return filter_evaluation::countPasses(bodies, filter.whatType, [&](const TFactor& body) {
    return filter_evaluation::satisfiesValues(body, values, every, chart.chartData);
  });
}

TLuminarySet THoroscopeFilterCalculator::bodiesRead(const QList<THoroscopeFilter>& filters) {
  TLuminarySet bodies;
  const auto addAll = [&bodies](const QList<const TFactor*>& factors) {
    if (factors.isEmpty()) {
      bodies = TLuminarySet::all();
      return;
    }
    for (const TFactor* factor : factors) {
      if (const auto* luminary = dynamic_cast<const TLuminary*>(factor)) bodies.insert(luminary);
    }
  };
  for (const THoroscopeFilter& filter : filters) {
    addAll(filter.whatValues);
    if (filter.whereType.isAspects()) addAll(filter.toValues);
  }
  return bodies;
}
