// The two key stores: the device key and id in the secure store, and the user keyring fetched from the
// backend (scripted answers and the real stand-in) and cached per user.
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/supabase.auth.h"
#include "core/app_settings/app_settings.repository.h"
#include "security_fixture.h"
#include "support/scripted_server.h"
#include "data/connection/connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QString hexText(const QByteArray& bytes) { return QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex()); }
const QByteArray keyA(32, 'a');
const QByteArray keyB(32, 'b');
const QByteArray keyC(32, 'c');

QString json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

}  // namespace

// ---- Device key

class DeviceKey : public ::testing::Test {
 protected:
  std::shared_ptr<TLocalEncryptionKeyRepository> repository() {
    return std::make_shared<TLocalEncryptionKeyRepository>(std::make_shared<TSecureStorageDataSource>(store));
  }
  std::shared_ptr<TFakeSecureStore> store = std::make_shared<TFakeSecureStore>();
};

TEST_F(DeviceKey, FirstStartMakesKeyAndIdLaterStartsReadThemBack) {
  auto first = repository();
  await(first->ensureInitialized());
  ASSERT_TRUE(first->deviceKey() && first->deviceId());
  EXPECT_EQ(first->deviceKey()->size(), 32);
  EXPECT_EQ(store->entries.value("local_encryption_key_v1"), b64(*first->deviceKey()));
  const QUuid id(*first->deviceId());
  EXPECT_EQ(id.version(), QUuid::Random);
  EXPECT_EQ(*first->deviceId(), id.toString(QUuid::WithoutBraces));  // canonical lower case
  EXPECT_EQ(store->writes, 2);

  auto second = repository();
  await(second->ensureInitialized());
  EXPECT_EQ(second->deviceKey(), first->deviceKey());
  EXPECT_EQ(second->deviceId(), first->deviceId());
  EXPECT_EQ(store->writes, 2);
}

TEST_F(DeviceKey, StoredKeyOfAnotherLengthFailsAfterLogging) {
  store->entries.insert("local_encryption_key_v1", b64(QByteArray(16, 'k')));
  auto keys = repository();
  TLogCapture log;
  EXPECT_EQ(failureOf(keys->ensureInitialized()), "Invalid local key length: 16");
  EXPECT_TRUE(log.lines().contains("data|ERROR|Failed to initialize local encryption key: Invalid local key length: 16"));
  EXPECT_EQ(store->entries.value("local_encryption_key_v1"), b64(QByteArray(16, 'k')));
  EXPECT_FALSE(keys->deviceKey());
}

TEST_F(DeviceKey, AFailedReadNeverMakesANewKey) {
  // A locked secret service must not look like a first start: a new key would lock the guest out for good.
  for (bool stored : {false, true}) {
    store->entries.clear();
    if (stored) store->entries.insert("local_encryption_key_v1", b64(keyA));
    store->failReads = true;
    store->writes = 0;
    auto keys = repository();
    TLogCapture log;
    EXPECT_EQ(failureOf(keys->ensureInitialized()), "the secret service is locked");
    EXPECT_EQ(store->writes, 0);
    EXPECT_FALSE(keys->deviceKey());
    EXPECT_TRUE(log.contains("Failed to initialize local encryption key: the secret service is locked"));
  }
  // Once the store answers again, the existing key is found.
  store->failReads = false;
  auto keys = repository();
  await(keys->ensureInitialized());
  EXPECT_EQ(keys->deviceKey(), keyA);
}

TEST_F(DeviceKey, OverlappingFirstCallsMakeOneKey) {
  store->delayMs = 5;  // every read answers on a later turn, so both calls would see an empty store
  auto keys = repository();
  auto first = keys->ensureInitialized();
  auto second = keys->ensureInitialized();
  await(first);
  await(second);
  EXPECT_EQ(store->writes, 2);  // one key, one id
  EXPECT_EQ(store->entries.value("local_encryption_key_v1"), b64(*keys->deviceKey()));
}

TEST_F(DeviceKey, ClearDeletesBothSoTheNextCallMakesNewOnes) {
  auto keys = repository();
  await(keys->ensureInitialized());
  const auto oldKey = keys->deviceKey();
  const auto oldId = keys->deviceId();
  await(keys->clear());
  EXPECT_FALSE(keys->deviceKey());
  EXPECT_FALSE(keys->deviceId());
  EXPECT_TRUE(store->entries.isEmpty());
  await(keys->ensureInitialized());
  EXPECT_NE(keys->deviceKey(), oldKey);
  EXPECT_NE(keys->deviceId(), oldId);
}

