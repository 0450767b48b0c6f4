// The application's routes: every location with its name, the shell branch it belongs to, and matching of
// a location against the path patterns (":name" segments are path parameters).
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TRouteDefinition {
  // The full pattern from the root, e.g. "/admin/user-console/:userId/horoscopes".
  QString path;
  // Empty for a route without a name.
  QString name;
  // The shell branch (0 horoscopes, 1 events, 2 settings, 3 administration, 4 chart); -1 above the shell.
  int branch = -1;

  bool isInShell() const { return branch >= 0; }
  // What a screen registers under: the name, or the path for a route without one.
  QString builderKey() const { return name.isEmpty() ? path : name; }
  bool operator==(const TRouteDefinition&) const = default;
};

struct TRouteMatch {
  const TRouteDefinition* route = nullptr;
  QMap<QString, QString> pathParameters;
};

class TRouteTable {
 public:
  static constexpr int kBranchCount = 5;
  static constexpr int kChartBranch = 4;

  // Every route in table order: the top-level routes, then the routes of each branch.
  static const QList<TRouteDefinition>& routes();
  // Locations a signed-out user may open.
  static QStringList anonymousRoutes();
  // The root location of each branch, by index.
  static QString branchRoot(int branch);

  static const TRouteDefinition* byName(const QString& name);
  // The first route, in table order, whose pattern the path matches and which `exists` accepts (all when
  // absent).
  static std::optional<TRouteMatch> match(const QString& path,
                                          const std::function<bool(const TRouteDefinition&)>& exists = {});
  // The pattern with its parameters filled in; a missing parameter leaves the segment empty.
  static QString location(const TRouteDefinition& route, const QMap<QString, QString>& pathParameters = {});
  // The routes a branch page stands on, from the branch root to the route itself (patterns that are only
  // a prefix, such as ".../object", are skipped).
  static QList<const TRouteDefinition*> chain(const TRouteDefinition& route);
  // Whether the location is one of the chart's own routes (a staff page about charts is not).
  static bool isChartLocation(const QString& location);
  // Routes under "/admin" need the administration role.
  static bool isAdminRoute(const TRouteDefinition& route);
};
