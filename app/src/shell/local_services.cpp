/*
 * Builds the windowless services step by step; each step stores its results in shared members that
 * later steps pass on. A null member tells later steps what was left out: without secure storage
 * the keyring, backend client and encryption steps do nothing more. buildWithoutDatabase() and
 * build() chain the steps as futures, and overrides() turns whatever exists by then into container
 * entries.
 */
#include "shell/local_services.h"

#include <QCoreApplication>

#include "core/app_settings/app_settings.repository.h"
#include "core/message/message.repository.h"
#include "core/providers/core_providers.h"
#include "core/secure_storage/secure_storage.data_source.h"
#include "core/secure_storage/secure_store.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/utils/async.h"
#include "data/connection/connection.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encryption.service.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "data/supabase/secure_session_store.h"
#include "data/supabase/supabase.data_source.h"

TLocalServices::TLocalServices(TLocalServicesOptions localOptions) : options(std::move(localOptions)) {}

QFuture<void> TLocalServices::openPreferences() {
  sharedPrefs = std::make_shared<TSharedPrefsDataSource>(options.preferencesFile);
  return sharedPrefs->initialize();
}

QFuture<void> TLocalServices::openSecureStorage() {
  // The finished future keeps the chain going, and secureStorage stays null for the later steps to
  // test.
  if (!options.secureStorage) return readyFuture();
  secureStorage = std::make_shared<TSecureStorageDataSource>(options.secureStore);
  return secureStorage->initialize();
}

QFuture<void> TLocalServices::startBackendClient() {
  // Takes sharedPrefs as it stands, so openPreferences() has to run first.
  if (!appSettings) appSettings = std::make_shared<TAppSettingsRepository>(sharedPrefs);
  if (!secureStorage) return readyFuture();
  if (!options.backendClient) {
    // The empty weak pointer gives the keyring no backend. supabase stays null, which lets
    // buildDatabase() fall back to the session from the options.
    userKeys = std::make_shared<TUserEncryptionKeyRepository>(std::weak_ptr<TSupabaseDataSource>(), secureStorage);
    return readyFuture();
  }
  // The backend client restores a stored session; its keyring starts empty.
  supabase = std::make_shared<TSupabaseDataSource>(appSettings, connection);
  // The client and its keyring refer to each other, so the client is made first and the keyring is
  // set on it afterwards. This has to happen before initialize(), which restores the stored
  // session and may need the keyring.
  userKeys = std::make_shared<TUserEncryptionKeyRepository>(supabase, secureStorage);
  supabase->setUserEncryptionKeyRepository(userKeys);
  return supabase->initialize(options.backendUrl, options.backendAnonKey,
                              std::make_shared<TSecureSessionStore>(secureStorage));
}

void TLocalServices::buildEncryption() {
  if (!secureStorage) return;
  // The order follows the dependencies: the health service takes the device keys, and the
  // encryption service takes both along with the user keys from startBackendClient().
  localKeys = std::make_shared<TLocalEncryptionKeyRepository>(secureStorage);
  localHealth = std::make_shared<TLocalEncryptionHealthService>(localKeys, secureStorage);
  encryption = std::make_shared<TEncryptionService>(userKeys, localKeys, localHealth);
  userHealth = std::make_shared<TUserEncryptionHealthService>(userKeys);
}

void TLocalServices::buildDatabase() {
  std::shared_ptr<TSessionDataSource> backend = supabase;
  // The real client wins over the session from the options; with neither, the database gets a null
  // backend.
  if (!backend) backend = options.databaseBackend;
  // The pointers are passed as they are now, so a connection or message bus set later does not
  // reach this database object.
  powerSync = std::make_shared<TPowerSyncDataSource>(backend, appSettings, connection, messages, userKeys, localHealth,
                                                     secureStorage, localKeys);
}

QFuture<void> TLocalServices::openDatabase() {
  // This replaces a database object built earlier. A caller that has already handed one out
  // initializes that one instead, as start-up does through the provider.
  buildDatabase();
  return powerSync->initialize();
}

QFuture<void> TLocalServices::buildWithoutDatabase() {
  // The caller keeps the services alive until the future has finished.
  QObject* context = QCoreApplication::instance();
  // Each unwrap() makes the next step wait for the inner future, not just for the call that
  // returned it. A failed step skips the rest and its exception ends up in the returned future.
  // The context runs the continuations on the application's thread, so the application object must
  // exist.
  return openPreferences()
      .then(context, [this] { return openSecureStorage(); })
      .unwrap()
      .then(context, [this] { return startBackendClient(); })
      .unwrap()
      .then(context, [this] { buildEncryption(); });
}

QFuture<void> TLocalServices::build() {
  return buildWithoutDatabase().then(QCoreApplication::instance(), [this] { return openDatabase(); }).unwrap();
}

std::vector<TProviderOverride> TLocalServices::overrides() const {
  std::vector<TProviderOverride> entries;
  const auto add = [&entries](const auto& provider, const auto& service) {
    // A service that was not built adds no entry, so its provider is not overridden with null.
    // Call this after the steps, as services built later are not in the list.
    if (service) entries.push_back(provider.overrideWith(service));
  };
  add(connectionProvider, connection);
  add(sharedPrefsDataSourceProvider, sharedPrefs);
  add(secureStorageDataSourceProvider, secureStorage);
  add(appSettingsRepositoryProvider, appSettings);
  add(supabaseDataSourceProvider, supabase);
  add(userEncryptionKeyRepositoryProvider, userKeys);
  add(localEncryptionKeyRepositoryProvider, localKeys);
  add(encryptionServiceProvider, encryption);
  add(localEncryptionHealthServiceProvider, localHealth);
  add(userEncryptionHealthServiceProvider, userHealth);
  add(messageRepositoryProvider, messages);
  add(powerSyncDataSourceProvider, powerSync);
  return entries;
}
