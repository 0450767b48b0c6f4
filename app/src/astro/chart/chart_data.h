// The calculated chart: longitudes and movements of the luminaries and the house cusps.
#pragma once

#include <QJsonObject>
#include <QList>
#include <optional>
#include <utility>

#include "astro/chart/chart_type.enum.h"
#include "astro/chart/luminary_set.h"

class TLuminary;
class THouse;
class THouseSystem;
class TMovement;
class THoroscopeConfiguration;

// A small insertion-ordered map keyed by object identity (a chart holds at most a few dozen entries,
// so a scan beats hashing).
template <class K, class V>
class TObjectValueMap {
 public:
  TObjectValueMap() = default;
  TObjectValueMap(std::initializer_list<std::pair<const K*, V>> entries) {
    for (const auto& [key, value] : entries) insert(key, value);
  }

  void insert(const K* key, V value) {
    for (auto& entry : m_entries) {
      if (entry.first == key) {
        entry.second = std::move(value);
        return;
      }
    }
    m_entries.append({key, std::move(value)});
  }
  const V* find(const K* key) const {
    for (const auto& entry : m_entries)
      if (entry.first == key) return &entry.second;
    return nullptr;
  }
  std::optional<V> value(const K* key) const {
    const V* found = find(key);
    return found ? std::optional<V>(*found) : std::nullopt;
  }
  bool contains(const K* key) const { return find(key) != nullptr; }
  void reserve(qsizetype size) { m_entries.reserve(size); }
  qsizetype size() const { return m_entries.size(); }
  bool isEmpty() const { return m_entries.isEmpty(); }
  auto begin() const { return m_entries.cbegin(); }
  auto end() const { return m_entries.cend(); }

  bool operator==(const TObjectValueMap&) const = default;

 private:
  QList<std::pair<const K*, V>> m_entries;
};

struct TChartData;

// What the JSON form of a chart lists.
struct TChartDataJsonOptions {
  // A transit chart's luminaries are placed in these (natal) houses, and the chart's own houses are left out.
  const TChartData* baseChartDataForTransits = nullptr;
  // With both, only the luminaries visible in the chart for that chart type are listed.
  const THoroscopeConfiguration* settings = nullptr;
  std::optional<TChartType> chartType;
};

// What a chart was computed from, so that a reader that needs more luminaries can add them; not part of the
// chart's value.
struct TChartBasis {
  // The luminaries asked for so far, those that could not be computed included.
  TLuminarySet bodies;
  // Universal time of the positions; none for a chart that was not calculated here.
  std::optional<double> julianDay;

  bool operator==(const TChartBasis&) const { return true; }
};

struct TChartData {
  // Longitude in degrees [0, 360) of each luminary asked for that could be computed, in registration order. The
  // south node holds the body's own longitude; readers turn it by 180 degrees.
  TObjectValueMap<TLuminary, double> planets;
  // Direct or retrograde, for exactly the luminaries in `planets`.
  TObjectValueMap<TLuminary, const TMovement*> movements;
  // The cusps of house1 … house12; empty when houses were not calculated.
  TObjectValueMap<THouse, double> houses;
  // With houses: the Ascendant and the Midheaven as the ephemeris computed them (the Descendant and the Imum
  // Coeli stand opposite). Under most systems they are the cusps of houses 1 and 10; under whole sign, the
  // equal systems and a few others they are not.
  std::optional<double> ascendant;
  std::optional<double> midheaven;
  // With houses: the system the cusps were computed with, the configured one or Porphyrius where that one is
  // undefined at the chart's latitude.
  const THouseSystem* houseSystem = nullptr;
  // Houses were wanted for a place on a pole, where they are undefined: the chart has none.
  bool housesUndefinedAtPole = false;
  // Only for a chart with unknown time: the body changes sign during the chart's day.
  bool moonChangesSign = false;
  bool sunChangesSign = false;
  TChartBasis basis;

  bool hasHouses() const { return !houses.isEmpty(); }
  // The chart as the assistant reads it: {"planets": {name: [sign, position, movement, house]},
  // "houses": {"1": [sign, position], …}}, every text in English.
  QJsonObject toJson(const TChartDataJsonOptions& options = {}) const;
  bool operator==(const TChartData&) const = default;
};
