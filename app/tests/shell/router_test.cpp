/*
 * Exercises the router's rules for which page a location ends on, given who is signed in and what
 * was open before. The fixture holds a session value that the router reads through a callback, so
 * a test sets the session first and then navigates, and checks location, route name and branch
 * stacks. The remembered route is static, shared by all routers, and is cleared around each
 * fixture test. The session-change, guard and route-table decisions are static functions, checked
 * directly from tables of inputs without a router object.
 */
#include <gtest/gtest.h>

#include "shell/domain/router/router.h"
#include "support/test_support.h"

namespace {

// Arguments for the chart route, which takes none in the application.
struct TChartProbeRoute {
  // The same string that the tests pass to pushOrReplaceNamed, so a push with this argument type
  // counts as the chart route and replaces a chart page already on top.
  static constexpr std::string_view name = "chart";
  int k = 0;
};

// With no types given the user is signed in but holds no role, which is the case the guards must
// refuse; each role carries the same id, u-1, as the user.
TAuthenticationState signedIn(QList<TUserRoleType> types = {}) {
  QList<TUserRole> roles;
  for (TUserRoleType type : types) roles.append({"u-1", type});
  return TAuthenticationState::fromUser({"u-1", "a@b.c", "a@b.c"}, roles);
}

// A router over a session the test sets; screens exist for the routes the test names.
class RouterTest : public ::testing::Test {
 protected:
  // A route without a registered page is treated as unknown, so a test that opens a further
  // guarded or nested route may need its name added here. The factories return null because these
  // tests look only at the router's stacks and never build a widget.
  void SetUp() override {
    TRouter::rememberedRoute().clear();
    for (const char* name : {"login", "register", "password-reset", "import_horoscopes", "horoscope_filters",
                             "edit_horoscope_filter", "account_settings", "chart", "admin_user_roles",
                             "error_feedback"})
      TRouter::registerPage(QString::fromLatin1(name), [](const TRoutePage&, QWidget*) { return nullptr; });
  }
  void TearDown() override { TRouter::rememberedRoute().clear(); }

