// The tests both filter calculators share: the counting rule over the chosen bodies, whether a body stands in
// places or states, and whether it has one of the chosen aspects to one of the second bodies.
#pragma once

#include <QList>

#include "features/filters/domain/filter_types.enum.h"

class TAspect;
class TFactor;
class TObject;
struct TAspectData;
struct TChartData;

namespace filter_evaluation {

// Whether enough of `bodies` pass `test`, stopping as soon as the answer is known. An empty list passes all_of_x
// and nothing else.
template <class Test>
bool countPasses(const QList<const TFactor*>& bodies, THoroscopeFilterWhatType what, Test&& test) {
  const int required = what.requiredCount(int(bodies.size()));
  int count = 0;
  for (const TFactor* body : bodies) {
    if (test(*body)) {
      if (what == THoroscopeFilterWhatType::any_of_x) return true;
      ++count;
      if (what != THoroscopeFilterWhatType::all_of_x && count >= required) return true;
    } else if (what == THoroscopeFilterWhatType::all_of_x) {
      return false;
    }
  }
  return count >= required;
}

// A sign or house by position, a movement or dignity by the body's state; any other object throws.
bool satisfiesValue(const TFactor& body, const TObject& value, const TChartData& chart);
// Every value (an empty list is satisfied) or at least one, stopping at the first that decides.
bool satisfiesValues(const TFactor& body, const QList<const TObject*>& values, bool every, const TChartData& chart);
bool hasAnyAspect(const TFactor& body, const QList<const TAspect*>& aspects, const QList<const TFactor*>& others,
                  const TAspectData& aspectData);

// Every planet, asteroid, sensitive point and axis point, each in registration order.
QList<const TFactor*> allFactors();

}  // namespace filter_evaluation
