/*
 * Loads the device key and the device id from the secure store, or makes and stores them, and
 * keeps both in memory for synchronous reading. A caller awaits `ensureInitialized()` before it
 * reads the two values; the run takes the key first and the device id second, both through the
 * same read, make, write and accept path. Overlapping callers are held in one list of promises,
 * which doubles as the sign that a run is in progress and is emptied when the run ends. Finished
 * runs are not remembered, so a later call reads the store again.
 */
#include "data/security/data/local_encryption_key.repository.h"

#include "core/secure_storage/secure_storage.data_source.h"
#include "data/security/data/crypto_utils.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QUuid>

namespace {

QString entry(const char* name) { return QString::fromLatin1(name); }

}  // namespace

TLocalEncryptionKeyRepository::TLocalEncryptionKeyRepository(std::shared_ptr<TSecureStorageDataSource> storage,
                                                             QObject* parent)
    : QObject(parent), m_storage(std::move(storage)) {
  if (!m_storage) throw std::invalid_argument("TLocalEncryptionKeyRepository needs the secure storage");
}

// Callers still waiting get an exception here, so that they learn why the run gave no result.
TLocalEncryptionKeyRepository::~TLocalEncryptionKeyRepository() {
  finishRun(std::make_exception_ptr(std::runtime_error("The device key store was destroyed")));
}

QFuture<void> TLocalEncryptionKeyRepository::ensureInitialized() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  // The promise joins the list before the run starts, so `finishRun()` finds it even if the run
  // ends at once.
  m_waiters << promise;
  if (m_waiters.size() > 1) return future;  // joins the run in progress
  // The last step takes the finished future itself, not its value, so it runs after a failure too
  // and the waiters are released either way.
  continueWhileAlive(continueWhileAlive(guarded<void>([this] { return loadKey(); }), this, [this] { return loadDeviceId(); })
      .unwrap(), this, [this](QFuture<void> done) { finishRun(errorOf(done)); });
  return future;
}

void TLocalEncryptionKeyRepository::finishRun(std::exception_ptr error) {
  // The list is emptied before any promise finishes: a caller that reacts by calling
  // `ensureInitialized()` again starts a new run instead of joining the ended one.
  for (const auto& promise : std::exchange(m_waiters, {})) {
    if (error) promise->setException(error);
    promise->finish();
  }
}

QFuture<void> TLocalEncryptionKeyRepository::loadEntry(const char* name, const Entry& kind) {
  const QString key = entry(name);
  return continueWhileAlive(m_storage->readStrict(key), this, [this, key, kind](const std::optional<QString>& stored) {
              if (stored && !stored->isEmpty()) {
                kind.accept(*stored);
                return readyFuture();
              }
              const QString made = kind.make();
              // The new value is stored before it is accepted. If the write fails, nothing can be
              // sealed under a key that would be gone after a restart.
              return continueWhileAlive(m_storage->write(key, made), this, [kind, made] {
                kind.accept(made);
                logger().data().i(kind.madeLine);
              });
            })
      .unwrap()
      .onFailed([kind] {
        const std::exception_ptr error = std::current_exception();
        logger().data().e(kind.failurePrefix + errorText(error));
        std::rethrow_exception(error);
      });
}

QFuture<void> TLocalEncryptionKeyRepository::loadKey() {
  // The 32 random bytes are stored as 44 base64 characters. A new key passes through the same
  // decoding and length check as a stored one. An unusable stored key makes the run fail and its
  // entry stays, because a replacement could not open what the old key sealed.
  return loadEntry(keyEntry, {[] { return QString::fromLatin1(TCryptoUtils::randomBytes(TCryptoUtils::keyBytes).toBase64()); },
                              [this](const QString& text) {
                                const auto decoded = TCryptoUtils::fromBase64(text);
                                if (!decoded) throw std::runtime_error("The stored local encryption key is not base64");
                                if (decoded->size() != TCryptoUtils::keyBytes)
                                  throw std::runtime_error("Invalid local key length: " + std::to_string(decoded->size()));
                                m_key = *decoded;
                              },
                              QStringLiteral("Generated a new local encryption key"),
                              QStringLiteral("Failed to initialize local encryption key: ")});
}

QFuture<void> TLocalEncryptionKeyRepository::loadDeviceId() {
  return loadEntry(deviceIdEntry, {[] { return QUuid::createUuid().toString(QUuid::WithoutBraces); },
                                   [this](const QString& text) { m_deviceId = text; },
                                   QStringLiteral("Generated a new local device id"),
                                   QStringLiteral("Failed to initialize local device id: ")});
}

QFuture<void> TLocalEncryptionKeyRepository::clear() {
  // Memory is emptied first, so both values are forgotten even when a deletion fails.
  m_key.reset();
  m_deviceId.reset();
  return guarded<void>([this] {
           return continueWhileAlive(m_storage->delete_(entry(keyEntry)), this, [this] { return m_storage->delete_(entry(deviceIdEntry)); }).unwrap();
         })
      .onFailed([] {
        logger().data().w(QStringLiteral("Failed clearing local encryption artifacts: ") + errorText(std::current_exception()));
      });
}
