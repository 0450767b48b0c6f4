// How a chart's factors are spread over the four families of fundamental types, by sign and by house.
#pragma once

#include <array>

#include "astro/chart/chart_data.h"
#include "astro/chart/place_type.enum.h"

class TFundamentalType;
class THoroscopeConfiguration;

// A type's share of its family's total weight, by place type (sign, house), each from 0 to 1.
using TPlaceTypeShares = std::array<double, TPlaceType::count>;

struct TWeightData {
  // The 13 types in the order cardinal, fixed, mutable, fire, earth, air, water, quadrant1 … quadrant4,
  // masculine, feminine.
  TObjectValueMap<TFundamentalType, TPlaceTypeShares> weights;

  // The share of a type; 0 for a type the record does not hold.
  double share(const TFundamentalType& type, TPlaceType placeType) const {
    const TPlaceTypeShares* shares = weights.find(&type);
    return shares ? (*shares)[size_t(placeType.index())] : 0;
  }

  bool operator==(const TWeightData&) const = default;
};

class TWeightDataCalculator {
 public:
  // Each factor adds its sign weight to the four types of its sign and, in a chart with houses, its house
  // weight to the four types of its house; a family whose total is 0 has every share 0.
  static TWeightData calculateWeightData(const TChartData& chart, const THoroscopeConfiguration& configuration);
};
