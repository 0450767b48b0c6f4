// The user's row of switches: created on first read, the newest row wins, lenient reading of the switches;
// the state holder that follows the signed-in account's row.
#include "features/settings/data/user_settings.repository.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "settings_storage/storage_fixture.h"
#include "support/local_zone.h"

namespace {

// Runs the settings repository and its state holder against the test database and compares what
// they return with the rows that are stored. The fixture builds a new repository over the base
// fixture's database handle, so a test can prepare rows through that handle and read them back
// through the repository. Creation, the choice between several rows and the stream are tested on
// the repository; the holder is then driven through sign-out, sign-in and its two switches. The
// record's conversion from and to a row is tested last, without a database.
class UserSettingsTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    repository = std::make_shared<TUserSettingsRepository>(db);
  }
  std::shared_ptr<TUserSettingsRepository> repository;
};

TEST_F(UserSettingsTest, AUserWithoutARowGetsOneWithChatHistoryOnAndTheNewsletterAsGiven) {
  const TUserSettings created = await(repository->getOrCreateForCurrentUser(true));
  EXPECT_FALSE(created.id.isEmpty());
  EXPECT_EQ(created.userId, QString::fromLatin1(TPowerSyncDataSource::nilUserId));
  EXPECT_TRUE(created.aiChatHistoryEnabled);
  EXPECT_TRUE(created.newsletterSubscribed);
  // This call passes no newsletter choice and must still return the same record, newsletter on
  // included: an existing row is returned as it is, and the count below shows that no second one
  // was added.
  EXPECT_EQ(await(repository->getOrCreateForCurrentUser()), created);
  EXPECT_EQ(count("SELECT count(*) FROM user_settings"), 1);

  // The argument of copyWith sets the chat history switch; reading through the repository again
  // shows that the change reached the row and not just the copy.
  await(repository->updateUserSettings(created.copyWith(false)));
  EXPECT_FALSE(await(repository->getOrCreateForCurrentUser()).aiChatHistoryEnabled);
}

TEST_F(UserSettingsTest, TheNewestRowWinsForReadsAndTheStream) {
  const QString user = QString::fromLatin1(TPowerSyncDataSource::nilUserId);
  await(db->createRow("user_settings", {{"id", "old"}, {"user_id", user}, {"newsletter_subscribed", 1}}));
  // createRow stamps updated_at itself, so the first row is moved back to 2020 by hand. Without
  // this the order of the two rows would hang on both being created within moments of each other.
  await(db->execute("UPDATE user_settings SET updated_at = '2020-01-01T00:00:00.000' WHERE id = 'old'"));
  await(db->createRow("user_settings", {{"id", "new"}, {"user_id", user}, {"newsletter_subscribed", 0}}));
  // Another user's row is never read.
  await(db->createRow("user_settings", {{"id", "other"}, {"user_id", "o'brien"}, {"newsletter_subscribed", 1}}));

  EXPECT_EQ(await(repository->getOrCreateForCurrentUser()).id, "new");
  auto watch = repository->listenToUserSettings();
  QList<std::optional<TUserSettings>> seen;
  QObject::connect(watch.get(), &TUserSettingsWatch::userSettingsChanged, watch.get(),
                   [&](const std::optional<TUserSettings>& s) { seen << s; });
  ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
  ASSERT_TRUE(seen.last().has_value());
  EXPECT_EQ(seen.last()->id, "new");

  await(db->deleteAllRows("user_settings"));
  // Two values are expected in all: one for the newest row, then an empty optional once the table
  // holds no row for the user.
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.last(), std::nullopt);
}

// A row this device writes and one as the server stamps it (UTC, "Z"): the later one is the newest on any
// device clock, one after the other in either order (east of UTC the device once wrote later texts, west earlier).
TEST_F(UserSettingsTest, TheLaterOfTheDevicesRowAndTheServersRowIsTheNewest) {
  const QString user = QString::fromLatin1(TPowerSyncDataSource::nilUserId);
  const auto deviceRow = [&](const QString& id) {
    return await(db->createRow("user_settings", {{"id", id}, {"user_id", user}})).value("updated_at").toString();
  };
  const auto serverRow = [&](const QString& id) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Plain SQL is used here because createRow would put its own stamp on the row, and this one
    // has to carry the UTC text ending in "Z".
    await(db->execute("INSERT INTO user_settings (id, user_id, created_at, updated_at) VALUES (?, ?, ?, ?)", {id, user, stamp, stamp}));
    return stamp;
  };
  // Waits until the clock has passed the given stamp, since two rows of the same millisecond would
  // have no clear newest. The comparison is between moments, so it holds in any zone. A failed
  // ASSERT leaves only this lambda, not the test.
  const auto after = [](const QString& stamp) {
    const QDateTime written = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    ASSERT_TRUE(written.isValid()) << stamp.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > written; }, "a later moment"));
  };
  const auto newest = [&] {
    auto watch = repository->listenToUserSettings();
    // Empty means that the stream has not answered yet, while an empty string means that it
    // answered without a row; the wait below needs the two kept apart.
    std::optional<QString> seen;
    QObject::connect(watch.get(), &TUserSettingsWatch::userSettingsChanged, watch.get(),
                     [&](const std::optional<TUserSettings>& s) { seen = s ? s->id : QString(); });
    const QString read = await(repository->getOrCreateForCurrentUser()).id;
    EXPECT_TRUE(waitUntil([&] { return seen.has_value(); }, "the stream's row"));
    EXPECT_EQ(seen.value_or(QString()), read) << "the stream and the read agree";
    return read;
  };
  {
    // Kolkata is 5:30 ahead of UTC. A device row written at 12:00 UTC as local text would read
    // 17:30 and sort after a server row stamped seconds later, so the wrong row would win.
    const TLocalZone east("Asia/Kolkata");
    after(deviceRow("device-first"));
    serverRow("server-later");
    EXPECT_EQ(newest(), "server-later");
  }
  await(db->deleteAllRows("user_settings"));
  {
    // New York is four or five hours behind UTC. A device row written at 12:00 UTC as local text
    // would read 07:00 or 08:00 and sort before the server row that was written first.
    const TLocalZone west("America/New_York");
    after(serverRow("server-first"));
    deviceRow("device-later");
    EXPECT_EQ(newest(), "device-later");
  }
}

