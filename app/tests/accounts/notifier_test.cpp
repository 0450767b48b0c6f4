// The session's state holder over a scripted backend, a clock moved by hand and a scripted connectivity
// check: the user stream, sign-in with its checks and time-out, registration, guest mode, sign-out, the
// session check on resume, the roles watch and the filter of stream errors.
#include "accounts/accounts_fixture.h"
#include "core/errors/supabase.exceptions.h"
#include "core/errors/general_error.strings.h"

using S = TAuthenticationStatus;

namespace {

// Checks which states the holder publishes, which messages it posts and which calls reach the
// backend. A test scripts the answers of the backend and the connection, calls the holder, and
// waits for its future or for a state. Users and roles arrive asynchronously, so tests that expect
// no change first call rolesRoundTrip or awaitFirstUsers to let pending reads finish. The login
// time-out and the retry of the session check move only through clock->advance.
const QString kNotifierAda = QStringLiteral("7d2a4c1e-0000-4000-8000-000000000001");
// Login and registration must both show exactly this text when offline.
const QString kNoInternet = QStringLiteral("No internet connection. Please connect to the internet and try again.");

}  // namespace

class AuthenticationHolder : public AccountsTest {
 protected:
  // Starts the holder with Ada signed in (her session restored) and waits for the signed-in state.
  void startSignedIn() {
    // Set before start, so the first answer of the user stream is already Ada, as with a restored
    // session.
    backend->user = TScriptedSessionBackend::userFor("ada@example.com");
    start();
    ASSERT_TRUE(waitUntil([&] { return current().status == S::authenticated; }));
    // Drops what the start itself caused, so tests see only their own effects. Messages and the
    // connection's count are not reset here.
    published.clear();
    backend->calls.clear();
  }
};

TEST_F(AuthenticationHolder, StartsSignedOutAndFollowsTheUsersOfTheBackend) {
  grant(kNotifierAda, "tester");
  start();
  // Checked without waiting: the holder must have a defined state before the backend's first
  // answer.
  EXPECT_EQ(current(), TAuthenticationState::signedOut());
  backend->setUser(TScriptedSessionBackend::userFor("ada@example.com"));
  ASSERT_TRUE(waitUntil([&] { return current().status == S::authenticated; }));
  EXPECT_EQ(current().user.id, kNotifierAda);
  // No further wait after the status: the signed-in state has to arrive together with its roles,
  // or screens would briefly treat the user as having none.
  EXPECT_TRUE(current().hasAiChatAccess());
  EXPECT_TRUE(notifier->isAuthenticated());

  // An empty user is how the backend says that nobody is signed in.
  backend->setUser({});
  ASSERT_TRUE(waitUntil([&] { return current() == TAuthenticationState::signedOut(); }));
}

TEST_F(AuthenticationHolder, LoginChecksTheConnectionSignsInWithRolesAndRemembersTheEmailAsTyped) {
  grant(kNotifierAda, "admin");
  start();
  // Capturing starts after the holder does, so the lines are those of the login.
  TLogCapture log;
  // The leading space and the capital letters are deliberate. The sign-in must still find Ada,
  // while the remembered address keeps them.
  await(notifier->login(" Ada@Example.com", "secret12"));
  EXPECT_EQ(published.first(), TAuthenticationState::loading());
  EXPECT_EQ(current().status, S::authenticated);
  EXPECT_EQ(current().user.id, kNotifierAda);
  EXPECT_TRUE(current().isAdmin());
  // Login asks for the connection twice; the offline test below makes each of the two fail in
  // turn.
  EXPECT_EQ(connection->calls, 2);
  EXPECT_EQ(settings->getLastLoginEmail(), " Ada@Example.com");
  EXPECT_TRUE(posted.isEmpty());
  // Searching without regard to case catches the address as typed and in lower case.
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains("xample.com", Qt::CaseInsensitive)) << line.toStdString();
}

