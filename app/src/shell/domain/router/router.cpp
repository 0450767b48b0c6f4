/*
 * Turns locations and route names into pages and keeps them on stacks: one root stack, in which a
 * single entry can stand for the shell, and one stack per shell branch. A request to go, push or
 * replace first passes through resolve, which applies the sign-in redirects, then makePage gives
 * the page its key, and goTo or place puts it on a stack. The shown page is the top of the root
 * stack or, when that is the shell, the top of the current branch. Each change of the stacks ends
 * with the changed signal, which the provider at the end uses to pass on the shown location. Page
 * builders and the remembered location are static and so shared by all routers.
 */
#include "shell/domain/router/router.h"

#include "core/navigation/route_location.h"

#include <QHash>
#include <QUrl>

#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "core/utils/logger.h"

namespace {

// The table is created on first use, so a registration finds it in place however early it runs.
QHash<QString, TRouter::PageBuilder>& routerPageBuilders() {
  static QHash<QString, TRouter::PageBuilder> builders;
  return builders;
}

// A redirect loop ends on the page-not-found page instead of hanging.
constexpr int kRouterRedirectLimit = 8;

// Drops query and fragment. An empty path counts as the root, so it matches the "/" route.
QString routerPathOf(const QString& location) {
  const QString path = QUrl(location).path();
  return path.isEmpty() ? QStringLiteral("/") : path;
}

// Looks at the status alone. The guest flag is separate, and callers that care about guests test
// it themselves.
bool isSignedIn(const TAuthenticationState& state) {
  return state.status == TAuthenticationStatus::authenticated;
}

}  // namespace

QString TRoutePage::path() const { return routerPathOf(location); }

QUrlQuery TRoutePage::query() const { return QUrlQuery(QUrl(location)); }

// The source is a function that is called on each resolve, so redirects follow the authentication
// state of that moment and not the one at construction.
TRouter::TRouter(AuthenticationSource authentication, QObject* parent)
    : QObject(parent), m_authentication(std::move(authentication)) {}

// Registering a name again replaces its builder. The key has to equal
// TRouteDefinition::builderKey, which is the path for a route without a name, or routeExists will
// not find the screen.
void TRouter::registerPage(const QString& routeName, PageBuilder builder) {
  routerPageBuilders().insert(routeName, std::move(builder));
}

TRouter::PageBuilder TRouter::pageBuilder(const QString& routeName) { return routerPageBuilders().value(routeName); }

bool TRouter::routeExists(const TRouteDefinition& route) {
  // The root only redirects, and the branch roots hold the shell's structure even before their screens.
  if (route.path == QLatin1String("/")) return true;
  if (route.isInShell() && route.path == TRouteTable::branchRoot(route.branch)) return true;
  return routerPageBuilders().contains(route.builderKey());
}

QString& TRouter::rememberedRoute() {
  static QString remembered;
  return remembered;
}

// Decides from its arguments alone, apart from updating `remembered`; an empty result means the
// location stands. A signed-out user who opens "/events/filters" is sent to "/login", and once
// signed in, opening "/login" leads on to "/events/filters".
std::optional<QString> TRouter::redirect(const TAuthenticationState& authentication, const QString& pattern,
                                         const QString& location, QString& remembered) {
  const bool signedOut = !isSignedIn(authentication) && !authentication.isGuest;
  if (signedOut && !TRouteTable::anonymousRoutes().contains(pattern)) {
    // The full location is kept, with its query, so that signing in can restore it exactly.
    remembered = location;
    logger().app().d(QStringLiteral("Saving intended route: ") + AppLinkNotifier::forLog(location));
    return QStringLiteral("/login");
  }
  // A guest is let through to "/login", since that is where a guest can sign in.
  if (isSignedIn(authentication) && !authentication.isGuest && pattern == QLatin1String("/login")) {
    const QString target = remembered.isEmpty() ? QStringLiteral("/horoscopes") : remembered;
    // The remembered location serves one sign-in only; left in place, it would also steer the next
    // one.
    remembered.clear();
    logger().app().d(QStringLiteral("Logged in, redirecting to intended route: ") + AppLinkNotifier::forLog(target));
    return target;
  }
  return std::nullopt;
}

