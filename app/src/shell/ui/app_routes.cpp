/*
 * Fills the router's table of page builders and the hooks through which features open each other's
 * screens. The register functions mostly store lambdas; these read the providers and build widgets
 * when a page or hook is used, so little here depends on the order of registration. A typed route
 * travels in a circle: a hook pushes it, the router hands it back in page.arguments, and the
 * builder registered under the same route name unpacks it. A builder that returns nullptr leaves
 * its place to the error page. Pages opened by a link take their input from the query or the path
 * instead.
 */
#include "shell/ui/app_routes.h"

#include <QPointer>

#include "shell/ui/admin_routes.h"
#include "features/admin/admin.h"

#include "shell/domain/router/router.h"
#include "shell/ui/shell/shell_screens.h"
#include "shell/ui/update/update.pages.h"
#include "shell/ui/error_feedback.page.h"
#include "uikit/widgets/feedback_button.widget.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/pages/email_link.pages.h"
#include "features/authentication/ui/pages/sign_in.page.h"
#include "features/authentication/ui/pages/sign_up.page.h"
#include "features/chart/ui/chart.view.h"
#include "features/chart/ui/chart_shell.view.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/chart/domain/astro_clock/astro_clock.h"
#include "features/events/ui/events.page.h"
#include "features/filters/filters.routes.h"
#include "features/filters/ui/editor/filter_editor.page.h"
#include "features/filters/ui/editor/filter_type_selection.page.h"
#include "features/filters/ui/list/filter_list.view.h"
#include "features/filters/ui/list/filter_button.widget.h"
#include "uikit/widgets/app_bar.widget.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/list/horoscopes.page.h"
#include "features/horoscopes/horoscopes.routes.h"
#include "features/import_export/import_export_pages.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "features/settings/settings_pages.h"
#include "features/chart/ui/chart_viewer.widget.h"
#include "features/chart/ui/chart_page_links.h"
#include "shell/ui/error.page.h"
#include "shell/data/app_update/app_update.repository.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
#include "data/update/desktop_auto_updater.h"
#include "features/chat/domain/bloc/chat.notifier.h"
#include "core/utils/logger.h"
#include "astro/settings/current_settings.h"
#include "core/errors/error.service.h"
#include "uikit/navigator/navigator.notifier.h"

