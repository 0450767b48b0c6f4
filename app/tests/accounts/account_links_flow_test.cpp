// A new user's way through the account mails against the backend stand-in: each mail's link is handed to
// the running program as the operating system would, the router opens its page, and the page finishes the
// sign-up (then the guest data question), sets a new password, changes the address, or deletes the account
// once the user confirmed it.
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include "accounts/accounts_fixture.h"
#include "design/design_fixture.h"
#include "shell/data/app_link/app_link.service.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "shell/domain/router/router.h"
#include "shell/ui/app_routes.h"
#include "shell/ui/router/router_view.widget.h"
#include "features/authentication/domain/copy_local_data_check.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/dialogs/account_prompts.dialog.h"
#include "features/authentication/ui/pages/email_link.pages.h"
#include "data/powersync/powersync.session.h"
#include "features/settings/domain/settings_session.h"
#include "features/settings/ui/settings.page.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/button.widget.h"

namespace {

// Another device of the account: a whole client in a folder of its own, with its session holder.
struct TAccountLinksOtherDevice {
  explicit TAccountLinksOtherDevice(const TBackendProcess& backend) {
    const QByteArray previous = qgetenv("MERIDOVA_DATA_DIR");
    qputenv("MERIDOVA_DATA_DIR", folder.path().toUtf8());
    services = buildLocalServices(standInLocalServices(backend), true, connection, messages);
    qputenv("MERIDOVA_DATA_DIR", previous);
    auto functions = std::make_shared<TBackendFunctions>(services.supabase);
    notifier = std::make_shared<AuthenticationNotifier>(
        std::make_shared<TAuthenticationRepository>(TPowerSyncSession::over(services.powerSync), functions,
                                                    services.powerSync, functions),
        std::make_shared<TUserRoleRepository>(services.powerSync), std::make_shared<TErrorService>(messages),
        connection, services.appSettings);
  }
  ~TAccountLinksOtherDevice() {
    notifier.reset();
    services.powerSync.reset();
    drainEvents();
  }

