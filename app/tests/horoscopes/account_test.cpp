// The horoscope repository and the list's start-up wait with an account on the backend stand-in: the live
// list follows a real sign-in and sign-out, account rows are sealed under the keyring the backend hands out,
// and a list start waits for that keyring.
#include "data/powersync/powersync.database.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/supabase.auth.h"
#include "data/supabase/supabase.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "horoscopes_fixture.h"
#include "support/backend_process.h"
#include "core/utils/app_paths.h"
#include "data/connection/connection.h"

class HoroscopesOfAnAccount : public WithBackend<::testing::Test> {
 protected:
  void SetUp() override {
    await(secureStorage->initialize());
    auto prefs = std::make_shared<TSharedPrefsDataSource>();
    await(prefs->initialize());
    auto settings = std::make_shared<TAppSettingsRepository>(prefs);
    client = std::make_shared<TSupabaseDataSource>(settings, std::make_shared<TConnection>());
    userKeys = std::make_shared<TUserEncryptionKeyRepository>(client, secureStorage);
    client->setUserEncryptionKeyRepository(userKeys);
    await(client->initialize(backend->url(), backend->anonKey(), std::make_shared<TMemorySessionStore>()));
    auto localKeys = std::make_shared<TLocalEncryptionKeyRepository>(secureStorage);
    auto localHealth = std::make_shared<TLocalEncryptionHealthService>(localKeys, secureStorage);
    encryption = std::make_shared<TEncryptionService>(userKeys, localKeys, localHealth);
    db = std::make_shared<TPowerSyncDataSource>(client, settings, nullptr, nullptr, userKeys, localHealth, secureStorage,
                                                localKeys);
    await(db->initialize());
    repository = std::make_shared<THoroscopeRepository>(db, TPowerSyncSession::over(db), encryption);
  }
  void TearDown() override {
    repository.reset();
    db.reset();
  }
  QList<TRow> rows(const QString& sql, const QVariantList& values = {}) { return await(db->execute(sql, values)); }

  TTempDataDir dir;
  std::shared_ptr<TSecureStorageDataSource> secureStorage = std::make_shared<TSecureStorageDataSource>();
  std::shared_ptr<TSupabaseDataSource> client;
  std::shared_ptr<TUserEncryptionKeyRepository> userKeys;
  std::shared_ptr<TEncryptionService> encryption;
  std::shared_ptr<TPowerSyncDataSource> db;
  std::shared_ptr<THoroscopeRepository> repository;
};

TEST_F(HoroscopesOfAnAccount, TheLiveListFollowsSignInAndOutAndAccountRowsAreSealedUnderTheKeyring) {
  const QString nil = QString::fromLatin1(TPowerSyncDataSource::nilUserId);
  await(repository->createHoroscope(makeHoroscope("Guest")));
  THoroscopeFeed feed(repository->listenToHoroscopes());
  ASSERT_TRUE(waitUntil([&] { return feed.names() == QStringList{"Guest"}; }));

  backend->createUser("list@example.com");
  await(TPowerSyncSession(*db).signIn("list@example.com", "password1"));
  const QString account = db->getUserId();
  ASSERT_NE(account, nil);
  ASSERT_TRUE(userKeys->hasKey());
  // The same subscription switches to the account's rows: none yet.
  ASSERT_TRUE(waitUntil([&] { return feed.deliveries.last().isEmpty(); }));

  const THoroscope secret = makeHoroscope("Xanthippe", TAstroDateTime(1911, 11, 11, 11, 11), "Asia/Kathmandu", "Oyelaran");
  await(repository->createHoroscope(secret));
  ASSERT_TRUE(waitUntil([&] { return feed.names() == QStringList{"Xanthippe"}; }));
  const THoroscope read = feed.deliveries.last().first();
  EXPECT_EQ(read.userId(), account);
  EXPECT_EQ(read.getFullName(), "Xanthippe Oyelaran");
  EXPECT_EQ(read.chartDataCacheKey(), secret.chartDataCacheKey());

  // Sealed under the user's key with the owner in the associated data: the device key does not open it.
  const TRow row = rows("SELECT * FROM horoscopes WHERE id = ?", {secret.id()}).first();
  EXPECT_EQ(row["user_id"], account);
  EXPECT_TRUE(row["name"].isNull());
  TRow asGuest = row;
  asGuest.insert("user_id", nil);
  EXPECT_NE(await(encryption->decryptHoroscopeRow(asGuest))["name"], "Xanthippe");

  // A list start after a restart finds no keyring in memory and waits until it is loaded.
  userKeys->clear();
  await(waitForHoroscopePrerequisites(db, userKeys));
  EXPECT_TRUE(userKeys->hasKey());

  // Signing out brings the guest's rows back to the same subscription; the account's rows stay sealed.
  await(TPowerSyncSession(*db).signOut());
  ASSERT_TRUE(waitUntil([&] { return feed.names() == QStringList{"Guest"}; }));
  db->database()->close();
  const QByteArray bytes = databaseFileBytes(TAppPaths::supportDir());
  ASSERT_GT(bytes.size(), 0);
  for (const char* plain : {"Xanthippe", "Oyelaran", "Kathmandu", "1911-11-11"}) EXPECT_FALSE(bytes.contains(plain)) << plain;
}
