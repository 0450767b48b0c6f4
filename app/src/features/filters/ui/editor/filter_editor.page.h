// The add and edit pages of both filter families. A page initialises the shared form state after its first
// frame; Save stores the record through the filter list's state holder and returns to the list.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/horoscopes/horoscopes.h"
#include "features/filters/data/event_filter.model.h"
#include "features/filters/data/horoscope_filter.model.h"
#include "features/filters/domain/bloc/event_filter.notifier.h"
#include "features/filters/domain/bloc/event_filter_form.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter_form.notifier.h"

class TAppScaffold;
class TErrorService;
class TFilterFormBase;

// What the editors work on; the global ones when left out.
struct TFilterEditorDependencies {
  HoroscopeFilterFormNotifier* horoscopeForm = nullptr;
  HoroscopeFilterNotifier* horoscopeFilters = nullptr;
  EventFilterFormNotifier* eventForm = nullptr;
  EventFilterNotifier* eventFilters = nullptr;
  std::function<QString()> userId;
  TErrorService* errors = nullptr;
};

// The second line of an editor's app bar: the filter's kind.
TTranslatable horoscopeFilterTypeTitle(THoroscopeFilterWhereType whereType);
std::optional<TTranslatable> eventFilterTypeTitle(std::optional<TEventType> kind);

class THoroscopeFilterEditorPage : public QWidget {
  Q_OBJECT
 public:
  // Adding: `whereType` (none sends the user to the type selection); editing: `filter`.
  THoroscopeFilterEditorPage(std::optional<THoroscopeFilterWhereType> whereType, std::optional<THoroscopeFilter> filter,
                             TFilterEditorDependencies dependencies = {}, QWidget* parent = nullptr);

  TAppScaffold* scaffold() const { return m_scaffold; }
  TFilterFormBase* form() const { return m_form; }
  void save();
  QFuture<void> remove();

 private:
  std::optional<THoroscopeFilter> m_filter;
  TFilterEditorDependencies m_dependencies;
  QPointer<HoroscopeFilterFormNotifier> m_formNotifier;
  TAppScaffold* m_scaffold = nullptr;
  TFilterFormBase* m_form = nullptr;
};

class TEventFilterEditorPage : public QWidget {
  Q_OBJECT
 public:
  TEventFilterEditorPage(std::optional<TEventType> filterType, std::optional<TEventFilter> filter,
                         TFilterEditorDependencies dependencies = {}, QWidget* parent = nullptr);

  TAppScaffold* scaffold() const { return m_scaffold; }
  TFilterFormBase* form() const { return m_form; }
  bool isComputedForm() const { return m_computed; }
  // False when the check stopped it (its message is posted).
  bool save();
  QFuture<void> remove();

 private:
  std::optional<TEventFilter> m_filter;
  TFilterEditorDependencies m_dependencies;
  QPointer<EventFilterFormNotifier> m_formNotifier;
  TAppScaffold* m_scaffold = nullptr;
  TFilterFormBase* m_form = nullptr;
  bool m_computed = false;
};
