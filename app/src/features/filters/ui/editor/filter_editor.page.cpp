/*
 * Builds the add and edit pages of the horoscope and event filters around a form state holder that
 * may be shared. A constructor settles the filter's kind, wires a form to the state holder through
 * getters and setters, and loads the page's own values one event loop turn later. Chip and
 * dropdown input goes straight into the state holder, whose change signal brings the form up to
 * date. Save reads the finished filter back from it, and whether a stored filter was passed in
 * decides how it is saved and how the page is left.
 */
#include "features/filters/ui/editor/filter_editor.page.h"

#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "astro/chart/factor.h"
#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "core/providers/service_container.h"
#include "features/authentication/authentication.h"
#include "features/filters/filters.routes.h"
#include "features/filters/ui/editor/filter_form.widget.h"
#include "features/filters/ui/event_filters.strings.h"
#include "features/filters/ui/filter_page.h"
#include "features/filters/ui/horoscope_filters.strings.h"
#include "features/filters/ui/list/filter_item.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/provided.h"

namespace {

// An injected user id source wins over the signed-in user. Without one and without a global
// container the id is empty, so the page also works where no providers are set up.
QString filterEditorUserId(const TFilterEditorDependencies& dependencies) {
  if (dependencies.userId) return dependencies.userId();
  if (!hasGlobalContainer()) return {};
  return readProvider(authenticationProvider).state().user.id;
}

// The hook is an empty std::function until it is installed, and calling an empty one throws, hence
// the test first.
void filterEditorGo(const char* name) {
  if (TFilterNavigation::instance().goNamed) TFilterNavigation::instance().goNamed(QString::fromLatin1(name));
}

void filterEditorPop(QWidget* context) {
  if (TFilterNavigation::instance().pop) TFilterNavigation::instance().pop(context);
}

// A null form gives a scaffold with a title but no content, which is what a page shows while it
// sends the user on to the type selection.
TAppScaffold* filterEditorScaffold(QWidget* page, TTranslatable title, std::optional<TTranslatable> subtitle, QWidget* form) {
  return filterPageScaffold(page, std::move(title), std::move(subtitle), form ? filterScrollArea(form) : nullptr);
}

// Adapts a typed list in the form state to chips that know only TObject. Selection is decided by
// address, not by name or value, so the list has to hold the same catalogue objects the chips were
// made from. An object that is not a T is ignored by the toggle, because the dynamic_cast then
// gives null. The list is fetched anew on each question, so the answer follows the current state.
template <class T>
TFilterChipBinding filterChipBinding(std::function<const QList<const T*>&()> list,
                                     std::function<void(const T*, bool)> toggle) {
  return {[list](const TObject* object) {
            for (const T* value : list())
              if (static_cast<const TObject*>(value) == object) return true;
            return false;
          },
          [toggle](const TObject* object, bool selected) {
            if (const T* value = dynamic_cast<const T*>(object)) toggle(value, selected);
          }};
}

}  // namespace

// A kind that is neither places nor states counts as aspects, the same fallback the page uses to
// choose its form section.
TTranslatable horoscopeFilterTypeTitle(THoroscopeFilterWhereType whereType) {
  if (whereType.isPlaces()) return THoroscopeFiltersStrings::filter_type_places_title;
  if (whereType.isStates()) return THoroscopeFiltersStrings::filter_type_states_title;
  return THoroscopeFiltersStrings::filter_type_aspects_title;
}

