// The signed-in user's keyring: numbered 32-byte keys from the backend function "encryption-get-key",
// cached per user in the secure store. The current version seals new values; every held version may
// open old ones (newest first), so a key rotation never makes older rows unreadable.
#pragma once

#include "data/supabase/supabase.data_source.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

class TSecureStorageDataSource;

class TUserEncryptionKeyRepository : public QObject, public TUserKeyring {
  Q_OBJECT
 public:
  static constexpr const char* functionName = "encryption-get-key";

  // The backend client is held weakly: it holds this keyring. Without one nobody is signed in.
  TUserEncryptionKeyRepository(std::weak_ptr<TSupabaseDataSource> backend,
                               std::shared_ptr<TSecureStorageDataSource> storage, QObject* parent = nullptr);
  ~TUserEncryptionKeyRepository() override;

  // The key of the current version, when the keyring holds it.
  std::optional<QByteArray> key() const;
  bool hasKey() const { return key().has_value(); }
  // Every held key for opening values: the current one first, then the others from the newest version down.
  QList<QByteArray> decryptionKeys() const;
  std::optional<int> currentVersion() const { return m_current; }
  std::optional<QDateTime> fetchedAt() const { return m_fetchedAt; }
  int keyCount() const { return int(m_keys.size()); }

  // Makes a key available for the signed-in user if it can: memory, then the cache, then the backend.
  // Never fails.
  QFuture<void> ensureKeyringLoaded();
  // Fetches the keyring from the backend and caches it for the signed-in user. Fails.
  QFuture<void> fetchAndCacheKey() override;
  // Replaces the keyring by the user's cache, when there is one. Never fails.
  QFuture<void> loadFromSecureStorage(const QString& userId);
  // Writes the keyring as the user's cache (deletes the cache when there is no current key). Never fails.
  QFuture<void> saveToSecureStorage(const QString& userId);
  // Forgets the keyring in memory; the cache stays.
  void clear() override;
  // Forgets the keyring and deletes the user's cache (the account is gone). Never fails.
  QFuture<void> forgetUser(const QString& userId);

  static QString storageKeyForUser(const QString& userId);
  // "\x" and hex pairs, or base64; throws TEncodingError "Invalid key encoding" otherwise.
  static QByteArray decodeKeyString(const QString& text);

 private:
  QString signedInUserId() const;
  void readKeyringResponse(const QJsonObject& response);

  std::weak_ptr<TSupabaseDataSource> m_backend;
  std::shared_ptr<TSecureStorageDataSource> m_storage;
  std::map<int, QByteArray> m_keys;
  std::optional<int> m_current;
  std::optional<QDateTime> m_fetchedAt;
};
