// The aspects found between the factors of one or two charts.
#pragma once

#include <QList>

class TFactor;
class TAspect;

struct TAspectInstance {
  const TFactor* factor1 = nullptr;  // from the first chart
  const TFactor* factor2 = nullptr;  // from the second chart
  const TAspect* aspect = nullptr;
  double strength = 0;  // 1 at the exact angle, towards 0 at the edge of the orb

  bool operator==(const TAspectInstance&) const = default;
};

struct TAspectData {
  QList<TAspectInstance> instances;  // in search order

  bool operator==(const TAspectData&) const = default;
};
