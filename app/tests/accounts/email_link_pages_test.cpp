// The pages that account mails link to, against the backend stand-in: each reads the link's token, runs its
// operation once (the deletion only after the user confirmed it) and shows the outcome.
#include <QMouseEvent>

#include "accounts/accounts_fixture.h"
#include "design/design_fixture.h"
#include "shell/domain/router/router.h"
#include "shell/ui/app_routes.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/pages/email_link.pages.h"
#include "uikit/widgets/button.widget.h"

namespace {


class EmailLinkPages : public AccountFlow {
 protected:
  void SetUp() override {
    AccountFlow::SetUp();
    testDesign();
    // Both kinds of navigation feed the same list, so the tests see the target's name but not
    // which of the two the page used.
    TAuthenticationNavigation::set({.replaceNamed = [this](QWidget*, const QString& r) { routes << r; },
                                    .goNamed = [this](QWidget*, const QString& r) { routes << r; }});
  }
  void TearDown() override {
    // The callbacks hold this fixture's pointer and are set through a static function, so they are
    // replaced before the fixture goes away.
    TAuthenticationNavigation::set({});
    AccountFlow::TearDown();
  }
  // Shows the page as the route with that query would (an absent token: no parameter at all).
  template <class Page>
  std::unique_ptr<Page> open(std::optional<QString> token) {
    auto page = std::make_unique<Page>();
    // The token is captured by value because the page keeps this function after open has returned.
    // It is set before show, so the page has its query by the time it appears. Other parameter
    // names get no value.
    page->setQuerySource([token](const QString& name) { return name == "token" ? token : std::nullopt; });
    page->resize(600, 800);
    page->show();
    return page;
  }
  // Goes through the data source and not the holder, so a refused sign-in comes back as a failure
  // text, which gives false, instead of a message to the user. A true result is a real sign-in of
  // this client, not a dry check.
  bool signsIn(const QString& email, const QString& password) {
    return failureOf(supabase->signIn(email, password)).isEmpty();
  }
  QStringList routes;
};

}  // namespace

TEST_F(EmailLinkPages, SignUpConfirmationSignsInAndGoesToTheHoroscopesOnce) {
  auto missing = open<TVerifySignupPage>(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !missing->isLoading(); }));
  EXPECT_EQ(missing->outcome(), TEmailLinkOutcome::failure);
  EXPECT_EQ(missing->errorText(), "Invalid or expired signup verification token.");
  EXPECT_NE(missing->returnButton(), nullptr);
  missing.reset();  // a page that is gone follows the session no more

  const QString email = QStringLiteral("fresh@example.com");
  // Registration is what makes the backend issue the signup token; linkToken then finds it by kind
  // and address.
  await(notifier->register_(email, "password1", false));
  auto page = open<TVerifySignupPage>(backend->linkToken(QStringLiteral("signup"), email));
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
  EXPECT_EQ(page->outcome(), TEmailLinkOutcome::success);
  // The success outcome may show before the page navigates, so the route gets its own wait.
  ASSERT_TRUE(waitUntil([&] { return routes == QStringList{"horoscopes"}; }));
  // The session's own change, which a second route would follow, has arrived.
  ASSERT_TRUE(waitUntil([&] { return notifier->isAuthenticated(); }, "the session"));
  // A second route caused by the session's change would be queued by now. Draining the events lets
  // it land in the list, where the exact comparison would catch it.
  drainEvents();
  EXPECT_EQ(routes, QStringList{"horoscopes"});

  // The used link again, while signed in: straight into the application.
  routes.clear();
  // The first page is still alive here. If it reacted as well, routes would hold two entries and
  // the wait for exactly one could not succeed.
  auto again = open<TVerifySignupPage>(backend->linkToken(QStringLiteral("signup"), email));
  ASSERT_TRUE(waitUntil([&] { return routes == QStringList{"horoscopes"}; }));
}

