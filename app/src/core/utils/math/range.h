#pragma once

// A numeric range: lower and upper bound.
struct TRange {
  double lower = 0;
  double upper = 0;
  bool operator==(const TRange&) const = default;
};