TEST_F(AuthenticationHolder, AnOfflineLoginShowsTheMessageAndChangesNothing) {
  // The first script fails at the first connection check. The second passes that one and fails at
  // the next, which proves that both checks come before the open session is touched.
  const QList<QList<bool>> answers = {{false}, {true, false}};
  for (const auto& script : answers) {
    SCOPED_TRACE(script.size());
    startSignedIn();
    const TAuthenticationState before = current();
    connection->answers = script;
    posted.clear();
    await(notifier->login("bo@example.com", "secret12"));
    EXPECT_EQ(posted, QStringList{kNoInternet});
    EXPECT_EQ(current(), before);  // the open session stays
    // Not even a signOut may have been called, or the user would lose a session to a login that
    // could not work.
    EXPECT_TRUE(backend->calls.isEmpty()) << backend->calls.join(",").toStdString();
    EXPECT_EQ(settings->getLastLoginEmail(), "");
    notifier.reset();
  }

  // Signed out before: signed out after.
  backend->user = {};
  // Assigning the user directly tells no stream, unlike setUser. The new repository is created
  // after that, so it has not seen Ada's session.
  repository = std::make_shared<TAuthenticationRepository>(backend, account, guestData, feedback);
  published.clear();
  start();
  // Otherwise the backend's first empty answer could arrive in the middle of the login and blur
  // the order of states.
  awaitFirstUsers();
  connection->online = false;
  await(notifier->login("bo@example.com", "secret12"));
  // Even an offline login enters the loading state, so it has to leave it again and return to
  // where it was.
  EXPECT_EQ(statuses(), (QList<S>{S::loading, S::unauthenticated}));
}

TEST_F(AuthenticationHolder, LoginWhileAnotherAccountIsOpenEndsItOnlyRightBeforeTheNewSignIn) {
  startSignedIn();
  await(notifier->login("bo@example.com", "secret12"));
  // The old session must end before the new one begins. Together with the offline test this fixes
  // the whole order: both connection checks, signOut, signIn.
  EXPECT_EQ(backend->calls, (QStringList{"signOut", "signIn"}));
  EXPECT_EQ(connection->calls, 2);
  EXPECT_EQ(current().user.email, "bo@example.com");
  // The old account's empty user does not end the loading state while the new sign-in runs.
  EXPECT_EQ(statuses(), (QList<S>{S::loading, S::authenticated}));
}

TEST_F(AuthenticationHolder, AFailedSignInShowsTheMappedErrorAndEndsSignedOut) {
  start();
  // The raw text has no full stop and the posted one does, so the comparison shows that the user
  // gets the application's own wording.
  backend->signInError = std::make_exception_ptr(
      TAuthException("Invalid login credentials", "400", "invalid_credentials", TAuthException::Kind::api));
  await(notifier->login("ada@example.com", "wrong"));
  EXPECT_EQ(posted, QStringList{"Invalid login credentials."});
  EXPECT_EQ(statuses(), (QList<S>{S::loading, S::unauthenticated}));
  // An address is remembered only after a sign-in that worked.
  EXPECT_EQ(settings->getLastLoginEmail(), "");
}

TEST_F(AuthenticationHolder, ASlowSignInTimesOutAfterTenSecondsAndStillSignsInWhenNobodyChoseOtherwise) {
  start();
  backend->holdSignIn = true;
  // The future is kept and not awaited, because it cannot finish while the backend holds the
  // sign-in.
  QFuture<void> login = notifier->login("ada@example.com", "secret12");
  // The connection checks run first, so time may move only once the sign-in has reached the
  // backend.
  ASSERT_TRUE(waitUntil([&] { return backend->calls.contains("signIn"); }));
  // Tests the exact limit: one millisecond short of it the state is still loading, and the last
  // millisecond ends it.
  clock->advance(AuthenticationNotifier::loginTimeoutMs - 1);
  EXPECT_EQ(current().status, S::loading);
  clock->advance(1);
  EXPECT_EQ(current(), TAuthenticationState::signedOut());

  // The time-out changed only the shown state and did not cancel the request, so its late success
  // still counts as long as the user has done nothing else.
  backend->finishHeldSignIn();
  await(login);
  EXPECT_EQ(current().status, S::authenticated);
  EXPECT_EQ(current().user.id, kNotifierAda);
  clock->advance(AuthenticationNotifier::loginTimeoutMs);  // a timer that already fired does nothing more
  EXPECT_EQ(current().status, S::authenticated);
}