TEST_F(EmailLinkPages, PasswordResetAsksForTheNewPasswordAndSetsIt) {
  const QString email = QStringLiteral("reset@example.com");
  backend->createUser(email);
  await(notifier->resetPassword(email));
  // Fetched once and shared by two rows of the table below, the first and the last.
  const QString token = backend->linkToken(QStringLiteral("recovery"), email);

  struct Case {
    const char* name;
    std::optional<QString> token;
    QString password, confirmation;
    TEmailLinkOutcome outcome;
    QString error;
  };
  // The order of the rows matters. The first row submits the real token with "newsecret1" against
  // "newsecret2" and must leave it unused, or the last row could not succeed with it. A missing
  // token and an empty one are separate rows because they give different errors.
  const QList<Case> cases{
      {"confirmation differs", token, "newsecret1", "newsecret2", TEmailLinkOutcome::none, {}},
      {"no token", std::nullopt, "newsecret1", "newsecret1", TEmailLinkOutcome::failure,
       "Invalid or expired password reset link."},
      {"empty token", QString(""), "newsecret1", "newsecret1", TEmailLinkOutcome::failure,
       "Token and new password are required"},
      {"valid link", token, "newsecret1", "newsecret1", TEmailLinkOutcome::success, {}},
  };
  for (const Case& c : cases) {
    auto page = open<TVerifyPasswordResetPage>(c.token);
    page->password().setText(c.password);
    page->confirmation().setText(c.confirmation);
    clickCentre(page->submitButton());
    // Waits for the end of submitting and not for an outcome, because the differing confirmation
    // is refused with the outcome still none and an outcome wait would run out.
    ASSERT_TRUE(waitUntil([&] { return !page->isSubmitting(); })) << c.name;
    EXPECT_EQ(page->outcome(), c.outcome) << c.name;
    // The differing confirmation leaves this text empty too; the page-level error is for links and
    // requests that failed.
    EXPECT_EQ(page->errorText(), c.error) << c.name;
  }
  // Shows that the backend took the new password, beyond what the page claims.
  EXPECT_TRUE(signsIn(email, "newsecret1"));
}

TEST_F(EmailLinkPages, EmailChangeIsRequestedAndCompletedThroughItsTwoLinks) {
  const QString email = QStringLiteral("mover@example.com");
  const QString newEmail = QStringLiteral("moved@example.com");
  signUpAndIn(email);
  // Needs the session opened just before. It makes the backend issue the first link, which belongs
  // to the old address.
  await(notifier->requestEmailChange());

  auto request = open<TVerifyEmailChangePage>(backend->linkToken(QStringLiteral("email_change_request"), email));
  request->email().setText(newEmail);
  clickCentre(request->submitButton());
  ASSERT_TRUE(waitUntil([&] { return request->outcome() != TEmailLinkOutcome::none; }));
  EXPECT_EQ(request->outcome(), TEmailLinkOutcome::success);

  // The second token is looked up under the new address and exists only once the first page has
  // submitted that address, so the two pages cannot swap places.
  auto complete = open<TCompleteEmailChangePage>(backend->linkToken(QStringLiteral("email_change"), newEmail));
  ASSERT_TRUE(waitUntil([&] { return !complete->isLoading(); }));
  EXPECT_EQ(complete->outcome(), TEmailLinkOutcome::success);
  // The password is the default one of signUpAndIn: the change moves the address and leaves the
  // password as it was.
  EXPECT_TRUE(signsIn(newEmail, "password1"));

  auto missing = open<TCompleteEmailChangePage>(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !missing->isLoading(); }));
  EXPECT_EQ(missing->errorText(), "Invalid or expired email change token.");
}

TEST_F(EmailLinkPages, AccountDeletionWaitsForTheUsersConfirmation) {
  const QString email = QStringLiteral("leaving@example.com");
  signUpAndIn(email);
  await(settings->setLastLoginEmail(email));  // remembered from an earlier sign-in
  await(notifier->deleteAccount());
  auto page = open<TVerifyAccountDeletionPage>(backend->linkToken(QStringLiteral("deletion"), email));

  // Opening the link deletes nothing.
  ASSERT_TRUE(waitUntil([&] { return page->isAskingToConfirm(); }));
  // Gives a deletion started by the mere opening time to show itself before the checks that
  // nothing happened.
  drainEvents();
  EXPECT_EQ(page->outcome(), TEmailLinkOutcome::none);
  EXPECT_TRUE(ds->isSignedIn());

  clickCentre(page->deleteButton());
  ASSERT_TRUE(waitUntil([&] { return page->outcome() != TEmailLinkOutcome::none; }));
  EXPECT_EQ(page->outcome(), TEmailLinkOutcome::success);
  EXPECT_FALSE(ds->isSignedIn());
  EXPECT_EQ(settings->getLastLoginEmail(), "") << "the sign-in page no longer offers the address";
  // The local sign-out alone would also pass the check of ds. The refused sign-in proves that the
  // account is gone at the backend.
  EXPECT_FALSE(signsIn(email, "password1"));
  clickCentre(page->returnButton());
  // The list has held everything since the test began, so the single entry also shows that the
  // deletion itself did not navigate; the button did.
  EXPECT_EQ(routes, QStringList{"login"});

  auto missing = open<TVerifyAccountDeletionPage>(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !missing->isLoading(); }));
  EXPECT_FALSE(missing->isAskingToConfirm());
  EXPECT_EQ(missing->errorText(), "Invalid or expired account deletion token.");
}

