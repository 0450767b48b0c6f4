/*
 * Tests whether the signed-in user's synced values open with the keys of the user's keyring, and
 * deletes the rows that do not. The startup check loads the keyring and notes whether a key is
 * there; with a key and a live database it replaces the counters by those of a sample and
 * recomputes the flags. The deletion does not load the keyring itself, so it needs one that is
 * loaded already, and otherwise deletes nothing.
 */
#include "data/security/domain/user_encryption_health.service.h"

#include "data/powersync/powersync.data_source.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encryption.service.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {

// Callers allow for a throw here: the startup check catches it and goes on without a database, the
// deletion turns it into a result of 0.
std::shared_ptr<TPowerSyncDataSource> localDatabase() {
  return requireGlobalContainer().readShared(powerSyncDataSourceProvider);
}

}  // namespace

TUserEncryptionHealthService::TUserEncryptionHealthService(std::shared_ptr<TUserEncryptionKeyRepository> userKeys,
                                                           QObject* parent)
    : TEncryptionHealth(parent), m_userKeys(std::move(userKeys)) {
  if (!m_userKeys) throw std::invalid_argument("TUserEncryptionHealthService needs the user keyring");
}

TUserEncryptionHealthService::~TUserEncryptionHealthService() = default;

// Clears counters and flags directly. The key availability is left alone, so a caller that finds
// no user must clear that as well.
void TUserEncryptionHealthService::resetFlags() {
  m_attempts = 0;
  m_failures = 0;
  m_mostlyFailing = false;
  m_partial = false;
}

QFuture<void> TUserEncryptionHealthService::runStartupSanityCheck() {
  std::shared_ptr<TPowerSyncDataSource> db;
  try {
    db = localDatabase();
  } catch (...) {
  }
  // No sample is possible without a database, but whether a key is at hand can still be found out.
  if (!db) {
    resetFlags();
    return continueWhileAlive(m_userKeys->ensureKeyringLoaded(), this, [this] {
      m_keyAvailable = m_userKeys->hasKey();
      recomputeFlags();
    });
  }
  const QString userId = db->getUserId();
  // Being signed in is not enough: the id must also pass as a registered user's. Otherwise the
  // keyring is not even loaded.
  if (!db->isSignedIn() || !TEncryptionService::isRegisteredUser(userId)) {
    logger().data().w(QStringLiteral("runStartupSanityCheck: nobody is signed in"));
    resetFlags();
    m_keyAvailable = false;
    return readyFuture();
  }
  // The chain holds the database weakly: its last reference must stay with the services, never go with a
  // continuation (on the database's thread, or while the event loop is torn down, ending that thread from within).
  const std::weak_ptr<TPowerSyncDataSource> weakDb = db;
  return guarded<void>([&] {
           return continueWhileAlive(m_userKeys->ensureKeyringLoaded(), this, [this, weakDb, userId] {
                       m_keyAvailable = m_userKeys->hasKey();
                       logger().data().i(QStringLiteral("runStartupSanityCheck: keyAvailable=%1 (uid=%2…)")
                                   .arg(m_keyAvailable ? QStringLiteral("true") : QStringLiteral("false"), userId.left(8)));
                       // Cleared before the early return below, so that counts of an earlier check
                       // do not outlive a missing key.
                       m_attempts = 0;
                       m_failures = 0;
                       // The lock fails when the database was released while the keyring loaded,
                       // and that ends the check like a missing key.
                       const std::shared_ptr<TPowerSyncDataSource> db = weakDb.lock();
                       if (!m_keyAvailable || !db) {
                         recomputeFlags();
                         return readyFuture();
                       }
                       return continueWhileAlive(assessTables(*db, m_userKeys->decryptionKeys(), userId, startupSampleRows), this, [this](const Assessment& sample) {
                             // The sample replaces the counts instead of adding to them: 50
                             // attempts with 3 failures leave exactly 50 and 3, whatever stood
                             // there before.
                             m_attempts = sample.attempts;
                             m_failures = sample.failures;
                             recomputeFlags();
                           });
                     })
               .unwrap();
         })
      .onFailed([] {
        // When the sample fails the counters stay at zero, since they were cleared before it; when
        // the keyring fails to load they keep their earlier values.
        logger().data().w(QStringLiteral("Startup user encryption health check failed: ") + errorText(std::current_exception()));
      });
}

QFuture<int> TUserEncryptionHealthService::deleteInaccessibleData() {
  return onFailure(guarded<int>([this] {
           auto db = localDatabase();
           const QString userId = db->getUserId();
           // The key check protects the data: with an empty keyring no value would open, and
           // readable rows would be deleted as inaccessible.
           if (!db->isSignedIn() || !TEncryptionService::isRegisteredUser(userId) || !m_userKeys->hasKey())
             return readyFuture(0);
           return continueWhileAlive(deleteFailingRows(*db, m_userKeys->decryptionKeys(), userId,
                                    QStringLiteral("Deleting inaccessible synced row: ")), this, [this, db](const Deletion& deletion) {
                 if (deletion.error) {
                   logger().data().w(QStringLiteral("Failed to delete inaccessible synced data: ") + errorText(deletion.error));
                 } else {
                   // Only a deletion without an error clears the state; after one that failed,
                   // inaccessible rows may remain.
                   resetFlags();
                 }
                 logger().data().d(QStringLiteral("Deleted %1 inaccessible synced rows").arg(deletion.deleted));
                 return deletion.deleted;
               });
         }), [] {
        logger().data().w(QStringLiteral("Failed to delete inaccessible synced data: ") + errorText(std::current_exception()));
        return 0;
      });
}
