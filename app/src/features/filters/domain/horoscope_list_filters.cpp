/*
 * Turns the user's filters into one function that the horoscope list can run over its horoscopes.
 * Disabled filters are dropped first, and the rest go to the list together with the set of bodies
 * they read, so both always come from the same selection.
 */
#include "features/filters/domain/horoscope_list_filters.h"

#include "astro/chart/luminary_set.h"
#include "features/filters/domain/horoscope_filter.calculator.h"

THoroscopeFilterPass horoscopeFilterPass(QList<THoroscopeFilter> filters,
                                         std::optional<QList<THoroscopeFilterGroup>> groups) {
  // The pass owns its copies of the filters and groups, so it can run after the caller's lists are
  // gone.
  return [filters = std::move(filters), groups = std::move(groups)](const THoroscopeConfiguration& configuration,
                                                                    const THoroscopeDataCache& cache,
                                                                    const QList<THoroscope>& horoscopes) {
    return THoroscopeFilterCalculator(configuration, cache, horoscopes).applyFilters(filters, groups);
  };
}

void showFilteredHoroscopes(HoroscopeNotifier& horoscopes, const QList<THoroscopeFilter>& filters,
                            const QList<THoroscopeFilterGroup>& groups) {
  QList<THoroscopeFilter> enabled;
  for (const THoroscopeFilter& filter : filters) {
    if (filter.enabled) enabled.append(filter);
  }
  if (enabled.isEmpty()) {
    horoscopes.updateFilter({}, TLuminarySet());
    return;
  }
  // The bodies are read before the next line moves the list away.
  const TLuminarySet bodies = THoroscopeFilterCalculator::bodiesRead(enabled);
  horoscopes.updateFilter(horoscopeFilterPass(std::move(enabled), groups), bodies);
}
