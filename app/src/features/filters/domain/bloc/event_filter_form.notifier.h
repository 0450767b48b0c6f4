// What the event filter editor is editing: the kind and condition of a new or of a stored event filter, its
// check before saving, and the finished record. Every operation replaces the state as a whole.
#pragma once

#include <QList>
#include <optional>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/horoscopes/horoscopes.h"
#include "features/filters/data/event_filter.model.h"
#include "features/filters/ui/event_filters.strings.h"

class TFactor;
class TObject;

struct TEventFilterFormState {
  TFilterIncludeType includeType = TFilterIncludeType::include;
  QList<const TFactor*> selectedPlanets1;
  QList<const TFactor*> selectedPlanets2;  // the kind aspect only
  QList<const TObject*> selectedValues;
  std::optional<TEventType> filterType;
  std::optional<THoroscopeFilterWhatType> whatType;    // computed kinds
  std::optional<THoroscopeFilterWhereType> whereType;  // computed kinds
  QList<const TFactor*> toValues;

  static TEventFilterFormState initial() { return {}; }

  // The kind always stays.
  TEventFilterFormState copyWith(std::optional<TFilterIncludeType> includeType = {},
                                 std::optional<QList<const TFactor*>> selectedPlanets1 = {},
                                 std::optional<QList<const TFactor*>> selectedPlanets2 = {},
                                 std::optional<QList<const TObject*>> selectedValues = {},
                                 std::optional<THoroscopeFilterWhatType> whatType = {},
                                 std::optional<THoroscopeFilterWhereType> whereType = {},
                                 std::optional<QList<const TFactor*>> toValues = {}) const;

  bool operator==(const TEventFilterFormState&) const = default;
};

class EventFilterFormNotifier : public TNotifier<TEventFilterFormState> {
  Q_OBJECT
 public:
  explicit EventFilterFormNotifier(QObject* parent = nullptr) : TNotifier(TEventFilterFormState::initial(), parent) {}

  // A new filter of the kind; the computed kinds start with "any of" and their where type.
  void initCreate(TEventType kind);
  // The stored filter with the kind its values make (none when they make none); saving keeps the rest of it.
  void initEdit(const TEventFilter& filter);

  void setIncludeType(TFilterIncludeType type) { setState(state().copyWith(type)); }
  void setWhatType(THoroscopeFilterWhatType type) { setState(state().copyWith({}, {}, {}, {}, type)); }
  void setWhereType(THoroscopeFilterWhereType type) { setState(state().copyWith({}, {}, {}, {}, {}, type)); }

  // Selected: appended; unselected: its first occurrence goes.
  void selectPlanet1(const TFactor* planet, bool selected);
  void selectPlanet2(const TFactor* planet, bool selected);
  void selectToValue(const TFactor* planet, bool selected);
  // Only values of the kind's family are taken; an exact movement filter holds one movement at most.
  void selectValue(const TObject* value, bool selected);

  // The first rule the state breaks, or none when it may be saved.
  std::optional<TEventFiltersStrings> validateFilter() const;

  // A new enabled filter of the user, or the edited one with this condition.
  TEventFilter getFilter(const QString& userId) const;

 private:
  std::optional<TEventType> kind() const;

  std::optional<TEventFilter> m_filter;
  std::optional<TEventType> m_kind;
};

extern const TProvider<EventFilterFormNotifier> eventFilterFormProvider;
