// What the horoscope filter editor is editing: the condition of a new or of a stored filter, and the finished
// record for saving. Every operation replaces the state as a whole.
#pragma once

#include <QList>
#include <optional>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/filters/data/horoscope_filter.model.h"

class TFactor;
class TObject;

struct THoroscopeFilterFormState {
  TFilterIncludeType includeType = TFilterIncludeType::include;
  THoroscopeFilterWhatType whatType = THoroscopeFilterWhatType::all_of_x;
  THoroscopeFilterWhereType whereType = THoroscopeFilterWhereType::any_of_x_places;
  QList<const TFactor*> whatValues;
  QList<const TObject*> whereValues;
  QList<const TFactor*> toValues;

  static THoroscopeFilterFormState initial() { return {}; }

  THoroscopeFilterFormState copyWith(std::optional<TFilterIncludeType> includeType = {},
                                     std::optional<THoroscopeFilterWhatType> whatType = {},
                                     std::optional<THoroscopeFilterWhereType> whereType = {},
                                     std::optional<QList<const TFactor*>> whatValues = {},
                                     std::optional<QList<const TObject*>> whereValues = {},
                                     std::optional<QList<const TFactor*>> toValues = {}) const;

  bool operator==(const THoroscopeFilterFormState&) const = default;
};

class HoroscopeFilterFormNotifier : public TNotifier<THoroscopeFilterFormState> {
  Q_OBJECT
 public:
  explicit HoroscopeFilterFormNotifier(QObject* parent = nullptr)
      : TNotifier(THoroscopeFilterFormState::initial(), parent) {}

  // A new filter testing the where type.
  void initCreate(THoroscopeFilterWhereType whereType);
  // The stored filter's condition; saving keeps everything else of it.
  void initEdit(const THoroscopeFilter& filter);

  void setIncludeType(TFilterIncludeType type) { setState(state().copyWith(type)); }
  void setWhatType(THoroscopeFilterWhatType type) { setState(state().copyWith({}, type)); }
  // Another where type tests another family of objects: the chosen objects and second bodies go.
  void setWhereType(THoroscopeFilterWhereType type);

  // A value already chosen is not added twice; removing takes every occurrence.
  void addWhatValue(const TFactor* value);
  void addWhereValue(const TObject* value);
  void addToValue(const TFactor* value);
  void removeWhatValue(const TFactor* value);
  void removeWhereValue(const TObject* value);
  void removeToValue(const TFactor* value);

  // A new enabled filter of the user, or the edited one with this condition.
  THoroscopeFilter getFilter(const QString& userId) const;

 private:
  std::optional<THoroscopeFilter> m_filter;
};

extern const TProvider<HoroscopeFilterFormNotifier> horoscopeFilterFormProvider;
