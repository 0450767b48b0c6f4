/*
 * Works out which kind of event a filter describes and converts filters to and from their stored
 * rows. The kind is not stored: it is derived on demand from the selected bodies, the values and
 * the where type. The selected values share one mixed list, which is sorted by dynamic type
 * whenever one kind is needed. Writing leaves out unset optional fields, and reading takes their
 * absence as unset, so the two directions have to change together.
 */
#include "features/filters/data/event_filter.model.h"

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "features/horoscopes/horoscopes.h"

using namespace filter_row;

namespace {

// Keeps the order and any duplicates of the input and skips null entries, because dynamic_cast of
// null yields null. The result is empty when nothing matches.
template <class T>
QList<const T*> eventFilterValuesOf(const QList<const TObject*>& values) {
  QList<const T*> found;
  for (const TObject* value : values) {
    if (const auto* match = dynamic_cast<const T*>(value)) found.append(match);
  }
  return found;
}

}  // namespace

QList<const TAspect*> TEventFilter::selectedAspects() const { return eventFilterValuesOf<TAspect>(selectedValues); }
QList<const TSign*> TEventFilter::selectedSigns() const { return eventFilterValuesOf<TSign>(selectedValues); }
QList<const THouse*> TEventFilter::selectedHouses() const { return eventFilterValuesOf<THouse>(selectedValues); }
QList<const TMovement*> TEventFilter::selectedMovements() const { return eventFilterValuesOf<TMovement>(selectedValues); }
QList<const TDignity*> TEventFilter::selectedDignities() const { return eventFilterValuesOf<TDignity>(selectedValues); }

// The checks run from the most specific to the most general and the first match wins, so their
// order is part of the result. With a first body, a sign and a where type of places the answer is
// location; the same selection without a where type falls through to ingress.
std::optional<TEventType> TEventFilter::filterType() const {
  bool aspects = false, signs = false, houses = false, movements = false, dignities = false;
  for (const TObject* value : selectedValues) {
    aspects = aspects || dynamic_cast<const TAspect*>(value);
    signs = signs || dynamic_cast<const TSign*>(value);
    houses = houses || dynamic_cast<const THouse*>(value);
    movements = movements || dynamic_cast<const TMovement*>(value);
    dignities = dignities || dynamic_cast<const TDignity*>(value);
  }
  const bool first = !selectedPlanets1.isEmpty();
  const bool anyBodies = first || !selectedPlanets2.isEmpty();
  // Has to precede the plain aspect check: a filter that also has second bodies would satisfy
  // both.
  if (first && !toValues.isEmpty() && aspects && whereType == THoroscopeFilterWhereType::any_of_x_aspects) {
    return TEventType::computedAspect;
  }
  if (first && (signs || houses) && whereType && whereType->isPlaces()) return TEventType::location;
  if (first && (movements || dignities) && whereType && whereType->isStates()) return TEventType::state;
  if (first && !selectedPlanets2.isEmpty() && aspects) return TEventType::aspect;
  // From here a body on either side is enough. The exclusions keep mixed selections out: a sign
  // plus an aspect with no second body ends as nullopt, not as ingress.
  if (anyBodies && signs && !aspects) return TEventType::ingress;
  if (anyBodies && movements && !aspects && !signs) return TEventType::movement;
  return std::nullopt;
}

// Holds one type at most, and is empty when the selection fits no kind.
QList<TEventType> TEventFilter::selectedTypes() const {
  const auto type = filterType();
  return type ? QList<TEventType>{*type} : QList<TEventType>{};
}

QJsonObject TEventFilter::dataJson() const {
  QJsonObject data{{"includeType", includeType.name()},
                   {"selectedPlanets1", objectIds(selectedPlanets1)},
                   {"selectedPlanets2", objectIds(selectedPlanets2)},
                   {"selectedValues", objectIds(selectedValues)}};
  if (whatType) data.insert(QStringLiteral("whatType"), whatType->name());
  if (whereType) data.insert(QStringLiteral("whereType"), whereType->name());
  if (!toValues.isEmpty()) data.insert(QStringLiteral("toValues"), objectIds(toValues));
  insertPlacing(data, *this);
  return data;
}

QVariantMap TEventFilter::toJson() const { return filterRow(*this); }

// readCommonFields comes first because it returns the data object that the remaining fields are
// read from.
TEventFilter TEventFilter::fromJson(const QVariantMap& row) {
  TEventFilter filter;
  const QJsonObject data = readCommonFields(filter, row);
  filter.includeType = TFilterIncludeType::fromJson(requiredDataText(data, "includeType"));
  filter.selectedPlanets1 = objects<TFactor>(data, "selectedPlanets1");
  filter.selectedPlanets2 = objects<TFactor>(data, "selectedPlanets2");
  filter.selectedValues = objects<TObject>(data, "selectedValues");
  // The guard leaves the optional unset for rows written without this key, instead of parsing an
  // empty text.
  if (!isAbsent(data, "whatType")) {
    filter.whatType = THoroscopeFilterWhatType::fromJson(data.value(QStringLiteral("whatType")).toString());
  }
  if (!isAbsent(data, "whereType")) {
    filter.whereType = THoroscopeFilterWhereType::fromJson(data.value(QStringLiteral("whereType")).toString());
  }
  if (!isAbsent(data, "toValues")) filter.toValues = objects<TFactor>(data, "toValues");
  return filter;
}

// An omitted argument keeps the current value. An empty list therefore clears a selection, while
// whatType and whereType can be replaced here but not reset to unset.
TEventFilter TEventFilter::copyWith(std::optional<TFilterIncludeType> includeType,
                                    std::optional<QList<const TFactor*>> selectedPlanets1,
                                    std::optional<QList<const TFactor*>> selectedPlanets2,
                                    std::optional<QList<const TObject*>> selectedValues,
                                    std::optional<QList<const TFactor*>> toValues,
                                    std::optional<THoroscopeFilterWhatType> whatType,
                                    std::optional<THoroscopeFilterWhereType> whereType) const {
  TEventFilter copy = *this;
  if (includeType) copy.includeType = *includeType;
  if (selectedPlanets1) copy.selectedPlanets1 = std::move(*selectedPlanets1);
  if (selectedPlanets2) copy.selectedPlanets2 = std::move(*selectedPlanets2);
  if (selectedValues) copy.selectedValues = std::move(*selectedValues);
  if (toValues) copy.toValues = std::move(*toValues);
  if (whatType) copy.whatType = whatType;
  if (whereType) copy.whereType = whereType;
  return copy;
}

QList<TEventFilter> readEventFilters(const QList<QVariantMap>& rows) {
  return readRecords<TEventFilter>(rows, QStringLiteral("Error parsing event filter: "));
}

// Shares readRecords with the single filters and differs in record type and error prefix, so a
// change there affects both.
QList<TEventFilterGroup> readEventFilterGroups(const QList<QVariantMap>& rows) {
  return readRecords<TEventFilterGroup>(rows, QStringLiteral("Error parsing event filter group: "));
}
