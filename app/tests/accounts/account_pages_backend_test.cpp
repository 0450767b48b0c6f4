// The account pages over the real session against the backend stand-in: sign up, see the notice, confirm
// through the mailed link, sign in with the confirmed account; and the guest button.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "account_pages_fixture.h"
#include "data/powersync/powersync.data_source.h"
#include "data/powersync/powersync.session.h"
#include "core/secure_storage/secure_storage.data_source.h"
#include "data/supabase/supabase.auth.h"
#include "data/supabase/backend_functions.h"
#include "data/supabase/supabase.data_source.h"
#include "core/message/message.repository.h"
#include "features/authentication/data/user_role/user_role.repository.h"
#include "core/loading/loading.notifier.h"
#include "core/errors/error.service.h"
#include "features/authentication/data/authentication.repository.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/ui/pages/sign_in.page.h"
#include "features/authentication/ui/pages/sign_up.page.h"
#include "features/authentication/ui/widgets/auth_buttons.widget.h"
#include "features/authentication/ui/widgets/auth_text_fields.widget.h"
#include "features/authentication/ui/widgets/authentication_scaffold.widget.h"
#include "features/authentication/ui/widgets/login_form.widget.h"
#include "features/authentication/ui/widgets/register_form.widget.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "support/backend_process.h"
#include "data/connection/connection.h"

namespace {

// Builds the authentication stack by hand on top of the page fixture: secure storage, client, key
// repositories, database, then repository, notifier and the actions object the pages talk to.
// Settings, forms and window come from the base, so a test can look at both ends, what a page
// shows and what the backend holds.
class AccountPagesOnTheBackend : public WithBackend<TAccountPagesFixture> {
 protected:
  void SetUp() override {
    await(secureStorage->initialize());
    client = std::make_shared<TSupabaseDataSource>(m_settingsRepository, std::make_shared<TConnection>(backend->url()));
    auto userKeys = std::make_shared<TUserEncryptionKeyRepository>(client, secureStorage);
    // The key repository needs the client in its constructor, so the client can be given the
    // repository only afterwards. It is set before initialize() so that the client has it from its
    // start.
    client->setUserEncryptionKeyRepository(userKeys);
    // A new session store per test keeps a sign-in of one test from being restored in the next.
    await(client->initialize(backend->url(), backend->anonKey(), std::make_shared<TMemorySessionStore>()));
    auto localKeys = std::make_shared<TLocalEncryptionKeyRepository>(secureStorage);
    auto localHealth = std::make_shared<TLocalEncryptionHealthService>(localKeys, secureStorage);
    db = std::make_shared<TPowerSyncDataSource>(client, m_settingsRepository, nullptr, nullptr, userKeys, localHealth,
                                                secureStorage, localKeys);
    await(db->initialize());
    auto messages = std::make_shared<TMessageRepository>();
    // Keeps the English wording of each posted message, whatever the current locale. The
    // repository is its own context object, so the connection ends with it.
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    auto err = std::make_shared<TErrorService>(messages);
    auto functions = std::make_shared<TBackendFunctions>(client);
    auto repository = std::make_shared<TAuthenticationRepository>(TPowerSyncSession::over(db), functions, db, functions);
    auto connection = std::make_shared<TConnection>(backend->url());
    notifier = std::make_shared<AuthenticationNotifier>(repository, std::make_shared<TUserRoleRepository>(db), err,
                                                        connection, m_settingsRepository);
    notifier->setLoadingNotifier(loading);
    session = std::make_shared<TAuthenticationNotifierActions>(notifier, err);
  }
  // The window goes first because its pages hold the raw session pointer from realDeps(). The
  // session shares the notifier, so it is released before the notifier, and the database comes
  // after both.
  void TearDown() override {
    m_window.reset();
    session.reset();
    notifier.reset();
    db.reset();
  }
  // Swaps the recording authentication for the real session and leaves the other dependencies to
  // the base fixture. The pointer is borrowed: a page built from it must be gone before session is
  // reset.
  TAuthenticationPageDeps realDeps() {
    TAuthenticationPageDeps d = deps();
    d.authentication = session.get();
    return d;
  }