namespace {

// The builders unpack the routes that the push hooks further down create, so a field added to a
// route has to be filled in the hook and read in the builder. The state holder travels as a
// pointer inside the route and stays owned by whoever passed it.
void registerHoroscopeRoutes() {
  TRouter::registerPage("horoscopes", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new THoroscopesPage(nullptr, parent);
  });
  // Opened as a link, or after the list that handed its state holder over is gone, the pages have nothing to
  // work on: the error page stands in.
  TRouter::registerPage(routeNameOf<TAddHoroscopeRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    // as() gives null when the page was opened without this kind of route, as from a link. The
    // second test looks inside the field, since the route can outlast the state holder it refers
    // to; it must come second because it dereferences the route.
    const auto* route = page.arguments.as<TAddHoroscopeRoute>();
    if (!route || !*route->horoscopes) {
      logger().app().e(routeNameOf<TAddHoroscopeRoute>() + QStringLiteral(" needs horoscopes"));
      return nullptr;
    }
    return new TAddHoroscopePage(*route->horoscopes, route->horoscope, nullptr, {}, parent);
  });
  TRouter::registerPage(routeNameOf<TEditHoroscopeRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const auto* route = page.arguments.as<TEditHoroscopeRoute>();
    // The tests cover the route and the state holder. The horoscope is dereferenced below without
    // a test of its own, so whoever pushes this route must fill it, as pushEditHoroscope does.
    if (!route || !*route->horoscopes) {
      logger().app().e(routeNameOf<TEditHoroscopeRoute>() + QStringLiteral(" needs horoscopes and horoscope"));
      return nullptr;
    }
    return new TEditHoroscopePage(*route->horoscopes, *route->horoscope, nullptr, {}, parent);
  });

  // Files are read only when the platform handed them over as a file or content link; a "file" in any other
  // link is ignored and the open dialog asks.
  TRouter::registerPage("import_horoscopes", [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    // At most one of the two gets a value. A query with a "file" item is treated as a file link,
    // even when the file is then refused; any other non-empty query is read as a horoscope;
    // without a query both stay empty.
    std::optional<QString> file;
    std::optional<THoroscope> horoscope;
    const QUrlQuery query = page.query();
    if (query.hasQueryItem(QStringLiteral("file"))) {
      file = readProvider(appLinkProvider).chosenFileReference(page.location);
      if (!file) logger().app().w(QStringLiteral("Import link names a file; asking for files instead"));
    } else if (!query.isEmpty()) {
      // The query is handed over fully encoded so that decodeHoroscopeLinkQuery sees the
      // separators as they were written. Decoded beforehand, a %26 inside a name would become "&"
      // and cut the value in two.
      horoscope = THoroscope::fromQueryParameters(decodeHoroscopeLinkQuery(QUrl(page.location).query(QUrl::FullyEncoded)),
                                                  THoroscopeType::natal);
    }
    // The key is copied because the close callback runs long after the reference to page has
    // ended. Popping by key aims at this very page and not at whichever is on top by then; when
    // popPage reports false, the horoscope list is opened instead.
    const quint64 key = page.key;
    return new TImportHoroscopesPage(file, horoscope, [key] {
      TRouter& router = readProvider(routerProvider);
      if (!router.popPage(key)) router.go(QStringLiteral("/horoscopes"));
    }, parent);
  });
  THoroscopeNavigation::pushImportHoroscopes() = [] { readProvider(routerProvider).pushNamed("import_horoscopes"); };
  // The chart state holder shows a chosen or edited horoscope; a failed calculation is shown as a message.
  THoroscopeNavigation::selectHoroscope() = [](const THoroscope& horoscope, const std::optional<TChartData>& chartData) {
    // Reading a provider needs the global container, so without one the hook does nothing.
    if (!hasGlobalContainer()) return;
    msgService().tryCallAsync([horoscope, chartData] {
      // Chart data that the caller already has is shown as it is: reCalculate is then false.
      // Without it chartData is empty, reCalculate becomes true and the chart is worked out anew.
      // Configuration and theme are read at the time of the call, not at registration.
      return readProvider(chartProvider)
          .selectHoroscope(horoscope, currentHoroscopeConfiguration(), currentHoroscopeTheme(),
                           {.mainChartData = chartData, .reCalculate = !chartData});
    });
  };
  THoroscopeNavigation::chartHoroscopeChanged() = [](const THoroscope& horoscope) {
    if (!hasGlobalContainer()) return;
    // An edit may change what the chart was calculated from, so this asks for a recalculation
    // every time, unlike selectHoroscope, which can be given finished data.
    msgService().tryCallAsync([horoscope] { return readProvider(chartProvider).setData({.horoscope = horoscope, .reCalculate = true}); });
  };
  // The route's horoscope field is left at its default here, and the builder hands it to the form
  // unchanged.
  THoroscopeNavigation::pushAddHoroscope() = [](QWidget*, HoroscopeNotifier* horoscopes) {
    readProvider(routerProvider).push(TAddHoroscopeRoute{.horoscopes = horoscopes});
  };
  THoroscopeNavigation::pushEditHoroscope() = [](QWidget*, HoroscopeNotifier* horoscopes, const THoroscope& horoscope) {
    readProvider(routerProvider)
        .push(TEditHoroscopeRoute{.horoscopes = horoscopes, .horoscope = horoscope});
  };
}

