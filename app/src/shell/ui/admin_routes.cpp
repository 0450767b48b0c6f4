/*
 * Connects the admin pages with the router in both directions. For each route name it registers a
 * builder that creates the page under the given parent, and it fills the navigation hooks of
 * TAdminNavigation with calls to the router. Most builders ignore the route's data; the two that
 * need it return nullptr when it is missing. The hooks are set only here, so registerAdminRoutes
 * has to run before an admin page navigates through them.
 */
#include "shell/ui/admin_routes.h"

#include <QUrl>

#include "features/admin/admin.h"
#include "shell/domain/router/route_table.h"
#include "shell/domain/router/router.h"

void registerAdminRoutes() {
  TRouter::registerPage("admin", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TAdminPage(parent); });
  TRouter::registerPage("admin_user_console", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAdminUserConsolePage(nullptr, parent);
  });
  TRouter::registerPage("admin_user_roles", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAdminUserRolesPage(nullptr, parent);
  });
  TRouter::registerPage("admin_announcements", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAdminRemoteMessagesListPage(nullptr, parent);
  });
  TRouter::registerPage("admin_app_versions", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAdminAppVersionsListPage(nullptr, parent);
  });
  TRouter::registerPage("admin_chart_shares", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAdminChartSharesListPage(nullptr, parent);
  });
  TRouter::registerPage("admin_event_generator", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAdminEventGeneratorPage(parent);
  });
  // Opened as a link the page has only the id from the path; it then stands as the title.
  TRouter::registerPage(routeNameOf<TAdminUserHoroscopesRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const QString userId = page.pathParameters.value(QStringLiteral("userId"));
    if (userId.isEmpty()) return nullptr;
    const auto* route = page.arguments.as<TAdminUserHoroscopesRoute>();
    // A label of blanks counts as none: for user "42", " Ann " gives the title "Ann", while "  "
    // or a missing route gives "42".
    const QString label = route ? route->userLabel.trimmed() : QString();
    return new TAdminUserHoroscopesPage(userId, label.isEmpty() ? userId : label, nullptr, parent);
  });

  TRouter::registerPage("admin_pages", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TAdminPagesPage(parent); });
  // Only with the page and its title, which a link cannot carry.
  TRouter::registerPage(routeNameOf<TAdminPageViewerRoute>(), [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    const auto* route = page.arguments.as<TAdminPageViewerRoute>();
    // The route is tested first, because the value held in its page can be read only when the
    // typed arguments are there.
    if (!route || !*route->page) return nullptr;
    return new TAdminPageViewerPage(*route->page, *route->title, parent);
  });

  // The router is looked up when a hook is called, not when it is set here.
  TAdminNavigation::pushNamed() = [](const QString& name) { readProvider(routerProvider).pushNamed(name); };
  TAdminNavigation::pushUserHoroscopes() = [](const TAdminUserHoroscopesRoute& route) { readProvider(routerProvider).push(route); };
  TAdminNavigation::pushPageViewer() = [](const TAdminPageViewerRoute& route) { readProvider(routerProvider).push(route); };
  TAdminNavigation::goToPath() = [](const QString& location) {
    // Only the path is matched, while go() receives the whole location: "/x?tab=1" is looked up as
    // "/x" and keeps its query when opened. An unknown path answers false and leaves the current
    // page in place.
    if (!TRouteTable::match(QUrl(location).path())) return false;
    readProvider(routerProvider).go(location);
    return true;
  };
}
