// The one router of the application: the page stacks (pages above the shell, and one stack per shell
// branch), navigation by location or route name, the global redirect that keeps signed-out users on the
// sign-in page and brings them back afterwards, the route guards and the reaction to a changed session.
// The decisions are plain functions; the widgets only show the stacks (TRouterView, TNavigationShell).
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <array>
#include <functional>
#include <optional>

#include "core/navigation/route_arguments.h"
#include "shell/domain/router/route_table.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "core/providers/service_container.h"

class QWidget;

// One page on a stack: the matched route (none for a location no route matches), the location it was
// opened with and the arguments of the navigation (none for a link).
struct TRoutePage {
  const TRouteDefinition* route = nullptr;
  bool isShell = false;
  QString location;  // path with query
  QMap<QString, QString> pathParameters;
  TRouteArguments arguments;
  quint64 key = 0;

  QString path() const;
  QUrlQuery query() const;
  QString name() const { return route ? route->name : QString(); }
};

enum class TRouteGuardResult { allowed, deniedWithoutTexts, accessDenied };

// What the router does when the session changes.
struct TAuthenticationChange {
  enum class Action { none, go, goToLoginLater };
  Action action = Action::none;
  QString target;
  // Whether the user's roles are subscribed anew.
  bool listenToUserRoles = false;

  bool operator==(const TAuthenticationChange&) const = default;
};

class TRouter : public QObject {
  Q_OBJECT
 public:
  using AuthenticationSource = std::function<TAuthenticationState()>;
  using PageBuilder = std::function<QWidget*(const TRoutePage& page, QWidget* parent)>;

  explicit TRouter(AuthenticationSource authentication, QObject* parent = nullptr);

  // Screens install their builders by route name (by path for a route without a name) when the
  // application starts; a route without one (other than "/" and the branch roots) matches no location.
  static void registerPage(const QString& routeName, PageBuilder builder);
  static PageBuilder pageBuilder(const QString& routeName);
  static bool routeExists(const TRouteDefinition& route);

  // The location a signed-out user tried to open; process-wide, read once and cleared.
  static QString& rememberedRoute();

  // The global redirect for a matched pattern (empty when no route matched) and the full location.
  static std::optional<QString> redirect(const TAuthenticationState& authentication, const QString& pattern,
                                         const QString& location, QString& remembered);
  // The reaction to a session change, given where the router is (initialized, path, route name).
  static TAuthenticationChange authenticationChanged(const TAuthenticationState& previous,
                                                     const TAuthenticationState& next, bool initialized,
                                                     const QString& path, const QString& name,
                                                     QString& remembered);
  static TRouteGuardResult guard(const TRouteDefinition& route, const TAuthenticationState& authentication);

  // Navigation. `go` makes the location the whole stack (within the shell: the branch's stack, the other
  // branches keep theirs); `push` puts it on top; `replace` swaps the top page. A location, like a link,
  // carries no arguments; by name, so do routes that take none.
  void go(const QString& location);
  void goNamed(const QString& name, const QMap<QString, QString>& pathParameters = {});
  void push(const QString& location);
  void pushNamed(const QString& name, const QMap<QString, QString>& pathParameters = {});
  void replace(const QString& location);
  void replaceNamed(const QString& name, const QMap<QString, QString>& pathParameters = {});
  // Replaces the top page when it is already the named route's location, else pushes it.
  void pushOrReplaceNamed(const QString& name);

  // A route that takes arguments is opened with its struct, e.g. `router.push(TEditHoroscopeRoute{...})`.
  template <CRouteArguments TRoute>
  void go(TRoute route) { open(Open::go, std::move(route)); }
  template <CRouteArguments TRoute>
  void push(TRoute route) { open(Open::push, std::move(route)); }
  template <CRouteArguments TRoute>
  void replace(TRoute route) { open(Open::replace, std::move(route)); }
  template <CRouteArguments TRoute>
  void pushOrReplace(TRoute route) { open(Open::pushOrReplace, std::move(route)); }

  bool canPop() const;
  void pop();
  // Shows a branch of the shell with the stack it kept (its root page when it has none yet).
  void goBranch(int branch);

  // The page with the key leaves its stack when it is that stack's top and not its only page.
  bool canPopPage(quint64 key) const;
  bool popPage(quint64 key);

  bool isInitialized() const { return !m_root.isEmpty(); }
  // The page shown: the top of the branch when the shell is on top, else the top page.
  const TRoutePage* current() const;
  QString currentRouteName() const;
  QString currentRoutePath() const;
  QString currentLocation() const;

  const QList<TRoutePage>& rootStack() const { return m_root; }
  const QList<TRoutePage>& branchStack(int branch) const { return m_branches.at(branch); }
  int currentBranch() const { return m_branch; }

  TAuthenticationState authentication() const { return m_authentication(); }

 signals:
  void changed();

 private:
  struct TResolved {
    QString location;
    std::optional<TRouteMatch> match;
  };
  enum class Open { go, push, replace, pushOrReplace };

  TResolved resolve(QString location) const;
  TRoutePage makePage(const TResolved& resolved, TRouteArguments arguments);
  static QString routeName(std::string_view name);
  template <CRouteArguments TRoute>
  void open(Open how, TRoute route) {
    QMap<QString, QString> pathParameters;
    if constexpr (requires { route.pathParameters(); }) pathParameters = route.pathParameters();
    open(how, routeName(TRoute::name), TRouteArguments(std::move(route)), pathParameters);
  }
  void open(Open how, const QString& name, TRouteArguments arguments,
            const QMap<QString, QString>& pathParameters = {});
  void goTo(const QString& location, TRouteArguments arguments);
  QList<TRoutePage> branchChain(const TRoutePage& page);
  int shellIndex() const;
  bool shellOnTop() const;
  bool returnsToBranch(quint64 key) const;
  void enterShell();
  void place(TRoutePage page, bool replaceTop);

  AuthenticationSource m_authentication;
  QList<TRoutePage> m_root;
  std::array<QList<TRoutePage>, TRouteTable::kBranchCount> m_branches;
  int m_branch = 0;
  // The branch a push came from when it opened the first page of another branch (the chart from the
  // list): popping that page returns there.
  std::optional<int> m_returnBranch;
  quint64 m_nextKey = 1;
};

extern const TProvider<TRouter> routerProvider;