// The share and export page: a full-screen route for a list's selection, a side-panel page for the chart.
void registerShareExportRoutes() {
  TRouter::registerPage(routeNameOf<TShareExportRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const auto* route = page.arguments.as<TShareExportRoute>();
    // The route is tested before its list is read. A share page without horoscopes would have
    // nothing to export, so an empty list is treated like a missing route.
    if (!route || route->horoscopes->isEmpty()) return nullptr;  // the error page
    // As a full-screen route the page gets no transit horoscope, no navigator and no close
    // callback; the side-panel factory below supplies all three.
    return new TShareExportPage(*route->horoscopes, std::nullopt, nullptr, {}, {}, parent);
  });
  TShareExportPage::pushRoute() = [](const QList<THoroscope>& horoscopes) {
    readProvider(routerProvider).push(TShareExportRoute{.horoscopes = horoscopes});
  };
  // The widget is held in a QPointer, so if it is destroyed before the call runs, navigateTo
  // receives null and not a dangling pointer. The horoscopes are copied into the closure for the
  // same reason: the caller's list may be gone.
  const auto open = [](QWidget* context, const QList<THoroscope>& horoscopes) {
    msgService().tryCallAsync([context = QPointer<QWidget>(context), horoscopes] {
      return TShareExportPage::navigateTo(context, horoscopes);
    });
  };
  THoroscopeNavigation::shareExport() = open;
  TEventsNavigation::shareExport() = open;
  // The side panel has its own navigator, so this variant is built directly and closes by popping
  // that navigator, not the router. The close callback keeps a plain pointer to it, so the
  // navigator has to outlive the page.
  TChartPageLinks::instance().shareExportPage = [](QWidget* context, const QList<THoroscope>& horoscopes,
                                                   const std::optional<THoroscope>& transitHoroscope) -> QWidget* {
    NavigatorNotifier* navigator = &readProvider(navigatorProvider);
    return new TShareExportPage(horoscopes, transitHoroscope, navigator, [navigator] { navigator->pop(); }, {}, context);
  };
}

// The events list; an event opens as a chart like a stored horoscope.
void registerEventRoutes() {
  TRouter::registerPage("events", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TEventsPage(nullptr, parent); });
  TEventsNavigation::openChart() = [](const THoroscope& horoscope, const std::optional<TChartData>& chartData) {
    // The horoscope hook is looked up when an event is opened, so it does not matter which feature
    // registered first. It is tested because calling an empty std::function throws. Chart data the
    // event brings along is passed on, which spares selectHoroscope a recalculation.
    if (THoroscopeNavigation::selectHoroscope()) THoroscopeNavigation::selectHoroscope()(horoscope, chartData);
  };
  TEventsNavigation::openAstroClock() = [](QWidget*) {
    gotoAstroClock(readProvider(chartProvider), readProvider(clockTimerProvider));
  };
  // The filter list's page registers itself with its screens; until then the button leads nowhere.
  TEventsNavigation::openFilters() = [] {
    // The lookup happens at the click and not at registration, which matters because
    // registerAppRoutes calls this function before registerFilterRoutes.
    if (TRouter::pageBuilder(QStringLiteral("events_filters"))) readProvider(routerProvider).pushNamed(QStringLiteral("events_filters"));
  };
}

// The filter lists of both families, the choice of a new filter's kind and the editors. An editor opened
// without its filter (as a link) has nothing to edit: the error page stands in.
void registerFilterRoutes() {
  TRouter::registerPage("horoscope_filters", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new THoroscopeFiltersPage(nullptr, parent);
  });
  TRouter::registerPage("events_filters", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TEventFiltersPage(nullptr, parent);
  });
  TRouter::registerPage("select_horoscope_filter_type", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TSelectHoroscopeFilterTypePage(parent);
  });
  TRouter::registerPage("select_event_filter_type", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TSelectEventFilterTypePage(parent);
  });
  TRouter::registerPage(routeNameOf<TAddHoroscopeFilterRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const auto* route = page.arguments.as<TAddHoroscopeFilterRoute>();
    // The first argument is the kind for a new filter, the second an existing filter to edit; the
    // add builders fill the first at most and the edit builders the second. Without a route the
    // kind is simply left open, so adding works from a link too, while editing does not.
    return new THoroscopeFilterEditorPage(route ? route->whereType : std::nullopt, std::nullopt, {}, parent);
  });
  TRouter::registerPage(routeNameOf<TEditHoroscopeFilterRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const auto* route = page.arguments.as<TEditHoroscopeFilterRoute>();
    if (!route) {
      logger().app().e(routeNameOf<TEditHoroscopeFilterRoute>() + QStringLiteral(" needs filter"));
      return nullptr;
    }
    // The filter is dereferenced untested, so every caller that pushes this route must have put
    // one in.
    return new THoroscopeFilterEditorPage(std::nullopt, *route->filter, {}, parent);
  });
  TRouter::registerPage(routeNameOf<TAddEventFilterRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const auto* route = page.arguments.as<TAddEventFilterRoute>();
    return new TEventFilterEditorPage(route ? route->filterType : std::nullopt, std::nullopt, {}, parent);
  });
  TRouter::registerPage(routeNameOf<TEditEventFilterRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const auto* route = page.arguments.as<TEditEventFilterRoute>();
    if (!route) {
      logger().app().e(routeNameOf<TEditEventFilterRoute>() + QStringLiteral(" needs filter"));
      return nullptr;
    }
    return new TEventFilterEditorPage(std::nullopt, *route->filter, {}, parent);
  });
  // The filter screens navigate through these slots and reach the router only by way of them. The
  // typed pushes carry the whole route object, which arrives as page.arguments in the matching
  // builder above.
  TFilterNavigation& navigation = TFilterNavigation::instance();
  navigation.pushNamed = [](const QString& name) { readProvider(routerProvider).pushNamed(name); };
  navigation.goNamed = [](const QString& name) { readProvider(routerProvider).goNamed(name); };
  navigation.pop = [](QWidget* context) {
    // Going back is left to the app bar's own hook, read at each call so that it may be installed
    // later. While that hook is empty, nothing happens.
    if (TAppBar::navigation().pop) TAppBar::navigation().pop(context);
  };
  navigation.pushAddHoroscopeFilter = [](const TAddHoroscopeFilterRoute& r) { readProvider(routerProvider).push(r); };
  navigation.pushEditHoroscopeFilter = [](const TEditHoroscopeFilterRoute& r) { readProvider(routerProvider).push(r); };
  navigation.pushAddEventFilter = [](const TAddEventFilterRoute& r) { readProvider(routerProvider).push(r); };
  navigation.pushEditEventFilter = [](const TEditEventFilterRoute& r) { readProvider(routerProvider).push(r); };
}