TEST_F(AuthenticationHolder, ALateSignInDoesNotOverrideTheGuestSessionChosenMeanwhile) {
  start();
  backend->holdSignIn = true;
  QFuture<void> login = notifier->login("ada@example.com", "secret12");
  ASSERT_TRUE(waitUntil([&] { return backend->calls.contains("signIn"); }));
  // Runs into the time-out first, which takes the holder out of loading before the user turns to
  // guest mode.
  clock->advance(AuthenticationNotifier::loginTimeoutMs);
  await(notifier->loginAsGuest());
  EXPECT_EQ(current(), TAuthenticationState::guest());

  backend->finishHeldSignIn();  // the backend reports Ada, then the late success arrives
  await(login);
  // Two sign-outs are expected in all, the last of them for the session that Ada's late sign-in
  // opened. It runs after the login's future, so it needs its own wait.
  ASSERT_TRUE(waitUntil([&] { return backend->calls.count("signOut") == 2 && !backend->isSignedIn(); }, "the late session's end"));
  // Lets the role reads set off by Ada's brief session finish; a state wrongly published from them
  // would replace the guest.
  rolesRoundTrip();
  EXPECT_EQ(current(), TAuthenticationState::guest());
  EXPECT_FALSE(backend->isSignedIn());  // the late session was ended again
  EXPECT_EQ(backend->calls.count("signOut"), 2);
  // The repository has to forget Ada as well, or it would disagree with the guest state on screen.
  EXPECT_TRUE(repository->currentUser().isEmpty());
}

TEST_F(AuthenticationHolder, RegistrationWaitsForTheConfirmationWithTheTypedAddress) {
  start();
  awaitFirstUsers();  // the backend's first answer: nobody
  await(notifier->register_("new@example.com", "secret12", true));
  EXPECT_EQ(current(), TAuthenticationState::pendingVerification("new@example.com"));
  // Registration checks the connection once, where login does so twice.
  EXPECT_EQ(connection->calls, 1);
  EXPECT_TRUE(repository->currentUser().isEmpty());

  // The roles watch keeps a pending state pending; reset turns it into the signed-out state.
  notifier->listenToUserRoles();
  rolesRoundTrip();
  EXPECT_EQ(current().status, S::pendingVerification);
  await(notifier->reset());
  EXPECT_EQ(current(), TAuthenticationState::signedOut());

  // A backend that opens the session at once: the user stream brings the signed-in state.
  backend->confirmEmail = false;
  await(notifier->register_("ada@example.com", "secret12", false));
  ASSERT_TRUE(waitUntil([&] { return current().status == S::authenticated; }));

  // Offline: the message, and nothing else changes.
  connection->online = false;
  posted.clear();
  const TAuthenticationState before = current();
  await(notifier->register_("bo@example.com", "secret12", false));
  EXPECT_EQ(posted, QStringList{kNoInternet});
  // The whole state is compared, so a failed registration may not disturb Ada's open session.
  EXPECT_EQ(current(), before);
}

TEST_F(AuthenticationHolder, GuestModeEndsAnOpenAccountAndStaysAGuestThroughTheSignOutEvent) {
  startSignedIn();
  await(notifier->loginAsGuest());
  ASSERT_TRUE(waitUntil([&] { return current() == TAuthenticationState::guest(); }, "the guest"));
  rolesRoundTrip();  // the sign-out's empty user has been handled
  EXPECT_EQ(current(), TAuthenticationState::guest());
  EXPECT_FALSE(notifier->isAuthenticated());
  // The exact list shows that one sign-out was enough and that nothing signed in again.
  EXPECT_EQ(backend->calls, QStringList{"signOut"});

  // A failed sign-out reaches the caller and changes nothing.
  backend->setUser(TScriptedSessionBackend::userFor("ada@example.com"));
  ASSERT_TRUE(waitUntil([&] { return notifier->isAuthenticated(); }));
  backend->signOutError = std::make_exception_ptr(std::runtime_error("keyring wipe failed"));
  // The failure comes back through the future here, while logout posts a message for the same kind
  // of failure. Callers of loginAsGuest have to handle it themselves.
  EXPECT_EQ(failureOf(notifier->loginAsGuest()), "keyring wipe failed");
  EXPECT_EQ(current().user.id, kNotifierAda);
}

