/*
 * Tallies how strongly a chart's factors fall on the 13 fundamental types and turns the tallies
 * into shares. calculateWeightData finds the sign and house of a factor, adds the configured
 * weight to the four types of that place through the table from placeTypes, and then divides by
 * the family totals. The arrays share the index order set by orderedTypes, which the family ranges
 * and the resulting record follow too.
 */
#include "astro/chart/weight_data.h"

#include "astro/chart/factor.h"
#include "astro/chart/factor_positions.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"
#include "astro/chart/settings_snapshot.h"

namespace {

constexpr int typeCount = 13;

// The types in the record's order, and the families as ranges of it.
const std::array<const TFundamentalType*, typeCount>& orderedTypes() {
  static const std::array<const TFundamentalType*, typeCount> types = {
      &TModality::cardinal(),  &TModality::fixed(),     &TModality::mutable_(),  &TElement::fire(),
      &TElement::earth(),      &TElement::air(),        &TElement::water(),      &TQuadrant::quadrant1(),
      &TQuadrant::quadrant2(), &TQuadrant::quadrant3(), &TQuadrant::quadrant4(), &TPolarity::masculine(),
      &TPolarity::feminine()};
  return types;
}

struct TFamilyRange {
  int begin;
  int end;
};
// Half-open ranges: modality 0 to 2, element 3 to 6, quadrant 7 to 10, polarity 11 to 12. They
// must change together with orderedTypes.
constexpr TFamilyRange families[] = {{0, 3}, {3, 7}, {7, 11}, {11, 13}};

// Compares addresses, not contents, so the argument must be the very object that the accessor
// returns.
int indexOf(const TFundamentalType& type) {
  const auto& types = orderedTypes();
  for (int i = 0; i < typeCount; ++i)
    if (types[size_t(i)] == &type) return i;
  return -1;
}

// The places of each kind in number order, and the places' four types as indexes into the record's order.
struct TPlaceTypes {
  std::array<std::array<int, 4>, 12> ofSign;
  std::array<std::array<int, 4>, 12> ofHouse;
};

std::array<int, 4> typesOf(const TPlace& place) {
  return {indexOf(place.modality()), indexOf(place.element()), indexOf(place.quadrant()), indexOf(place.polarity())};
}

const TPlaceTypes& placeTypes() {
  static const TPlaceTypes types = [] {
    TPlaceTypes result;
    for (int n = 1; n <= 12; ++n) {
      // The start degree of a sign finds it: n = 1 asks for 0°, n = 12 for 330°.
      result.ofSign[size_t(n - 1)] = typesOf(*TSign::getByPosition(30.0 * (n - 1)));
      result.ofHouse[size_t(n - 1)] = typesOf(THouse::getByNumber(n));
    }
    return result;
  }();
  return types;
}

void add(std::array<double, typeCount>& sums, const std::array<int, 4>& types, double weight) {
  for (int type : types) sums[size_t(type)] += weight;
}

}  // namespace

TWeightData TWeightDataCalculator::calculateWeightData(const TChartData& chart,
                                                       const THoroscopeConfiguration& configuration) {
  const std::shared_ptr<const TConfigurationSnapshot> settings = TConfigurationSnapshot::of(configuration);
  const TPlaceTypes& types = placeTypes();
  const TFactorPositions positions(chart);
  const THouseCusps cusps = houseCuspsOf(chart);
  std::array<double, typeCount> bySign{};
  std::array<double, typeCount> byHouse{};
  for (const TFactor* factor : settings->factors()) {
    const std::optional<double>& position = positions.of(*factor);
    const int sign = TSign::indexByPosition(position);
    // Without a sign index the factor is left out of both tallies, its house weight included.
    if (sign < 0) continue;
    add(bySign, types.ofSign[size_t(sign)], settings->weight(*factor, TPlaceType::sign));
    if (!chart.hasHouses()) continue;
    // An axis point on its own cusp opens that house: it answers for itself.
    int house = -1;
    if (settings->isLuminary(*factor)) {
      house = THouse::indexByPosition(position, cusps);
    } else if (const THouse* own = factor->getHouse(chart)) {
      // House numbers start at 1, table indexes at 0. A factor that names no house keeps -1 and
      // adds no house weight.
      house = own->number() - 1;
    }
    if (house >= 0) add(byHouse, types.ofHouse[size_t(house)], settings->weight(*factor, TPlaceType::house));
  }

  std::array<TPlaceTypeShares, typeCount> shares{};
  for (const TFamilyRange& family : families) {
    double signTotal = 0;
    double houseTotal = 0;
    for (int i = family.begin; i < family.end; ++i) {
      signTotal += bySign[size_t(i)];
      houseTotal += byHouse[size_t(i)];
    }
    for (int i = family.begin; i < family.end; ++i) {
      // Weights 3, 1 and 0 in a family give 0.75, 0.25 and 0. The test for 0 avoids a division
      // that would yield NaN.
      shares[size_t(i)][TPlaceType::sign] = signTotal == 0 ? 0 : bySign[size_t(i)] / signTotal;
      shares[size_t(i)][TPlaceType::house] = houseTotal == 0 ? 0 : byHouse[size_t(i)] / houseTotal;
    }
  }

  TWeightData data;
  data.weights.reserve(typeCount);
  for (int i = 0; i < typeCount; ++i) data.weights.insert(orderedTypes()[size_t(i)], shares[size_t(i)]);
  return data;
}
