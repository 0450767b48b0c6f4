// The two health services: the flags from the counts, the samples at start, and the repairs (deleting rows
// that no longer open, resetting the guest data).
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/supabase.auth.h"
#include "core/app_settings/app_settings.repository.h"
#include "data/security/domain/local_encryption.backfill.h"
#include "data/data_providers.h"
#include "security_fixture.h"
#include "data/connection/connection.h"

#include <QJsonDocument>
#include <QJsonObject>

TEST(EncryptionHealthFlags, FollowTheShareOfFailures) {
  const struct {
    int attempts;
    int failures;
    bool mostlyFailing;
    bool partial;
  } cases[] = {
      {10, 8, true, false}, {10, 10, true, false}, {20, 1, false, true}, {10, 1, false, false},
      {10, 7, false, false}, {10, 0, false, false}, {0, 0, false, false},
  };
  for (const auto& c : cases) {
    TLocalEncryptionHealthService health(std::make_shared<TLocalEncryptionKeyRepository>(
                                             std::make_shared<TSecureStorageDataSource>(std::make_shared<TFakeSecureStore>())),
                                         std::make_shared<TSecureStorageDataSource>(std::make_shared<TFakeSecureStore>()));
    for (int i = 0; i < c.attempts; ++i)
      health.recordAttempt(i < c.failures ? TDecryptStatus::invalid_mac : TDecryptStatus::ok);
    EXPECT_EQ(health.attempts(), c.attempts);
    EXPECT_EQ(health.failures(), c.failures);
    EXPECT_EQ(health.mostlyFailing(), c.mostlyFailing) << c.failures << "/" << c.attempts;
    EXPECT_EQ(health.partial(), c.partial) << c.failures << "/" << c.attempts;
  }
}

class LocalHealth : public GuestDatabase {
 protected:
  void SetUp() override {
    GuestDatabase::SetUp();
    open();
  }
  int count(const QString& table) { return rows("SELECT count(*) AS n FROM " + table).first()["n"].toInt(); }
  // Seals a value of one row under the associated data of another, so that it no longer opens.
  void misplace(const QString& table, const QString& column, const QString& id, const QString& otherId) {
    const QString moved = rows("SELECT " + column + " FROM " + table + " WHERE id = ?", {otherId}).first()[column].toString();
    await(db->execute("UPDATE " + table + " SET " + column + " = ? WHERE id = ?", {moved, id}));
  }
};

TEST_F(LocalHealth, TheStartSamplesTheGuestDataAndSetsOnlyTheFlags) {
  storeHoroscope("h1", "Ada");
  storeHoroscope("h2", "Grace");
  misplace("horoscopes", "name_enc", "h1", "h2");  // 1 of 18 values fails
  await(localHealth->runStartupSanityCheck(*db, db.get()));
  EXPECT_TRUE(localHealth->partial());
  EXPECT_FALSE(localHealth->mostlyFailing());
  EXPECT_EQ(localHealth->attempts(), 0);  // the counters keep counting the run's own openings
  // The next counted opening recomputes the flags from the counters alone.
  localHealth->recordAttempt(TDecryptStatus::ok);
  EXPECT_FALSE(localHealth->partial());
}

TEST_F(LocalHealth, TheLocalStartRunsTheBackfillThenTheCheck) {
  storeHoroscope("h1", "Ada");
  await(db->createRow("horoscopes", {{"id", "h2"}, {"name", "Plain"}}));
  // A new device key: the sealed row no longer opens, the plain one is sealed by the backfill at the next start.
  store->entries.remove("local_encryption_key_v1");
  store->entries.remove(TLocalEncryptionBackfill::markerEntry);
  auto next = std::make_shared<TPowerSyncDataSource>(nullptr, settings, nullptr, nullptr, userKeys, localHealth,
                                                     secureStorage, localKeys);
  await(next->initialize());
  EXPECT_EQ(store->entries.value(TLocalEncryptionBackfill::markerEntry), "true");
  EXPECT_TRUE(localHealth->mostlyFailing());  // 9 of 10 sampled values fail
  EXPECT_EQ(await(encryption->decryptHoroscopeRow(rows("SELECT * FROM horoscopes WHERE id = 'h2'").first()))["name"], "Plain");
}

