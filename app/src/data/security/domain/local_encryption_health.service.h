// Whether the guest's sealed values still open with the device key: counts of every opening by the
// encryption service, a sample at the local database's start, and the repairs (deleting the rows that no
// longer open, or resetting all guest data with a new device key).
#pragma once

#include "data/security/data/crypto_utils.h"
#include "data/security/domain/encryption_health.h"

#include <memory>

class TLocalEncryptionKeyRepository;
class TSecureStorageDataSource;

class TLocalEncryptionHealthService : public TEncryptionHealth {
  Q_OBJECT
 public:
  TLocalEncryptionHealthService(std::shared_ptr<TLocalEncryptionKeyRepository> deviceKeys,
                                std::shared_ptr<TSecureStorageDataSource> secureStorage, QObject* parent = nullptr);
  ~TLocalEncryptionHealthService() override;

  static TDecryptStatus classify(const std::optional<QByteArray>& envelope) { return TCryptoUtils::classify(envelope); }
  // One counted opening of a device-owned value: a failure when the status is invalid_mac.
  void recordAttempt(TDecryptStatus status);
  // Many counted openings at once, `failures` of them failed.
  void recordAttempts(int attempts, int failures);

  // Samples up to 50 rows of each table on the given database (the local database while it starts) and sets
  // the flags from the sample; the counters stay. Never fails. `owner` is the database's owner: once it is gone
  // the check never uses the database.
  QFuture<void> runStartupSanityCheck(TSQLDataSource& db, QObject* owner);
  // Deletes every guest row with a value that does not open; the number deleted. Never fails. Runs on the
  // local database of the service container.
  QFuture<int> deleteInaccessibleData();
  // Deletes all guest data, the device key and id and the backfill marker; fails after logging.
  QFuture<void> resetLocalData();

 private:
  std::shared_ptr<TLocalEncryptionKeyRepository> m_deviceKeys;
  std::shared_ptr<TSecureStorageDataSource> m_secureStorage;
};
