// The tests both filter calculators share: the counting rule over the chosen bodies, whether a body stands in
// places or states, and whether it has one of the chosen aspects to one of the second bodies.
#pragma once

#include <QList>

#include "features/filters/domain/filter_types.enum.h"

#include <exception>

class TAspect;
class TFactor;
class TObject;
class THouse;
class TLuminary;
class TMovement;
class TPlace;
class TSign;
class TState;
struct TAspectData;
struct TChartData;

namespace filter_evaluation {

// Whether enough of `bodies` pass `test`, stopping as soon as the answer is known. An empty list passes all_of_x
// and nothing else.
template <class Body, class Test>
bool countPasses(const QList<Body>& bodies, THoroscopeFilterWhatType what, Test&& test) {
  const int required = what.requiredCount(int(bodies.size()));
  int count = 0;
  for (const Body& body : bodies) {
    if (test(body)) {
      if (what == THoroscopeFilterWhatType::any_of_x) return true;
      ++count;
      if (what != THoroscopeFilterWhatType::all_of_x && count >= required) return true;
    } else if (what == THoroscopeFilterWhatType::all_of_x) {
      return false;
    }
  }
  return count >= required;
}

// A chosen sign or house, or movement or dignity, its family worked out once per run.
struct TFilterValue {
  const TPlace* place = nullptr;
  const TState* state = nullptr;
  const TSign* sign = nullptr;          // when the place is a sign
  const THouse* house = nullptr;        // when the place is a house
  const THouse* nextHouse = nullptr;    // where that house ends
  const TMovement* movement = nullptr;  // when the state is a movement
};

// A chosen body; `luminary` when it is one (the axis points are not).
struct TFilterBody {
  const TFactor* factor = nullptr;
  const TLuminary* luminary = nullptr;
};
QList<TFilterBody> resolveBodies(const QList<const TFactor*>& bodies);
// Throws "Unknown place or state type: " and the id for an object of any other family.
QList<TFilterValue> resolveValues(const QList<const TObject*>& values);
QList<const TAspect*> resolveAspects(const QList<const TObject*>& values);

// A sign or house by position, a movement or dignity by the body's state.
bool satisfiesValue(const TFilterBody& body, const TFilterValue& value, const TChartData& chart);
// Every value (an empty list is satisfied) or at least one, stopping at the first that decides.
bool satisfiesValues(const TFilterBody& body, const QList<TFilterValue>& values, bool every, const TChartData& chart);
bool hasAnyAspect(const TFactor& body, const QList<const TAspect*>& aspects, const QList<const TFactor*>& others,
                  const TAspectData& aspectData);

// Every planet, asteroid, sensitive point and axis point, each in registration order.
QList<const TFactor*> allFactors();

// One filter's condition with its defaults filled in and its values resolved, once per run. A filter whose
// values cannot be resolved keeps the failure and throws it when it is evaluated.
struct TResolvedCondition {
  QList<TFilterBody> bodies;
  THoroscopeFilterWhatType what = THoroscopeFilterWhatType::any_of_x;
  bool aspects = false;
  bool every = false;
  QList<TFilterValue> values;
  QList<const TAspect*> aspectValues;
  QList<const TFactor*> others;
  std::exception_ptr failure;

  bool evaluate(const TChartData& chart, const TAspectData& aspectData) const;
};

}  // namespace filter_evaluation
