// A sign-out and a sign-in again in the same run: the account's settings, read as soon as the session is there,
// wait for the account's tables; the guest tables stay the guest's, and there is nothing to offer for copying.
#include "features/settings/data/user_settings.repository.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "sync/sync_fixture.h"

#include <QTemporaryDir>

class SignInAgain : public WithBackend<::testing::Test> {
 protected:
  void TearDown() override { setGlobalContainer(nullptr); }
};

TEST_F(SignInAgain, TheAccountsSettingsNeverLandInTheGuestTables) {
  backend->createUser("again@example.com");
  QTemporaryDir folder;
  auto client = std::make_unique<TSyncClient>(folder.path(), *backend);
  UserSettingsNotifier settings(UserSettingsNotifier::Dependencies{
      std::make_shared<TUserSettingsRepository>(client->ds), [ds = client->ds] { return ds->waitForSyncedSchema(); }, {}});
  // As the application does: the settings start over as soon as the session is there, before the local
  // database has begun to connect.
  QObject::connect(&client->supabase->auth(), &TSupabaseAuth::authStateChanged, &settings, [&settings](const TAuthState& state) {
    if (state.event == TAuthChangeEvent::signedIn) settings.rebuild(true);
    if (state.event == TAuthChangeEvent::signedOut) settings.rebuild(false);
  });
  TLogCapture log;

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first sign-in" : "sign-in after a sign-out");
    await(TPowerSyncSession(*client->ds).signIn("again@example.com", "password1"));
    ASSERT_TRUE(waitUntil([&] { return settings.state().settings.has_value(); }, "the account's settings"));
    EXPECT_EQ(settings.state().settings->userId, client->ds->getUserId());
    EXPECT_TRUE(client->rows("SELECT id FROM inactive_local_user_settings").isEmpty());
    EXPECT_FALSE(await(client->ds->hasLocalData()));
    ASSERT_TRUE(waitUntil([&] { return await(client->ds->database()->pendingUploadCount()) == 0; }, "the settings uploaded"));
    await(TPowerSyncSession(*client->ds).signOut());
    EXPECT_TRUE(client->rows("SELECT id FROM user_settings").isEmpty()) << "guest tables after the sign-out";
  }
  EXPECT_FALSE(log.contains("User settings could not be read"));
}

// Guest data that is only settings is nothing to copy into an account.
TEST_F(SignInAgain, SettingsAloneAreNoLocalDataToCopy) {
  QTemporaryDir folder;
  auto client = std::make_unique<TSyncClient>(folder.path(), *backend);
  await(client->ds->createRow("user_settings", {{"id", "guest-settings"}, {"newsletter_subscribed", 1}}));
  EXPECT_FALSE(await(client->ds->hasLocalData()));
  await(client->ds->createRow("horoscope_filter_groups", {{"id", "guest-group"}}));
  EXPECT_TRUE(await(client->ds->hasLocalData()));
}
