// The whole account flow against the backend stand-in: register, confirm through the mailed link, sign
// in, the roles arriving by synchronisation, sign out, guest mode, and a sign-in attempt while offline.
#include "accounts/accounts_fixture.h"
#include "data/powersync/powersync.database.h"

using S = TAuthenticationStatus;

TEST_F(AccountFlow, RegisterConfirmSignInSeeRolesSignOutAndContinueAsAGuest) {
  const QString email = QStringLiteral("flow@example.com");
  TLogCapture log;
  ASSERT_TRUE(waitUntil([&] { return posted.isEmpty() && current() == TAuthenticationState::signedOut(); }));

  await(notifier->register_(email, "password1", true));
  EXPECT_EQ(current(), TAuthenticationState::pendingVerification(email));

  // The mailed link's page finishes the registration, which opens the session.
  const QString token = backend->linkToken(QStringLiteral("signup"), email);
  ASSERT_FALSE(token.isEmpty());
  await(repository->completeSignup(token));
  ASSERT_TRUE(waitUntil([&] { return notifier->isAuthenticated(); }));
  await(notifier->logout());
  EXPECT_EQ(current(), TAuthenticationState::signedOut());

  ASSERT_TRUE(backend->grantRole(email, QStringLiteral("admin")));
  await(notifier->login(email, "password1"));
  EXPECT_TRUE(notifier->isAuthenticated());
  EXPECT_EQ(current().user.email, email);
  EXPECT_TRUE(ds->database()->isSyncedSchema());
  ASSERT_TRUE(waitUntil([&] { return current().isAdmin(); }));
  EXPECT_TRUE(current().hasAiChatAccess());
  EXPECT_EQ(settings->getLastLoginEmail(), email);

  // Offline, a sign-in attempt shows the message and leaves the open account as it is.
  connection->online = false;
  const TAuthenticationState signedIn = current();
  await(notifier->login(QStringLiteral("someone@example.com"), "password1"));
  EXPECT_EQ(posted, QStringList{"No internet connection. Please connect to the internet and try again."});
  EXPECT_EQ(current(), signedIn);
  EXPECT_TRUE(ds->isSignedIn());
  EXPECT_TRUE(ds->database()->isSyncedSchema());
  connection->online = true;

  await(notifier->logout());
  EXPECT_EQ(current(), TAuthenticationState::signedOut());
  EXPECT_FALSE(ds->isSignedIn());
  EXPECT_FALSE(ds->database()->isSyncedSchema());

  await(notifier->loginAsGuest());
  EXPECT_TRUE(waitUntil([&] { return current() == TAuthenticationState::guest(); }, "the guest"));

  // A guest who tries to sign in while offline stays a guest.
  connection->online = false;
  posted.clear();
  await(notifier->login(email, "password1"));
  EXPECT_EQ(posted.size(), 1);
  EXPECT_EQ(current(), TAuthenticationState::guest());
  EXPECT_FALSE(ds->isSignedIn());

  for (const TLogEntry& entry : log.entries()) {
    EXPECT_FALSE(entry.message.contains(email) || entry.error.contains(email)) << entry.message.toStdString();
  }
}

// The backend answers a sign-up of an address that has an account like any other; the owner gets a notice.
TEST_F(AccountFlow, ASignUpOfAnAddressWithAnAccountWaitsForTheMailLikeAnyOther) {
  const QString email = QStringLiteral("taken@example.com");
  backend->createUser(email);
  ASSERT_TRUE(waitUntil([&] { return posted.isEmpty() && current() == TAuthenticationState::signedOut(); }));
  await(notifier->register_(email, "another-secret", false));
  EXPECT_EQ(current(), TAuthenticationState::pendingVerification(email));
  EXPECT_TRUE(posted.isEmpty());
}
