#include "sync/sync_fixture.h"

#include "data/data_providers.h"

TSyncClient::TSyncClient(const QString& folderPath, const TBackendProcess& backend) : folder(folderPath) {
  const QByteArray previous = qgetenv("MERIDOVA_DATA_DIR");
  qputenv("MERIDOVA_DATA_DIR", folder.toUtf8());
  prefs = std::make_shared<TSharedPrefsDataSource>();
  await(prefs->initialize());
  settings = std::make_shared<TAppSettingsRepository>(prefs);
  secureStorage = std::make_shared<TSecureStorageDataSource>();
  await(secureStorage->initialize());
  supabase = std::make_shared<TSupabaseDataSource>(settings, connection);
  userKeys = std::make_shared<TUserEncryptionKeyRepository>(supabase, secureStorage);
  supabase->setUserEncryptionKeyRepository(userKeys);
  await(supabase->initialize(backend.url(), backend.anonKey(), std::make_shared<TSecureSessionStore>(secureStorage)));
  localKeys = std::make_shared<TLocalEncryptionKeyRepository>(secureStorage);
  localHealth = std::make_shared<TLocalEncryptionHealthService>(localKeys, secureStorage);
  encryption = std::make_shared<TEncryptionService>(userKeys, localKeys, localHealth);
  userHealth = std::make_shared<TUserEncryptionHealthService>(userKeys);
  ds = std::make_shared<TPowerSyncDataSource>(supabase, settings, connection, messages, userKeys, localHealth, secureStorage,
                                              localKeys);
  await(ds->initialize());
  horoscopes = std::make_shared<THoroscopeRepository>(ds, encryption);
  qputenv("MERIDOVA_DATA_DIR", previous);
}

TSyncClient::~TSyncClient() {
  if (hasGlobalContainer() && &readProvider(powerSyncDataSourceProvider) == ds.get()) setGlobalContainer(nullptr);
  // The database object of the folder closes with the last data source that holds it.
  horoscopes.reset();
  ds.reset();
  spin(50);
}

void TSyncClient::install() {
  setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
      secureStorageDataSourceProvider.overrideWith(secureStorage),
      supabaseDataSourceProvider.overrideWith(supabase),
      userEncryptionKeyRepositoryProvider.overrideWith(userKeys),
      localEncryptionKeyRepositoryProvider.overrideWith(localKeys),
      encryptionServiceProvider.overrideWith(encryption),
      localEncryptionHealthServiceProvider.overrideWith(localHealth),
      userEncryptionHealthServiceProvider.overrideWith(userHealth),
      powerSyncDataSourceProvider.overrideWith(ds),
  }));
}

QList<QJsonObject> TSyncClient::serverRows(const TBackendProcess& backend, const QString& table) const {
  const auto& session = supabase->auth().currentSession();
  const TBackendReply reply =
      backend.request("GET", QStringLiteral("/rest/v1/%1?select=*&order=created_at.asc").arg(table), {},
                      session ? session->accessToken : QString());
  QList<QJsonObject> out;
  for (const auto& row : reply.json().array()) out << row.toObject();
  return out;
}
