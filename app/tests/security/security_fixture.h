// Shared pieces of the encryption tests: a secure store whose reads can fail or answer later, and a guest
// local database with the encryption services wired as start-up wires them.
#pragma once

#include "data/powersync/powersync.data_source.h"
#include "core/secure_storage/secure_storage.data_source.h"
#include "core/secure_storage/secure_store.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encryption.service.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "support/test_support.h"

#include <QHash>
#include <QPromise>
#include <QStringList>

class TAppSettingsRepository;

// Secrets in memory. Reads can fail, and answers can come on a later turn of the event loop.
class TFakeSecureStore : public TSecureStore {
 public:
  QHash<QString, QString> entries;
  bool failReads = false;
  int delayMs = -1;  // < 0: at once
  int writes = 0;
  // Reads of these entries wait until `releaseHeldReads()`, which answers them with what the store has then.
  QStringList holdReadsOf;
  QStringList heldReads() const;
  void releaseHeldReads();

  QString name() const override { return QStringLiteral("memory"); }
  QFuture<std::optional<QString>> read(const QString& key) override;
  QFuture<void> write(const QString& key, const QString& value) override;
  QFuture<void> remove(const QString& key) override;

 private:
  template <class T>
  QFuture<T> answer(std::function<T()> produce);
  QList<std::pair<QString, std::shared_ptr<QPromise<std::optional<QString>>>>> m_held;
};

// A horoscope with every kind of value: texts, an absent description, numbers, flags and times.
THoroscopeFields sampleHoroscope(const QString& id, const QString& owner, const QString& name = QStringLiteral("Ada"));

// Everything the captured entries carry, for the check that no secret is written.
QString loggedText(const TLogCapture& log);

// The guest's local database with the key stores, the encryption service and both health services, the
// whole set also in the global service container.
class GuestDatabase : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the local database (which runs the backfill and the device-key check).
  void open();
  QList<TRow> rows(const QString& sql, const QVariantList& values = {}) { return await(db->execute(sql, values)); }
  // A guest horoscope row written through the encryption service.
  TRow storeHoroscope(const QString& id, const QString& name);
  QString deviceId() const { return *localKeys->deviceId(); }

  TTempDataDir dir;
  std::shared_ptr<TFakeSecureStore> store = std::make_shared<TFakeSecureStore>();
  TLocalServices services;
  std::shared_ptr<TSecureStorageDataSource>& secureStorage = services.secureStorage;
  std::shared_ptr<TAppSettingsRepository>& settings = services.appSettings;
  std::shared_ptr<TLocalEncryptionKeyRepository>& localKeys = services.localKeys;
  std::shared_ptr<TUserEncryptionKeyRepository>& userKeys = services.userKeys;
  std::shared_ptr<TLocalEncryptionHealthService>& localHealth = services.localHealth;
  std::shared_ptr<TUserEncryptionHealthService>& userHealth = services.userHealth;
  std::shared_ptr<TEncryptionService>& encryption = services.encryption;
  std::shared_ptr<TPowerSyncDataSource>& db = services.powerSync;
};
