/*
 * Supplies the horoscope side of the shared filter list notifier: sorting a filter's values,
 * handing filters and groups to the horoscope list, and building the notifier from the container's
 * repositories and services.
 */
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"

#include "astro/chart/factor.h"
#include "core/providers/core_providers.h"
#include "features/filters/domain/horoscope_list_filters.h"

void THoroscopeFilterFamily::putValuesInRegistryOrder(Filter& filter, const QHash<const TObject*, int>& ranks) {
  // Each list is sorted on its own; values without a rank go last and keep their order among
  // themselves.
  sortByRegistryOrder(filter.whatValues, ranks);
  sortByRegistryOrder(filter.whereValues, ranks);
  sortByRegistryOrder(filter.toValues, ranks);
}

void THoroscopeFilterFamily::handOver(ListNotifier& list, const QList<Filter>& filters, const QList<Group>& groups) {
  showFilteredHoroscopes(list, filters, groups);
}

const TProvider<HoroscopeFilterNotifier> horoscopeFilterProvider{
    "horoscopeFilterProvider", [](TServiceContainer& c) {
      // The services are filled in by position, so the reads have to stay in this order.
      return std::make_shared<HoroscopeFilterNotifier>(
          c.readShared(horoscopeFilterRepositoryProvider), c.readShared(horoscopeFilterGroupRepositoryProvider),
          TFilterListServices{c.readShared(errorServiceProvider), c.readShared(messageRepositoryProvider),
                              c.readShared(loadingProvider), c.readShared(authenticationProvider),
                              c.readShared(versionOkProvider)});
    }};