  QTemporaryDir folder;
  std::shared_ptr<TFakeConnection> connection = std::make_shared<TFakeConnection>();
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  TLocalServices services;
  std::shared_ptr<AuthenticationNotifier> notifier;
};

class AccountLinksFlow : public AccountFlow {
 protected:
  void SetUp() override {
    AccountFlow::SetUp();
    testDesign();
    registerAppRoutes();
    router = &readProvider(routerProvider);
    TAuthenticationNavigation::set(
        {.replaceNamed = [this](QWidget*, const QString& name) { router->replaceNamed(name); },
         .goNamed = [this](QWidget*, const QString& name) { router->goNamed(name); }});
    // The session moves the router as the application root does.
    QObject::connect(notifier.get(), &TNotifierBase::changed, router, [this] {
      const TAuthenticationState next = notifier->state();
      const TAuthenticationChange change = TRouter::authenticationChanged(
          lastAuthentication, next, router->isInitialized(), router->currentRoutePath(), router->currentRouteName(),
          TRouter::rememberedRoute());
      lastAuthentication = next;
      if (change.action == TAuthenticationChange::Action::go) router->go(change.target);
      if (change.action == TAuthenticationChange::Action::goToLoginLater)
        QTimer::singleShot(0, router, [this] { router->goNamed("login"); });
    });
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(new TRouterView(router, [](QWidget* parent) { return new QWidget(parent); }));
    window->resize(1000, 800);
    window->show();
    router->go("/");

    linkServer = "meridova-links-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    links = std::make_unique<AppLinkNotifier>(
        std::make_shared<TLocalAppLinkService>(QStringList{"meridova"}, linkServer), err);
  }
  void TearDown() override {
    links.reset();
    window.reset();
    TAuthenticationNavigation::set({});
    TRouter::rememberedRoute().clear();
    AccountFlow::TearDown();
  }
  // The link of the newest mail of that kind to that address, as the mail shows it.
  QString mailedLink(const QString& kind, const QString& to) const {
    const QList<QJsonObject> mails = backend->mails();
    for (auto it = mails.rbegin(); it != mails.rend(); ++it)
      if (it->value("kind").toString() == kind && it->value("to").toString() == to) return it->value("link").toString();
    return {};
  }
  // Clicks the link in the mail: a second start of the program hands it to the running one.
  template <class Page>
  Page* open(const QString& kind, const QString& to, const QString& path) {
    const QString link = mailedLink(kind, to);
    EXPECT_TRUE(link.startsWith("meridova://" + path.mid(1) + "?token=")) << link.toStdString();
    EXPECT_TRUE(TLocalAppLinkService::handOver(link, linkServer));
    if (!waitUntil([&] { return router->currentRoutePath() == path && window->findChild<Page*>(); })) return nullptr;
    return window->findChild<Page*>();
  }
  // A page that finishes on its own (the sign-up confirmation) may already be gone when it is looked for, so
  // the router's passage through its path is what counts.
  bool passesThrough(const QString& kind, const QString& to, const QString& path) {
    bool seen = false;
    const auto watch = QObject::connect(router, &TRouter::changed, router, [&] { seen |= router->currentRoutePath() == path; });
    EXPECT_TRUE(TLocalAppLinkService::handOver(mailedLink(kind, to), linkServer));
    const bool passed = waitUntil([&] { return seen; });
    QObject::disconnect(watch);
    return passed;
  }
  bool signedIn() const { return current().status == TAuthenticationStatus::authenticated && !current().isGuest; }
  // Changes the signed-in account's address as the user does: asks for the change, follows the link to the old
  // address and enters the new one, then follows the link to the new address.
  void changeAddress(const QString& email, const QString& newEmail) {
    await(notifier->requestEmailChange());
    auto* request = open<TVerifyEmailChangePage>("email_change_request", email, "/email-change");
    ASSERT_NE(request, nullptr);
    request->email().setText(newEmail);
    clickCentre(request->submitButton());
    ASSERT_TRUE(waitUntil([&] { return request->outcome() != TEmailLinkOutcome::none; }));
    ASSERT_EQ(request->outcome(), TEmailLinkOutcome::success) << request->errorText().toStdString();
    auto* complete = open<TCompleteEmailChangePage>("email_change", newEmail, "/complete-email-change");
    ASSERT_NE(complete, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !complete->isLoading(); }));
    ASSERT_EQ(complete->outcome(), TEmailLinkOutcome::success) << complete->errorText().toStdString();
  }

  TRouter* router = nullptr;
  TAuthenticationState lastAuthentication = TAuthenticationState::signedOut();
  std::unique_ptr<QWidget> window;
  QString linkServer;
  std::unique_ptr<AppLinkNotifier> links;
};