TEST_F(EmailLinkPages, APageReplacedWhileItsOperationRunsShowsNothingAndTheDeletionStillSignsOut) {
  const QString email = QStringLiteral("hasty@example.com");
  signUpAndIn(email);
  await(notifier->deleteAccount());
  auto page = open<TVerifyAccountDeletionPage>(backend->linkToken(QStringLiteral("deletion"), email));
  ASSERT_TRUE(waitUntil([&] { return page->isAskingToConfirm(); }));
  // Signing in may already have switched the tables, so the count is taken here and only a later
  // switch satisfies the wait below.
  const int switches = schemaSwitches;
  clickCentre(page->deleteButton());
  page.reset();  // a route change replaced the page while the deletion runs

  // The session ends before the sign-out's last step (back to the guest's tables): the test waits for that
  // too, so that no step of it runs into the tear-down.
  EXPECT_TRUE(waitUntil([&] { return !ds->isSignedIn() && schemaSwitches > switches; }));
  EXPECT_FALSE(signsIn(email, "password1"));
  // The destroyed page must not navigate when its operation finishes, as the user is already on
  // another page.
  EXPECT_TRUE(routes.isEmpty());
}

// The router opens each page that account mails link to with the token of the location, decoded.
TEST_F(EmailLinkPages, TheRouterOpensEachLinkLocationWithItsPageAndToken) {
  // Has to come before the loop, which asks the router for the builders registered here.
  registerAppRoutes();
  // The router sees a signed-out user throughout, so the link locations must open without a
  // session and without a redirect; the path check below would notice one.
  TRouter router{[] { return TAuthenticationState::signedOut(); }};
  struct Case {
    QString path;
    std::function<bool(QWidget*)> isItsPage;
  };
  const QList<Case> cases{
      {"/verify-signup", [](QWidget* w) { return qobject_cast<TVerifySignupPage*>(w) != nullptr; }},
      {"/password-reset", [](QWidget* w) { return qobject_cast<TVerifyPasswordResetPage*>(w) != nullptr; }},
      {"/email-change", [](QWidget* w) { return qobject_cast<TVerifyEmailChangePage*>(w) != nullptr; }},
      {"/complete-email-change", [](QWidget* w) { return qobject_cast<TCompleteEmailChangePage*>(w) != nullptr; }},
      {"/verify-delete-account", [](QWidget* w) { return qobject_cast<TVerifyAccountDeletionPage*>(w) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // %2B is a plus, %20 a space and %26 an ampersand, so the token must read "a+b c&d". Decoding
    // before the query is split would cut it off at the ampersand, and decoding twice would turn
    // the plus into a space under form rules.
    router.go(c.path + "?token=a%2Bb%20c%26d");
    ASSERT_EQ(router.currentRoutePath(), c.path);
    const TRoutePage* page = router.current();
    ASSERT_NE(page->route, nullptr);
    TRouter::PageBuilder builder = TRouter::pageBuilder(page->route->builderKey());
    ASSERT_TRUE(builder);
    // Built without a parent, so the test owns the page and deletes it at the end of the round.
    std::unique_ptr<QWidget> widget(builder(*page, nullptr));
    ASSERT_TRUE(c.isItsPage(widget.get()));
    // The static cast relies on the type check just before it.
    EXPECT_EQ(static_cast<TEmailLinkPage*>(widget.get())->token(), QString("a+b c&d"));

    router.go(c.path);
    std::unique_ptr<QWidget> withoutToken(TRouter::pageBuilder(router.current()->route->builderKey())(*router.current(), nullptr));
    // An absent parameter must stay distinct from an empty one, since the password reset page
    // answers the two with different errors.
    EXPECT_EQ(static_cast<TEmailLinkPage*>(withoutToken.get())->token(), std::nullopt);
  }
}

TEST_F(EmailLinkPages, AnUnreachableBackendIsToldAsAMissingConnection) {
  // A port nobody listens on.
  await(supabase->initialize(QUrl("http://127.0.0.1:9"), backend->anonKey(), std::make_shared<TMemorySessionStore>()));
  // The token must not be missing, or the page would report an invalid link without trying the
  // network.
  auto page = open<TCompleteEmailChangePage>(QStringLiteral("some-token"));
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
  EXPECT_EQ(page->outcome(), TEmailLinkOutcome::failure);
  EXPECT_EQ(page->errorText(), "No internet connection. Please connect to the internet and try again.");
}