  std::shared_ptr<TSecureStorageDataSource> secureStorage = std::make_shared<TSecureStorageDataSource>();
  std::shared_ptr<TSupabaseDataSource> client;
  std::shared_ptr<TPowerSyncDataSource> db;
  std::shared_ptr<AuthenticationNotifier> notifier;
  std::shared_ptr<TAuthenticationNotifierActions> session;
  std::shared_ptr<LoadingNotifier> loading = std::make_shared<LoadingNotifier>();
  QStringList posted;
};

TEST_F(AccountPagesOnTheBackend, SignUpWaitsForTheMailedLinkAndTheConfirmedAccountSignsIn) {
  const QString email = QStringLiteral("nora.new@example.com");
  // Created without a parent; show() puts it into the window's layout, and from then on the window
  // owns it.
  auto* signUp = new TSignUpPage(realDeps());
  show(signUp);
  TRegisterForm* form = signUp->view()->form();
  type(form->emailField(), email);
  type(form->passwordField(), QStringLiteral("Secret123"));
  type(form->confirmPasswordField(), QStringLiteral("Secret123"));
  form->registerButton()->click();
  // The messages are printed on failure, since a refused sign-up would show its reason there.
  ASSERT_TRUE(waitUntil([&] { return signUp->view()->isPending(); })) << posted.join('\n').toStdString();
  EXPECT_TRUE(signUp->view()->pendingText()->text().contains(email));

  // Signing in before the confirmation is refused, and the form comes back.
  auto* signIn = new TSignInPage(realDeps());
  // This replaces the window and deletes the sign-up page with it, so signUp and form must not be
  // used from here on.
  show(signIn);
  TLoginForm* login = signIn->view()->form();
  type(login->emailField(), email);
  type(login->passwordField(), QStringLiteral("Secret123"));
  login->loginButton()->click();
  // The button is asked for on each poll instead of being kept, and the wait ends once the form
  // has one and a message is there. The second click further down needs that button.
  ASSERT_TRUE(waitUntil([&] { return login->loginButton() != nullptr && !posted.isEmpty(); }));
  EXPECT_EQ(posted.last(), QStringLiteral("Please confirm your email address before signing in."));
  EXPECT_EQ(notifier->state().status, TAuthenticationStatus::unauthenticated);

  // The link of the mail confirms the address; the retry sends what the field still shows.
  const QString token = backend->linkToken(QStringLiteral("signup"), email);
  ASSERT_FALSE(token.isEmpty());
  // The token comes from the mail and the verifier from the client that signed up; the function is
  // given both. The request goes straight to the backend, so the sign-in that follows still has to
  // be made through the form.
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/account-complete-signup"),
                             QJsonDocument(QJsonObject{{QStringLiteral("token"), token},
                                                       {QStringLiteral("code_verifier"), await(client->auth().signUpVerifier())}})
                                 .toJson())
                .status,
            200);
  login->loginButton()->click();
  ASSERT_TRUE(waitUntil([&] { return notifier->isAuthenticated(); })) << posted.join('\n').toStdString();
  EXPECT_EQ(notifier->state().user.email, email);
  // Waited for rather than read at once, because the address may be stored after the state has
  // turned authenticated.
  EXPECT_TRUE(waitUntil([&] { return m_settingsRepository->getLastLoginEmail() == email; }));
  EXPECT_TRUE(m_loginForm.state().password.isEmpty());
}

// A guest has the status authenticated too, so the status alone does not tell a guest from an
// account; isGuest does.
TEST_F(AccountPagesOnTheBackend, TheGuestButtonOpensAGuestSession) {
  auto* signIn = new TSignInPage(realDeps());
  show(signIn);
  signIn->view()->form()->guestButton()->click();
  ASSERT_TRUE(waitUntil([&] { return notifier->state().isGuest; }));
  EXPECT_EQ(notifier->state().status, TAuthenticationStatus::authenticated);
}

TEST_F(AccountPagesOnTheBackend, ForgotPasswordMailsTheResetLinkUnderTheLoadingOverlay) {
  const QString email = QStringLiteral("rita.reset@example.com");
  backend->createUser(email);
  // Calls the session directly, without a page. Comparing the whole list afterwards also proves
  // that no second message was posted.
  waitFor(session->resetPassword(email));
  EXPECT_EQ(posted, QStringList{QStringLiteral("Verification email sent.")});
  EXPECT_FALSE(backend->linkToken(QStringLiteral("recovery"), email).isEmpty());
  EXPECT_FALSE(loading->state().isGlobalLoading) << "the overlay goes once the request is done";
}

// Deleted on this device, the account's address is no longer offered: neither the remembered one the page
// pre-fills nor the one the form still holds from the sign-in; nor is anything else kept of it.
TEST_F(AccountPagesOnTheBackend, TheAddressOfAnAccountDeletedHereIsNoLongerOffered) {
  const QString email = QStringLiteral("dora.deleted@example.com");
  backend->createUser(email);
  // The fixture's form knows no database by itself. Without this link nothing would tell it of the
  // deletion, and it would go on holding the typed address.
  m_loginForm.followDeletedAccounts(*db);  // as the application's form does
  auto* signIn = new TSignInPage(realDeps());
  show(signIn);
  TLoginForm* login = signIn->view()->form();
  type(login->emailField(), email);
  type(login->passwordField(), QStringLiteral("password1"));
  login->loginButton()->click();
  // Both conditions matter: unless the address has really been remembered by now, the check for an
  // empty one at the end would pass without anything having been removed.
  ASSERT_TRUE(waitUntil([&] { return notifier->isAuthenticated() && m_settingsRepository->getLastLoginEmail() == email; }))
      << posted.join('\n').toStdString();
  // Copied while the account is signed in, because the flag is looked up by this id after the
  // session has ended.
  const QString id = notifier->state().user.id;
  // Sets a flag kept per user, so that the deletion has something of this account to clear.
  await(m_settingsRepository->setAskedCopyLocalData(id));

  // Shares the client, and with it the session of the user who just signed in.
  TBackendFunctions functions(client);
  await(functions.requestAccountDeletion());
  // Deletion takes two steps: the request sends a mail, and the token of its link completes it. No
  // sign-out is called here; the wait below expects the session to end as a result of the
  // deletion.
  await(functions.completeAccountDeletion(backend->linkToken(QStringLiteral("deletion"), email)));
  ASSERT_TRUE(waitUntil([&] { return !db->isSignedIn(); }, "the session ended"));
  EXPECT_EQ(m_settingsRepository->getLastLoginEmail(), "");
  EXPECT_FALSE(m_settingsRepository->hasAskedCopyLocalData(id));
  EXPECT_EQ(m_loginForm.state().email, "");
  // The first page is still open, so this checks that its field was emptied in place. The page
  // built next checks the pre-filling from the settings.
  EXPECT_EQ(login->emailField()->text(), "");
  auto* again = new TSignInPage(realDeps());
  show(again);
  EXPECT_EQ(again->view()->form()->emailField()->text(), "");
}

}  // namespace
