// The user's saved horoscope filters: the filter list's state holder of the horoscope family. Its master switch
// narrows the horoscope list.
#pragma once

#include "core/providers/service_container.h"
#include "features/filters/data/horoscope_filter.repository.h"
#include "features/filters/domain/bloc/filter_list.notifier.h"
#include "features/horoscopes/horoscopes.h"

// Tells the shared notifier template, at compile time, how to work with horoscope filters. The
// aliases name the types, and the static functions map one common set of names onto the
// differently named repository calls, so the shared logic needs no horoscope code of its own. It
// holds no state and is passed as a template argument, not as an object.
struct THoroscopeFilterFamily {
  using Filter = THoroscopeFilter;
  using Group = THoroscopeFilterGroup;
  using FilterRepository = THoroscopeFilterRepository;
  using GroupRepository = THoroscopeFilterGroupRepository;
  using FiltersWatch = THoroscopeFiltersWatch;
  using GroupsWatch = THoroscopeFilterGroupsWatch;
  using ListNotifier = HoroscopeNotifier;

  static constexpr const char* name = "Horoscope";
  static constexpr const char* gateWarning = "HoroscopeFilter versionOk wait failed: ";
  static constexpr auto filtersChanged = &THoroscopeFiltersWatch::filtersChanged;
  static constexpr auto groupsChanged = &THoroscopeFilterGroupsWatch::groupsChanged;
  // Function addresses, the form in which TFilterSnapshot::read takes its row readers.
  static constexpr auto readFilters = &readHoroscopeFilters;
  static constexpr auto readGroups = &readHoroscopeFilterGroups;

  // The watch belongs to the caller; dropping the returned pointer destroys it.
  static std::unique_ptr<FiltersWatch> listenToFilters(FilterRepository& r) { return r.listenToHoroscopeFilters(); }
  static std::unique_ptr<GroupsWatch> listenToGroups(GroupRepository& r) { return r.listenToHoroscopeFilterGroups(); }
  static QFuture<TFilterRows> readRows(FilterRepository& r) { return r.readHoroscopeFilterRows(); }
  // Passes on the whole change set of a plan in one call, group rows included, which is why it
  // goes to the filter repository alone.
  static QFuture<void> writeChanges(FilterRepository& r, const TFilterChanges& c) { return r.writeHoroscopeFilterChanges(c); }
  static QFuture<void> createFilter(FilterRepository& r, const Filter& f) { return r.createHoroscopeFilter(f); }
  static QFuture<void> deleteFilter(FilterRepository& r, const Filter& f) { return r.deleteHoroscopeFilter(f); }
  // Changes a single group directly through the group repository, without a plan.
  static QFuture<void> updateGroup(GroupRepository& r, const Group& g, const QVariantMap& columns) {
    return r.updateHoroscopeFilterGroup(g, columns);
  }
  // Reorders the lists inside the given filter itself.
  static void putValuesInRegistryOrder(Filter& filter, const QHash<const TObject*, int>& ranks);
  // Only the enabled filters take part (see showFilteredHoroscopes).
  static void handOver(ListNotifier& list, const QList<Filter>& filters, const QList<Group>& groups);
};

// Inherits the base constructors, so the provider's arguments go straight to the shared notifier.
class HoroscopeFilterNotifier : public TFilterListNotifier<THoroscopeFilterFamily> {
 public:
  using TFilterListNotifier::TFilterListNotifier;
};

using THoroscopeFilterState = HoroscopeFilterNotifier::State;

extern const TProvider<HoroscopeFilterNotifier> horoscopeFilterProvider;
