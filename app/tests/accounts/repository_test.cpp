// The roles as the local table holds them, and the authentication repository's user and refusals over a
// scripted backend.
#include "accounts/accounts_fixture.h"
#include "core/errors/supabase.exceptions.h"

using ::testing::_;

namespace {

const QString kAda = QStringLiteral("7d2a4c1e-0000-4000-8000-000000000001");
const QString kBo = QStringLiteral("7d2a4c1e-0000-4000-8000-000000000002");

// Keeps the order of the list, which the comparisons below rely on.
QList<TUserRoleType> roleTypesOf(const QList<TUserRole>& list) {
  QList<TUserRoleType> types;
  for (const TUserRole& r : list) types << r.role;
  return types;
}

}  // namespace

// The rows go in as January, March, February, so neither insertion order nor alphabetical order,
// forwards or backwards, gives the expected owner, admin, tester. Bo's April row would come first
// if the user id were not part of the query.
TEST_F(AccountsTest, RolesAreReadNewestFirstForTheOneUserWithTheIdBound) {
  grant(kAda, "tester", "2026-01-01T10:00:00.000");
  grant(kAda, "owner", "2026-03-01T10:00:00.000");
  grant(kAda, "admin", "2026-02-01T10:00:00.000");
  grant(kBo, "admin", "2026-04-01T10:00:00.000");

  EXPECT_EQ(roleTypesOf(await(roles->getUserRoles(kAda))),
            (QList<TUserRoleType>{TUserRoleType::owner, TUserRoleType::admin, TUserRoleType::tester}));
  // An empty id gives an empty list, not a failure.
  EXPECT_TRUE(await(roles->getUserRoles(QString())).isEmpty());
  // A quote in the id is a value, never SQL.
  EXPECT_TRUE(await(roles->getUserRoles(kAda + "' OR '1'='1")).isEmpty());
  // Ada does hold admin, so this would turn true if the quoted part took effect as a condition.
  EXPECT_FALSE(await(roles->hasRole(kAda + "' OR '1'='1", TUserRoleType::admin)));

  EXPECT_TRUE(await(roles->hasRole(kAda, TUserRoleType::tester)));
  // The table has an owner row, but it is Ada's, so the answer must depend on the user as well as
  // on the role.
  EXPECT_FALSE(await(roles->hasRole(kBo, TUserRoleType::owner)));
}

// One unreadable role makes the watch emit failed instead of a list without that row, and the next
// good read is delivered as usual.
TEST_F(AccountsTest, AnUnknownRoleFailsTheWholeReadAndTheWatchGoesOnAfterIt) {
  grant(kAda, "admin", "2026-01-01T10:00:00.000");
  auto watch = roles->watchUserRoles(kAda);
  QList<QList<TUserRoleType>> delivered;
  int failures = 0;
  QObject::connect(watch.get(), &TUserRolesWatch::rolesChanged, watch.get(),
                   [&](const QList<TUserRole>& list) { delivered << roleTypesOf(list); });
  QObject::connect(watch.get(), &TUserRolesWatch::failed, watch.get(), [&](const std::exception_ptr&) { ++failures; });
  // The first list comes without any change to the table. It has to be in before the next grant,
  // so that the later counts belong to known changes.
  ASSERT_TRUE(waitUntil([&] { return delivered.size() == 1; }));
  EXPECT_EQ(delivered.first(), QList<TUserRoleType>{TUserRoleType::admin});

  grant(kAda, "Admin", "2026-02-01T10:00:00.000");  // letter case counts
  ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
  // A single read fails too, although the admin row beside the bad one is readable.
  EXPECT_FALSE(failureOf(roles->getUserRoles(kAda)).isEmpty());

  // Mends the row in place. Its February date stays, so tester comes before the admin of January
  // in the second list.
  await(localDb->execute(QStringLiteral("UPDATE user_roles SET role = 'tester' WHERE role = 'Admin'")));
  ASSERT_TRUE(waitUntil([&] { return delivered.size() == 2; }));
  EXPECT_EQ(delivered.last(), (QList<TUserRoleType>{TUserRoleType::tester, TUserRoleType::admin}));

  // Another user's role: the list stays as it was. A watch of that user's roles, which reruns on the same
  // change, shows when the change has been handled.
  auto other = roles->watchUserRoles(kBo);
  QList<QList<TUserRoleType>> otherDelivered;
  QObject::connect(other.get(), &TUserRolesWatch::rolesChanged, other.get(),
                   [&](const QList<TUserRole>& list) { otherDelivered << roleTypesOf(list); });
  // Bo has no role yet, so this first list is empty. Waiting for it also means that last() below
  // has an element to return.
  ASSERT_TRUE(waitUntil([&] { return otherDelivered.size() == 1; }, "the other user's first roles"));
  grant(kBo, "owner");
  ASSERT_TRUE(waitUntil([&] { return otherDelivered.last() == QList<TUserRoleType>{TUserRoleType::owner}; }, "the other user's role"));
  // Lets whatever is still queued for Ada's watch arrive before its last list is compared. Only
  // the content is checked, so a repeated delivery of the same list would pass.
  drainEvents();
  EXPECT_EQ(delivered.last(), (QList<TUserRoleType>{TUserRoleType::tester, TUserRoleType::admin}));
}