// The chart: its own route on narrow windows, the middle pane and the side panel on wide ones.
void registerChartRoutes() {
  TRouter::registerPage("chart", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    // The first argument tells the two uses of the view apart: false here for the routed page,
    // true below for the middle pane.
    return new TChartView(false, {}, parent);
  });
  TShellScreens::instance().desktopChart = [](QWidget* parent) -> QWidget* { return new TChartView(true, {}, parent); };
  // The shell places these widgets beside the routed page, so they are given as factories and have
  // no route name. The shell also decides whether the panel is drawn in a card.
  TShellScreens::instance().chartPanel = [](bool inPanelCard, QWidget* parent) -> QWidget* {
    return new TChartShellView(inPanelCard, nullptr, parent);
  };
}

// A page that account mails link to, reading its token from the location that opened it.
template <class Page>
void registerEmailLinkRoute(const QString& key) {
  TRouter::registerPage(key, [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    // The page is created without values of its own; it asks for them by name through the query
    // source set right after.
    auto* widget = new Page(std::nullopt, QString(), parent);
    const QUrlQuery query = page.query();
    // The query is captured by value because page is valid only during the build. An absent item
    // gives nullopt and a present but empty one gives an empty string, so the page can tell them
    // apart. For "?token=a%2Bb", the name "token" yields "a+b" and any other name yields nullopt.
    widget->setQuerySource([query](const QString& name) -> std::optional<QString> {
      if (!query.hasQueryItem(name)) return std::nullopt;
      return query.queryItemValue(name, QUrl::FullyDecoded);
    });
    return widget;
  });
}

// The sign-in and sign-up pages; their links replace the page, the link pages' button starts afresh.
void registerAccountRoutes() {
  TRouter::registerPage("login", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TSignInPage({}, parent); });
  TRouter::registerPage("register", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TSignUpPage({}, parent); });
  registerEmailLinkRoute<TVerifySignupPage>("verify-signup");
  registerEmailLinkRoute<TVerifyPasswordResetPage>("password-reset");
  registerEmailLinkRoute<TVerifyEmailChangePage>("email-change");
  registerEmailLinkRoute<TCompleteEmailChangePage>("complete-email-change");
  registerEmailLinkRoute<TVerifyAccountDeletionPage>("/verify-delete-account");
  // Both hooks ignore the widget they receive, since the router changes the whole location and
  // needs no context for it.
  TAuthenticationNavigation::set(
      {.replaceNamed = [](QWidget*, const QString& name) { readProvider(routerProvider).replaceNamed(name); },
       .goNamed = [](QWidget*, const QString& name) { readProvider(routerProvider).goNamed(name); }});
}