TEST_F(UserSettingsTest, TheHolderCreatesTheAccountsRowWithTheSignUpChoiceAndWritesTheSwitches) {
  // The promise is started but not finished, which keeps the holder waiting for the tables until
  // finish() is called. A QPromise cannot be copied, so the lambda shares it through a pointer.
  auto schema = std::make_shared<QPromise<void>>();
  schema->start();
  UserSettingsNotifier notifier({repository, [schema] { return schema->future(); }, [] { return readyFuture(true); }});

  // Signed out while the synchronised tables are awaited: nothing is created.
  TLogCapture log;
  notifier.rebuild(true);
  notifier.rebuild(false);
  schema->finish();
  // Work that the finished promise has queued gets its chance to run here; otherwise the checks
  // below could pass just because they came too early.
  drainEvents();
  EXPECT_FALSE(log.contains("Reading the user settings"));
  EXPECT_FALSE(notifier.state().settings);
  EXPECT_EQ(count("SELECT count(*) FROM user_settings"), 0);

  notifier.rebuild(true);
  ASSERT_TRUE(waitUntil([&] { return notifier.state().settings.has_value(); }));
  EXPECT_TRUE(notifier.state().settings->newsletterSubscribed);  // as agreed at sign-up
  EXPECT_TRUE(notifier.state().settings->aiChatHistoryEnabled);
  EXPECT_EQ(count("SELECT count(*) FROM user_settings"), 1);

  await(notifier.toggleNewsletter(false));
  await(notifier.toggleChatHistory(false));
  EXPECT_FALSE(notifier.state().settings->newsletterSubscribed);
  // The table is read directly, because the holder's state alone would not prove that the switches
  // were written.
  const auto stored = rows("SELECT newsletter_subscribed, ai_chat_history_enabled FROM user_settings");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().value("newsletter_subscribed").toInt(), 0);
  EXPECT_EQ(stored.first().value("ai_chat_history_enabled").toInt(), 0);

  // A failed read of the sign-up choice leaves the default off.
  await(db->deleteAllRows("user_settings"));
  UserSettingsNotifier failing({repository, {}, [] { return failedFuture<bool>(std::runtime_error("offline")); }});
  failing.rebuild(true);
  ASSERT_TRUE(waitUntil([&] { return failing.state().settings.has_value(); }));
  EXPECT_FALSE(failing.state().settings->newsletterSubscribed);
}

TEST(UserSettingsRecord, SwitchesAreReadLeniently) {
  // "0", 0 and false turn the chat history off against its default of on, and "T", 1 and "true"
  // turn the newsletter on against its default of off. "maybe" leaves the chat history on, just as
  // a missing value does.
  const struct {
    QVariant chatHistory;
    QVariant newsletter;
    bool expectedChatHistory;
    bool expectedNewsletter;
  } cases[] = {
      {"0", "T", false, true},     {0, 1, false, true},        {false, "true", false, true},
      {QVariant(), QVariant(), true, false}, {"maybe", " F ", true, false}, {2.5, "f", true, false},
  };
  for (const auto& c : cases) {
    QVariantMap row{{"id", "r"}, {"user_id", "u"}};
    // An invalid QVariant leaves the key out of the row, so that case tests a missing column and
    // not a null one.
    if (c.chatHistory.isValid()) row["ai_chat_history_enabled"] = c.chatHistory;
    if (c.newsletter.isValid()) row["newsletter_subscribed"] = c.newsletter;
    const TUserSettings read = TUserSettings::fromJson(row);
    EXPECT_EQ(read.aiChatHistoryEnabled, c.expectedChatHistory) << c.chatHistory.toString().toStdString();
    EXPECT_EQ(read.newsletterSubscribed, c.expectedNewsletter) << c.newsletter.toString().toStdString();
  }
  // The switches are written as the integers 0 and 1. The outer parentheses keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ((TUserSettings{"r", "u", false, true}.toJson()),
            (QVariantMap{{"id", "r"}, {"user_id", "u"}, {"ai_chat_history_enabled", 0}, {"newsletter_subscribed", 1}}));
  // The leniency ends at the switches: a row without user_id is refused.
  EXPECT_THROW(TUserSettings::fromJson({{"id", "r"}}), std::invalid_argument);
}

}  // namespace
