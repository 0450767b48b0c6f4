#include "astro/chart/weight_data.h"

#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"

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
constexpr TFamilyRange families[] = {{0, 3}, {3, 7}, {7, 11}, {11, 13}};

int indexOf(const TFundamentalType& type) {
  const auto& types = orderedTypes();
  for (int i = 0; i < typeCount; ++i)
    if (types[size_t(i)] == &type) return i;
  return -1;
}

void add(std::array<double, typeCount>& sums, const TPlace& place, double weight) {
  for (const TFundamentalType* type :
       {static_cast<const TFundamentalType*>(&place.modality()), static_cast<const TFundamentalType*>(&place.element()),
        static_cast<const TFundamentalType*>(&place.quadrant()),
        static_cast<const TFundamentalType*>(&place.polarity())})
    sums[size_t(indexOf(*type))] += weight;
}

}  // namespace

TWeightData TWeightDataCalculator::calculateWeightData(const TChartData& chart,
                                                       const THoroscopeConfiguration& configuration) {
  std::array<double, typeCount> bySign{};
  std::array<double, typeCount> byHouse{};
  for (const TFactor* factor : TFactor::instances()) {
    const TSign* sign = factor->getSign(chart);
    if (!sign) continue;
    add(bySign, *sign, factor->getWeight(configuration, TPlaceType::sign));
    if (!chart.hasHouses()) continue;
    if (const THouse* house = factor->getHouse(chart))
      add(byHouse, *house, factor->getWeight(configuration, TPlaceType::house));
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
      shares[size_t(i)][TPlaceType::sign] = signTotal == 0 ? 0 : bySign[size_t(i)] / signTotal;
      shares[size_t(i)][TPlaceType::house] = houseTotal == 0 ? 0 : byHouse[size_t(i)] / houseTotal;
    }
  }

  TWeightData data;
  for (int i = 0; i < typeCount; ++i) data.weights.insert(orderedTypes()[size_t(i)], shares[size_t(i)]);
  return data;
}