// ---- User keyring: answers of the key function

namespace {

struct TKeyringAgainst {
  std::unique_ptr<TScriptedServer> server;
  std::shared_ptr<TSupabaseDataSource> backend;
  std::shared_ptr<TFakeSecureStore> store = std::make_shared<TFakeSecureStore>();
  std::shared_ptr<TUserEncryptionKeyRepository> keyring;
};

// A client of the scripted server; with a user id, it starts with that user's stored session.
TKeyringAgainst against(QList<TScriptedAnswer> script, const QString& signedInUserId = {}) {
  TKeyringAgainst k;
  k.server = std::make_unique<TScriptedServer>(std::move(script));
  k.backend = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
  auto sessions = std::make_shared<TMemorySessionStore>();
  if (!signedInUserId.isEmpty())
    waitFor(sessions->save(json({{"access_token", "token"}, {"user", QJsonObject{{"id", signedInUserId}, {"email", "a@b.c"}}}})));
  waitFor(k.backend->initialize(k.server->url(), QStringLiteral("public-key"), sessions));
  k.keyring = std::make_shared<TUserEncryptionKeyRepository>(k.backend, std::make_shared<TSecureStorageDataSource>(k.store));
  k.backend->setUserEncryptionKeyRepository(k.keyring);
  return k;
}

TScriptedAnswer answer(const QJsonObject& body, int status = 200) {
  return {status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", false};
}

QJsonObject entry(int version, const QString& key) { return {{"version", version}, {"key", key}}; }

}  // namespace

TEST(UserKeyring, AnswersOfTheKeyFunction) {
  const struct {
    const char* what;
    QJsonObject body;
    int status;
    QString failure;  // "" = success
    std::optional<int> current;
    std::optional<QByteArray> key;
    int count;
  } cases[] = {
      {"keyring in any order", {{"keys", QJsonArray{entry(3, b64(keyC)), entry(1, b64(keyA))}}}, 200, {}, 3, keyC, 2},
      {"hex key text", {{"keys", QJsonArray{entry(2, hexText(keyB))}}}, 200, {}, 2, keyB, 1},
      {"a repeated version replaces", {{"keys", QJsonArray{entry(1, b64(keyA)), entry(1, b64(keyB))}}}, 200, {}, 1, keyB, 1},
      {"entries without key are skipped", {{"keys", QJsonArray{QJsonObject{{"version", 4}}, entry(2, b64(keyB))}}}, 200, {}, 2, keyB, 1},
      {"only a short key", {{"keys", QJsonArray{entry(1, b64(QByteArray(31, 'x')))}}}, 200, "Empty keyring received",
       std::nullopt, std::nullopt, 0},
      {"single key", {{"keys", QJsonArray{}}, {"key", b64(keyB)}, {"user_key_version", 5}}, 200, {}, 5, keyB, 1},
      {"single short key", {{"key", b64(QByteArray(31, 'x'))}, {"user_key_version", 1}}, 200, "Unexpected key length: 31",
       std::nullopt, std::nullopt, 0},
      {"no key at all", {{"success", true}}, 200, "Invalid key payload", std::nullopt, std::nullopt, 0},
      {"undecodable key", {{"key", "not a key!"}, {"user_key_version", 1}}, 200, "Invalid key encoding", std::nullopt,
       std::nullopt, 0},
      {"a status other than 200", {{"keys", QJsonArray{entry(1, b64(keyA))}}}, 201, "Failed to fetch encryption keys: 201",
       std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto k = against({answer(c.body, c.status)});
    TLogCapture log;
    EXPECT_EQ(failureOf(k.keyring->fetchAndCacheKey()), c.failure) << c.what;
    EXPECT_EQ(k.keyring->currentVersion(), c.current) << c.what;
    EXPECT_EQ(k.keyring->key(), c.key) << c.what;
    EXPECT_EQ(k.keyring->keyCount(), c.count) << c.what;
    if (!c.failure.isEmpty()) EXPECT_TRUE(log.lines().contains("data|ERROR|Error fetching keyring: " + c.failure)) << c.what;
    ASSERT_EQ(k.server->requests().size(), 1) << c.what;
    EXPECT_EQ(k.server->requests()[0].path, "/functions/v1/encryption-get-key");
    EXPECT_TRUE(k.server->requests()[0].body.isEmpty());
  }
}

TEST(UserKeyring, SingleKeyAnswerKeepsTheVersionsHeldBefore) {
  auto k = against({answer({{"key", b64(keyB)}, {"user_key_version", 2}})});
  k.store->entries.insert("encryption_keyring_v1_u1", json({{"current", 1}, {"keys", QJsonObject{{"1", b64(keyA)}}}}));
  await(k.keyring->loadFromSecureStorage("u1"));
  await(k.keyring->fetchAndCacheKey());
  EXPECT_EQ(k.keyring->currentVersion(), 2);
  EXPECT_EQ(k.keyring->decryptionKeys(), (QList<QByteArray>{keyB, keyA}));
}

TEST(UserKeyring, CachedKeyrings) {
  const QString valid = json({{"current", 2}, {"fetchedAt", "2024-05-06T07:08:09.123"}, {"keys", QJsonObject{{"1", b64(keyA)}, {"2", b64(keyB)}}}});
  const struct {
    const char* what;
    QString cache;
    bool hasKey;
    int count;
    bool warns;
  } cases[] = {
      {"a whole keyring", valid, true, 2, false},
      {"current version not held", json({{"current", 2}, {"keys", QJsonObject{{"1", b64(keyA)}}}}), false, 1, false},
      {"odd members are skipped",
       json({{"current", 1}, {"keys", QJsonObject{{"x", b64(keyB)}, {"1", b64(keyA)}, {"2", QJsonValue::Null}, {"3", b64(QByteArray(16, 'k'))}}}}),
       true, 1, false},
      {"current as a text", json({{"current", "2"}, {"keys", QJsonObject{{"2", b64(keyB)}}}}), false, 0, true},
      {"a key that is not a text", json({{"current", 1}, {"keys", QJsonObject{{"1", 7}}}}), false, 0, true},
      {"a key that is not base64", json({{"current", 1}, {"keys", QJsonObject{{"1", "***"}}}}), false, 0, true},
      {"not JSON", "{keys", false, 0, true},
  };
  for (const auto& c : cases) {
    auto store = std::make_shared<TFakeSecureStore>();
    TUserEncryptionKeyRepository keyring({}, std::make_shared<TSecureStorageDataSource>(store));
    // Something held before: a corrupt cache empties it, a good one replaces it.
    store->entries.insert("encryption_keyring_v1_other", json({{"current", 9}, {"keys", QJsonObject{{"9", b64(keyC)}}}}));
    await(keyring.loadFromSecureStorage("other"));
    store->entries.insert("encryption_keyring_v1_u1", c.cache);
    TLogCapture log;
    await(keyring.loadFromSecureStorage("u1"));
    EXPECT_EQ(keyring.hasKey(), c.hasKey) << c.what;
    EXPECT_EQ(keyring.keyCount(), c.count) << c.what;
    EXPECT_EQ(log.contains("Failed to load encryption keys: "), c.warns) << c.what;
    EXPECT_EQ(store->entries.value("encryption_keyring_v1_u1"), c.cache) << "a corrupt cache stays: " << c.what;
  }

  // A missing cache leaves the keyring as it was; saving writes it back in the same form.
  auto store = std::make_shared<TFakeSecureStore>();
  TUserEncryptionKeyRepository keyring({}, std::make_shared<TSecureStorageDataSource>(store));
  store->entries.insert("encryption_keyring_v1_u1", valid);
  await(keyring.loadFromSecureStorage("u1"));
  await(keyring.loadFromSecureStorage("nobody"));
  EXPECT_EQ(keyring.key(), keyB);
  EXPECT_EQ(keyring.fetchedAt(), QDateTime::fromString("2024-05-06T07:08:09.123", Qt::ISODateWithMs));
  await(keyring.saveToSecureStorage("u2"));
  EXPECT_EQ(store->entries.value("encryption_keyring_v1_u2"), valid);
  keyring.clear();
  EXPECT_FALSE(keyring.hasKey());
  await(keyring.saveToSecureStorage("u2"));
  EXPECT_FALSE(store->entries.contains("encryption_keyring_v1_u2"));
}

TEST(UserKeyring, NobodySignedInChangesNothing) {
  auto k = against({answer({{"keys", QJsonArray{entry(1, b64(keyA))}}})});
  TLogCapture log;
  await(k.keyring->ensureKeyringLoaded());
  EXPECT_FALSE(k.keyring->hasKey());
  EXPECT_TRUE(k.server->requests().isEmpty());
  EXPECT_TRUE(k.store->entries.isEmpty());
  EXPECT_EQ(log.lines(), QStringList{"data|WARN|ensureKeyringLoaded: nobody is signed in"});
}

TEST(UserKeyring, SignedInWithoutKeyTriesCacheThenBackendAndOnlyLogsAFailure) {
  auto k = against({answer({{"error", "unavailable"}}, 503)}, "u-1");
  ASSERT_TRUE(k.backend->isSignedIn());
  TLogCapture log;
  await(k.keyring->ensureKeyringLoaded());  // never fails
  EXPECT_FALSE(k.keyring->hasKey());
  EXPECT_EQ(k.server->requests().size(), 1);
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "data|INFO|ensureKeyringLoaded: no key in memory, trying secure storage for uid=u-1");
  EXPECT_TRUE(lines[2].startsWith("data|ERROR|Error fetching keyring: "));
  EXPECT_TRUE(lines[3].startsWith("data|ERROR|ensureKeyringLoaded failed: "));

  // With a cache, nothing is asked.
  k.store->entries.insert("encryption_keyring_v1_u-1", json({{"current", 1}, {"keys", QJsonObject{{"1", b64(keyA)}}}}));
  await(k.keyring->ensureKeyringLoaded());
  EXPECT_EQ(k.keyring->key(), keyA);
  EXPECT_EQ(k.server->requests().size(), 1);
}

// ---- User keyring against the backend stand-in

class UserKeyringOnBackend : public WithBackend<::testing::Test> {};

TEST_F(UserKeyringOnBackend, SignInFetchesAndCachesTheKeyringWhichLaterStartsLoad) {
  TTempDataDir dir;
  auto prefs = std::make_shared<TSharedPrefsDataSource>(dir.path() + "/prefs.json");
  await(prefs->initialize());
  auto settings = std::make_shared<TAppSettingsRepository>(prefs);
  auto store = std::make_shared<TFakeSecureStore>();
  auto client = std::make_shared<TSupabaseDataSource>(settings, std::make_shared<TConnection>());
  auto keyring = std::make_shared<TUserEncryptionKeyRepository>(client, std::make_shared<TSecureStorageDataSource>(store));
  client->setUserEncryptionKeyRepository(keyring);
  await(client->initialize(backend->url(), backend->anonKey(), std::make_shared<TMemorySessionStore>()));
  backend->createUser("keys@example.com");

  TLogCapture log;
  await(client->signIn("keys@example.com", "password1"));
  const QString userId = client->getUserId();
  ASSERT_TRUE(keyring->hasKey());
  const QByteArray key = *keyring->key();
  EXPECT_EQ(key.size(), 32);
  EXPECT_EQ(keyring->currentVersion(), 1);
  const QJsonObject cache = QJsonDocument::fromJson(store->entries.value("encryption_keyring_v1_" + userId).toUtf8()).object();
  EXPECT_EQ(cache.value("current").toInt(), 1);
  EXPECT_EQ(cache.value("keys").toObject().value("1").toString(), b64(key));
  EXPECT_TRUE(log.lines().contains("data|INFO|User keyring cached (current v1, total 1)"));

  // A later start finds the cache and does not ask the backend.
  keyring->clear();
  TLogCapture later;
  await(keyring->ensureKeyringLoaded());
  EXPECT_EQ(keyring->key(), key);
  EXPECT_EQ(later.lines(), (QStringList{"data|INFO|ensureKeyringLoaded: no key in memory, trying secure storage for uid=" + userId,
                                        "data|INFO|Loaded 1 keys from secure storage", "data|INFO|ensureKeyringLoaded: hasKey=true"}));

  // Without a cache it fetches again, and the backend keeps the user's key.
  keyring->clear();
  store->entries.clear();
  await(keyring->ensureKeyringLoaded());
  EXPECT_EQ(keyring->key(), key);

  // Signing out forgets the keyring; the cache stays for the next sign-in.
  await(client->signOut());
  EXPECT_FALSE(keyring->hasKey());
  EXPECT_TRUE(store->entries.contains("encryption_keyring_v1_" + userId));

  // The key never reaches the log.
  for (const QString& text : {b64(key), QString::fromLatin1(key.toHex())})
    for (const TLogCapture* capture : {&log, &later}) EXPECT_FALSE(loggedText(*capture).contains(text));
}