TEST_F(AccountLinksFlow, ANewUserSignsUpThroughTheMailAndLaterResetsChangesAndDeletes) {
  const QString email = "newcomer@example.com", newEmail = "newcomer@example.org";
  // Guest data on this device from before the account.
  await(localKeys->ensureInitialized());
  await(ds->createRow("chats", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"title", "Guest chat"}}));
  ASSERT_EQ(router->currentRoutePath(), "/login");

  // Sign up, then the confirmation link: signed in, into the application.
  await(notifier->register_(email, "password1", false));
  ASSERT_FALSE(signedIn());
  ASSERT_TRUE(passesThrough("signup", email, "/verify-signup"));
  ASSERT_TRUE(waitUntil([&] { return signedIn() && router->currentRoutePath() == "/horoscopes"; }));

  // The first sign-in here asks whether the guest data goes into the account; Yes copies it.
  TCopyLocalDataCheck check(notifier, settings, ds, TCopyLocalDataCheck::dialogOver(window.get()));
  QFuture<void> asked = check.run();
  ASSERT_TRUE(waitUntil([&] { return window->findChild<TAskCopyLocalDataDialog*>() != nullptr; }));
  clickCentre(window->findChild<TAskCopyLocalDataDialog*>()->confirmButton());
  await(asked);
  EXPECT_TRUE(posted.contains("Your local data has been copied to your account."));
  EXPECT_FALSE(await(notifier->hasLocalData()));

  // A forgotten password: the reset link asks for the new one.
  await(notifier->logout());
  ASSERT_TRUE(waitUntil([&] { return router->currentRoutePath() == "/login"; }));
  await(notifier->resetPassword(email));
  auto* reset = open<TVerifyPasswordResetPage>("recovery", email, "/password-reset");
  ASSERT_NE(reset, nullptr);
  reset->password().setText("newsecret1");
  reset->confirmation().setText("newsecret1");
  clickCentre(reset->submitButton());
  ASSERT_TRUE(waitUntil([&] { return reset->outcome() != TEmailLinkOutcome::none; }));
  EXPECT_EQ(reset->outcome(), TEmailLinkOutcome::success) << reset->errorText().toStdString();
  await(notifier->login(email, "newsecret1"));
  ASSERT_TRUE(signedIn());

  // A new address: the first link asks for it, the second one (to the new address) completes the change.
  ASSERT_NO_FATAL_FAILURE(changeAddress(email, newEmail));

  // Deletion: the link only asks; the account goes once the user confirms.
  await(notifier->deleteAccount());
  auto* deletion = open<TVerifyAccountDeletionPage>("deletion", newEmail, "/verify-delete-account");
  ASSERT_NE(deletion, nullptr);
  ASSERT_TRUE(waitUntil([&] { return deletion->isAskingToConfirm(); }));
  drainEvents();
  EXPECT_TRUE(signedIn());
  QPointer<TVerifyAccountDeletionPage> page(deletion);
  const int switches = schemaSwitches;
  clickCentre(deletion->deleteButton());
  // The sign-out ends with the switch back to the guest's tables, after the session itself.
  ASSERT_TRUE(waitUntil([&] {
    return !signedIn() && schemaSwitches > switches && (!page || page->outcome() != TEmailLinkOutcome::none);
  }));
  if (page) EXPECT_EQ(page->outcome(), TEmailLinkOutcome::success) << page->errorText().toStdString();
  EXPECT_FALSE(failureOf(supabase->signIn(newEmail, "newsecret1")).isEmpty());
}

TEST_F(AccountLinksFlow, DiscardingChangesNotYetUploadedAsksFirst) {
  auto prompt = TDiscardPendingChangesDialog::promptOver(window.get());
  for (const bool yes : {true, false}) {
    QFuture<bool> answer = prompt(3);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<TDiscardPendingChangesDialog*>() != nullptr; }));
    auto* dialog = window->findChild<TDiscardPendingChangesDialog*>();
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("3 changes have not been uploaded yet and would be lost. Discard them anyway?")) << texts.join('|').toStdString();
    clickCentre(yes ? dialog->confirmButton() : dialog->cancelButton());
    EXPECT_EQ(await(answer), yes);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<TDiscardPendingChangesDialog*>() == nullptr; }));
  }
}

}  // namespace

// Once the change of address is complete here (both mailed links followed on this device), the session and the
// account row of the settings show the new address; another device of the account shows it from its next
// session refresh.
TEST_F(AccountLinksFlow, AChangedAddressShowsHereAtOnceAndOnAnotherDeviceFromItsNextSessionRefresh) {
  const QString email = "mover@example.com", newEmail = "mover@example.org";
  signUpAndIn(email);
  TAccountLinksOtherDevice other(*backend);
  await(other.notifier->login(email, "password1"));
  ASSERT_EQ(other.notifier->state().user.email, email);
  TAuthenticationSettingsSession session(notifier);
  TSettingsView home({.session = &session});
  const auto accountRow = [&] { return home.row("Account Settings")->subtitleText()->text(); };
  ASSERT_EQ(accountRow(), email);

  ASSERT_NO_FATAL_FAILURE(changeAddress(email, newEmail));
  EXPECT_TRUE(waitUntil([&] { return current().user.email == newEmail && accountRow() == newEmail; },
                        "the new address on this device"));
  EXPECT_TRUE(signedIn());

  // The other device's session still names the old address until it is refreshed (here: the session check of
  // the application's return to the foreground).
  EXPECT_EQ(other.notifier->state().user.email, email);
  await(other.notifier->validateSession());
  EXPECT_TRUE(waitUntil([&] { return other.notifier->state().user.email == newEmail; }, "the new address on the other device"));
}
