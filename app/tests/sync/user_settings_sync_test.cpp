// An account's switches of the account and assistant chat settings reach the backend and its other devices.
#include "features/settings/data/user_settings.repository.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "sync/sync_fixture.h"

#include <QTemporaryDir>

namespace {

class UserSettingsSync : public WithBackend<::testing::Test> {
 protected:
  // Clears the global container after each test, so nothing that a test's clients left in it is
  // still reachable from the next test.
  void TearDown() override { setGlobalContainer(nullptr); }

  // Builds a settings notifier over one client's local database. The schema callback holds its own
  // copy of client.ds, not a reference to the client. The settings are still empty when this
  // returns, so callers wait for state().settings before they read a switch.
  static std::unique_ptr<UserSettingsNotifier> settingsOf(TSyncClient& client) {
    auto notifier = std::make_unique<UserSettingsNotifier>(UserSettingsNotifier::Dependencies{
        std::make_shared<TUserSettingsRepository>(client.ds), [ds = client.ds] { return ds->waitForSyncedSchema(); },
        {}});
    notifier->rebuild(true);
    return notifier;
  }
  // True only when the server holds exactly one settings row for the account and its column
  // matches. No row counts as a failure even when false is expected, so an upload that has not
  // arrived cannot pass as a switch turned off.
  static bool serverSwitch(const TBackendProcess& backend, TSyncClient& client, const char* column, bool expected) {
    const auto rows = client.serverRows(backend, "user_settings");
    return rows.size() == 1 && rows.first()[QString::fromLatin1(column)].toVariant().toBool() == expected;
  }
};

TEST_F(UserSettingsSync, TheNewsletterAndChatHistorySwitchesReachTheBackendAndAnotherDevice) {
  backend->createUser("switches@example.com");
  QTemporaryDir folderA, folderB;
  auto a = std::make_unique<TSyncClient>(folderA.path(), *backend);
  await(TPowerSyncSession(*a->ds).signIn("switches@example.com", "password1"));
  await(a->ds->waitForInitialSync());
  auto settings = settingsOf(*a);
  ASSERT_TRUE(waitUntil([&] { return settings->state().settings.has_value(); }));
  // The starting values are off and on. Each toggle below moves its switch away from them, so the
  // values found later on the server and on the second device cannot be mere defaults.
  EXPECT_FALSE(settings->state().settings->newsletterSubscribed);
  EXPECT_TRUE(settings->state().settings->aiChatHistoryEnabled);

  await(settings->toggleNewsletter(true));
  await(settings->toggleChatHistory(false));
  EXPECT_TRUE(settings->state().settings->newsletterSubscribed);
  ASSERT_TRUE(waitUntil([&] {
    return serverSwitch(*backend, *a, "newsletter_subscribed", true) &&
           serverSwitch(*backend, *a, "ai_chat_history_enabled", false);
  }));

  // Another device of the account reads the same row, and its change comes back.
  auto b = std::make_unique<TSyncClient>(folderB.path(), *backend);
  await(TPowerSyncSession(*b->ds).signIn("switches@example.com", "password1"));
  await(b->ds->waitForInitialSync());
  auto other = settingsOf(*b);
  ASSERT_TRUE(waitUntil([&] { return other->state().settings.has_value() && other->state().settings->newsletterSubscribed; }));
  // Needs no wait of its own: both switches were on the server in a single row before this device
  // signed in.
  EXPECT_FALSE(other->state().settings->aiChatHistoryEnabled);
  await(other->toggleNewsletter(false));
  EXPECT_TRUE(waitUntil([&] {
    return settings->state().settings && !settings->state().settings->newsletterSubscribed;
  }));
  // The notifiers go first, while both clients they read from still exist.
  other.reset();
  settings.reset();
}

}  // namespace
