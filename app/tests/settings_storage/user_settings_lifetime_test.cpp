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
  // The database thread takes its work in order: a long count ahead keeps the write running past the holder,
  // however late this thread gets to end it on a loaded machine.
  QFuture<QList<TRow>> busy = db->execute(QStringLiteral(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000000) SELECT count(*) FROM c"));
  QFuture<void> written = notifier->toggleNewsletter(false);
  ASSERT_FALSE(written.isFinished());
  notifier.reset();
  waitFor(written);
  EXPECT_TRUE(written.isCanceled());
  waitFor(busy);
  EXPECT_EQ(count("SELECT count(*) FROM user_settings WHERE newsletter_subscribed = 0"), 1);
}

}  // namespace
