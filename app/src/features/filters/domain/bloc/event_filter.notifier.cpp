/*
 * Supplies the event-specific steps that the shared filter list calls: ordering a filter's values
 * before display, and passing filters to the events list. The provider assembles the notifier from
 * its repositories and services.
 */
#include "features/filters/domain/bloc/event_filter.notifier.h"

#include "astro/chart/factor.h"
#include "core/providers/core_providers.h"

// Changes the filter in place. The caller computes the ranks once and reuses them for the whole
// list.
void TEventFilterFamily::putValuesInRegistryOrder(Filter& filter, const QHash<const TObject*, int>& ranks) {
  sortByRegistryOrder(filter.selectedPlanets1, ranks);
  sortByRegistryOrder(filter.selectedPlanets2, ranks);
  sortByRegistryOrder(filter.selectedValues, ranks);
}

void TEventFilterFamily::handOver(ListNotifier& list, const QList<Filter>& filters, const QList<Group>& groups) {
  list.updateFilters(filters, groups);
}

const TProvider<EventFilterNotifier> eventFilterProvider{
    "eventFilterProvider", [](TServiceContainer& c) {
      // TFilterListServices is filled by position, so this order must match its fields.
      return std::make_shared<EventFilterNotifier>(
          c.readShared(eventFilterRepositoryProvider), c.readShared(eventFilterGroupRepositoryProvider),
          TFilterListServices{c.readShared(errorServiceProvider), c.readShared(messageRepositoryProvider),
                              c.readShared(loadingProvider), c.readShared(authenticationProvider),
                              c.readShared(versionOkProvider)});
    }};
