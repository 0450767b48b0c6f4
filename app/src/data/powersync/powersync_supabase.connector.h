// The bridge between the sync engine and the backend while a user is signed in: credentials from the
// backend session, the upload of each queued transaction through the backend's table interface (so the
// backend's own checks apply to every change), refused changes discarded with a notice at most every
// 120 s, and the subscription to the backend's authentication events. A new one is made for every connect.
#pragma once

#include "data/powersync/powersync.connector.h"
#include "data/supabase/supabase.auth.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <functional>
#include <memory>

class TConnection;
class TMessageRepository;
class TSupabaseDataSource;
struct TCrudEntry;
class TPowerSyncDatabase;

class TPowerSyncSupabaseConnector : public TPowerSyncBackendConnector {
  Q_OBJECT
 public:
  static constexpr int refreshTimeoutMs = 5000;
  static constexpr qint64 expiryMarginSeconds = 30;
  static constexpr qint64 noticeIntervalMs = 120000;
  static constexpr int requestTimeoutMs = 30000;
  // Most queued puts or deletes one request carries (the backend's limit of rows per write).
  static constexpr int maxRowsPerRequest = 100;
  // Most bytes of rows one request carries, well below the backend's limit of a request body.
  static constexpr qsizetype maxBytesPerRequest = 512 * 1024;

  TPowerSyncSupabaseConnector(std::shared_ptr<TSupabaseDataSource> backend, QString endpoint,
                              std::shared_ptr<TConnection> connection, std::shared_ptr<TMessageRepository> messages,
                              QObject* parent = nullptr);

  QFuture<std::optional<TPowerSyncCredentials>> fetchCredentials() override;
  void invalidateCredentials() override;
  QFuture<void> uploadData(TPowerSyncDatabase& db) override;

  // Hands every authentication event to the listener (the latest one at once) until the returned
  // subscription is destroyed.
  std::unique_ptr<QObject> listenToAuthState(std::function<void(const TAuthState&)> listener);

  // Error codes of a refused change that will never succeed: data (class 22), integrity (class 23),
  // insufficient privilege (42501).
  static const QList<QRegularExpression>& fatalResponseCodes();
  static bool isFatalResponseCode(const QString& code);

  // The clock of the notice interval (tests move it).
  void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

 private:
  QFuture<void> uploadEntry(const TCrudEntry& entry);
  // The entries from `first` that go in one request: a run of puts (or deletes) of one table.
  static QList<TCrudEntry> runFrom(const QList<TCrudEntry>& entries, qsizetype first);
  QFuture<void> uploadRun(const QList<TCrudEntry>& run);
  // A row whose readers compare stamps: never put back behind the backend's newer row, which the device takes.
  QFuture<bool> uploadStampedEntry(const TCrudEntry& entry, QPointer<TPowerSyncDatabase> database);
  // Answers true once the entry is uploaded, dropped or discarded.
  QFuture<bool> uploadOne(const TCrudEntry& entry, QPointer<TPowerSyncDatabase> database);
  QFuture<bool> uploadRunOrEach(const QList<TCrudEntry>& run, QPointer<TPowerSyncDatabase> database);
  QFuture<void> refreshWithin5s();
  void ensureUserIdIfMissing(QVariantMap& row, const QString& table) const;
  void notifyDiscardedSyncOnce();

  std::shared_ptr<TSupabaseDataSource> m_backend;
  QString m_endpoint;
  std::shared_ptr<TConnection> m_connection;
  std::shared_ptr<TMessageRepository> m_messages;
  std::optional<QFuture<void>> m_pendingRefresh;
  std::optional<QDateTime> m_lastNotice;
  std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
};