TEST_F(AuthenticationHolder, LogoutSignsOutAndASignOutThatDidNotHappenIsShownAndChangesNothing) {
  // The owner role counts as admin, which the wait for isAdmin below relies on.
  grant(kNotifierAda, "owner");
  startSignedIn();
  notifier->listenToUserRoles();
  ASSERT_TRUE(waitUntil([&] { return current().isAdmin(); }));
  await(notifier->logout());
  EXPECT_EQ(current(), TAuthenticationState::signedOut());
  EXPECT_FALSE(backend->isSignedIn());
  // Adding a row for the old user would wake a watch that was still running and put roles into the
  // signed-out state.
  grant(kNotifierAda, "tester");  // the roles watch ended with the session
  rolesRoundTrip();
  EXPECT_TRUE(current().roles.isEmpty());

  backend->setUser(TScriptedSessionBackend::userFor("ada@example.com"));
  ASSERT_TRUE(waitUntil([&] { return current().status == S::authenticated; }));
  // A translatable error, so its own text is what the user sees.
  backend->signOutError = std::make_exception_ptr(TTranslatableException(TGeneralErrorStrings::internal));
  posted.clear();
  await(notifier->logout());
  EXPECT_EQ(posted, QStringList{"An error occurred."});
  // The session did not end, so showing the signed-out state would be wrong.
  EXPECT_EQ(current().status, S::authenticated);
}

TEST_F(AuthenticationHolder, TheSessionCheckOnResumeSignsOutOnlyWhenTheBackendRefusesTheSession) {
  using K = TAuthException::Kind;
  // Only a clear refusal by the backend ends the session. Being offline, a 503 and a lost
  // connection say nothing about the session, so the user stays signed in and a retry is planned.
  // For "offline", for instance, a timer is pending after the check and no signOut is recorded.
  const struct {
    const char* name;
    bool online;
    std::exception_ptr refreshError;
    bool signedOut;
    bool retried;
  } cases[] = {
      {"valid", true, nullptr, false, false},
      {"offline", false, nullptr, false, true},
      {"refused", true, std::make_exception_ptr(TAuthException("Invalid Refresh Token: Already Used", "400", "session_not_found", K::api)),
       true, false},
      {"server failure", true, std::make_exception_ptr(TAuthException("Internal Server Error", "503", {}, K::api)), false, true},
      {"no answer", true, std::make_exception_ptr(TAuthException("Connection reset by peer", {}, {}, K::retryableFetch)), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startSignedIn();
    connection->online = c.online;
    backend->refreshError = c.refreshError;
    notifier->didChangeAppLifecycleState(TAppLifecycleState::resumed);
    // Each kind of case has its own sign that the check is over: a waiting timer, the signed-out
    // state, or, for a valid session, just the refresh call.
    ASSERT_TRUE(waitUntil([&] {
      if (c.retried) return clock->pending() > 0;
      if (c.signedOut) return current().status == S::unauthenticated;
      return backend->calls.contains("refreshSession");
    }, "the session check's outcome"));
    rolesRoundTrip();
    EXPECT_EQ(current().status, c.signedOut ? S::unauthenticated : S::authenticated);
    EXPECT_EQ(backend->calls.contains("signOut"), c.signedOut);
    // The check runs without the user asking for it, so even its failures stay silent.
    EXPECT_TRUE(posted.isEmpty());

    // The check runs again later when it got no answer.
    backend->refreshError = nullptr;
    connection->online = true;
    // Removes the first check's call, so a refreshSession found later can only come from the
    // timer.
    backend->calls.removeAll("refreshSession");
    clock->advance(AuthenticationNotifier::sessionRetryMs);
    // Waiting makes sense only where a retry is due. In the other cases draining the events is
    // enough for a stray retry to show up.
    if (c.retried) waitUntil([&] { return backend->calls.contains("refreshSession"); }, "the second check");
    drainEvents();
    EXPECT_EQ(backend->calls.contains("refreshSession"), c.retried);
    // Ends this round's holder, so the next round's user and errors reach only the new one.
    notifier.reset();
  }
}

TEST_F(AuthenticationHolder, ResumingWithoutAnAccountSessionChecksNothing) {
  start();
  awaitFirstUsers();
  notifier->didChangeAppLifecycleState(TAppLifecycleState::resumed);  // signed out
  await(notifier->loginAsGuest());
  notifier->didChangeAppLifecycleState(TAppLifecycleState::resumed);  // a guest
  // Starting again empties backend->calls, so the refreshSession check below covers the step to
  // inactive. The connection's count is not cleared by this helper.
  startSignedIn();
  notifier->didChangeAppLifecycleState(TAppLifecycleState::inactive);
  rolesRoundTrip();
  EXPECT_FALSE(backend->calls.contains("refreshSession"));
  // Without an account session there is nothing to check, so not even the connectivity question is
  // asked.
  EXPECT_EQ(connection->calls, 0);
}

TEST_F(AuthenticationHolder, TheRolesWatchFollowsTheUserAndShowsAnUnknownRole) {
  startSignedIn();
  notifier->listenToUserRoles();
  grant(kNotifierAda, "tester", "2026-01-01T10:00:00.000");
  ASSERT_TRUE(waitUntil([&] { return current().hasAiChatAccess(); }));
  EXPECT_FALSE(current().isAdmin());

  // A role the application does not know makes the whole read fail, so the message is shown and
  // the earlier list is kept instead of a partial one.
  grant(kNotifierAda, "superuser", "2026-02-01T10:00:00.000");
  // The row's insert and the change of its time reach the watch together or one after the other, each read
  // showing the message.
  ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, "the unknown role's message"));
  // Says that all posted texts are equal. One message or several both pass, because the number
  // depends on how many reads the watch made.
  EXPECT_EQ(posted.count(posted.first()), posted.size()) << posted.join(" | ").toStdString();
  EXPECT_TRUE(current().hasAiChatAccess());  // the last good list stays
  // Turning the unknown role into a known one makes the next read succeed, which shows that the
  // watch survived the failed ones.
  await(localDb->execute(QStringLiteral("UPDATE user_roles SET role = 'admin' WHERE role = 'superuser'")));
  ASSERT_TRUE(waitUntil([&] { return current().isAdmin(); }));
}

