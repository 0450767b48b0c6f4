// A whole client of the account as start-up builds it, in a data folder of its own, against the backend
// stand-in: preferences, secure storage, backend client with its keyring, encryption and the local database.
#pragma once

#include "data/powersync/powersync.data_source.h"
#include "data/powersync/powersync.database.h"
#include "core/secure_storage/secure_storage.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/secure_session_store.h"
#include "data/supabase/supabase.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/message/message.repository.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encryption.service.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "core/providers/core_providers.h"
#include "core/providers/service_container.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "data/connection/connection.h"

#include <QTemporaryDir>

class TSyncClient {
 public:
  // Builds and starts the client in the folder (its session, if any, is restored from the folder).
  TSyncClient(const QString& folder, const TBackendProcess& backend);
  ~TSyncClient();

  // The client's services in the global container (encryption for the guest copy, health checks).
  void install();
  // Server rows of a table as the signed-in user reads them.
  QList<QJsonObject> serverRows(const TBackendProcess& backend, const QString& table) const;
  TRows rows(const QString& sql, const QVariantList& values = {}) const { return await(ds->execute(sql, values)); }
  bool synced() const { return ds->database()->currentStatus().lastSyncedAt.has_value(); }

  QString folder;
  std::shared_ptr<TFakeConnection> connection = std::make_shared<TFakeConnection>();
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  TLocalServices services;
  std::shared_ptr<TAppSettingsRepository>& settings = services.appSettings;
  std::shared_ptr<TSecureStorageDataSource>& secureStorage = services.secureStorage;
  std::shared_ptr<TSupabaseDataSource>& supabase = services.supabase;
  std::shared_ptr<TUserEncryptionKeyRepository>& userKeys = services.userKeys;
  std::shared_ptr<TLocalEncryptionKeyRepository>& localKeys = services.localKeys;
  std::shared_ptr<TUserEncryptionHealthService>& userHealth = services.userHealth;
  std::shared_ptr<TEncryptionService>& encryption = services.encryption;
  std::shared_ptr<TPowerSyncDataSource>& ds = services.powerSync;
  std::shared_ptr<THoroscopeRepository> horoscopes;
};

// A horoscope with fixed birth data and the given id and name, for the rows the sync tests move around.
inline THoroscope syncHoroscope(const QString& id, const QString& name) {
  return THoroscope({.name = name,
                     .timeStamp = TAstroDateTime(1950, 6, 1, 12, 0),
                     .timezone = "Europe/Zurich",
                     .location = "Zürich",
                     .latitude = 47.37,
                     .longitude = 8.54,
                     .id = id});
}