// The settings home and the screens it opens; what they reach outside their feature comes through its links.
void registerConfigurationRoutes() {
  // The build parameter is a plain function pointer, so the lambdas passed below may not capture
  // anything. The registered closure copies that pointer and therefore stays valid after this
  // local helper is gone.
  const auto page = [](const char* name, QWidget* (*build)(QWidget*)) {
    TRouter::registerPage(name, [build](const TRoutePage&, QWidget* parent) { return build(parent); });
  };
  page("configuration", [](QWidget* p) -> QWidget* { return new TConfigurationSettingsPage(p); });
  page("planets_visibility", [](QWidget* p) -> QWidget* { return new TPlanetVisibilitySettingsPage(nullptr, p); });
  page("aspects_visibility", [](QWidget* p) -> QWidget* { return new TAspectVisibilitySettingsPage(nullptr, p); });
  page("house_systems", [](QWidget* p) -> QWidget* { return new THouseSystemSettingsPage(nullptr, p); });
  page("positions", [](QWidget* p) -> QWidget* { return new TPositionCalculationSettingsPage(p); });
  page("orbs", [](QWidget* p) -> QWidget* { return new TOrbsSettingsPage(p); });
  page("weights", [](QWidget* p) -> QWidget* { return new TWeightsSettingsPage(p); });
  // An id that names no aspect and no factor shows the error page.
  const auto objectPage = [](const char* name, QWidget* (*build)(const TObject&, QWidget*)) {
    TRouter::registerPage(name, [build](const TRoutePage& route, QWidget* parent) -> QWidget* {
      // A path without an objectId gives an empty string, which goes through the same lookup as an
      // unknown id. A null result builds the error page right here, so build can rely on a real
      // object.
      const TObject* object = resolveConfigurationObject(route.pathParameters.value(QStringLiteral("objectId")));
      if (!object) return new TErrorPage(std::nullopt, std::nullopt, parent);
      return build(*object, parent);
    });
  };
  // Planets and aspects share one page class; the object found from the path decides what it
  // shows. The two names exist so that each has its own path.
  objectPage("planet_object_visibility", [](const TObject& o, QWidget* p) -> QWidget* { return new TObjectVisibilitySettingsPage(o, p); });
  objectPage("aspect_object_visibility", [](const TObject& o, QWidget* p) -> QWidget* { return new TObjectVisibilitySettingsPage(o, p); });
  objectPage("orbs_object", [](const TObject& o, QWidget* p) -> QWidget* { return new TOrbsObjectSettingsPage(o, p); });

  TSettingsLinks& links = TSettingsLinks::instance();
  // The map carries the path parameters by name. An entry "objectId" given here is what the
  // objectPage builders read back from pathParameters.
  links.pushNamedWith = [](const QString& name, const QMap<QString, QString>& parameters) {
    readProvider(routerProvider).pushNamed(name, parameters);
  };
  links.applyToChart = [](const THoroscopeConfiguration& configuration) {
    ChartNotifier& chart = readProvider(chartProvider);
    // A changed configuration alters the calculated chart, so a loaded one is recalculated. With
    // no chart loaded there is nothing to redo: the next selectHoroscope reads the current
    // configuration itself.
    if (loadedChart(chart.state())) chart.setData({.horoscopeConfiguration = configuration, .reCalculate = true});
  };
  TChartPageLinks::instance().openSettingsRoute = [](QWidget*, const QString& name) {
    readProvider(routerProvider).pushOrReplaceNamed(name);
  };
}

