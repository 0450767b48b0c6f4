// The long-lived services that need no window: preferences, secure storage, the app settings, the backend
// client with its keyring, the encryption services and the local database, and the container entries that
// hand them to their providers. Start-up builds them step by step between its other steps; tests and
// benchmarks build the part they need with the same steps.
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include "core/providers/service_container.h"

class TAppSettingsRepository;
class TConnection;
class TEncryptionService;
class TLocalEncryptionHealthService;
class TLocalEncryptionKeyRepository;
class TMessageRepository;
class TPowerSyncDataSource;
class TSecureStorageDataSource;
class TSessionDataSource;
class TSecureStore;
class TSharedPrefsDataSource;
class TSupabaseDataSource;
class TUserEncryptionHealthService;
class TUserEncryptionKeyRepository;

// What differs between start-up and the graphs tests build.
struct TLocalServicesOptions {
  // Empty: "shared_preferences.json" in the application-support directory.
  QString preferencesFile;
  // Without secure storage there are no key stores and no encryption services, and the local database runs
  // without them.
  bool secureStorage = true;
  // Null: the secure storage chooses its store when it starts.
  std::shared_ptr<TSecureStore> secureStore;
  // The backend client with its keyring; without it the keyring has no backend and nobody signs in.
  bool backendClient = true;
  // Where the backend client connects; empty: the build's own backend.
  QUrl backendUrl;
  QString backendAnonKey;
  // Without a backend client: the session the local database takes as its backend's (a test's stand-in), or none.
  std::shared_ptr<TSessionDataSource> databaseBackend;
};

struct TLocalServices {
  explicit TLocalServices(TLocalServicesOptions options = {});

  TLocalServicesOptions options;
  // Handed to the backend client and the local database when set before those steps (start-up sets both).
  std::shared_ptr<TConnection> connection;
  std::shared_ptr<TMessageRepository> messages;

  std::shared_ptr<TSharedPrefsDataSource> sharedPrefs;
  std::shared_ptr<TSecureStorageDataSource> secureStorage;
  std::shared_ptr<TAppSettingsRepository> appSettings;
  std::shared_ptr<TSupabaseDataSource> supabase;
  std::shared_ptr<TUserEncryptionKeyRepository> userKeys;
  std::shared_ptr<TLocalEncryptionKeyRepository> localKeys;
  std::shared_ptr<TLocalEncryptionHealthService> localHealth;
  std::shared_ptr<TEncryptionService> encryption;
  std::shared_ptr<TUserEncryptionHealthService> userHealth;
  std::shared_ptr<TPowerSyncDataSource> powerSync;

  // The steps, in start-up's order; each uses what the ones before built. A step run again (a test that
  // reopens over the same folder) builds its services afresh; the app settings are kept.
  QFuture<void> openPreferences();
  QFuture<void> openSecureStorage();
  // The app settings, and with secure storage the keyring and (if asked for) the backend client, which
  // restores a stored session.
  QFuture<void> startBackendClient();
  // The device keys, the encryption service and the health services (with secure storage).
  void buildEncryption();
  // The local database without opening it (start-up opens it after the first screen); openDatabase() builds
  // and opens it.
  void buildDatabase();
  QFuture<void> openDatabase();

  // Every step in order, for a graph that needs nothing in between.
  QFuture<void> build();
  // Everything but the database, for a test that opens it later.
  QFuture<void> buildWithoutDatabase();

  // One container entry for each service built (and for the connection and message bus when set).
  std::vector<TProviderOverride> overrides() const;
};
