/*
 * Holds the editor's working copy of one event filter and builds the record from it. An init
 * method chooses the kind first, the select methods then replace the state with an altered copy,
 * validateFilter reports the first missing choice, and getFilter produces the record. The kind
 * steers all of this: it decides which values are accepted, which rules apply and whether second
 * planets are kept. getFilter does not validate, so callers check first.
 */
#include "features/filters/domain/bloc/event_filter_form.notifier.h"

#include <algorithm>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"

namespace {

// An exact kind and its computed counterpart share a value class, so aspect and computedAspect
// both accept TAspect. A null value fails every cast and belongs to no family.
bool isOfKindFamily(TEventType kind, const TObject* value) {
  switch (kind) {
    case TEventType::aspect:
    case TEventType::computedAspect: return dynamic_cast<const TAspect*>(value);
    case TEventType::ingress:
    case TEventType::location: return dynamic_cast<const TPlace*>(value);
    case TEventType::movement: return dynamic_cast<const TMovement*>(value);
    case TEventType::state: return dynamic_cast<const TState*>(value);
  }
  return false;
}

// Without a kind nothing is filtered out, so a filter whose kind is unknown keeps its values.
QList<const TObject*> valuesOfKind(QList<const TObject*> values, std::optional<TEventType> kind) {
  if (kind) values.removeIf([&](const TObject* value) { return !isOfKindFamily(*kind, value); });
  return values;
}

// Works on its own copy, leaving the list in the current state untouched. Values are matched by
// pointer, and selecting one twice lists it twice: unselecting A in A, B, A leaves B, A.
template <class T>
QList<const T*> withSelection(QList<const T*> list, const T* value, bool selected) {
  if (selected) {
    list.append(value);
  } else {
    list.removeOne(value);
  }
  return list;
}

template <class T>
bool holdsAny(const QList<const TObject*>& values) {
  return std::any_of(values.begin(), values.end(), [](const TObject* value) { return dynamic_cast<const T*>(value); });
}

}  // namespace

TEventFilterFormState TEventFilterFormState::copyWith(std::optional<TFilterIncludeType> includeType_,
                                                      std::optional<QList<const TFactor*>> selectedPlanets1_,
                                                      std::optional<QList<const TFactor*>> selectedPlanets2_,
                                                      std::optional<QList<const TObject*>> selectedValues_,
                                                      std::optional<THoroscopeFilterWhatType> whatType_,
                                                      std::optional<THoroscopeFilterWhereType> whereType_,
                                                      std::optional<QList<const TFactor*>> toValues_) const {
  // An absent argument keeps the field, while an empty list replaces it. Unselecting the only
  // planet therefore does clear the list. whatType and whereType can be changed this way but not
  // emptied.
  TEventFilterFormState next = *this;
  if (includeType_) next.includeType = *includeType_;
  if (selectedPlanets1_) next.selectedPlanets1 = std::move(*selectedPlanets1_);
  if (selectedPlanets2_) next.selectedPlanets2 = std::move(*selectedPlanets2_);
  if (selectedValues_) next.selectedValues = std::move(*selectedValues_);
  if (whatType_) next.whatType = whatType_;
  if (whereType_) next.whereType = whereType_;
  if (toValues_) next.toValues = std::move(*toValues_);
  return next;
}

void EventFilterFormNotifier::initCreate(TEventType kind) {
  // Drops any filter edited before; otherwise getFilter would write the new condition over that
  // stored record.
  m_filter.reset();
  m_kind = kind;
  TEventFilterFormState next;
  next.filterType = kind;
  // Computed kinds need a what type and a where type from the start. Exact kinds leave both empty.
  if (kind.isComputed()) {
    next.whatType = THoroscopeFilterWhatType::any_of_x;
    next.whereType = kind == TEventType::computedAspect ? THoroscopeFilterWhereType::any_of_x_aspects
                     : kind == TEventType::location     ? THoroscopeFilterWhereType::any_of_x_places
                                                        : THoroscopeFilterWhereType::any_of_x_states;
  }
  setState(next);
}

void EventFilterFormNotifier::initEdit(const TEventFilter& filter) {
  m_filter = filter;
  m_kind = filter.filterType();
  // Filled by position, so the order must follow the fields of TEventFilterFormState. The filter
  // kept in m_filter supplies everything the form does not show.
  setState({filter.includeType, filter.selectedPlanets1, filter.selectedPlanets2, filter.selectedValues, m_kind,
            filter.whatType, filter.whereType, filter.toValues});
}