// Works out what a change of sign-in state means for the shown page and leaves carrying it out to
// the caller. Nothing follows if neither status nor guest flag changed, or if the router is not
// initialized yet.
TAuthenticationChange TRouter::authenticationChanged(const TAuthenticationState& previous,
                                                     const TAuthenticationState& next, bool initialized,
                                                     const QString& path, const QString& name,
                                                     QString& remembered) {
  if (previous.status == next.status && previous.isGuest == next.isGuest) return {};
  if (!initialized) return {};
  static const QStringList linkPages = {"/verify-delete-account", "/password-reset", "/email-change",
                                        "/complete-email-change", "/verify-signup"};
  TAuthenticationChange change{TAuthenticationChange::Action::none, {}, true};
  // These pages and the registration page stay where they are, whichever way the state changed.
  if (linkPages.contains(path) || name == QLatin1String("register")) return change;
  if (isSignedIn(next) && path == QLatin1String("/login")) {
    QString target = remembered.isEmpty() ? QStringLiteral("/horoscopes") : remembered;
    remembered.clear();
    // The user is on "/login" already, so a remembered "/login" gives way to the start page.
    if (target == QLatin1String("/login")) target = QStringLiteral("/horoscopes");
    change.action = TAuthenticationChange::Action::go;
    change.target = target;
  } else if (!isSignedIn(next) && !next.isGuest && path != QLatin1String("/login")) {
    change.action = TAuthenticationChange::Action::goToLoginLater;
    // This target is a route name, while the one for Action::go above is a location.
    change.target = QStringLiteral("login");
  }
  return change;
}

// The administration rule goes by path and so covers new routes under "/admin" without a change
// here; the AI chat rule is tied to one route name.
TRouteGuardResult TRouter::guard(const TRouteDefinition& route, const TAuthenticationState& authentication) {
  if (TRouteTable::isAdminRoute(route) && !authentication.isAdmin()) return TRouteGuardResult::deniedWithoutTexts;
  if (route.name == QLatin1String("ai_chat_settings") && !authentication.hasAiChatAccess())
    return TRouteGuardResult::accessDenied;
  return TRouteGuardResult::allowed;
}

// Follows redirects until a location stands. For a signed-in user "/" becomes "/horoscopes" in the
// first round, and the second returns it. A result without a match still carries its location and
// becomes a page without a route.
TRouter::TResolved TRouter::resolve(QString location) const {
  if (location.isEmpty()) location = QStringLiteral("/");
  for (int hop = 0; hop < kRouterRedirectLimit; ++hop) {
    std::optional<TRouteMatch> match = TRouteTable::match(routerPathOf(location), &TRouter::routeExists);
    // A guard holds for its location whatever the screen: a denied user meets the guard's outcome, not a
    // missing page.
    if (!match) {
      // The second lookup ignores whether a screen is registered. Its match is used only when the
      // guard denies it; otherwise the location stays unmatched.
      std::optional<TRouteMatch> declared = TRouteTable::match(routerPathOf(location));
      if (declared && guard(*declared->route, m_authentication()) != TRouteGuardResult::allowed) match = declared;
    }
    // An anonymous location whose screen is missing still counts as anonymous, so it cannot loop.
    const QString pattern = match ? match->route->path : routerPathOf(location);
    logger().app().d(QStringLiteral("Navigate to: ") + pattern);
    if (std::optional<QString> target = redirect(m_authentication(), pattern, location, rememberedRoute())) {
      location = *target;
      continue;
    }
    // Tested after the redirect, so a signed-out user who opens "/" goes to "/login" and not
    // towards the start page.
    if (match && match->route->path == QLatin1String("/")) {
      location = QStringLiteral("/horoscopes");
      continue;
    }
    return {location, match};
  }
  logger().app().e(QStringLiteral("Too many redirects at ") + AppLinkNotifier::forLog(location));
  return {location, std::nullopt};
}

