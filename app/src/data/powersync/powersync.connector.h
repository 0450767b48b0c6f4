// What the sync engine needs of the backend while a user is signed in: credentials for the download
// stream and the upload of the queued local changes. The base keeps the last credentials.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <optional>

class TPowerSyncDatabase;

struct TPowerSyncCredentials {
  QString endpoint;  // where the download stream is served
  QString token;     // the session's access token
  QString userId;
  std::optional<QDateTime> expiresAt;
  bool operator==(const TPowerSyncCredentials&) const = default;
};

class TPowerSyncBackendConnector : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Fresh credentials, or none when nobody is signed in (the engine then does not connect).
  virtual QFuture<std::optional<TPowerSyncCredentials>> fetchCredentials() = 0;
  // The service refused the token: the next fetch should bring a renewed one.
  virtual void invalidateCredentials() {}
  // Uploads the oldest queued transaction; completes it, or fails and leaves it queued.
  virtual QFuture<void> uploadData(TPowerSyncDatabase& db) = 0;

  // The last credentials fetched; none before the first fetch or after a refusal.
  const std::optional<TPowerSyncCredentials>& cachedCredentials() const { return m_cached; }
  void forgetCachedCredentials() { m_cached.reset(); }
  // Fetches credentials and keeps them for the next connect.
  QFuture<std::optional<TPowerSyncCredentials>> prefetchCredentials();

 private:
  std::optional<TPowerSyncCredentials> m_cached;
};
