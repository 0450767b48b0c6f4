// Secrets (device id, device key, cached keyring, encryption markers) as texts under text keys.
// Reads answer absent instead of failing; a failed write or delete reaches the caller.
#pragma once

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

class TSecureStore;

// The store of this system: the private file when MERIDOVA_DATA_DIR names a data folder of its own or the file
// already holds secrets; else the desktop's secret service when it answers, else the file.
QFuture<std::shared_ptr<TSecureStore>> openSystemSecureStore();

class TSecureStorageDataSource {
 public:
  // Without a store, initialize chooses one.
  explicit TSecureStorageDataSource(std::shared_ptr<TSecureStore> store = nullptr);
  ~TSecureStorageDataSource();

  // Takes the store the secure-storage plug-in opens (openSystemSecureStore without one).
  QFuture<void> initialize();

  QFuture<std::optional<QString>> read(const QString& key);
  // As read, but a failure of the store reaches the caller (after the same warnings) instead of looking like
  // a missing entry: for secrets that must never be replaced because a read failed.
  QFuture<std::optional<QString>> readStrict(const QString& key);
  QFuture<void> write(const QString& key, const QString& value);
  QFuture<void> delete_(const QString& key);

  // "keychain Meridova" or "file <path>"; empty before initialize.
  QString storeName() const;

 private:
  std::shared_ptr<TSecureStore> m_store;
};
