// The user settings' holder may go while a write of its switches runs: the write ends, nothing continues in
// the holder that went.
#include "features/settings/data/user_settings.repository.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "settings_storage/storage_fixture.h"

namespace {

class UserSettingsHolderLifetime : public StorageTest {};

TEST_F(UserSettingsHolderLifetime, TheHolderMayGoWhileASwitchIsWritten) {
  auto repository = std::make_shared<TUserSettingsRepository>(db);
  auto notifier = std::make_unique<UserSettingsNotifier>(
      UserSettingsNotifier::Dependencies{repository, {}, [] { return readyFuture(true); }});
  notifier->rebuild(true);
  ASSERT_TRUE(waitUntil([&] { return notifier->state().settings.has_value(); }, "the account's row"));
  QFuture<void> written = notifier->toggleNewsletter(false);
  notifier.reset();
  waitFor(written);
  EXPECT_TRUE(written.isCanceled());
  EXPECT_EQ(count("SELECT count(*) FROM user_settings WHERE newsletter_subscribed = 0"), 1);
}

}  // namespace
