/*
 * Hosts the horoscope form for adding and for editing. Each outer page settles on one form state
 * holder, passes it to its view and fills it with start values from the event loop. The view
 * builds the form around that holder; on submit it validates, makes a horoscope from the state and
 * gives it to the list holder, or on an edit to the timer callback when there is one. Storing is
 * asynchronous, and a page closes only after success. The chart callbacks may destroy the page, so
 * it is guarded by a QPointer around them.
 */
#include "features/horoscopes/ui/horoscope_form.page.h"

#include <QTimer>
#include <QVBoxLayout>

#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "core/errors/error.service.h"
#include "features/authentication/authentication.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "features/horoscopes/ui/form/horoscope_form.widget.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/horoscope_form_pages.strings.h"
#include "astro/settings/current_settings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "core/utils/async.h"

namespace {

// Starts the form from the page's values once the page has been laid out; a stored zone the database does
// not know is left to the user, any other failure becomes a message.
void horoscopePageInitForm(QWidget* page, HoroscopeFormNotifier* form, std::optional<THoroscope> horoscope) {
  // The timer is dropped with the page, but a form holder given from outside can go earlier, so
  // both are tested.
  QPointer<QWidget> alive(page);
  QPointer<HoroscopeFormNotifier> holder(form);
  QTimer::singleShot(0, page, [alive, holder, horoscope] {
    if (!alive || !holder) return;
    // The holder is first started for an edit or a new horoscope, and only then are the values
    // written.
    if (horoscope) holder->initEdit(*horoscope);
    else holder->initHoroscope();
    const auto write = [&] { holder->setValues(TLocalization::current()); };
    // Without a global container there is no message service to use, so the write runs directly
    // and a failure is not caught here.
    if (hasGlobalContainer()) msgService().tryCall(write);
    else write();
  });
}

QWidget* horoscopePageScaffold(TNavigatablePage* page, TTranslatable title, QWidget* body) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  std::function<void()> back;
  // Without a navigator `back` stays empty, and the scaffold gets no back action.
  if (page->navigator()) back = [page] { page->pop(); };
  auto* scaffold = new TAppScaffold({.primary = false, .title = std::move(title), .body = body, .onBack = back}, page);
  layout->addWidget(scaffold);
  return scaffold;
}

void horoscopePageClose(TNavigatablePage* page) { page->pop(); }

// The page's own form holder unless one is given: two open forms (a new horoscope, another's edit in the side
// panel) never write into each other's values.
HoroscopeFormNotifier* horoscopePageForm(QObject* page, HoroscopeFormNotifier* given) {
  // A holder made here has the page as parent and is deleted with it. A given one stays with its
  // owner.
  return given ? given : new HoroscopeFormNotifier(page);
}

}  // namespace

// ---------------------------------------------------------------------------------------------- add page

TAddHoroscopeView::TAddHoroscopeView(HoroscopeNotifier* horoscopes, std::optional<THoroscope> horoscope,
                                     NavigatorNotifier* navigator, THoroscopePageDependencies dependencies, QWidget* parent)
    : TNavigatablePage(navigator, {}, parent),
      m_horoscopes(horoscopes),
      m_formState(horoscopePageForm(this, dependencies.form)),
      m_dependencies(std::move(dependencies)) {
  // The type is fixed, as this page adds natal charts. The form writes to the same holder that
  // submit() reads.
  m_form = new THoroscopeForm(horoscope, [this] { pop(); }, [this] { submit(); }, THoroscopeType::natal,
                              {.form = m_formState, .places = m_dependencies.places, .timezones = m_dependencies.timezones});
  horoscopePageScaffold(this, TAddHoroscopeStrings::title_horoscope, m_form);
}

void TAddHoroscopeView::showEvent(QShowEvent* event) {
  TNavigatablePage::showEvent(event);
  // exchange() returns the old value: false on the first show, true afterwards. Showing the page
  // again therefore leaves the focus where the user put it.
  if (std::exchange(m_focused, true)) return;
  m_form->focusFirstField();
}

// Tells whether the page closes itself after a successful add. With a navigator it always does.
// Without one it stays open in a single case: a natal chart on a narrow screen with a chart
// handler set. A transit in the same place closes the page.
bool TAddHoroscopeView::shouldPopAfterAdd(const THoroscope& added) const {
  if (navigator()) return true;
  // The injected test wins over the screen provider. With neither at hand the screen counts as
  // narrow.
  const bool desktop = m_dependencies.isDesktop ? m_dependencies.isDesktop()
                                                : (hasGlobalContainer() && readProvider(screenProvider).state().isDesktop);
  // On a narrow screen the chart navigation replaces a route page that opened a natal chart.
  return desktop || added.horoscopeType() != THoroscopeType::natal || !THoroscopeNavigation::selectHoroscope();
}

