// The device key (32 bytes) that seals the guest's private fields, and the device id that names the guest
// as owner in the associated data; both made on the device and kept in the secure store.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TSecureStorageDataSource;

class TLocalEncryptionKeyRepository : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* keyEntry = "local_encryption_key_v1";
  static constexpr const char* deviceIdEntry = "local_device_id";

  explicit TLocalEncryptionKeyRepository(std::shared_ptr<TSecureStorageDataSource> storage, QObject* parent = nullptr);
  ~TLocalEncryptionKeyRepository() override;

  // Reads key and device id from the secure store, making and storing each one that is not there. A read of
  // the store that fails is not a missing entry: the call fails and nothing is made or overwritten. Calls
  // that overlap share one run, so two callers never make two different keys.
  QFuture<void> ensureInitialized();
  // Forgets both and deletes both entries; the next ensureInitialized makes new ones. Never fails.
  QFuture<void> clear();

  const std::optional<QByteArray>& deviceKey() const { return m_key; }
  const std::optional<QString>& deviceId() const { return m_deviceId; }

 private:
  // One secret entry: how a new value is made, how a value is taken in (throws when unusable), the info line
  // after making one and the start of the error line of any failure.
  struct Entry {
    std::function<QString()> make;
    std::function<void(const QString&)> accept;
    QString madeLine;
    QString failurePrefix;
  };
  // Reads the entry; an absent or empty one is made and stored first. A failure is logged and passed on.
  QFuture<void> loadEntry(const char* name, const Entry& kind);
  QFuture<void> loadKey();
  QFuture<void> loadDeviceId();
  void finishRun(std::exception_ptr error);

  std::shared_ptr<TSecureStorageDataSource> m_storage;
  std::optional<QByteArray> m_key;
  std::optional<QString> m_deviceId;
  QList<std::shared_ptr<QPromise<void>>> m_waiters;  // callers of the run in progress
};
