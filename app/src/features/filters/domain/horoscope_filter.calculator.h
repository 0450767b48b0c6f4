// Decides which horoscopes pass the enabled horoscope filters, on the chart and aspect data the list has already
// cached; it never calculates a chart. Made for one filtering run and dropped after it.
#pragma once

#include <QHash>
#include <QList>

#include "features/filters/data/horoscope_filter.model.h"
#include "features/filters/domain/filter_evaluation.h"
#include "features/filters/domain/filter_expression_tree.h"
#include "features/horoscopes/horoscopes.h"

class TAspect;
class TLuminarySet;

// A horoscope together with its cached chart, looked up once per run.
struct THoroscopeFilterTarget {
  const THoroscope* horoscope;
  const THoroscopeChart* chart;
};

class THoroscopeFilterCalculator;
using TFilterExpressionTree =
    TFilterExpressionTreeOf<THoroscopeFilter, THoroscopeFilterGroup, THoroscopeFilterTarget, THoroscopeFilterCalculator>;

class THoroscopeFilterCalculator {
 public:
  THoroscopeFilterCalculator(const THoroscopeConfiguration& configuration, const THoroscopeDataCache& cache,
                             const QList<THoroscope>& horoscopes);

  // The horoscopes with cached data that pass, in list order. Without groups every filter stands alone.
  QList<THoroscope> applyFilters(const QList<THoroscopeFilter>& filters,
                                 const std::optional<QList<THoroscopeFilterGroup>>& groups = std::nullopt);
  // Throws when the horoscope has no cached chart.
  bool matchesFilter(const THoroscope& horoscope, const THoroscopeFilter& filter);
  bool matchesFilter(const THoroscopeFilterTarget& target, const THoroscopeFilter& filter);

  // The luminaries these filters read: every one as soon as a filter leaves its bodies open.
  static TLuminarySet bodiesRead(const QList<THoroscopeFilter>& filters);

 private:
  // The filter's condition with its defaults and values worked out, once per filter and run.
  const filter_evaluation::TResolvedCondition& resolved(const THoroscopeFilter& filter);

  [[maybe_unused]] const THoroscopeConfiguration& m_configuration;
  const THoroscopeDataCache& m_cache;
  const QList<THoroscope>& m_horoscopes;
  QList<const TFactor*> m_allFactors;
  QList<const TAspect*> m_allAspects;
  QList<const TObject*> m_allPlaces;
  QList<const TObject*> m_allStates;
  QHash<const THoroscopeFilter*, filter_evaluation::TResolvedCondition> m_resolved;
};