QFuture<bool> TAddHoroscopeView::submit() {
  // A failed check switches on automatic validation, so from then on the messages can follow the
  // user's corrections. Nothing is stored.
  if (!m_form->validate(true)) {
    m_formState->enableAutoValidate();
    return readyFuture(false);
  }
  if (!m_horoscopes) return readyFuture(false);
  const THoroscopeFormState& s = m_formState->state();
  QString userId;
  // An authentication holder passed in comes before the global one. With neither, the user id
  // stays empty.
  if (m_dependencies.authentication) userId = m_dependencies.authentication->state().user.id;
  else if (hasGlobalContainer()) userId = readProvider(authenticationProvider).state().user.id;
  // An empty last name or description is stored as absent, not as an empty string.
  const THoroscope horoscope(THoroscopeInit{.horoscopeType = s.horoscopeType,
                                            .name = s.name,
                                            .location = s.location,
                                            .userId = userId,
                                            .lastName = s.lastName.isEmpty() ? std::nullopt : std::optional<QString>(s.lastName),
                                            .description = s.description.isEmpty() ? std::nullopt : std::optional<QString>(s.description),
                                            .isPublic = s.isPublic},
                             s.chartInput());
  // The list holder may be gone by the time the write finishes, and it is needed then for the
  // chart data.
  QPointer<HoroscopeNotifier> horoscopes(m_horoscopes);
  // Awaited: a failed write (already shown by the list holder) keeps the page open with its values. A page
  // closed meanwhile leaves the stored horoscope where it is.
  return continueWhileAlive(m_horoscopes->addHoroscope(horoscope), this, [this, horoscopes, horoscope](bool stored) {
    if (!stored) return false;
    QPointer<TAddHoroscopeView> self(this);  // opening the chart may close the page
    if (horoscope.horoscopeType() == THoroscopeType::natal && horoscopes && THoroscopeNavigation::selectHoroscope()) {
      THoroscopeNavigation::selectHoroscope()(horoscope, horoscopes->getChartData(horoscope, currentHoroscopeConfiguration()));
    }
    // `self` has to be tested first, because shouldPopAfterAdd() reads members of the view.
    if (self && shouldPopAfterAdd(horoscope)) horoscopePageClose(self);
    return true;
  });
}

TAddHoroscopePage::TAddHoroscopePage(HoroscopeNotifier* horoscopes, std::optional<THoroscope> horoscope,
                                     NavigatorNotifier* navigator, THoroscopePageDependencies dependencies, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The chosen holder is written back into the dependencies, so the view finds it there and makes
  // none of its own. Otherwise the start values would go into a holder the form does not show.
  HoroscopeFormNotifier* form = dependencies.form = horoscopePageForm(this, dependencies.form);
  m_view = new TAddHoroscopeView(horoscopes, horoscope, navigator, dependencies, this);
  layout->addWidget(m_view);
  horoscopePageInitForm(this, form, horoscope);
}

// --------------------------------------------------------------------------------------------- edit page

TEditHoroscopeView::TEditHoroscopeView(HoroscopeNotifier* horoscopes, THoroscope horoscope, NavigatorNotifier* navigator,
                                       THoroscopePageDependencies dependencies, QWidget* parent)
    : TNavigatablePage(navigator, {}, parent),
      m_horoscopes(horoscopes),
      m_horoscope(std::move(horoscope)),
      m_formState(horoscopePageForm(this, dependencies.form)),
      m_timerEdit(dependencies.timerEdit) {
  // Uses the member because the parameter has already been moved from.
  m_form = new THoroscopeForm(m_horoscope, [this] { pop(); }, [this] { submit(); }, std::nullopt,
                              {.form = m_formState, .places = dependencies.places, .timezones = dependencies.timezones});
  TTranslatable title = TEditHoroscopeStrings::title_horoscope;
  if (m_horoscope.horoscopeType() == THoroscopeType::transit) title = TEditHoroscopeStrings::title_transits;
  if (m_horoscope.horoscopeType() == THoroscopeType::event) title = TEditHoroscopeStrings::title_event;
  horoscopePageScaffold(this, title, m_form);
}

QFuture<bool> TEditHoroscopeView::submit() {
  const THoroscopeFormState& s = m_formState->state();
  if (!m_form->validate(true)) {
    m_formState->enableAutoValidate();
    return readyFuture(false);
  }
  // Either target is enough: a timer edit works without a list holder.
  if (!m_horoscopes && !m_timerEdit) return readyFuture(false);
  // Starts from the horoscope the page was opened with and replaces the form's values. An emptied
  // last name or description is passed as an empty string.
  const THoroscope changed = m_horoscope.copyWith(
      {.name = s.name, .lastName = s.lastName, .description = s.description, .location = s.location, .isPublic = s.isPublic},
      s.chartInput());
  // The timer callback takes precedence over the list holder, even when both are given.
  if (m_timerEdit) {
    // Only the chart and its time bar move; the stored horoscope stays as it is.
    QPointer<TEditHoroscopeView> self(this);
    // The callback may close the page, so `self` is tested before pop().
    m_timerEdit(changed);
    if (self) pop();
    return readyFuture(true);
  }
  // When the write fails, the page stays open with the entered values and the chart is not told.
  return continueWhileAlive(m_horoscopes->updateHoroscope(changed), this, [this, changed](bool stored) {
    if (!stored) return false;
    QPointer<TEditHoroscopeView> self(this);  // the chart's answer may close the page
    if (THoroscopeNavigation::chartHoroscopeChanged()) THoroscopeNavigation::chartHoroscopeChanged()(changed);
    if (self) horoscopePageClose(self);
    return true;
  });
}

TEditHoroscopePage::TEditHoroscopePage(HoroscopeNotifier* horoscopes, THoroscope horoscope, NavigatorNotifier* navigator,
                                       THoroscopePageDependencies dependencies, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  HoroscopeFormNotifier* form = dependencies.form = horoscopePageForm(this, dependencies.form);
  // The horoscope is copied into the view and not moved, because the start values below are taken
  // from it as well.
  m_view = new TEditHoroscopeView(horoscopes, horoscope, navigator, dependencies, this);
  layout->addWidget(m_view);
  horoscopePageInitForm(this, form, horoscope);
}