TEST_F(LocalHealth, DeletingInaccessibleDataRemovesWholeRowsThatDoNotOpen) {
  storeHoroscope("h1", "Ada");
  storeHoroscope("h2", "Grace");
  storeHoroscope("h3", "Hedy");
  misplace("horoscopes", "latitude_enc", "h1", "h2");
  await(db->createRow("horoscopes", {{"id", "h4"}, {"name_enc", ""}, {"last_name_enc", "\\x"}}));  // nothing sealed
  await(db->createRow("chats", {{"id", "c1"}, {"title_enc", await(encryption->encryptChatTitle("c2", QStringLiteral("t"), "00000000-0000-0000-0000-000000000000"))}}));
  await(db->createRow("messages", {{"id", "m1"}, {"content_enc", await(encryption->encryptMessageContent(QStringLiteral("hi"), "m1", "00000000-0000-0000-0000-000000000000"))}}));
  localHealth->recordAttempt(TDecryptStatus::invalid_mac);

  TLogCapture log;
  EXPECT_EQ(await(localHealth->deleteInaccessibleData()), 2);
  EXPECT_EQ(rows("SELECT id FROM horoscopes ORDER BY id").size(), 3);
  EXPECT_TRUE(rows("SELECT id FROM horoscopes WHERE id = 'h1'").isEmpty());
  EXPECT_EQ(count("chats"), 0);
  EXPECT_EQ(count("messages"), 1);
  EXPECT_EQ(localHealth->attempts(), 0);
  EXPECT_FALSE(localHealth->mostlyFailing());
  EXPECT_TRUE(log.lines().contains("data|DEBUG|Deleting inaccessible row: h1 from horoscopes"));
  EXPECT_TRUE(log.lines().contains("data|DEBUG|Deleted 2 inaccessible rows"));
  EXPECT_EQ(await(localHealth->deleteInaccessibleData()), 0);
}

class TDeletingHealth : public TEncryptionHealth {
 public:
  using TEncryptionHealth::Deletion;
  using TEncryptionHealth::deleteFailingRows;
};

TEST_F(LocalHealth, AHealthCheckThatGoesWhileItsDeletionRunsEndsItCancelled) {
  storeHoroscope("h1", "Ada");
  storeHoroscope("h2", "Grace");
  misplace("horoscopes", "latitude_enc", "h1", "h2");
  auto health = std::make_unique<TDeletingHealth>();
  // The database thread takes its work in order: a long count ahead keeps the deletion waiting past its service,
  // however late this thread gets to end it on a loaded machine.
  QFuture<QList<TRow>> busy = db->execute(QStringLiteral(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000000) SELECT count(*) FROM c"));
  QFuture<TDeletingHealth::Deletion> deletion = health->deleteFailingRows(*db, {}, deviceId(), QStringLiteral("Deleting: "));
  ASSERT_FALSE(deletion.isFinished());
  health.reset();
  EXPECT_TRUE(waitFor(deletion).isCanceled());
  waitFor(busy);
  EXPECT_EQ(count("horoscopes"), 2);
}

TEST_F(LocalHealth, ResettingDeletesGuestDataKeyIdAndMarker) {
  storeHoroscope("h1", "Ada");
  const QString before = deviceId();
  localHealth->recordAttempt(TDecryptStatus::invalid_mac);
  await(localHealth->resetLocalData());
  EXPECT_EQ(count("horoscopes"), 0);
  EXPECT_FALSE(store->entries.contains("local_encryption_key_v1"));
  EXPECT_FALSE(store->entries.contains(TLocalEncryptionBackfill::markerEntry));
  EXPECT_EQ(localHealth->attempts(), 0);
  EXPECT_FALSE(localHealth->mostlyFailing());
  await(localKeys->ensureInitialized());
  EXPECT_NE(deviceId(), before);

  // A failure is logged and passed on.
  setGlobalContainer(nullptr);
  TLogCapture log;
  EXPECT_FALSE(failureOf(localHealth->resetLocalData()).isEmpty());
  EXPECT_TRUE(log.contains("Failed to reset local data: "));
}

// ---- The signed-in user's data

class UserHealth : public WithBackend<GuestDatabase> {
 protected:
  // An account signed in on a database in synced mode; the keyring comes from the backend at sign-in.
  void signIn(const QString& email) {
    client = std::make_shared<TSupabaseDataSource>(settings, std::make_shared<TConnection>());
    userKeys = std::make_shared<TUserEncryptionKeyRepository>(client, secureStorage);
    client->setUserEncryptionKeyRepository(userKeys);
    userHealth = std::make_shared<TUserEncryptionHealthService>(userKeys);
    encryption = std::make_shared<TEncryptionService>(userKeys, localKeys, localHealth);
    await(client->initialize(backend->url(), backend->anonKey(), std::make_shared<TMemorySessionStore>()));
    backend->createUser(email);
    await(client->signIn(email, "password1"));
    await(settings->setSyncEnabled(true));
    db = std::make_shared<TPowerSyncDataSource>(client, settings, nullptr, nullptr, userKeys, localHealth, secureStorage,
                                                localKeys);
    await(db->initialize());
    setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
        powerSyncDataSourceProvider.overrideWith(db)}));
  }
  QString userId() const { return client->getUserId(); }
  void storeAccountHoroscope(const QString& id) {
    await(db->createRow("horoscopes", await(encryption->buildEncryptedHoroscopeRow({.id = id, .name = "Ada", .userId = userId()}))));
  }

  std::shared_ptr<TSupabaseDataSource> client;
};

