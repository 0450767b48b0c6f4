/*
 * Keeps calculated charts in a hash under each horoscope's cache key and computes the charts that
 * go into it. The static calculate functions touch no entry, so their results have to be added
 * separately. An entry can later gain bodies through extendChart, which brings its aspects in line
 * with the enlarged chart. Pruning compares the stored keys with those of a given list.
 */
#include "features/horoscopes/domain/horoscope_data.cache.h"

#include <QSet>

#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "features/horoscopes/data/horoscope.model.h"

void THoroscopeDataCache::addHoroscopeData(const THoroscope& horoscope, TChartData chartData, TAspectData aspectData) {
  // QHash::emplace overwrites the value of an existing key, unlike std::unordered_map::emplace,
  // which would keep the old chart.
  m_entries.emplace(horoscope.chartDataCacheKey(), THoroscopeChart{std::move(chartData), std::move(aspectData)});
}

std::optional<TChartData> THoroscopeDataCache::getChartData(const THoroscope& horoscope) const {
  const auto it = m_entries.constFind(horoscope.chartDataCacheKey());
  // Returns a copy that outlives later changes to the cache, unlike the pointers from the find
  // functions.
  return it == m_entries.cend() ? std::nullopt : std::optional<TChartData>(it->chartData);
}

std::optional<TAspectData> THoroscopeDataCache::getAspectData(const THoroscope& horoscope) const {
  const auto it = m_entries.constFind(horoscope.chartDataCacheKey());
  return it == m_entries.cend() ? std::nullopt : std::optional<TAspectData>(it->aspectData);
}

const TChartData* THoroscopeDataCache::findChartData(const THoroscope& horoscope) const {
  const auto it = m_entries.constFind(horoscope.chartDataCacheKey());
  return it == m_entries.cend() ? nullptr : &it->chartData;
}

const THoroscopeChart* THoroscopeDataCache::findHoroscopeData(const THoroscope& horoscope) const {
  const auto it = m_entries.constFind(horoscope.chartDataCacheKey());
  return it == m_entries.cend() ? nullptr : &*it;
}

bool THoroscopeDataCache::hasHoroscopeData(const THoroscope& horoscope) const {
  return m_entries.contains(horoscope.chartDataCacheKey());
}

void THoroscopeDataCache::removeInvalidHoroscopeData(const QList<THoroscope>& horoscopes) {
  // Horoscopes with equal keys collapse into one set element, and one of them is enough to keep
  // the shared entry. An empty list removes every entry.
  QSet<QString> keys;
  keys.reserve(horoscopes.size());
  for (const THoroscope& horoscope : horoscopes) keys.insert(horoscope.chartDataCacheKey());
  m_entries.removeIf([&keys](const auto& entry) { return !keys.contains(entry.key()); });
}

bool THoroscopeDataCache::extendHoroscopeData(const THoroscope& horoscope, const THoroscopeConfiguration& configuration,
                                              const TLuminarySet& bodies) {
  return extendChart(horoscope.chartDataCacheKey(), configuration, bodies);
}

bool THoroscopeDataCache::extendChart(const QString& key, const THoroscopeConfiguration& configuration,
                                      const TLuminarySet& bodies) {
  const auto it = m_entries.find(key);
  if (it == m_entries.end()) return false;
  // Works on the stored chart in place. When it reports no change, the existing aspects still fit
  // the chart and the costly recalculation is skipped.
  if (!TChartDataCalculator::extendChartData(it->chartData, configuration, bodies)) return false;
  // Recalculated as a whole, because an added body can form aspects with those already there. The
  // chart is passed as both sides to get its aspects to itself, with the same arguments as in
  // calculate, so extended and newly calculated entries stay comparable.
  it->aspectData =
      TAspectDataCalculator::calculateAspectData(configuration, it->chartData, it->chartData, TChartType::natal, true);
  it->aspectData.instances.squeeze();
  return true;
}

THoroscopeChart THoroscopeDataCache::calculate(const THoroscope& horoscope, const THoroscopeConfiguration& configuration,
                                               const TLuminarySet& bodies) {
  // Only the chart input is taken from the horoscope, so both overloads give the same result for
  // the same input.
  return calculate(horoscope.chartInput(), configuration, bodies);
}

THoroscopeChart THoroscopeDataCache::calculate(const TChartInput& input, const THoroscopeConfiguration& configuration,
                                               const TLuminarySet& bodies) {
  TChartData chartData = TChartDataCalculator::calculateChartData(input, configuration, {.bodies = bodies});
  TAspectData aspectData =
      TAspectDataCalculator::calculateAspectData(configuration, chartData, chartData, TChartType::natal, true);
  // Kept for every listed horoscope: without the calculator's spare room for a whole chart's aspects.
  aspectData.instances.squeeze();
  // Moved only now, since the aspect calculation above still had to read the chart.
  return {std::move(chartData), std::move(aspectData)};
}
