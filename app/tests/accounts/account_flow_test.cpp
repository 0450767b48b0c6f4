// The whole account flow against the backend stand-in: register, confirm through the mailed link, sign
// in, the roles arriving by synchronisation, sign out, guest mode, and a sign-in attempt while offline.
#include "accounts/accounts_fixture.h"
#include "data/crash_reporting/crash_reporting.h"
#include "data/powersync/powersync.database.h"
#include "data/secure_storage/secure_storage.data_source.h"
#include "data/supabase/secure_session_store.h"
#include "data/supabase/supabase.data_source.h"
#include "features/security/data/local_encryption_key.repository.h"
#include "features/security/data/user_encryption_key.repository.h"
#include "features/security/domain/local_encryption_health.service.h"
#include "support/backend_process.h"

using S = TAuthenticationStatus;

namespace {

// One client as start-up builds it, in the test's data folder, with the holder on top.
class AccountFlow : public WithBackend<::testing::Test> {
 protected:
  void SetUp() override {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    prefs = std::make_shared<TSharedPrefsDataSource>();
    await(prefs->initialize());
    settings = std::make_shared<TAppSettingsRepository>(prefs);
    secureStorage = std::make_shared<TSecureStorageDataSource>();
    await(secureStorage->initialize());
    supabase = std::make_shared<TSupabaseDataSource>(settings, connection);
    userKeys = std::make_shared<TUserEncryptionKeyRepository>(supabase, secureStorage);
    supabase->setUserEncryptionKeyRepository(userKeys);
    await(supabase->initialize(backend->url(), backend->anonKey(), std::make_shared<TSecureSessionStore>(secureStorage)));
    localKeys = std::make_shared<TLocalEncryptionKeyRepository>(secureStorage);
    localHealth = std::make_shared<TLocalEncryptionHealthService>(localKeys, secureStorage);
    ds = std::make_shared<TPowerSyncDataSource>(supabase, settings, connection, messages, userKeys, localHealth,
                                                secureStorage, localKeys);
    await(ds->initialize());
    repository = std::make_shared<TAuthenticationRepository>(ds);
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    err = std::make_shared<TErrorService>(messages);
    notifier = std::make_shared<AuthenticationNotifier>(repository, std::make_shared<TUserRoleRepository>(ds), err,
                                                        connection, settings);
    // As the application's listener does: the roles follow every change of the status or the guest flag.
    QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(), [this] {
      const auto& s = notifier->state();
      if (s.status == m_status && s.isGuest == m_guest) return;
      m_status = s.status;
      m_guest = s.isGuest;
      notifier->listenToUserRoles();
    });
  }
  void TearDown() override {
    notifier.reset();
    repository.reset();
    ds.reset();
    spin(50);
    setCrashReporting(nullptr);
  }
  const TAuthenticationState& current() const { return notifier->state(); }

  TTempDataDir dir;
  std::shared_ptr<TFakeConnection> connection = std::make_shared<TFakeConnection>();
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  std::shared_ptr<TSharedPrefsDataSource> prefs;
  std::shared_ptr<TAppSettingsRepository> settings;
  std::shared_ptr<TSecureStorageDataSource> secureStorage;
  std::shared_ptr<TSupabaseDataSource> supabase;
  std::shared_ptr<TUserEncryptionKeyRepository> userKeys;
  std::shared_ptr<TLocalEncryptionKeyRepository> localKeys;
  std::shared_ptr<TLocalEncryptionHealthService> localHealth;
  std::shared_ptr<TPowerSyncDataSource> ds;
  std::shared_ptr<TAuthenticationRepository> repository;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<AuthenticationNotifier> notifier;
  QStringList posted;

 private:
  S m_status = S::unauthenticated;
  bool m_guest = false;
};

}  // namespace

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
  spin(100);
  EXPECT_EQ(current(), TAuthenticationState::guest());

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