TEST_F(AccountsTest, TheRepositoryKeepsTheUserItLastLearntOf) {
  EXPECT_TRUE(repository->currentUser().isEmpty());
  await(repository->signIn("ada@example.com", "secret12"));
  EXPECT_EQ(repository->currentUser().id, kAda);

  // A registration that waits for its confirmation leaves the user as it was.
  await(repository->signUp("new@example.com", "secret12", false));
  EXPECT_EQ(repository->currentUser().id, kAda);

  backend->signOutError = std::make_exception_ptr(std::runtime_error("sign-out failed"));
  // The user is given up only once the backend's sign-out has succeeded; a failed one leaves Ada
  // current.
  EXPECT_FALSE(failureOf(repository->signOut()).isEmpty());
  EXPECT_EQ(repository->currentUser().id, kAda);
  backend->signOutError = nullptr;
  await(repository->signOut());
  EXPECT_TRUE(repository->currentUser().isEmpty());

  // Every value of the user stream becomes the current user before listeners hear of it.
  auto watch = repository->userStream();
  QString seen;
  // The slot reads currentUser() and not its own argument, because the order of the two updates is
  // what is being tested.
  QObject::connect(watch.get(), &TAuthenticationUserWatch::userChanged, watch.get(),
                   [&](const TUser&) { seen = repository->currentUser().id; });
  backend->setUser(TScriptedSessionBackend::userFor("bo@example.com"));
  // There is no wait here, so setUser() has to reach the listeners before it returns.
  EXPECT_EQ(seen, kBo);
}

TEST_F(AccountsTest, AccountOperationsRefuseWithoutAUserBeforeTheBackendIsCalled) {
  // Two resets are requested below, but only the one with an address may reach the account
  // service.
  EXPECT_CALL(*account, requestPasswordReset(_)).Times(1).WillOnce([] { return readyFuture(); });
  EXPECT_CALL(*account, requestEmailChange()).Times(0);
  EXPECT_CALL(*guestData, copyLocalDataToSynced()).Times(0);
  // The first deletion is refused and the second goes through, which makes one call in all.
  EXPECT_CALL(*account, requestAccountDeletion()).Times(1).WillOnce([] { return readyFuture(); });

  EXPECT_EQ(failureOf(repository->requestPasswordReset()), "No user logged in and no email provided");
  // An address given by the caller is enough; no user is needed.
  EXPECT_EQ(failureOf(repository->requestPasswordReset(QStringLiteral("ada@example.com"))), "");
  EXPECT_EQ(failureOf(repository->requestEmailChange()), "No user logged in");
  EXPECT_EQ(failureOf(repository->copyLocalDataToSynced()), "No user logged in");
  EXPECT_EQ(failureOf(repository->deleteAccount()), "No user logged in");  // the nil user id

  // Without a current user the data source's session decides whom a deletion is for.
  backend->user = TScriptedSessionBackend::userFor("ada@example.com");
  // The deletion now reaches the account service and uses up the single call expected above.
  EXPECT_EQ(failureOf(repository->deleteAccount()), "");
}

TEST_F(AccountsTest, OnlyARefusedRefreshMakesTheSessionInvalid) {
  // This expectation is verified and cleared before the sign-in, so it does not forbid the
  // refreshes of the table below.
  EXPECT_CALL(*backend, refreshSession()).Times(0);
  EXPECT_EQ(await(repository->validateSession()), TSessionValidity::invalid);  // nobody: nothing is asked
  ::testing::Mock::VerifyAndClearExpectations(backend.get());
  await(repository->signIn("ada@example.com", "secret12"));

  using K = TAuthException::Kind;
  // The status number alone does not decide: 400 and 401 end the session in these rows, while 429
  // counts as unreachable like 500, a refused connection or an unrelated exception.
  const struct {
    const char* name;
    std::exception_ptr error;
    TSessionValidity expected;
  } cases[] = {
      {"refreshed", nullptr, TSessionValidity::valid},
      {"refresh token unknown",
       std::make_exception_ptr(TAuthException("Invalid Refresh Token: Refresh Token Not Found", "400", "session_not_found", K::api)),
       TSessionValidity::invalid},
      {"token rejected", std::make_exception_ptr(TAuthException("invalid JWT", "401", "bad_jwt", K::api)), TSessionValidity::invalid},
      {"no session", std::make_exception_ptr(TAuthException("Auth session missing!", "400", {}, K::sessionMissing)),
       TSessionValidity::invalid},
      {"server failure", std::make_exception_ptr(TAuthException("Internal error", "500", {}, K::api)), TSessionValidity::unreachable},
      {"rate limit", std::make_exception_ptr(TAuthException("Too many requests", "429", "over_request_rate_limit", K::api)),
       TSessionValidity::unreachable},
      {"no answer", std::make_exception_ptr(TAuthException("Connection refused", {}, {}, K::retryableFetch)),
       TSessionValidity::unreachable},
      {"other failure", std::make_exception_ptr(std::runtime_error("boom")), TSessionValidity::unreachable},
  };
  // All rows share one sign-in. An invalid answer must not stick: "server failure" follows an
  // invalid row and is still expected to be unreachable.
  for (const auto& c : cases) {
    backend->refreshError = c.error;
    EXPECT_EQ(await(repository->validateSession()), c.expected) << c.name;
  }
}