// TSettingsLinks is one shared object filled in parts: here, in registerConfigurationRoutes, in
// registerThemeSettingsRoutes and in registerColorPickerRoutes. Each sets different fields, so the
// order of these calls is free, but the settings screens have their full set of links only after
// all of them ran.
void registerSettingsRoutes() {
  TRouter::registerPage("settings", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TSettingsPage({}, parent); });
  TRouter::registerPage("account_settings", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAccountSettingsPage(nullptr, nullptr, parent);
  });
  TRouter::registerPage("ai_chat_settings", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAiChatSettingsPage(nullptr, parent);
  });
  TRouter::registerPage("help", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new THelpSettingsPage(parent); });
  TRouter::registerPage("app_info", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TAppInfoPage(nullptr, parent); });
  TSettingsLinks& links = TSettingsLinks::instance();
  links.pushNamed = [](const QString& name) { readProvider(routerProvider).pushNamed(name); };
  links.showFeedback = [](QWidget* context) { showFeedback(context); };
  links.latestRelease = [] {
    // The repository's version record is reduced to the version and build number the settings
    // screen needs. No known release stays nullopt and does not turn into an empty version.
    return readProvider(appVersionsRepositoryProvider)
        .getLatestVersionFor(kUpdatePlatform)
        .then([](const std::optional<TAppVersionInfo>& latest) -> std::optional<TAppRelease> {
          if (!latest) return std::nullopt;
          return TAppRelease{latest->version, latest->buildNumber};
        });
  };
  // The updater's state is read at each call, so the answer follows later changes.
  links.updaterEnabled = [] { return readProvider(desktopAutoUpdaterProvider).state().enabled; };
  links.checkForUpdates = [] { return readProvider(desktopAutoUpdaterProvider).checkForUpdates(); };
  links.deleteAllChats = [] { return readProvider(chatProvider).deleteAllConversations(); };
  registerConfigurationRoutes();
}

// Registers one page for each index in N. Every index has its own route type, so the name at
// position 2 of the table accepts only a TColorPickerRoute<2>; the position in
// kColorPickerRouteNames thus ties name and type together. The names are passed with their length
// because their data need not end in a zero.
template <int... N>
void registerColorPickerRoutes(std::integer_sequence<int, N...>) {
  (TRouter::registerPage(QString::fromLatin1(kColorPickerRouteNames[N].data(), kColorPickerRouteNames[N].size()),
                         [](const TRoutePage& page, QWidget* parent) -> QWidget* {
                           // Opened by a link there is no request saying which colour to pick, so
                           // the builder returns nullptr and the error page appears.
                           const auto* route = page.arguments.as<TColorPickerRoute<N>>();
                           return route ? TColorPickerPage::create(*route, nullptr, parent) : nullptr;
                         }),
   ...);
  // Turns a name known only at run time into the matching route type. The fold compares the name
  // with each table entry in turn and pushes where it is equal. A name that is not in the table
  // pushes nothing, and one that stood in it twice would be pushed twice, so the entries must
  // differ.
  TSettingsLinks::instance().pushColorPicker = [](const QString& name, const TColorPickerRequest& request) {
    TRouter& router = readProvider(routerProvider);
    ((name == QLatin1String(kColorPickerRouteNames[N].data(), kColorPickerRouteNames[N].size())
          ? router.push(TColorPickerRoute<N>{request})
          : void()),
     ...);
  };
}

void registerThemeSettingsRoutes() {
  TRouter::registerPage("theme", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TThemeSettingsPage(nullptr, parent); });
  // One page class serves all these routes; the list value tells it which colours to show. A
  // further colour list needs a row here to become reachable.
  const std::pair<const char*, TColorList> colorLists[] = {
      {"colors", TColorList::menu},           {"planet_colors", TColorList::planets},
      {"sign_colors", TColorList::signs},     {"aspect_colors", TColorList::aspects},
      {"house_colors", TColorList::houses},   {"fundamental_colors", TColorList::fundamentalTypes},
      {"lines_and_circles_colors", TColorList::linesAndCircles}};
  for (const auto& [name, list] : colorLists) {
    // The list is captured by value, since the table is a local array that no longer exists when a
    // page is opened.
    TRouter::registerPage(QString::fromLatin1(name), [list](const TRoutePage&, QWidget* parent) -> QWidget* {
      return new TColorsSettingsPage(list, nullptr, parent);
    });
  }
  TRouter::registerPage("graphics_settings", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TGraphicsSettingsPage(nullptr, parent); });
  TRouter::registerPage("symbols_settings", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TSymbolsSettingsPage(nullptr, parent); });
  // The sequence supplies the indices from 0 to kColorPickerRouteCount - 1 as template arguments,
  // so the count must not exceed the length of the name table.
  registerColorPickerRoutes(std::make_integer_sequence<int, kColorPickerRouteCount>());
  TSettingsLinks& links = TSettingsLinks::instance();
  // Only the theme field is set and no recalculation is asked for, unlike in applyToChart: colours
  // and symbols change how a chart is drawn, not its positions.
  links.applyChartTheme = [](const THoroscopeTheme& theme) { readProvider(chartProvider).setData({.horoscopeTheme = theme}); };
  links.chartPreview = []() -> QWidget* {
    // A null result tells the caller that there is no chart to preview. The viewer is created
    // without a parent, so the caller has to put it into a layout or delete it.
    if (!isChartLoaded(readProvider(chartProvider).state())) return nullptr;
    return new TChartViewer();
  };
}

