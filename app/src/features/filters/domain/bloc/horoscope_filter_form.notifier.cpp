/*
 * Holds the condition being edited and turns it into a filter record. The setters build a new
 * state with copyWith and pass it to setState, so the lists in the current state are not altered
 * in place. initCreate and initEdit choose the mode by clearing or filling m_filter, and getFilter
 * later reads that choice to build a new record or copy the stored one.
 */
#include "features/filters/domain/bloc/horoscope_filter_form.notifier.h"

#include "astro/chart/factor.h"

namespace {

// Gives nothing when the value is already in the list, so the add methods can skip setState.
// Values are compared as pointers, so the same object counts as a duplicate, not an equal-looking
// one.
template <class T>
std::optional<QList<const T*>> formListWith(const QList<const T*>& list, const T* value) {
  if (list.contains(value)) return std::nullopt;
  QList<const T*> next = list;
  next.append(value);
  return next;
}

// Takes the list by value, so removing does not touch the state's own list. A value that is not in
// it leaves the result equal to the input.
template <class T>
QList<const T*> formListWithout(QList<const T*> list, const T* value) {
  list.removeAll(value);
  return list;
}

}  // namespace

// An absent argument keeps the current field, while an empty list is a value and clears it.
THoroscopeFilterFormState THoroscopeFilterFormState::copyWith(std::optional<TFilterIncludeType> includeType_,
                                                              std::optional<THoroscopeFilterWhatType> whatType_,
                                                              std::optional<THoroscopeFilterWhereType> whereType_,
                                                              std::optional<QList<const TFactor*>> whatValues_,
                                                              std::optional<QList<const TObject*>> whereValues_,
                                                              std::optional<QList<const TFactor*>> toValues_) const {
  // The fields are filled by position; the what and to lists have the same type, so swapping them
  // would still compile.
  return {includeType_.value_or(includeType),
          whatType_.value_or(whatType),
          whereType_.value_or(whereType),
          whatValues_ ? std::move(*whatValues_) : whatValues,
          whereValues_ ? std::move(*whereValues_) : whereValues,
          toValues_ ? std::move(*toValues_) : toValues};
}

void HoroscopeFilterFormNotifier::initCreate(THoroscopeFilterWhereType whereType) {
  // Without this, getFilter would return a changed copy of the filter edited before.
  m_filter.reset();
  THoroscopeFilterFormState next;
  next.whereType = whereType;
  setState(next);
}

void HoroscopeFilterFormNotifier::initEdit(const THoroscopeFilter& filter) {
  // The whole record is kept, because the state carries just the six condition fields.
  m_filter = filter;
  setState({filter.includeType, filter.whatType, filter.whereType, filter.whatValues, filter.whereValues,
            filter.toValues});
}

void HoroscopeFilterFormNotifier::setWhereType(THoroscopeFilterWhereType type) {
  // Choosing the current type again must not clear the lists below.
  if (type == state().whereType) return;
  // The empty lists are written out because {} would mean unchanged; the what values stay.
  setState(state().copyWith({}, {}, type, {}, QList<const TObject*>(), QList<const TFactor*>()));
}

void HoroscopeFilterFormNotifier::addWhatValue(const TFactor* value) {
  if (auto next = formListWith(state().whatValues, value)) setState(state().copyWith({}, {}, {}, next));
}

void HoroscopeFilterFormNotifier::addWhereValue(const TObject* value) {
  if (auto next = formListWith(state().whereValues, value)) setState(state().copyWith({}, {}, {}, {}, next));
}

void HoroscopeFilterFormNotifier::addToValue(const TFactor* value) {
  if (auto next = formListWith(state().toValues, value)) setState(state().copyWith({}, {}, {}, {}, {}, next));
}

void HoroscopeFilterFormNotifier::removeWhatValue(const TFactor* value) {
  setState(state().copyWith({}, {}, {}, formListWithout(state().whatValues, value)));
}

void HoroscopeFilterFormNotifier::removeWhereValue(const TObject* value) {
  setState(state().copyWith({}, {}, {}, {}, formListWithout(state().whereValues, value)));
}

void HoroscopeFilterFormNotifier::removeToValue(const TFactor* value) {
  setState(state().copyWith({}, {}, {}, {}, {}, formListWithout(state().toValues, value)));
}

THoroscopeFilter HoroscopeFilterFormNotifier::getFilter(const QString& userId) const {
  const THoroscopeFilterFormState& s = state();
  // An edited filter keeps its own user, so userId counts for new filters only.
  if (m_filter) return m_filter->copyWith(s.includeType, s.whatType, s.whereType, s.whatValues, s.whereValues, s.toValues);
  THoroscopeFilter filter;
  filter.userId = userId;
  filter.enabled = true;
  filter.includeType = s.includeType;
  filter.whatType = s.whatType;
  filter.whereType = s.whereType;
  filter.whatValues = s.whatValues;
  filter.whereValues = s.whereValues;
  filter.toValues = s.toValues;
  return filter;
}

const TProvider<HoroscopeFilterFormNotifier> horoscopeFilterFormProvider{
    "horoscopeFilterFormProvider", [](TServiceContainer&) { return std::make_shared<HoroscopeFilterFormNotifier>(); }};