TRoutePage TRouter::makePage(const TResolved& resolved, TRouteArguments arguments) {
  TRoutePage page;
  page.location = resolved.location;
  if (resolved.match) {
    page.route = resolved.match->route;
    page.pathParameters = resolved.match->pathParameters;
  }
  page.arguments = std::move(arguments);
  // Keys are handed out in rising order, so two pages of the same route can be told apart by
  // canPopPage and popPage.
  page.key = m_nextKey++;
  return page;
}

// Builds the stack that back walks through when a branch is entered deep inside: the parents
// first, the page last. The page must have a route. Parents receive its path parameters but
// neither its arguments nor its query.
QList<TRoutePage> TRouter::branchChain(const TRoutePage& page) {
  QList<TRoutePage> pages;
  const QList<const TRouteDefinition*> chain = TRouteTable::chain(*page.route);
  for (int i = 0; i + 1 < chain.size(); ++i) {
    // A parent without a registered screen is left out; the branch root always passes routeExists.
    if (!routeExists(*chain[i])) continue;
    TRoutePage parent;
    parent.route = chain[i];
    parent.pathParameters = page.pathParameters;
    parent.location = TRouteTable::location(*chain[i], page.pathParameters);
    parent.key = m_nextKey++;
    pages.append(parent);
  }
  pages.append(page);
  return pages;
}

int TRouter::shellIndex() const {
  for (int i = 0; i < m_root.size(); ++i)
    if (m_root[i].isShell) return i;
  return -1;
}

bool TRouter::shellOnTop() const { return !m_root.isEmpty() && m_root.last().isShell; }

// Brings the shell to the top. An existing shell loses the pages above it but keeps its branches;
// a new one starts with empty branches and no branch to return to. Callers that need to know the
// earlier situation must ask before this call.
void TRouter::enterShell() {
  const int index = shellIndex();
  if (index >= 0) {
    m_root.resize(index + 1);
    return;
  }
  m_returnBranch.reset();
  TRoutePage shell;
  shell.isShell = true;
  shell.key = m_nextKey++;
  m_root.append(shell);
  for (auto& branch : m_branches) branch.clear();
}

// Null when nothing is shown yet. The pointer leads into a stack and holds only until the stacks
// change.
const TRoutePage* TRouter::current() const {
  if (m_root.isEmpty()) return nullptr;
  if (m_root.last().isShell) {
    const auto& branch = m_branches.at(m_branch);
    return branch.isEmpty() ? nullptr : &branch.last();
  }
  return &m_root.last();
}

QString TRouter::currentRouteName() const {
  const TRoutePage* page = current();
  return page ? page->name() : QString();
}

QString TRouter::currentRoutePath() const {
  const TRoutePage* page = current();
  return page ? page->path() : QString();
}

QString TRouter::currentLocation() const {
  const TRoutePage* page = current();
  return page ? page->location : QString();
}

// Other branches keep their stacks when the target lies in the shell. A target outside it, or one
// without a route, becomes the only page, and the branches are emptied along with the shell.
void TRouter::goTo(const QString& location, TRouteArguments arguments) {
  TRoutePage page = makePage(resolve(location), std::move(arguments));
  if (page.route && page.route->isInShell()) {
    // Going replaces the whole stack: a page below the shell (the sign-in page a guest left) goes too; the
    // shell itself stays with its branches.
    if (const int index = shellIndex(); index > 0) m_root = {m_root[index]};
    else if (index < 0) m_root.clear();
    enterShell();
    m_branch = page.route->branch;
    // Going is a fresh start, so back must not jump to the branch shown before.
    m_returnBranch.reset();
    m_branches[m_branch] = branchChain(page);
  } else {
    m_root = {page};
    for (auto& branch : m_branches) branch.clear();
  }
  emit changed();
}

