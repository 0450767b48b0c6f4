// Decides whether an event passes an event filter: the exact kinds compare the event's own bodies, kind and value;
// the computed kinds test the chart of the event's moment, calculated once per event into the events list's cache.
// Made for one filtering run and dropped after it.
#pragma once

#include <QHash>
#include <QList>

#include "features/filters/data/event_filter.model.h"
#include "features/filters/domain/filter_evaluation.h"
#include "features/filters/domain/filter_expression_tree.h"
#include "features/horoscopes/horoscopes.h"

// Declared only: the events feature's header needs this one first.
class TEvent;
class TEventType;
class THoroscopeConfiguration;
class THoroscopeDataCache;

class TEventFilterCalculator;
// Evaluated on the event horoscopes of the list.
using TEventFilterExpressionTree = TFilterExpressionTreeOf<TEventFilter, TEventFilterGroup, THoroscope, TEventFilterCalculator>;

class TEventFilterCalculator {
 public:
  TEventFilterCalculator(const THoroscopeConfiguration& configuration, THoroscopeDataCache& cache)
      : m_configuration(configuration), m_cache(cache) {}

  // Include or exclude applied; a filter without a kind matches nothing either way. A horoscope without an event
  // matches nothing.
  bool matchesFilter(const THoroscope& horoscope, const TEventFilter& filter);
  bool matchesFilter(const TEvent& event, const TEventFilter& filter);

  // The exact tests, include or exclude applied; a computed or missing kind gives false.
  static bool matchesExactFilter(const TEvent& event, const TEventFilter& filter);

  // The horoscopes whose event passes the tree of these filters and groups, in list order.
  QList<THoroscope> applyFilters(const QList<THoroscope>& horoscopes, const QList<TEventFilter>& filters,
                                 const QList<TEventFilterGroup>& groups);

 private:
  bool matchesComputedFilter(const THoroscope& horoscope, const TEventFilter& filter, TEventType kind);
  const filter_evaluation::TResolvedCondition& resolved(const TEventFilter& filter, TEventType kind);

  const THoroscopeConfiguration& m_configuration;
  THoroscopeDataCache& m_cache;
  QHash<const TEventFilter*, filter_evaluation::TResolvedCondition> m_resolved;
};
