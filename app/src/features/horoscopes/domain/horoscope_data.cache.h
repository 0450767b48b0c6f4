// The chart data and aspect data of each horoscope, under its chart-data cache key, so that the list, its
// sorts and the filters calculate a chart at most once per configuration. Horoscopes with equal keys share an
// entry. Each entry holds the bodies its owner asked for (the list: what its tiles, sorts and filters read).
// When to fill, overwrite and prune is the owner's decision; nothing is persisted.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/chart_input.h"
#include "astro/chart/luminary_set.h"

class THoroscope;
class THoroscopeConfiguration;

// A horoscope's chart with its aspects to itself, as the list caches it.
struct THoroscopeChart {
  TChartData chartData;
  TAspectData aspectData;
};

class THoroscopeDataCache {
 public:
  // Replaces whatever the key held.
  void addHoroscopeData(const THoroscope& horoscope, TChartData chartData, TAspectData aspectData);
  std::optional<TChartData> getChartData(const THoroscope& horoscope) const;
  std::optional<TAspectData> getAspectData(const THoroscope& horoscope) const;
  // Without copying: null when there is no entry. Valid until the cache changes.
  const TChartData* findChartData(const THoroscope& horoscope) const;
  const THoroscopeChart* findHoroscopeData(const THoroscope& horoscope) const;
  bool hasHoroscopeData(const THoroscope& horoscope) const;
  // Adds the luminaries the entry's chart lacks and recalculates its aspects; false without an entry or when
  // nothing was missing.
  bool extendHoroscopeData(const THoroscope& horoscope, const THoroscopeConfiguration& configuration,
                           const TLuminarySet& bodies);
  // The same by cache key.
  void addChart(const QString& key, THoroscopeChart chart) { m_entries.emplace(key, std::move(chart)); }
  bool extendChart(const QString& key, const THoroscopeConfiguration& configuration, const TLuminarySet& bodies);

  // The natal chart of a horoscope (houses wanted) with its aspects, holding `bodies`. Safe on any thread.
  static THoroscopeChart calculate(const THoroscope& horoscope, const THoroscopeConfiguration& configuration,
                                   const TLuminarySet& bodies);
  static THoroscopeChart calculate(const TChartInput& input, const THoroscopeConfiguration& configuration,
                                   const TLuminarySet& bodies);
  // Keeps only the entries of these horoscopes.
  void removeInvalidHoroscopeData(const QList<THoroscope>& horoscopes);

  bool hasKey(const QString& key) const { return m_entries.contains(key); }
  void removeKey(const QString& key) { m_entries.remove(key); }
  void clear() { m_entries.clear(); }
  // Room for `count` entries, so that a pass's results go in without growing the table on the way.
  void reserve(qsizetype count) { m_entries.reserve(count); }
  qsizetype size() const { return m_entries.size(); }

 private:
  QHash<QString, THoroscopeChart> m_entries;
};
