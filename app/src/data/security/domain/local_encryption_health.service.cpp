/*
 * Keeps score of how often the guest's sealed values fail to open, and repairs the guest data when
 * they do. Reported openings add to the counters shared with the base class, from which the flags
 * are recomputed, while the startup check sets the flags from a sample of rows. Sampling and row
 * deletion first wait for the device key store and do nothing when the key or the id is absent. A
 * repair that succeeds puts the counters back to zero.
 */
#include "data/security/domain/local_encryption_health.service.h"

#include "data/powersync/powersync.data_source.h"
#include "core/secure_storage/secure_storage.data_source.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/domain/local_encryption.backfill.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {

}  // namespace

TLocalEncryptionHealthService::TLocalEncryptionHealthService(std::shared_ptr<TLocalEncryptionKeyRepository> deviceKeys,
                                                             std::shared_ptr<TSecureStorageDataSource> secureStorage,
                                                             QObject* parent)
    : TEncryptionHealth(parent), m_deviceKeys(std::move(deviceKeys)), m_secureStorage(std::move(secureStorage)) {
  if (!m_deviceKeys || !m_secureStorage)
    throw std::invalid_argument("TLocalEncryptionHealthService needs the device key store and the secure storage");
}

TLocalEncryptionHealthService::~TLocalEncryptionHealthService() = default;

void TLocalEncryptionHealthService::recordAttempt(TDecryptStatus status) {
  // Only invalid_mac counts as a failure, so that status adds (1, 1) and any other adds (1, 0).
  recordAttempts(1, status == TDecryptStatus::invalid_mac ? 1 : 0);
}

void TLocalEncryptionHealthService::recordAttempts(int attempts, int failures) {
  // The counts add up over calls: 10 attempts with 2 failures, then 5 with 1, leave 15 and 3. Both
  // change before the flags are recomputed, so the flags never follow a half-made update.
  m_attempts += attempts;
  m_failures += failures;
  recomputeFlags();
}

QFuture<void> TLocalEncryptionHealthService::runStartupSanityCheck(TSQLDataSource& db, QObject* owner) {
  // The raw pointer keeps nothing alive. The QPointer beside it turns null when the owner is
  // destroyed and tells the continuation whether the database may still be used.
  TSQLDataSource* database = &db;
  // Read on the UI thread only, where the database's owner goes.
  const QPointer<QObject> databaseOwner = owner;
  return guarded<void>([&] {
           return continueWhileAlive(m_deviceKeys->ensureInitialized(), this, [this, database, databaseOwner] {
                       if (!databaseOwner) return readyFuture();  // the database went while the keys loaded
                       const auto& key = m_deviceKeys->deviceKey();
                       const auto& deviceId = m_deviceKeys->deviceId();
                       // Without a key and an id there is nothing to test, and the flags stay as
                       // they were.
                       if (!key || !deviceId) return readyFuture();
                       // Only the flags follow the sample: the counters keep counting the run's openings.
                       return continueWhileAlive(assessTables(*database, {*key}, *deviceId, startupSampleRows), this, [this](const Assessment& sample) { setFlags(sample.attempts, sample.failures); });
                     })
               .unwrap();
         })
      .onFailed([] {
        // The handler swallows the exception after logging it, so the caller's future still
        // finishes normally.
        logger().data().w(QStringLiteral("Startup local encryption health check failed: ") + errorText(std::current_exception()));
      });
}

QFuture<int> TLocalEncryptionHealthService::deleteInaccessibleData() {
  return onFailure(guarded<int>([this] {
           return continueWhileAlive(m_deviceKeys->ensureInitialized(), this, [this] {
                       const auto& key = m_deviceKeys->deviceKey();
                       const auto& deviceId = m_deviceKeys->deviceId();
                       // With no key no value could open, and the deletion would take readable
                       // rows for broken ones.
                       if (!key || !deviceId) return readyFuture(0);
                       auto db = requireGlobalContainer().readShared(powerSyncDataSourceProvider);
                       return continueWhileAlive(deleteFailingRows(*db, {*key}, *deviceId, QStringLiteral("Deleting inaccessible row: ")), this, [this, db](const Deletion& deletion) {
                             // A failed deletion reports its error inside the result, so the count
                             // is still returned with it. The counters are kept then, because
                             // failing rows may remain.
                             if (deletion.error) {
                               logger().data().w(QStringLiteral("Failed to delete inaccessible data: ") + errorText(deletion.error));
                             } else {
                               m_attempts = 0;
                               m_failures = 0;
                               recomputeFlags();
                             }
                             logger().data().d(QStringLiteral("Deleted %1 inaccessible rows").arg(deletion.deleted));
                             return deletion.deleted;
                           });
                     })
               .unwrap();
         }), [] {
        logger().data().w(QStringLiteral("Failed to delete inaccessible data: ") + errorText(std::current_exception()));
        // A failure on the way, such as a key store that does not load, counts as nothing deleted.
        return 0;
      });
}

QFuture<void> TLocalEncryptionHealthService::resetLocalData() {
  return guarded<void>([this] {
           auto db = requireGlobalContainer().readShared(powerSyncDataSourceProvider);
           // Read from the inside out: data, then key, then marker, each step starting only when
           // the one before succeeded. The data must go first, for a failed deletion then leaves
           // the key that opens the remaining rows.
           return continueWhileAlive(continueWhileAlive(continueWhileAlive(db->deleteLocalData(), this, [this] { return m_deviceKeys->clear(); })
               .unwrap(), this, [this] { return m_secureStorage->delete_(QString::fromLatin1(TLocalEncryptionBackfill::markerEntry)); })
               .unwrap(), this, [this, db] {
                 m_attempts = 0;
                 m_failures = 0;
                 recomputeFlags();
               });
         })
      .onFailed([] {
        const std::exception_ptr error = std::current_exception();
        logger().data().e(QStringLiteral("Failed to reset local data: ") + errorText(error));
        // The error is passed on after logging, so the caller learns that the reset did not
        // complete.
        std::rethrow_exception(error);
      });
}