void EventFilterFormNotifier::selectPlanet1(const TFactor* planet, bool selected) {
  setState(state().copyWith({}, withSelection(state().selectedPlanets1, planet, selected)));
}

void EventFilterFormNotifier::selectPlanet2(const TFactor* planet, bool selected) {
  setState(state().copyWith({}, {}, withSelection(state().selectedPlanets2, planet, selected)));
}

void EventFilterFormNotifier::selectToValue(const TFactor* planet, bool selected) {
  setState(state().copyWith({}, {}, {}, {}, {}, {}, withSelection(state().toValues, planet, selected)));
}

void EventFilterFormNotifier::selectValue(const TObject* value, bool selected) {
  const std::optional<TEventType> kind = state().filterType;
  if (kind && !isOfKindFamily(*kind, value)) return;
  QList<const TObject*> values = state().selectedValues;
  // Clears the earlier movement before the new one is appended: with A selected, choosing B gives
  // just B. Unselecting skips this step and removes only the given value.
  if (selected && kind == TEventType::movement && dynamic_cast<const TMovement*>(value)) {
    values.removeIf([](const TObject* v) { return dynamic_cast<const TMovement*>(v); });
  }
  values = withSelection(values, value, selected);
  // Filters the whole list again, so values of another family that came with a stored filter also
  // go at the first change.
  setState(state().copyWith({}, {}, {}, valuesOfKind(values, kind)));
}

std::optional<TEventType> EventFilterFormNotifier::kind() const {
  // Both init methods put the same kind into the state and m_kind. The state is asked first, and
  // the stored filter is the last resort.
  if (state().filterType) return state().filterType;
  if (m_kind) return m_kind;
  return m_filter ? m_filter->filterType() : std::nullopt;
}

std::optional<TEventFiltersStrings> EventFilterFormNotifier::validateFilter() const {
  const TEventFilterFormState& s = state();
  // A missing kind is treated as computedAspect, which lands in the default branch and passes
  // without any rule.
  switch (kind().value_or(TEventType::computedAspect)) {
    case TEventType::aspect:
      if (s.selectedPlanets1.isEmpty()) return TEventFiltersStrings::validation_aspect_planet1_required;
      if (!holdsAny<TAspect>(s.selectedValues)) return TEventFiltersStrings::validation_aspect_aspects_required;
      if (s.selectedPlanets2.isEmpty()) return TEventFiltersStrings::validation_aspect_planet2_required;
      return std::nullopt;
    case TEventType::ingress:
      if (s.selectedPlanets1.isEmpty()) return TEventFiltersStrings::validation_ingress_planet_required;
      // Stricter than selectValue, which accepts any TPlace for an ingress: at least one of the
      // chosen places must be a TSign.
      if (!holdsAny<TSign>(s.selectedValues)) return TEventFiltersStrings::validation_ingress_sign_required;
      return std::nullopt;
    case TEventType::movement:
      if (s.selectedPlanets1.isEmpty()) return TEventFiltersStrings::validation_movement_planet_required;
      if (!holdsAny<TMovement>(s.selectedValues)) return TEventFiltersStrings::validation_movement_movement_required;
      return std::nullopt;
    default: return std::nullopt;  // computed kinds and a filter without a kind
  }
}

TEventFilter EventFilterFormNotifier::getFilter(const QString& userId) const {
  const TEventFilterFormState& s = state();
  const QList<const TObject*> values = valuesOfKind(s.selectedValues, s.filterType);
  // Second planets have a meaning only for an exact aspect. For any other kind an empty list goes
  // into the record, even if the state still holds some.
  const QList<const TFactor*> second = s.filterType == TEventType::aspect ? s.selectedPlanets2 : QList<const TFactor*>();
  // An edited filter is copied with the new condition, and userId is ignored. Only a new filter
  // takes the given user and starts enabled.
  if (m_filter) return m_filter->copyWith(s.includeType, s.selectedPlanets1, second, values, s.toValues, s.whatType, s.whereType);
  TEventFilter filter;
  filter.userId = userId;
  filter.enabled = true;
  filter.includeType = s.includeType;
  filter.selectedPlanets1 = s.selectedPlanets1;
  filter.selectedPlanets2 = second;
  filter.selectedValues = values;
  filter.toValues = s.toValues;
  filter.whatType = s.whatType;
  filter.whereType = s.whereType;
  return filter;
}

// Starts in the initial state without a kind, where validateFilter finds nothing to object to.
// Call initCreate or initEdit before using the form.
const TProvider<EventFilterFormNotifier> eventFilterFormProvider{
    "eventFilterFormProvider", [](TServiceContainer&) { return std::make_shared<EventFilterFormNotifier>(); }};