TEST_F(AuthenticationHolder, StreamErrorsAboutExpiredTokensOrTheNetworkAreNotShown) {
  using K = TAuthException::Kind;
  // Text, code or type is each enough to ignore an error: "JWT expired" has no code, "gone" is
  // known by refresh_token_not_found, and the last two ignored rows are network errors. The final
  // row matches none of these and has to be shown.
  const struct {
    const char* name;
    std::exception_ptr error;
    bool ignored;
  } cases[] = {
      {"expired", std::make_exception_ptr(TAuthException("JWT expired", "401", {}, K::api)), true},
      {"code", std::make_exception_ptr(TAuthException("gone", "400", "refresh_token_not_found", K::api)), true},
      {"invalid token", std::make_exception_ptr(TAuthException("Invalid Refresh Token: Revoked", "400", {}, K::api)), true},
      {"not found", std::make_exception_ptr(TAuthException("Refresh Token Not Found", "400", {}, K::api)), true},
      {"session gone", std::make_exception_ptr(TAuthException("refresh failed", "400", "session_not_found", K::api)), true},
      {"host lookup", std::make_exception_ptr(TSocketException("Host api.example.com not found")), true},
      {"no answer", std::make_exception_ptr(TAuthException::retryable(TTimeoutException(5000))), true},
      {"other", std::make_exception_ptr(std::runtime_error("Database is locked")), false},
  };
  start();
  for (const auto& c : cases) {
    // The filter is asked directly for each row; the stream below then shows that the holder
    // applies it.
    EXPECT_EQ(AuthenticationNotifier::isIgnoredUserStreamError(c.error), c.ignored) << c.name;
  }
  // The indices follow the table: 5 is the failed host lookup and 7 the database error. Adding a
  // row above them means changing both numbers.
  backend->failStream(cases[5].error);
  EXPECT_TRUE(posted.isEmpty());
  backend->failStream(cases[7].error);
  EXPECT_EQ(posted.size(), 1);
}
