/*
 * Holds the application's locations in one list and answers questions about it: which entry a path
 * or a name belongs to, how a pattern becomes a concrete location, and which pages lie beneath a
 * page. The list is built once, on first use, and not changed afterwards, so the pointers that
 * lookups hand out stay valid. Paths are cut into segments before they are compared, and a search
 * takes the first entry that fits, so the table's order matters. The branch numbers in the list
 * have to agree with the roots that branchRoot lists by index.
 */
#include "shell/domain/router/route_table.h"

#include <QUrl>

#include "features/admin/admin.routes.h"
#include "features/filters/filters.routes.h"
#include "features/horoscopes/horoscopes.routes.h"
#include "features/import_export/import_export.routes.h"
#include "shell/ui/error_feedback.page.h"

namespace {

QList<TRouteDefinition> buildRouteTable() {
  QList<TRouteDefinition> table = {
      {"/", "root"},
      {"/error-feedback", routeNameOf<TErrorFeedbackRoute>()},
      {"/login", "login"},
      {"/register", "register"},
      {"/update-required", "update_required"},
      {"/verify-signup", "verify-signup"},
      {"/verify-delete-account", ""},
      {"/password-reset", "password-reset"},
      {"/email-change", "email-change"},
      {"/complete-email-change", "complete-email-change"},
      {"/share-export", routeNameOf<TShareExportRoute>()},

      {"/horoscopes", "horoscopes", 0},
      {"/horoscopes/add", routeNameOf<TAddHoroscopeRoute>(), 0},
      {"/horoscopes/edit", routeNameOf<TEditHoroscopeRoute>(), 0},
      {"/horoscopes/filters", "horoscope_filters", 0},
      {"/horoscopes/filters/select-type", "select_horoscope_filter_type", 0},
      {"/horoscopes/filters/add-filter", routeNameOf<TAddHoroscopeFilterRoute>(), 0},
      {"/horoscopes/filters/edit-filter", routeNameOf<TEditHoroscopeFilterRoute>(), 0},
      {"/horoscopes/import", "import_horoscopes", 0},

      {"/events", "events", 1},
      {"/events/filters", "events_filters", 1},
      {"/events/filters/select-type", "select_event_filter_type", 1},
      {"/events/filters/add-filter", routeNameOf<TAddEventFilterRoute>(), 1},
      {"/events/filters/edit-filter", routeNameOf<TEditEventFilterRoute>(), 1},

      {"/settings", "settings", 2},
      {"/settings/ai-chat", "ai_chat_settings", 2},
      {"/settings/theme", "theme", 2},
      {"/settings/theme/share-export", "theme_share_export", 2},
      {"/settings/theme/import", "import_theme", 2},
      {"/settings/theme/colors", "colors", 2},
  };
  // Each pair is a path segment and the singular stem of the picker's name. colourGroupNames runs
  // parallel to it by index, so a new group needs an entry at the same position in both lists.
  const QList<std::pair<QString, QString>> colourGroups = {{"planets", "planet"},
                                                           {"signs", "sign"},
                                                           {"aspects", "aspect"},
                                                           {"houses", "house"},
                                                           {"fundamental-types", "fundamental"}};
  const QStringList colourGroupNames = {"planet_colors", "sign_colors", "aspect_colors", "house_colors",
                                        "fundamental_colors"};
  for (int i = 0; i < colourGroups.size(); ++i) {
    // For i = 0 this adds "/settings/theme/colors/planets" as "planet_colors", and the same path
    // with "/color_picker" as "planet_color_picker".
    const QString base = QStringLiteral("/settings/theme/colors/") + colourGroups[i].first;
    table.append({base, colourGroupNames[i], 2});
    table.append({base + QStringLiteral("/color_picker"), colourGroups[i].second + QStringLiteral("_color_picker"), 2});
  }
  table.append({"/settings/theme/colors/lines-and-circles", "lines_and_circles_colors", 2});
  // Five pickers share one path and differ only by name.
  for (const char* name : {"aspect_circle_color_picker", "sign_circle_color_picker", "planet_circle_color_picker",
                           "inner_circle_color_picker", "line_color_picker"})
    table.append({"/settings/theme/colors/lines-and-circles/color_picker", QString::fromLatin1(name), 2});
  table.append({
      {"/settings/theme/graphics", "graphics_settings", 2},
      {"/settings/theme/symbols", "symbols_settings", 2},
      {"/settings/configuration", "configuration", 2},
      {"/settings/configuration/share-export", "configuration_share_export", 2},
      {"/settings/configuration/import", "import_configuration", 2},
      {"/settings/configuration/planets-visibility", "planets_visibility", 2},
      {"/settings/configuration/planets-visibility/object/:objectId", "planet_object_visibility", 2},
      {"/settings/configuration/aspects-visibility", "aspects_visibility", 2},
      {"/settings/configuration/aspects-visibility/object/:objectId", "aspect_object_visibility", 2},
      {"/settings/configuration/house-systems", "house_systems", 2},
      {"/settings/configuration/orbs", "orbs", 2},
      {"/settings/configuration/orbs/object/:objectId", "orbs_object", 2},
      {"/settings/configuration/positions", "positions", 2},
      {"/settings/configuration/weights", "weights", 2},
      {"/settings/account", "account_settings", 2},
      {"/settings/help", "help", 2},
      {"/settings/help/app-info", "app_info", 2},

      {"/admin", "admin", 3},
      {"/admin/pages", "admin_pages", 3},
      {"/admin/event-generator", "admin_event_generator", 3},
      {"/admin/announcements", "admin_announcements", 3},
      {"/admin/user-roles", "admin_user_roles", 3},
      {"/admin/app-versions", "admin_app_versions", 3},
      {"/admin/chart-shares", "admin_chart_shares", 3},
      {"/admin/user-console", "admin_user_console", 3},
      {"/admin/user-console/:userId/horoscopes", routeNameOf<TAdminUserHoroscopesRoute>(), 3},
      {"/admin/page-viewer", routeNameOf<TAdminPageViewerRoute>(), 3},

      {"/chart", "chart", 4},
  });
  return table;
}

// Empty parts are dropped: "/events/" and "/events" both give one segment, and "/" gives none.
QStringList routeSegments(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

}  // namespace

const QList<TRouteDefinition>& TRouteTable::routes() {
  static const QList<TRouteDefinition> table = buildRouteTable();
  return table;
}

// TRouter::redirect looks for a route's pattern in this list, so the query of the opened location
// plays no part.
QStringList TRouteTable::anonymousRoutes() {
  return {"/login",          "/register",     "/verify-delete-account", "/password-reset",
          "/email-change",   "/complete-email-change", "/verify-signup", "/update-required"};
}

QString TRouteTable::branchRoot(int branch) {
  // The position is the branch number used in the table. Reordering one without the other would
  // send a branch to a foreign root. An index out of range gives an empty string.
  static const QStringList roots = {"/horoscopes", "/events", "/settings", "/admin", "/chart"};
  return branch >= 0 && branch < roots.size() ? roots[branch] : QString();
}

bool TRouteTable::isChartLocation(const QString& location) {
  // No filter is passed, so the answer does not depend on which screens are registered. Only the
  // path is matched; "/admin/chart-shares" belongs to branch 3 and is therefore not a chart
  // location.
  const std::optional<TRouteMatch> matched = match(QUrl(location).path());
  return matched && matched->route->branch == kChartBranch;
}

const TRouteDefinition* TRouteTable::byName(const QString& name) {
  // One route in the table has an empty name, and without this check an empty name would find it.
  if (name.isEmpty()) return nullptr;
  for (const TRouteDefinition& route : routes())
    if (route.name == name) return &route;
  return nullptr;
}

std::optional<TRouteMatch> TRouteTable::match(const QString& path,
                                              const std::function<bool(const TRouteDefinition&)>& exists) {
  const QStringList wanted = routeSegments(path);
  for (const TRouteDefinition& route : routes()) {
    const QStringList pattern = routeSegments(route.path);
    // Patterns have no wildcard for several segments, so a different count can never match.
    if (pattern.size() != wanted.size()) continue;
    // Created anew for each candidate, so parameters collected from a pattern that fails further
    // on do not leak into the next one.
    TRouteMatch found{&route, {}};
    bool same = true;
    for (int i = 0; i < pattern.size() && same; ++i) {
      // A parameter takes whatever stands at its position: "/admin/user-console/42/horoscopes"
      // yields userId = "42". Other segments must be equal, including case.
      if (pattern[i].startsWith(QLatin1Char(':')))
        found.pathParameters.insert(pattern[i].mid(1), wanted[i]);
      else
        same = pattern[i] == wanted[i];
    }
    // A route that `exists` rejects does not end the search; a later entry with a fitting pattern
    // can still be taken.
    if (same && (!exists || exists(route))) return found;
  }
  return std::nullopt;
}

QString TRouteTable::location(const TRouteDefinition& route, const QMap<QString, QString>& pathParameters) {
  QStringList segments = routeSegments(route.path);
  for (QString& segment : segments)
    if (segment.startsWith(QLatin1Char(':'))) segment = pathParameters.value(segment.mid(1));
  return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

// Tries each shorter prefix of the pattern, from the first segment on, and keeps those that are
// routes of the same branch. For "/settings/theme/colors/planets" the result is "/settings",
// "/settings/theme", "/settings/theme/colors" and the route itself. The result points at the
// argument, so pass an entry of the table and not a temporary copy.
QList<const TRouteDefinition*> TRouteTable::chain(const TRouteDefinition& route) {
  QList<const TRouteDefinition*> result;
  if (!route.isInShell()) return {&route};
  const QStringList segments = routeSegments(route.path);
  for (int length = 1; length < segments.size(); ++length) {
    const QString prefix = QLatin1Char('/') + segments.mid(0, length).join(QLatin1Char('/'));
    for (const TRouteDefinition& candidate : routes()) {
      // Patterns are compared as text, with ":name" segments left unfilled on both sides.
      if (candidate.branch == route.branch && candidate.path == prefix) {
        result.append(&candidate);
        break;
      }
    }
  }
  result.append(&route);
  return result;
}

bool TRouteTable::isAdminRoute(const TRouteDefinition& route) {
  // The slash in the prefix keeps a path that merely starts with the same letters, such as
  // "/administration", from counting.
  return route.path == QLatin1String("/admin") || route.path.startsWith(QLatin1String("/admin/"));
}