// Shared by push and replace. Pushing "/chart" while "/horoscopes" is shown sets branch 4 to the
// chart alone and remembers branch 0, so the next pop shows the horoscopes again.
void TRouter::place(TRoutePage page, bool replaceTop) {
  if (page.route && page.route->isInShell()) {
    // Both values have to be read before enterShell, which creates the shell or removes what lies
    // above it.
    const bool fresh = shellIndex() < 0;
    const bool fromShell = shellOnTop();
    enterShell();
    auto& branch = m_branches[page.route->branch];
    // Another branch entered at its root starts afresh: a chart opened from the list earlier must not stay
    // below the next one, where back would lead to it instead of out of the chart.
    const bool entersAtRoot = !replaceTop && page.route->branch != m_branch &&
                              page.route->path == TRouteTable::branchRoot(page.route->branch);
    if (fresh || branch.isEmpty() || entersAtRoot) {
      branch = branchChain(page);
    } else {
      // Only a page of the shown branch is replaced. When the target lies in another branch, its
      // page is added on top of what that branch holds.
      if (replaceTop && page.route->branch == m_branch) branch.removeLast();
      branch.append(page);
    }
    if (page.route->branch != m_branch) {
      m_returnBranch.reset();
      // A return is remembered only for a single page. "/settings/theme" pushed into an empty
      // branch stands on "/settings", so back has a page to go to there.
      if (!fresh && fromShell && !replaceTop && branch.size() == 1) m_returnBranch = m_branch;
    }
    m_branch = page.route->branch;
  } else {
    if (replaceTop && !m_root.isEmpty()) m_root.removeLast();
    m_root.append(page);
  }
  emit changed();
}

// The length is passed because a string_view need not end in a null character.
QString TRouter::routeName(std::string_view name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }

// A name is turned into a location and resolved like one, so the redirects apply to named routes
// too. An unknown name becomes "/" plus the name and is then matched as a path.
void TRouter::open(Open how, const QString& name, TRouteArguments arguments,
                   const QMap<QString, QString>& pathParameters) {
  const TRouteDefinition* route = TRouteTable::byName(name);
  const QString location = route ? TRouteTable::location(*route, pathParameters) : QStringLiteral("/") + name;
  if (how == Open::pushOrReplace) {
    if (!isInitialized()) return;
    // Replaces when the route is already shown, so that opening it repeatedly does not pile up
    // copies. The comparison uses the pattern without parameters.
    how = route && currentRoutePath() == TRouteTable::location(*route) ? Open::replace : Open::push;
  }
  if (how == Open::go)
    goTo(location, std::move(arguments));
  else
    place(makePage(resolve(location), std::move(arguments)), how == Open::replace);
}

void TRouter::go(const QString& location) { goTo(location, {}); }

void TRouter::goNamed(const QString& name, const QMap<QString, QString>& pathParameters) {
  open(Open::go, name, {}, pathParameters);
}

void TRouter::push(const QString& location) { place(makePage(resolve(location), {}), false); }

void TRouter::pushNamed(const QString& name, const QMap<QString, QString>& pathParameters) {
  open(Open::push, name, {}, pathParameters);
}

void TRouter::replace(const QString& location) { place(makePage(resolve(location), {}), true); }

void TRouter::replaceNamed(const QString& name, const QMap<QString, QString>& pathParameters) {
  open(Open::replace, name, {}, pathParameters);
}

void TRouter::pushOrReplaceNamed(const QString& name) { open(Open::pushOrReplace, name, {}); }

// Mirrors the conditions of pop; change both together.
bool TRouter::canPop() const {
  if (shellOnTop() && (m_branches.at(m_branch).size() > 1 || m_returnBranch)) return true;
  return m_root.size() > 1;
}

