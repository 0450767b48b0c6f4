// The filter screens for review. Usage:
//   meridova_filter_screens --walk OUT_DIR [--theme light|dark] [--lang en|de]
// Runs the real start-up and root in a temporary data folder, continues as a guest, stores two horoscopes and
// horoscope and event filters of every kind (two of them grouped), switches the horoscope filters on and saves
// a picture of the list, the filter lists (also with a selection), the type selections and the editors, then quits.
#include <QApplication>

#include "../common/guest_review.h"
#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "features/events/events.h"
#include "features/filters/filters.h"
#include "features/filters/filters.routes.h"
#include "shell/domain/router/router.h"

namespace {

// Reads the id from the authentication state at the moment of the call, so the walk has to
// continue as a guest before storeFilters stamps this id on its filters.
QString guestId() { return readProvider(authenticationProvider).state().user.id; }

// Builds four horoscope filters and three event filters and hands them to their notifiers. Fields
// that are not set here keep the defaults of their type. groupFirstTwo and the selection and edit
// steps of the walk work on what is stored here.
void storeFilters() {
  HoroscopeFilterNotifier& horoscope = readProvider(horoscopeFilterProvider);
  THoroscopeFilter places;
  places.userId = guestId();
  places.whatType = THoroscopeFilterWhatType::any_of_x;
  places.whatValues = {&TPlanet::sun(), &TPlanet::moon()};
  places.whereValues = {&TSign::aries(), &TSign::leo(), &THouse::house1()};
  // Excludes instead of includes, and mixes two kinds of state, a movement and a dignity. The edit
  // step of the walk finds this filter through whereType.isStates().
  THoroscopeFilter states;
  states.userId = guestId();
  states.includeType = TFilterIncludeType::exclude;
  states.whereType = THoroscopeFilterWhereType::all_of_x_states;
  states.whatValues = {&TPlanet::mercury()};
  states.whereValues = {&TMovement::retrograde(), &TDignity::detriment()};
  // An aspect filter has a third side: Venus in whatValues, conjunction or trine in whereValues,
  // and Mars in toValues as the other end of the aspect.
  THoroscopeFilter aspects;
  aspects.userId = guestId();
  aspects.whatType = THoroscopeFilterWhatType::all_of_x;
  aspects.whereType = THoroscopeFilterWhereType::any_of_x_aspects;
  aspects.whatValues = {&TPlanet::venus()};
  aspects.whereValues = {&TMajorAspect::conjunction(), &TMajorAspect::trine()};
  aspects.toValues = {&TPlanet::mars()};
  // The copy also brings along the id of places, so it gets a new one; otherwise two filters would
  // share an id. The user, whatType and whereValues stay as copied.
  THoroscopeFilter off = places;
  off.id = newFilterId();
  off.enabled = false;
  off.whatValues = {&TPlanet::saturn()};
  for (const auto& f : {places, states, aspects, off}) horoscope.saveFilter(f, false);

  EventFilterNotifier& events = readProvider(eventFilterProvider);
  // Planets on both sides with an aspect between them: Sun, conjunction, Jupiter.
  TEventFilter exact;
  exact.userId = guestId();
  exact.selectedPlanets1 = {&TPlanet::sun()};
  exact.selectedValues = {&TMajorAspect::conjunction()};
  exact.selectedPlanets2 = {&TPlanet::jupiter()};
  // One planet and a sign, with no second planet: Mars and Scorpio.
  TEventFilter ingress;
  ingress.userId = guestId();
  ingress.selectedPlanets1 = {&TPlanet::mars()};
  ingress.selectedValues = {&TSign::scorpio()};
  // Sets whatType and whereType explicitly and mixes a house with a sign in the same value list.
  TEventFilter location;
  location.userId = guestId();
  location.whatType = THoroscopeFilterWhatType::any_of_x;
  location.whereType = THoroscopeFilterWhereType::any_of_x_places;
  location.selectedPlanets1 = {&TPlanet::moon()};
  location.selectedValues = {&THouse::house10(), &TSign::cancer()};
  for (const auto& f : {exact, ingress, location}) events.saveFilter(f, false);
}

// Works for both notifiers because each offers state().filters and groupFilters.
template <class Notifier>
void groupFirstTwo(Notifier& notifier) {
  const auto& filters = notifier.state().filters;
  // Indexes 0 and 1 exist only from two filters upwards. A shorter list stays as it is, without an
  // error.
  if (filters.size() >= 2) notifier.groupFilters({filters[0], filters[1]});
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaFilterScreens"));
  TGuestReview review(application, TGuestReview::Picture::window);
  // If no output folder is set, the folder the tool was started in takes its place.
  if (review.out.isEmpty()) review.out = QDir::currentPath();
  // The steps hold review by reference. It lives in main until exec returns, so it outlasts them.
  review.run([&review] {
    // Returns a pointer, since a plain auto return would copy the router, and looks it up anew in
    // each step.
    const auto router = [] { return &readProvider(routerProvider); };
    // Makes a step out of a picture name: shot("event-filters") returns the function that takes
    // that picture. Keeping the bare pointer is fine for string literals, which live as long as
    // the program.
    const auto shot = [&review](const char* name) { return [&review, name] { review.shot(QString::fromUtf8(name)); }; };
    // The order matters, because each step builds on the screens, filters and selection left by
    // the ones before it.
    walkReview({
        {1200, TGuestReview::continueAsGuest},
        {1200, [&review] { review.useDarkChartTheme(); }},
        {600, [] {
           TGuestReview::addTwoHoroscopes();
           storeFilters();
         }},
        {1500, [] {
           // Needs the filters stored by the step before; with fewer than two in a list the call
           // does nothing.
           groupFirstTwo(readProvider(horoscopeFilterProvider));
           groupFirstTwo(readProvider(eventFilterProvider));
         }},
        {1200, [] { readProvider(horoscopeFilterProvider).toggleFiltersEnabled(readProvider(horoscopeProvider)); }},
        {1500, shot("horoscope-list-filtered")},
        {100, [router] { router()->pushNamed(QStringLiteral("horoscope_filters")); }},
        {1200, shot("horoscope-filters")},
        {100, [] {
           HoroscopeFilterNotifier& f = readProvider(horoscopeFilterProvider);
           for (const auto& filter : f.state().filters)
             if (filter.groupId) {
               f.toggleFilterSelection(filter);
               // Stops at the first grouped filter. The other member of the group has a groupId
               // too and would be toggled as well.
               break;
             }
         }},
        {800, shot("horoscope-filters-selection")},
        {100, [router] {
           // Ends the selection made for the previous picture before the walk moves on.
           readProvider(horoscopeFilterProvider).clearSelectedFilters();
           router()->pushNamed(QStringLiteral("select_horoscope_filter_type"));
         }},
        {1000, shot("horoscope-filter-type")},
        {100, [router] { router()->push(TAddHoroscopeFilterRoute{.whereType = THoroscopeFilterWhereType::any_of_x_aspects}); }},
        {1200, shot("horoscope-editor-aspects")},
        {100, [router] {
           router()->go(QStringLiteral("/horoscopes/filters"));
           const auto& filters = readProvider(horoscopeFilterProvider).state().filters;
           // Opens an editor for each states filter found; storeFilters sets such a whereType on
           // one.
           for (const auto& f : filters)
             if (f.whereType.isStates()) router()->push(TEditHoroscopeFilterRoute{.filter = f});
         }},
        {1200, shot("horoscope-editor-edit-states")},
        {100, [router] { router()->go(QStringLiteral("/events/filters")); }},
        {1500, shot("event-filters")},
        {100, [router] { router()->pushNamed(QStringLiteral("select_event_filter_type")); }},
        {1000, shot("event-filter-type")},
        {100, [router] { router()->push(TAddEventFilterRoute{.filterType = TEventType::aspect}); }},
        {1200, shot("event-editor-exact-aspect")},
        {100, [router] { router()->pop(); router()->push(TAddEventFilterRoute{.filterType = TEventType::location}); }},
        {1200, shot("event-editor-computed-location")},
        {100, [] { QApplication::quit(); }},
    });
  });
  return application.exec();
}
