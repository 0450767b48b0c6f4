// The user's saved event filters: the filter list's state holder of the event family. Its master switch narrows
// the events list.
#pragma once

#include "core/providers/service_container.h"
#include "features/filters/data/event_filter.repository.h"
#include "features/filters/domain/bloc/filter_list.notifier.h"

// The list the event filters narrow: the events list's state holder.
class TEventFilterTarget {
 public:
  virtual ~TEventFilterTarget() = default;
  virtual QFuture<void> updateFilters(const QList<TEventFilter>& filters, const QList<TEventFilterGroup>& groups) = 0;
};

struct TEventFilterFamily {
  using Filter = TEventFilter;
  using Group = TEventFilterGroup;
  using FilterRepository = TEventFilterRepository;
  using GroupRepository = TEventFilterGroupRepository;
  using FiltersWatch = TEventFiltersWatch;
  using GroupsWatch = TEventFilterGroupsWatch;
  using ListNotifier = TEventFilterTarget;

  static constexpr const char* name = "Event";
  static constexpr const char* gateWarning = "EventFilter versionOk wait failed: ";
  static constexpr auto filtersChanged = &TEventFiltersWatch::filtersChanged;
  static constexpr auto groupsChanged = &TEventFilterGroupsWatch::groupsChanged;
  static constexpr auto readFilters = &readEventFilters;
  static constexpr auto readGroups = &readEventFilterGroups;

  static std::unique_ptr<FiltersWatch> listenToFilters(FilterRepository& r) { return r.listenToEventFilters(); }
  static std::unique_ptr<GroupsWatch> listenToGroups(GroupRepository& r) { return r.listenToEventFilterGroups(); }
  static QFuture<TFilterRows> readRows(FilterRepository& r) { return r.readEventFilterRows(); }
  static QFuture<void> writeChanges(FilterRepository& r, const TFilterChanges& c) { return r.writeEventFilterChanges(c); }
  static QFuture<void> createFilter(FilterRepository& r, const Filter& f) { return r.createEventFilter(f); }
  static QFuture<void> deleteFilter(FilterRepository& r, const Filter& f) { return r.deleteEventFilter(f); }
  static QFuture<void> updateGroup(GroupRepository& r, const Group& g, const QVariantMap& columns) {
    return r.updateEventFilterGroup(g, columns);
  }
  // The two planet lists and the values; the second bodies of a computed aspect keep their stored order.
  static void putValuesInRegistryOrder(Filter& filter, const QHash<const TObject*, int>& ranks);
  // The events list applies the enabled ones among them.
  static void handOver(ListNotifier& list, const QList<Filter>& filters, const QList<Group>& groups);
};

class EventFilterNotifier : public TFilterListNotifier<TEventFilterFamily> {
 public:
  using TFilterListNotifier::TFilterListNotifier;
};

using TEventFilterState = EventFilterNotifier::State;

extern const TProvider<EventFilterNotifier> eventFilterProvider;
// The events list's state holder, which the filter screens narrow when they close; defined by the events feature.
extern const TProvider<TEventFilterTarget> eventFilterTargetProvider;
