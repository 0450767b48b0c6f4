// The filter screens for review. Usage:
//   meridova_filter_screens --walk OUT_DIR [--theme light|dark] [--lang en|de]
// Runs the real start-up and root in a temporary data folder, continues as a guest, stores two horoscopes and
// horoscope and event filters of every kind (two of them grouped), switches the horoscope filters on and saves
// a picture of the list, the filter lists (also with a selection), the type selections and the editors, then quits.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_theme.h"
#include "core/locale/localization.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/events/events.h"
#include "features/filters/filters.h"
#include "features/filters/filters.routes.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/domain/router/router.h"
#include "shell/main.h"
#include "uikit/design/design.h"

namespace {

struct TFilterWalk {
  QMainWindow* window = nullptr;
  QString out;
  int step = 0;

  void shot(const QString& name) {
    window->screen()->grabWindow(0).copy(window->frameGeometry()).save(
        QDir(out).filePath(QStringLiteral("%1-%2.png").arg(++step, 2, 10, QLatin1Char('0')).arg(name)));
  }
};

void walkFilters(QList<QPair<int, std::function<void()>>> steps) {
  if (steps.isEmpty()) return;
  auto [pause, step] = steps.takeFirst();
  QTimer::singleShot(pause, [step, steps] {
    step();
    walkFilters(steps);
  });
}

QString guestId() { return readProvider(authenticationProvider).state().user.id; }

void storeFilters() {
  HoroscopeFilterNotifier& horoscope = readProvider(horoscopeFilterProvider);
  THoroscopeFilter places;
  places.userId = guestId();
  places.whatType = THoroscopeFilterWhatType::any_of_x;
  places.whatValues = {&TPlanet::sun(), &TPlanet::moon()};
  places.whereValues = {&TSign::aries(), &TSign::leo(), &THouse::house1()};
  THoroscopeFilter states;
  states.userId = guestId();
  states.includeType = TFilterIncludeType::exclude;
  states.whereType = THoroscopeFilterWhereType::all_of_x_states;
  states.whatValues = {&TPlanet::mercury()};
  states.whereValues = {&TMovement::retrograde(), &TDignity::detriment()};
  THoroscopeFilter aspects;
  aspects.userId = guestId();
  aspects.whatType = THoroscopeFilterWhatType::all_of_x;
  aspects.whereType = THoroscopeFilterWhereType::any_of_x_aspects;
  aspects.whatValues = {&TPlanet::venus()};
  aspects.whereValues = {&TMajorAspect::conjunction(), &TMajorAspect::trine()};
  aspects.toValues = {&TPlanet::mars()};
  THoroscopeFilter off = places;
  off.id = newFilterId();
  off.enabled = false;
  off.whatValues = {&TPlanet::saturn()};
  for (const auto& f : {places, states, aspects, off}) horoscope.saveFilter(f, false);

  EventFilterNotifier& events = readProvider(eventFilterProvider);
  TEventFilter exact;
  exact.userId = guestId();
  exact.selectedPlanets1 = {&TPlanet::sun()};
  exact.selectedValues = {&TMajorAspect::conjunction()};
  exact.selectedPlanets2 = {&TPlanet::jupiter()};
  TEventFilter ingress;
  ingress.userId = guestId();
  ingress.selectedPlanets1 = {&TPlanet::mars()};
  ingress.selectedValues = {&TSign::scorpio()};
  TEventFilter location;
  location.userId = guestId();
  location.whatType = THoroscopeFilterWhatType::any_of_x;
  location.whereType = THoroscopeFilterWhereType::any_of_x_places;
  location.selectedPlanets1 = {&TPlanet::moon()};
  location.selectedValues = {&THouse::house10(), &TSign::cancer()};
  for (const auto& f : {exact, ingress, location}) events.saveFilter(f, false);
}

template <class Notifier>
void groupFirstTwo(Notifier& notifier) {
  const auto& filters = notifier.state().filters;
  if (filters.size() >= 2) notifier.groupFilters({filters[0], filters[1]});
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaFilterScreens"));
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("walk"), QStringLiteral("walk through and save pictures"), QStringLiteral("dir")}});
  parser.process(application);

  QTemporaryDir data;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());

  TFilterWalk s;
  s.out = parser.value(QStringLiteral("walk"));
  if (s.out.isEmpty()) s.out = QDir::currentPath();
  QDir().mkpath(s.out);
  const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
  const bool german = parser.value(QStringLiteral("lang")) == QLatin1String("de");

  QMainWindow window;
  s.window = &window;
  window.setGeometry(window.screen()->availableGeometry());
  runMeridovaApp(&window).then(&window, [&] {
    design().setDarkMode(dark);
    const auto language = [german] {
      TLocalization::setCurrent(german ? QLocale(QLocale::German) : QLocale(QLocale::English));
    };
    language();
    const auto router = [] { return &readProvider(routerProvider); };
    walkFilters({
        {1200, [] { readProvider(authenticationProvider).loginAsGuest(); }},
        {1200, [dark, language] {
           if (!dark) return;
           readProvider(horoscopeThemeProvider).setCurrentTheme(defaultHoroscopeThemeDark()).then(qApp, language);
         }},
        {600, [] {
           HoroscopeNotifier& horoscopes = readProvider(horoscopeProvider);
           horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Ada"), .timeStamp = TAstroDateTime(1815, 12, 10, 13, 0),
                                                              .timezone = QStringLiteral("Europe/London"), .location = QStringLiteral("London"),
                                                              .latitude = 51.5074, .longitude = -0.1278, .lastName = QStringLiteral("Lovelace")}));
           horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Albert"), .timeStamp = TAstroDateTime(1879, 3, 14, 11, 30),
                                                              .timezone = QStringLiteral("Europe/Berlin"), .location = QStringLiteral("Ulm"),
                                                              .latitude = 48.4011, .longitude = 9.9876, .lastName = QStringLiteral("Einstein")}));
           storeFilters();
         }},
        {1500, [] {
           groupFirstTwo(readProvider(horoscopeFilterProvider));
           groupFirstTwo(readProvider(eventFilterProvider));
         }},
        {1200, [] { readProvider(horoscopeFilterProvider).toggleFiltersEnabled(readProvider(horoscopeProvider)); }},
        {1500, [&s] { s.shot(QStringLiteral("horoscope-list-filtered")); }},
        {100, [router] { router()->pushNamed(QStringLiteral("horoscope_filters")); }},
        {1200, [&s] { s.shot(QStringLiteral("horoscope-filters")); }},
        {100, [] {
           HoroscopeFilterNotifier& f = readProvider(horoscopeFilterProvider);
           for (const auto& filter : f.state().filters)
             if (filter.groupId) {
               f.toggleFilterSelection(filter);
               break;
             }
         }},
        {800, [&s] { s.shot(QStringLiteral("horoscope-filters-selection")); }},
        {100, [router] {
           readProvider(horoscopeFilterProvider).clearSelectedFilters();
           router()->pushNamed(QStringLiteral("select_horoscope_filter_type"));
         }},
        {1000, [&s] { s.shot(QStringLiteral("horoscope-filter-type")); }},
        {100, [router] { router()->push(TAddHoroscopeFilterRoute{.whereType = THoroscopeFilterWhereType::any_of_x_aspects}); }},
        {1200, [&s] { s.shot(QStringLiteral("horoscope-editor-aspects")); }},
        {100, [router] {
           router()->go(QStringLiteral("/horoscopes/filters"));
           const auto& filters = readProvider(horoscopeFilterProvider).state().filters;
           for (const auto& f : filters)
             if (f.whereType.isStates()) router()->push(TEditHoroscopeFilterRoute{.filter = f});
         }},
        {1200, [&s] { s.shot(QStringLiteral("horoscope-editor-edit-states")); }},
        {100, [router] { router()->go(QStringLiteral("/events/filters")); }},
        {1500, [&s] { s.shot(QStringLiteral("event-filters")); }},
        {100, [router] { router()->pushNamed(QStringLiteral("select_event_filter_type")); }},
        {1000, [&s] { s.shot(QStringLiteral("event-filter-type")); }},
        {100, [router] { router()->push(TAddEventFilterRoute{.filterType = TEventType::aspect}); }},
        {1200, [&s] { s.shot(QStringLiteral("event-editor-exact-aspect")); }},
        {100, [router] { router()->pop(); router()->push(TAddEventFilterRoute{.filterType = TEventType::location}); }},
        {1200, [&s] { s.shot(QStringLiteral("event-editor-computed-location")); }},
        {100, [] { QApplication::quit(); }},
    });
  });
  return application.exec();
}