// The configuration and theme imports that links open, and the share pages that make those links.
void registerSettingsSharingRoutes() {
  // Tells a link without an id (nullopt) from one with an empty id (an empty string). The value is
  // decoded, so "?id=a%20b" gives "a b".
  const auto idOf = [](const TRoutePage& page) -> std::optional<QString> {
    const QUrlQuery query = page.query();
    if (!query.hasQueryItem(QStringLiteral("id"))) return std::nullopt;
    return query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
  };
  // Returns a callback that holds a copy of the page's key and can thus outlive the page
  // reference. Like the horoscope import, it closes that page by key and falls back to a fixed
  // location, here the settings.
  const auto closeOf = [](const TRoutePage& page) {
    return [key = page.key] {
      TRouter& router = readProvider(routerProvider);
      if (!router.popPage(key)) router.go(QStringLiteral("/settings"));
    };
  };
  // Both helpers are locals of this function, so the builders keep copies of them.
  TRouter::registerPage("import_configuration", [idOf, closeOf](const TRoutePage& page, QWidget* parent) -> QWidget* {
    return new TImportConfigurationPage(idOf(page), closeOf(page), parent);
  });
  TRouter::registerPage("import_theme", [idOf, closeOf](const TRoutePage& page, QWidget* parent) -> QWidget* {
    return new TImportThemePage(idOf(page), closeOf(page), parent);
  });
  TRouter::registerPage("configuration_share_export", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TConfigurationShareExportPage(parent);
  });
  TRouter::registerPage("theme_share_export", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TThemeShareExportPage(parent);
  });
}

}  // namespace

// Only assigns hooks and registers no page, so a second call just stores the same values again.
void installHoroscopeListPieces() {
  THoroscopeNavigation::exportAaf() = exportHoroscopesAsAaf;
  THoroscopeNavigation::filterRow() = [](QWidget* parent) -> QWidget* { return new THoroscopeFilterButton(nullptr, parent); };
  // The toggle gets no parent here, unlike the other widgets of this function, so the caller must
  // take ownership by placing it in a layout.
  THoroscopeNavigation::filterToggle() = [](HoroscopeNotifier* horoscopes) -> QWidget* { return new THoroscopeFilterToggleButton(horoscopes); };
  THoroscopeNavigation::staffMenu() = [](HoroscopeNotifier* horoscopes, QWidget* parent) -> QWidget* {
    return new THoroscopesAdminMenu(horoscopes, parent);
  };
}

// The flag is set before the first registration, so a nested call returns at once as well. It is a
// plain static without a lock, which means the calls belong on one thread.
void registerAppRoutes() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  registerAccountRoutes();
  registerHoroscopeRoutes();
  installHoroscopeListPieces();
  registerChartRoutes();
  registerAdminRoutes();
  registerEventRoutes();
  registerShareExportRoutes();
  registerFilterRoutes();
  registerSettingsRoutes();
  registerThemeSettingsRoutes();
  registerSettingsSharingRoutes();
  // Opened as a link it is an empty report without a crash to name.
  TRouter::registerPage(routeNameOf<TErrorFeedbackRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    // The default route has no screenshot and no return location: the page then shows no
    // attachment switch, and leaving it falls through to the later steps of its goBack. The empty
    // sender makes it use sendBugReport.
    const auto* route = page.arguments.as<TErrorFeedbackRoute>();
    return new TErrorFeedbackPage(route ? *route : TErrorFeedbackRoute{}, {}, parent);
  });
  TRouter::registerPage("update_required", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TUpdateRequiredPage(nullptr, parent);
  });
}