// Back has a fixed order: first the pages of the shown branch, then the branch it was entered
// from, then the root stack. With nothing left, no signal is sent.
void TRouter::pop() {
  if (shellOnTop() && m_branches.at(m_branch).size() > 1) {
    m_branches[m_branch].removeLast();
  } else if (shellOnTop() && m_returnBranch) {
    // The exchange clears the remembered branch as it is read, so it is used once. The branch
    // being left keeps its page, and place starts it afresh when it is next pushed at its root.
    m_branch = *std::exchange(m_returnBranch, std::nullopt);
  } else if (m_root.size() > 1) {
    const bool leavingShell = m_root.last().isShell;
    m_root.removeLast();
    if (leavingShell)
      for (auto& branch : m_branches) branch.clear();
  } else {
    return;
  }
  emit changed();
}

// Shows a branch as it was left. If it is empty, or a page covers the shell, its root is opened
// through go, which applies the redirects and emits changed itself.
void TRouter::goBranch(int branch) {
  if (branch < 0 || branch >= TRouteTable::kBranchCount) return;
  if (!shellOnTop() || m_branches[branch].isEmpty()) {
    go(TRouteTable::branchRoot(branch));
    return;
  }
  if (m_branch == branch) return;
  m_branch = branch;
  // The branch was chosen directly, so back no longer leads to an earlier one.
  m_returnBranch.reset();
  emit changed();
}

// Asks about one page by its key and looks at all branches, including those not shown. A key that
// is no longer on top of its stack gives false.
bool TRouter::canPopPage(quint64 key) const {
  if (!m_root.isEmpty() && m_root.size() > 1 && m_root.last().key == key) return true;
  for (const auto& branch : m_branches)
    if (branch.size() > 1 && branch.last().key == key) return true;
  return returnsToBranch(key);
}

bool TRouter::returnsToBranch(quint64 key) const {
  return m_returnBranch && shellOnTop() && !m_branches.at(m_branch).isEmpty() && m_branches.at(m_branch).last().key == key;
}

// Closes the page with this key, not whatever is on top, so a second request for a page already
// gone returns false and removes nothing. The cases follow canPopPage.
bool TRouter::popPage(quint64 key) {
  if (m_root.size() > 1 && m_root.last().key == key) {
    const bool leavingShell = m_root.last().isShell;
    m_root.removeLast();
    if (leavingShell)
      for (auto& branch : m_branches) branch.clear();
    emit changed();
    return true;
  }
  for (auto& branch : m_branches) {
    if (branch.size() > 1 && branch.last().key == key) {
      branch.removeLast();
      emit changed();
      return true;
    }
  }
  if (returnsToBranch(key)) {
    m_branch = *std::exchange(m_returnBranch, std::nullopt);
    emit changed();
    return true;
  }
  return false;
}

const TProvider<TRouter> routerProvider{"routerProvider", [](TServiceContainer& container) {
                                          std::shared_ptr<AuthenticationNotifier> auth =
                                              container.readShared(authenticationProvider);
                                          // The lambda shares ownership of the notifier, which
                                          // therefore lives at least as long as the router.
                                          auto router = std::make_shared<TRouter>([auth] { return auth->state(); });
                                          // Screens that depend on the shown location follow it there.
                                          std::shared_ptr<TRouteLocation> location =
                                              container.readShared(routeLocationProvider);
                                          // The connection captures a plain pointer, because a
                                          // shared one stored in the router's own connection would
                                          // keep the router alive for good. The router is the
                                          // sender, so the pointer is valid whenever the slot
                                          // runs.
                                          TRouter* raw = router.get();
                                          QObject::connect(raw, &TRouter::changed, location.get(), [raw, location] {
                                            if (raw->isInitialized()) location->show(raw->currentLocation());
                                          });
                                          return router;
                                        }};