TEST_F(UserHealth, WithoutContainerOrSignedInUserOnlyTheKeyIsLookedAt) {
  // Before start-up made the container.
  store->entries.insert("encryption_keyring_v1_u1", R"({"current":1,"keys":{"1":"MTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTE="}})");
  await(userKeys->loadFromSecureStorage("u1"));
  await(userHealth->runStartupSanityCheck());
  EXPECT_TRUE(userHealth->keyAvailable());
  EXPECT_FALSE(userHealth->partial() || userHealth->mostlyFailing());

  // A guest: nobody to check.
  open();
  TLogCapture log;
  await(userHealth->runStartupSanityCheck());
  EXPECT_FALSE(userHealth->keyAvailable());
  EXPECT_TRUE(log.contains("runStartupSanityCheck: nobody is signed in"));
  EXPECT_EQ(await(userHealth->deleteInaccessibleData()), 0);
}

TEST_F(UserHealth, SamplesTheAccountDataWithEveryKeyOfTheKeyring) {
  signIn("health@example.com");
  storeAccountHoroscope("h1");
  storeAccountHoroscope("h2");
  storeAccountHoroscope("h3");
  // h3 gets a value of h2: it does not open.
  const QString moved = rows("SELECT name_enc FROM horoscopes WHERE id = 'h2'").first()["name_enc"].toString();
  await(db->execute("UPDATE horoscopes SET name_enc = ? WHERE id = 'h3'", {moved}));

  // A key rotation: version 2 becomes current; the rows sealed under version 1 stay readable.
  const QByteArray v1 = *userKeys->key();
  const QByteArray v2(32, '2');
  store->entries.insert("encryption_keyring_v1_" + userId(),
                        QString::fromUtf8(QJsonDocument(QJsonObject{{"current", 2},
                                                                    {"keys", QJsonObject{{"1", QString::fromLatin1(v1.toBase64())},
                                                                                         {"2", QString::fromLatin1(v2.toBase64())}}}})
                                              .toJson()));
  userKeys->clear();
  TLogCapture log;
  await(userHealth->runStartupSanityCheck());
  EXPECT_EQ(userKeys->currentVersion(), 2);  // loaded from the cache
  EXPECT_TRUE(userHealth->keyAvailable());
  EXPECT_TRUE(log.lines().contains("data|INFO|runStartupSanityCheck: keyAvailable=true (uid=" + userId().left(8) + "…)"));
  // Per row: name, location, timezone, time_stamp, latitude, longitude and the two flags are sealed.
  EXPECT_EQ(userHealth->attempts(), 24);
  EXPECT_EQ(userHealth->failures(), 1);
  EXPECT_TRUE(userHealth->partial());

  TLogCapture deletion;
  EXPECT_EQ(await(userHealth->deleteInaccessibleData()), 1);
  EXPECT_EQ(rows("SELECT id FROM horoscopes ORDER BY id").size(), 2);
  EXPECT_TRUE(deletion.lines().contains("data|DEBUG|Deleting inaccessible synced row: h3 from horoscopes"));
  EXPECT_EQ(userHealth->attempts(), 0);
  EXPECT_FALSE(userHealth->partial());

  for (const QByteArray& key : {v1, v2}) {
    EXPECT_FALSE(loggedText(log).contains(QString::fromLatin1(key.toBase64())));
    EXPECT_FALSE(loggedText(log).contains(QString::fromLatin1(key.toHex())));
  }
}