// No kind gives no subtitle, which happens when a stored event filter does not report one.
std::optional<TTranslatable> eventFilterTypeTitle(std::optional<TEventType> kind) {
  if (!kind) return std::nullopt;
  switch (*kind) {
    case TEventType::aspect: return TTranslatable(TEventFiltersStrings::filter_type_aspects_title);
    case TEventType::ingress: return TTranslatable(TEventFiltersStrings::filter_type_ingress_title);
    case TEventType::movement: return TTranslatable(TEventFiltersStrings::filter_type_movement_title);
    case TEventType::computedAspect: return TTranslatable(TEventFiltersStrings::filter_type_computed_aspect_title);
    case TEventType::location: return TTranslatable(TEventFiltersStrings::filter_type_location_title);
    case TEventType::state: return TTranslatable(TEventFiltersStrings::filter_type_state_title);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------- THoroscopeFilterEditorPage

THoroscopeFilterEditorPage::THoroscopeFilterEditorPage(std::optional<THoroscopeFilterWhereType> whereType,
                                                       std::optional<THoroscopeFilter> filter,
                                                       TFilterEditorDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_filter(std::move(filter)),
      m_dependencies(std::move(dependencies)),
      m_formNotifier(&providedOr(m_dependencies.horoscopeForm, horoscopeFilterFormProvider)) {
  const bool editing = m_filter.has_value();
  const TTranslatable title = editing ? THoroscopeFiltersStrings::title_edit : THoroscopeFiltersStrings::title_add;
  // Past this block at least one of the filter and the kind is present, and the dereferences
  // further down rely on that.
  if (!editing && !whereType) {
    // Reached without a kind: the kind is chosen first.
    m_scaffold = filterEditorScaffold(this, title, std::nullopt, nullptr);
    // Navigation waits until the constructor has returned and the page can be placed in the
    // application. With the page as the timer's context, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, this, [] { filterEditorGo("select_horoscope_filter_type"); });
    return;
  }
  // A kind that was passed in wins over the stored filter's own kind.
  const THoroscopeFilterWhereType kind = whereType ? *whereType : m_filter->whereType;
  HoroscopeFilterFormNotifier* form = m_formNotifier;
  using Section = TFilterConditionForm::Section;
  // The section is fixed here for the life of the page. Changing the where type later only moves
  // the dropdown and does not swap the chip rows.
  const Section section = kind.isPlaces() ? Section::places : kind.isStates() ? Section::states : Section::aspects;
  // Each getter reads the state at the time of the call and each setter writes straight back, so
  // the form keeps no copy of the values. The list lambdas spell out a reference return type,
  // since a deduced one would return a copy and leave the binding with a reference to a destroyed
  // temporary.
  TFilterConditionForm::Binding binding{
      .includeType = [form] { return form->state().includeType; },
      .setIncludeType = [form](TFilterIncludeType t) { form->setIncludeType(t); },
      .whatType = [form] { return form->state().whatType; },
      .setWhatType = [form](THoroscopeFilterWhatType t) { form->setWhatType(t); },
      .whereType = [form]() -> std::optional<THoroscopeFilterWhereType> { return form->state().whereType; },
      .setWhereType = [form](THoroscopeFilterWhereType t) { form->setWhereType(t); },
      .what = filterChipBinding<TFactor>([form]() -> const QList<const TFactor*>& { return form->state().whatValues; },
                                         [form](const TFactor* v, bool on) { on ? form->addWhatValue(v) : form->removeWhatValue(v); }),
      .where = filterChipBinding<TObject>([form]() -> const QList<const TObject*>& { return form->state().whereValues; },
                                          [form](const TObject* v, bool on) { on ? form->addWhereValue(v) : form->removeWhereValue(v); }),
      .to = filterChipBinding<TFactor>([form]() -> const QList<const TFactor*>& { return form->state().toValues; },
                                       [form](const TFactor* v, bool on) { on ? form->addToValue(v) : form->removeToValue(v); }),
  };
  // The state holder is passed a second time as the form's change source, which makes a chip show
  // its new look once the state has taken the click.
  m_form = new TFilterConditionForm(section, std::move(binding),
                                    {.editing = editing,
                                     .onCancel = [this] { filterEditorPop(this); },
                                     .onDelete = [this] { remove(); },
                                     .onSave = [this] { save(); }},
                                    form);
  m_scaffold = filterEditorScaffold(this, title, horoscopeFilterTypeTitle(kind), m_form);
  // The shared form state shows what it held until the page's own values replace it after the first frame.
  QTimer::singleShot(0, this, [this, kind] {
    // The QPointer turns null if the state holder was destroyed before the timer fired.
    if (!m_formNotifier) return;
    if (m_filter) m_formNotifier->initEdit(*m_filter);
    else m_formNotifier->initCreate(kind);
  });
}

// After an edit only this page is popped. After an add the user goes to the list by its route
// name, so it does not matter which page lies beneath this one.
void THoroscopeFilterEditorPage::save() {
  if (!m_formNotifier) return;
  HoroscopeFilterNotifier& filters = providedOr(m_dependencies.horoscopeFilters, horoscopeFilterProvider);
  filters.saveFilter(m_formNotifier->getFilter(filterEditorUserId(m_dependencies)), m_filter.has_value());
  if (m_filter) filterEditorPop(this);
  else filterEditorGo("horoscope_filters");
}

// Does nothing for a filter that is still being added, as there is no stored record to delete.
// Otherwise the deletion and the pop both wait for the user's answer, and a refusal leaves the
// page and its input as they were.
QFuture<void> THoroscopeFilterEditorPage::remove() {
  if (!m_filter) return readyFuture();
  // Only while the editor is still shown.
  return continueWhileAlive(TDeleteFilterDialog::ask(this), this, [this](bool confirmed) {
    if (!confirmed) return;
    providedOr(m_dependencies.horoscopeFilters, horoscopeFilterProvider).deleteFilter(*m_filter);
    filterEditorPop(this);
  });
}

// -------------------------------------------------------------------------------------- TEventFilterEditorPage

TEventFilterEditorPage::TEventFilterEditorPage(std::optional<TEventType> filterType, std::optional<TEventFilter> filter,
                                               TFilterEditorDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_filter(std::move(filter)),
      m_dependencies(std::move(dependencies)),
      m_formNotifier(&providedOr(m_dependencies.eventForm, eventFilterFormProvider)) {
  const bool editing = m_filter.has_value();
  const TTranslatable title = editing ? TEventFiltersStrings::title_edit : TEventFiltersStrings::title_add;
  // Same rule as on the horoscope page: below this block a filter or a kind is present.
  if (!editing && !filterType) {
    m_scaffold = filterEditorScaffold(this, title, std::nullopt, nullptr);
    QTimer::singleShot(0, this, [this] {
      // The pop comes first so that the type selection does not open on top of this empty page.
      filterEditorPop(this);
      if (TFilterNavigation::instance().pushNamed)
        TFilterNavigation::instance().pushNamed(QStringLiteral("select_event_filter_type"));
    });
    return;
  }
  // This can still be empty when editing, since the stored filter's kind is optional. The page
  // then uses the exact form with all its rows.
  const std::optional<TEventType> kind = filterType ? filterType : m_filter->filterType();
  m_computed = kind && kind->isComputed();
  EventFilterFormNotifier* form = m_formNotifier;
  const TFilterFormButtons buttons{.editing = editing,
                                   .onCancel = [this] { filterEditorPop(this); },
                                   .onDelete = [this] { remove(); },
                                   .onSave = [this] { save(); }};
  const auto include = [form] { return form->state().includeType; };
  const auto setInclude = [form](TFilterIncludeType t) { form->setIncludeType(t); };
  // The values chips are bound as plain TObject because the same list serves aspects, signs,
  // places, movements and states, depending on the form.
  const auto values = filterChipBinding<TObject>([form]() -> const QList<const TObject*>& { return form->state().selectedValues; },
                                                 [form](const TObject* v, bool on) { form->selectValue(v, on); });
  const auto planets1 = filterChipBinding<TFactor>([form]() -> const QList<const TFactor*>& { return form->state().selectedPlanets1; },
                                                   [form](const TFactor* v, bool on) { form->selectPlanet1(v, on); });
  // Computed kinds reuse the condition form of the horoscope filters, and the others get the
  // simpler exact form. Both write into the same event form state.
  if (m_computed) {
    using Section = TFilterConditionForm::Section;
    // A computed kind other than computedAspect and location ends up in the states section.
    const Section section = *kind == TEventType::computedAspect ? Section::aspects
                            : *kind == TEventType::location      ? Section::places
                                                                 : Section::states;
    // The what type is optional in the event state, so any_of_x stands in for the dropdown while
    // none is set. The where chips use the shared values list, whereas the horoscope page has a
    // list of its own for them.
    m_form = new TFilterConditionForm(
        section,
        {.includeType = include,
         .setIncludeType = setInclude,
         .whatType = [form] { return form->state().whatType.value_or(THoroscopeFilterWhatType::any_of_x); },
         .setWhatType = [form](THoroscopeFilterWhatType t) { form->setWhatType(t); },
         .whereType = [form] { return form->state().whereType; },
         .setWhereType = [form](THoroscopeFilterWhereType t) { form->setWhereType(t); },
         .what = planets1,
         .where = values,
         .to = filterChipBinding<TFactor>([form]() -> const QList<const TFactor*>& { return form->state().toValues; },
                                          [form](const TFactor* v, bool on) { form->selectToValue(v, on); }),
         .compactDropdowns = true},
        buttons, form);
  } else {
    using Kind = TExactEventFilterForm::Kind;
    // A missing kind is tested first because the later comparisons dereference it. Kinds other
    // than aspect and ingress are shown as movement.
    const Kind exact = !kind                          ? Kind::none
                       : *kind == TEventType::aspect  ? Kind::aspect
                       : *kind == TEventType::ingress ? Kind::ingress
                                                      : Kind::movement;
    m_form = new TExactEventFilterForm(
        exact,
        {.includeType = include,
         .setIncludeType = setInclude,
         .planets1 = planets1,
         .planets2 = filterChipBinding<TFactor>([form]() -> const QList<const TFactor*>& { return form->state().selectedPlanets2; },
                                                [form](const TFactor* v, bool on) { form->selectPlanet2(v, on); }),
         .values = values},
        buttons, form);
  }
  m_scaffold = filterEditorScaffold(this, title, eventFilterTypeTitle(kind), m_form);
  // The values are loaded after the form is built, so the change signal refreshes chips that
  // already exist. Dereferencing filterType is valid here, because without a stored filter the
  // constructor only gets this far when a kind was given.
  QTimer::singleShot(0, this, [this, filterType] {
    if (!m_formNotifier) return;
    if (m_filter) m_formNotifier->initEdit(*m_filter);
    else m_formNotifier->initCreate(*filterType);
  });
}

bool TEventFilterEditorPage::save() {
  if (!m_formNotifier) return false;
  // The check runs before anything is stored. On a problem the page stays open with its input, and
  // the message goes to the injected error service or else to the global one. With neither, only
  // the return value tells of it.
  if (const std::optional<TEventFiltersStrings> problem = m_formNotifier->validateFilter()) {
    if (m_dependencies.errors) m_dependencies.errors->sendError(*problem);
    else if (hasGlobalContainer()) readProvider(errorServiceProvider).sendError(*problem);
    return false;
  }
  EventFilterNotifier& filters = providedOr(m_dependencies.eventFilters, eventFilterProvider);
  filters.saveFilter(m_formNotifier->getFilter(filterEditorUserId(m_dependencies)), m_filter.has_value());
  if (m_filter) filterEditorPop(this);
  else filterEditorGo("events_filters");
  return true;
}

QFuture<void> TEventFilterEditorPage::remove() {
  if (!m_filter) return readyFuture();
  // The stored filter is read again inside the callback, so it has to stay a member until the
  // dialog is answered.
  return continueWhileAlive(TDeleteFilterDialog::ask(this), this, [this](bool confirmed) {
    if (!confirmed) return;
    providedOr(m_dependencies.eventFilters, eventFilterProvider).deleteFilter(*m_filter);
    filterEditorPop(this);
  });
}