  // The router asks for this value through the lambda below, so assigning it moves nothing by
  // itself; the next navigation sees the new session. It is declared before the router so that it
  // is already initialized if the callback runs during construction.
  TAuthenticationState auth = TAuthenticationState::signedOut();
  TRouter router{[this] { return auth; }};
};

// One router runs through all the rows, so each starts from the page the row before it left; the
// expected values must hold regardless of that page.
TEST_F(RouterTest, RedirectsKeepSignedOutUsersOnTheSignInPageAndBringThemBack) {
  struct Case {
    const char* title;
    TAuthenticationState auth;
    QString opened;
    QString shown;
    QString remembered;
  };
  const TAuthenticationState guest = TAuthenticationState::guest();
  const QList<Case> cases = {
      {"signed out, import link", TAuthenticationState::signedOut(), "/horoscopes/import?file=a.aaf", "/login",
       "/horoscopes/import?file=a.aaf"},
      {"signed out, sign-in page", TAuthenticationState::signedOut(), "/login", "/login", ""},
      {"signed out, reset link", TAuthenticationState::signedOut(), "/password-reset?code=1", "/password-reset?code=1", ""},
      {"loading counts as signed out", TAuthenticationState::loading(), "/horoscopes", "/login", "/horoscopes"},
      {"guest may open the sign-in page", guest, "/login", "/login", ""},
      {"root of a guest", guest, "/", "/horoscopes", ""},
      {"root of a user", signedIn(), "/", "/horoscopes", ""},
      {"signed in at the sign-in page", signedIn(), "/login", "/horoscopes", ""},
      {"unknown location of a user", signedIn(), "/nowhere", "/nowhere", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Without this the import link remembered by the first row would still be there in the second,
    // which expects nothing remembered.
    TRouter::rememberedRoute().clear();
    auth = c.auth;
    router.go(c.opened);
    EXPECT_EQ(router.currentLocation(), c.shown);
    EXPECT_EQ(TRouter::rememberedRoute(), c.remembered);
  }
}

TEST_F(RouterTest, SigningInLeadsToTheRememberedLocationOnce) {
  router.go("/horoscopes/import?file=a.aaf");
  ASSERT_EQ(router.currentRoutePath(), "/login");
  auth = signedIn();
  // Changing the session does not notify this router, so the test opens the sign-in page again;
  // being signed in, the user is redirected from there to the remembered import link, query
  // included.
  router.go("/login");
  EXPECT_EQ(router.currentLocation(), "/horoscopes/import?file=a.aaf");
  EXPECT_EQ(router.currentRouteName(), "import_horoscopes");
  EXPECT_TRUE(TRouter::rememberedRoute().isEmpty());
  // The first redirect used up the remembered location, so the same request now falls back to the
  // list.
  router.go("/login");
  EXPECT_EQ(router.currentLocation(), "/horoscopes");
  // The sign-in page is gone, not waiting below the shell for a back arrow.
  EXPECT_EQ(router.rootStack().size(), 1);
  EXPECT_FALSE(router.canPop());
}

// The decision is a pure function of the sessions before and after, whether a first location
// exists, and the current path and name; it returns the move to make instead of making it. A
// remembered sign-in page must not be the target after sign-in, since that would lead straight
// back to where the user is.
TEST(RouterDecisions, SessionChanges) {
  const TAuthenticationState out = TAuthenticationState::signedOut();
  const TAuthenticationState guest = TAuthenticationState::guest();
  const TAuthenticationState user = signedIn();
  using A = TAuthenticationChange::Action;
  struct Case {
    const char* title;
    TAuthenticationState previous, next;
    bool initialized;
    QString path, name, remembered;
    TAuthenticationChange expected;
    QString rememberedAfter;
  };
  const QList<Case> cases = {
      {"sign-in on the sign-in page, nothing remembered", out, user, true, "/login", "login", "", {A::go, "/horoscopes", true}, ""},
      {"sign-in goes to the remembered location", out, user, true, "/login", "login", "/settings/account", {A::go, "/settings/account", true}, ""},
      {"remembered sign-in page goes to the list", out, user, true, "/login", "login", "/login", {A::go, "/horoscopes", true}, ""},
      {"guest mode on the sign-in page", out, guest, true, "/login", "login", "", {A::go, "/horoscopes", true}, ""},
      {"sign-out elsewhere goes to the sign-in page later", user, out, true, "/settings/account", "account_settings", "", {A::goToLoginLater, "login", true}, ""},
      {"sign-out on a reset link stays", user, out, true, "/password-reset", "password-reset", "", {A::none, "", true}, ""},
      {"sign-out on the sign-up page stays", user, out, true, "/register", "register", "", {A::none, "", true}, ""},
      {"a role change alone does nothing", user, signedIn({TUserRoleType::admin}), true, "/horoscopes", "horoscopes", "", {}, ""},
      {"before the first location nothing moves", out, user, false, "", "", "/x", {}, "/x"},
      {"guest to signed out", guest, out, true, "/horoscopes", "horoscopes", "", {A::goToLoginLater, "login", true}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The call takes this by reference and may empty it, hence a copy per row. Signing in with
    // "/settings/account" remembered returns that path and leaves an empty string, while before
    // the first location "/x" stays untouched for later.
    QString remembered = c.remembered;
    EXPECT_EQ(TRouter::authenticationChanged(c.previous, c.next, c.initialized, c.path, c.name, remembered), c.expected);
    EXPECT_EQ(remembered, c.rememberedAfter);
  }
}

// Two kinds of refusal are told apart: administration routes give deniedWithoutTexts, the
// assistant settings give accessDenied. The tester role opens only the latter, so a tester asking
// for "admin" is still refused.
TEST(RouterDecisions, GuardsOfAdministrationAndAssistantSettings) {
  struct Case {
    QString route;
    QList<TUserRoleType> roles;
    TRouteGuardResult expected;
  };
  using G = TRouteGuardResult;
  const QList<Case> cases = {
      {"admin_user_roles", {}, G::deniedWithoutTexts},   {"admin", {TUserRoleType::tester}, G::deniedWithoutTexts},
      {"admin_user_roles", {TUserRoleType::owner}, G::allowed}, {"admin_page_viewer", {TUserRoleType::admin}, G::allowed},
      {"ai_chat_settings", {}, G::accessDenied},         {"ai_chat_settings", {TUserRoleType::tester}, G::allowed},
      {"horoscopes", {}, G::allowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route.toStdString());
    // The lookup result is dereferenced unchecked, so every route name in the rows must exist in
    // the route table; no screen has to be registered for it.
    EXPECT_EQ(TRouter::guard(*TRouteTable::byName(c.route), signedIn(c.roles)), c.expected);
  }
}

TEST(RouteTable, MatchesPatternsAndBuildsBranchChains) {
  const auto match = TRouteTable::match("/admin/user-console/42/horoscopes");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->route->name, "admin_user_horoscopes");
  EXPECT_EQ(match->pathParameters.value("userId"), "42");
  // A path parameter needs at least one character: "42" fills userId above, but the empty segment
  // between two slashes matches no route.
  EXPECT_FALSE(TRouteTable::match("/admin/user-console//horoscopes"));
  // Five pickers share a path; a location finds the first.
  EXPECT_EQ(TRouteTable::match("/settings/theme/colors/lines-and-circles/color_picker")->route->name,
            "aspect_circle_color_picker");
  // The chain runs from the branch's root down to the route itself, which is the order in which
  // pages are stacked.
  QStringList chain;
  for (const TRouteDefinition* route : TRouteTable::chain(*TRouteTable::byName("orbs_object"))) chain << route->name;
  EXPECT_EQ(chain, (QStringList{"settings", "configuration", "orbs", "orbs_object"}));
}

TEST_F(RouterTest, BranchesKeepTheirStacks) {
  auth = TAuthenticationState::guest();
  router.go("/horoscopes/filters/edit-filter");
  // Only routes with screens stand on the stack.
  QStringList names;
  for (const TRoutePage& page : router.branchStack(0)) names << page.name();
  EXPECT_EQ(names, (QStringList{"horoscopes", "horoscope_filters", "edit_horoscope_filter"}));

  // Branch 2 has no pages yet, so switching to it opens its root, /settings; the account page
  // pushed next lands on that branch and leaves branch 0 as it was.
  router.goBranch(2);
  EXPECT_EQ(router.currentRoutePath(), "/settings");
  router.push("/settings/account");
  router.goBranch(0);
  EXPECT_EQ(router.currentRouteName(), "edit_horoscope_filter");
  // Pops only the visible branch: the edit page leaves branch 0, and branch 2 still shows the
  // account page when it is selected again.
  router.pop();
  EXPECT_EQ(router.currentRouteName(), "horoscope_filters");
  router.goBranch(2);
  EXPECT_EQ(router.currentRouteName(), "account_settings");

  // A page above the shell, then back into it.
  router.push("/error-feedback");
  EXPECT_EQ(router.currentRouteName(), "error_feedback");
  EXPECT_TRUE(router.canPop());
  router.pop();
  EXPECT_EQ(router.currentRouteName(), "account_settings");

  // Leaving the shell drops its branches.
  router.go("/login");
  router.go("/horoscopes");
  EXPECT_EQ(router.branchStack(2).size(), 0);
}

TEST_F(RouterTest, TheChartPushedFromTheListPopsBackToIt) {
  auth = TAuthenticationState::guest();
  router.go("/horoscopes");
  router.pushOrReplaceNamed("chart");
  ASSERT_EQ(router.currentRouteName(), "chart");
  // The key identifies one page on a stack rather than its route, which lets a page ask about or
  // pop itself.
  const quint64 chart = router.branchStack(4).last().key;
  EXPECT_TRUE(router.canPop());
  EXPECT_TRUE(router.canPopPage(chart));
  // The chart stands alone on branch 4, yet it can pop because the push came from another branch;
  // popping returns to the list in branch 0.
  EXPECT_TRUE(router.popPage(chart));
  EXPECT_EQ(router.currentRouteName(), "horoscopes");
  EXPECT_FALSE(router.canPop());

  // Reached by switching branches, or opened again from its own branch, the chart has nothing below it.
  router.goBranch(4);
  EXPECT_EQ(router.currentRouteName(), "chart");
  EXPECT_FALSE(router.canPop());
  router.pushOrReplaceNamed("chart");
  EXPECT_FALSE(router.canPopPage(router.branchStack(4).last().key));
  router.go("/horoscopes");
  router.push("/chart");
  // Going to a location elsewhere forgets that the chart was pushed from the list, so no way back
  // remains afterwards.
  router.go("/settings");
  EXPECT_FALSE(router.canPop());
}

TEST_F(RouterTest, PushOrReplaceNamedReplacesTheSameRouteAndPushesAnother) {
  auth = TAuthenticationState::guest();
  router.go("/horoscopes");
  router.pushOrReplaceNamed("chart");
  EXPECT_EQ(router.currentRoutePath(), "/chart");
  // The chart is already on top, so its page is replaced and the stack stays at one page; the new
  // page carries k = 1, where the one opened by name had no such arguments.
  router.pushOrReplace(TChartProbeRoute{.k = 1});
  EXPECT_EQ(router.branchStack(4).size(), 1);
  ASSERT_TRUE(router.current()->arguments.as<TChartProbeRoute>());
  EXPECT_EQ(router.current()->arguments.as<TChartProbeRoute>()->k, 1);
  router.goBranch(0);
  router.pushOrReplaceNamed("horoscope_filters");
  router.pushOrReplaceNamed("horoscope_filters");
  // The list and one filters page: the second identical call replaced the filters page instead of
  // adding a third.
  EXPECT_EQ(router.branchStack(0).size(), 2);

  // Only the top page of a stack pops itself.
  const quint64 filters = router.branchStack(0).last().key;
  const quint64 list = router.branchStack(0).first().key;
  // The list lies below the filters page, so its request is refused and nothing moves. Once the
  // filters page is gone the list is on top, but still cannot pop because nothing is under it.
  EXPECT_FALSE(router.popPage(list));
  EXPECT_TRUE(router.popPage(filters));
  EXPECT_FALSE(router.canPopPage(list));
}

TEST_F(RouterTest, RoutesWithoutTheirScreensAreUnknown) {
  auth = TAuthenticationState::guest();
  router.go("/events/filters");
  // An unknown location still yields a page, with a null route and the requested location kept, so
  // code reading the current page must check the route before using it.
  EXPECT_EQ(router.current()->route, nullptr);
  EXPECT_EQ(router.currentLocation(), "/events/filters");
}

}  // namespace

namespace {

// The guard's outcome shows on a guarded location whether or not its screen exists yet.
TEST_F(RouterTest, GuardsHoldOnTheirLocationsWhateverTheScreen) {
  struct Case {
    const char* location;
    QList<TUserRoleType> roles;
    std::optional<TRouteGuardResult> outcome;  // none: Page Not Found
  };
  using G = TRouteGuardResult;
  // The guard is decided before the screen is looked up. For /admin/announcements a user without
  // roles gets a page with its route set and a refusal, while an admin passes the guard and only
  // then meets the missing screen, seen as a null route.
  const Case cases[] = {
      {"/admin/announcements", {}, G::deniedWithoutTexts},             // no screen, denied
      {"/admin/user-roles", {TUserRoleType::tester}, G::deniedWithoutTexts},  // screen, denied
      {"/admin/user-roles", {TUserRoleType::admin}, G::allowed},
      {"/admin/announcements", {TUserRoleType::admin}, std::nullopt},  // allowed, but no screen yet
      {"/settings/ai-chat", {}, G::accessDenied},
      {"/settings/ai-chat", {TUserRoleType::tester}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    auth = signedIn(c.roles);
    router.go(c.location);
    EXPECT_EQ(router.currentLocation(), c.location);
    const TRoutePage* page = router.current();
    ASSERT_NE(page, nullptr);
    if (!c.outcome) {
      EXPECT_EQ(page->route, nullptr);
    } else {
      ASSERT_NE(page->route, nullptr);
      // The page does not hand out the outcome here, so the guard is run again on its route with
      // the same session.
      EXPECT_EQ(TRouter::guard(*page->route, auth), *c.outcome);
    }
  }
}

}  // namespace
