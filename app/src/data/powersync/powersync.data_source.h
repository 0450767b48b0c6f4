// The local database: row operations and watches on the local SQLite file, the guest data, the mode (which
// twin the plain table names show), and connecting the signed-in account to synchronisation. The session
// that does so on sign-in and sign-out is TPowerSyncSession.
#pragma once

#include "data/database/account.data_source.h"
#include "data/database/sql.data_source.h"
#include "data/database/sqlite_connection.h"

#include "core/locale/translatable.h"

#include <QObject>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>

class TAppSettingsRepository;
class TConnection;
class TMessageRepository;
class TUserEncryptionKeyRepository;
class TLocalEncryptionHealthService;
class TSecureStorageDataSource;
class TLocalEncryptionKeyRepository;
class TPowerSyncDatabase;
class TPowerSyncSupabaseConnector;
class TSupabaseDataSource;
struct TAuthState;

// Sign-out or a cleared cache would have thrown away changes not uploaded yet, and nobody agreed.
class TPendingChangesKept : public TTranslatableException {
 public:
  TPendingChangesKept();
};

// Asked before queued changes that could not be uploaded are thrown away; answers whether to discard them.
using TDiscardPendingChangesPrompt = std::function<QFuture<bool>(int count)>;

class TPowerSyncDataSource : public QObject, public TSQLDataSource, public TGuestDataSource {
  Q_OBJECT
 public:
  static constexpr int defaultOpenTimeoutMs = 5000;
  static constexpr int waitTimeoutMs = 15000;
  static constexpr const char* fileName = "powersync.db";
  static constexpr const char* nilUserId = "00000000-0000-0000-0000-000000000000";

  // `backend` is the backend client; without one (a test, a build without backend) nobody is ever signed in.
  // The encryption collaborators are handed to the guest-data checks that run while the database starts.
  TPowerSyncDataSource(std::shared_ptr<TSessionDataSource> backend, std::shared_ptr<TAppSettingsRepository> settings,
                       std::shared_ptr<TConnection> connection, std::shared_ptr<TMessageRepository> messages,
                       std::shared_ptr<TUserEncryptionKeyRepository> keyring,
                       std::shared_ptr<TLocalEncryptionHealthService> localHealth,
                       std::shared_ptr<TSecureStorageDataSource> secureStorage,
                       std::shared_ptr<TLocalEncryptionKeyRepository> deviceKeys, QObject* parent = nullptr);
  ~TPowerSyncDataSource() override;

  // Opens "powersync.db" in the application-support directory in the stored mode. One database exists per
  // process and path: a second data source on the same path shares it and its opening.
  QFuture<void> initialize(int openTimeoutMs = defaultOpenTimeoutMs);
  // From now until initialize() has finished (start-up opens the database after the first screen), row
  // operations, watches and the guest data's operations wait for it and then run in the order they were asked
  // for; when it failed they fail as on a database that is not open.
  void holdUntilInitialized();
  const std::shared_ptr<TPowerSyncDatabase>& database() const { return m_db; }

  // Shows the synced (true) or the local twins under the plain names and tells every open watch.
  // Connecting an account and signing out are its callers.
  QFuture<void> switchSchema(bool synced);

  // Where the download stream is served: the build-time sync endpoint, else the backend's address.
  // Empty: this build does not synchronise.
  QString syncEndpoint() const;
  void setSyncEndpoint(const QString& endpoint) { m_syncEndpoint = endpoint; }
  // Sign-out and clearSyncedCache first try to upload what is queued; what stays is discarded only when
  // this prompt agrees. Without a prompt nothing is discarded and they fail with TPendingChangesKept.
  void setDiscardPendingChangesPrompt(TDiscardPendingChangesPrompt prompt) { m_discardPrompt = std::move(prompt); }

  QFuture<void> waitForSyncedSchema();
  QFuture<void> waitForInitialSync();
  bool hasSyncedOnce() const;
  QFuture<void> clearSyncedCache();

  // Rows
  QFuture<TRow> createRow(const QString& table, const TRow& row) override;
  QFuture<std::optional<TRow>> updateRow(const TRow& values, const QString& table, const TCondition& condition) override;
  QFuture<void> upsertRow(const TRow& row, const QString& table, const TCondition& condition) override;
  QFuture<void> deleteRow(const QString& table, const QString& id) override;
  QFuture<void> deleteAllRows(const QString& table) override;
  QFuture<void> writeBatch(const QList<TRowWrite>& writes) override;
  // Each part is checked and prepared on the caller's thread; the transaction holds the database thread.
  std::shared_ptr<TWriteStream> openWriteStream() override;
  QFuture<TRows> execute(const QString& sql, const QVariantList& parameters = {}) override;
  // The watch delivers on the thread that asked for it (the UI thread).
  std::unique_ptr<TRowsWatch> watchTable(const QString& table, const TWatchOptions& options = {}) override;

  // The backend's session, whose user the plain names show; none without a backend.
  const std::shared_ptr<TSessionDataSource>& sessionBackend() const { return m_backend; }
  bool isSignedIn() const;
  // The all-zero guest id when nobody is signed in.
  QString getUserId() const override;
  // Connects the signed-in account to synchronisation: switches to the synced tables, connects the
  // sync engine with an upload connector and follows the backend's authentication events.
  QFuture<void> connectDatabase();
  // Uploads what is queued (what cannot go is thrown away only when the prompt agrees, else this fails with
  // TPendingChangesKept and nothing changes), then ends synchronisation, signs the backend out and shows
  // the local twins again.
  QFuture<void> disconnectAccount();

  // Guest data
  QFuture<bool> hasLocalData() override;
  QFuture<void> deleteLocalData() override;
  QFuture<void> copyLocalDataToSynced() override;

  // A time stamp as the rows keep it, the server's form: UTC, ISO-8601 with milliseconds and "Z"
  // (2025-03-01T09:30:00.000Z), so that the texts of one column order as their moments do.
  static QString timeStamp();

 signals:
  // Sent after every switch of the schema.
  void schemaChanged();
  // The backend no longer has the signed-in account (deleted here or elsewhere): the device has forgotten its
  // remembered address; what else holds the address (a typed form) forgets it too.
  void deletedAccountForgotten(const QString& email);

 private:
  // Guest start-up: the local encryption backfill and the device-key check run here, with the open
  // database, m_secureStorage and m_deviceKeys.
  QFuture<void> runLocalEncryptionStartChecks();
  QFuture<void> connectDatabaseGuarded();
  void onAuthEvent(const TAuthState& state);
  // Uploads what is queued; what cannot be uploaded is kept unless the prompt agrees to discard it.
  QFuture<void> settlePendingUploads();
  QFuture<void> signOutSteps();
  // The account was deleted (here or from another device): its synced rows, queued changes, keyring and what
  // the preferences keep of it go, as with a sign-out, without an upload or a question.
  QFuture<void> removeDeletedAccount(const QString& userId);
  TPowerSyncDatabase& openDatabase() const;
  TSessionDataSource& backend() const;
  // While held (holdUntilInitialized), the call waits for the end of the opening; else it runs at once.
  template <class T, class F>
  std::optional<QFuture<T>> afterOpening(F call);
  void releaseHeldCalls();
  class TStartChecksRows;

  std::shared_ptr<TSessionDataSource> m_backend;
  std::shared_ptr<TAppSettingsRepository> m_settings;
  std::shared_ptr<TConnection> m_connection;
  std::shared_ptr<TMessageRepository> m_messages;
  std::shared_ptr<TUserEncryptionKeyRepository> m_keyring;
  std::shared_ptr<TLocalEncryptionHealthService> m_localHealth;
  std::shared_ptr<TSecureStorageDataSource> m_secureStorage;
  std::shared_ptr<TLocalEncryptionKeyRepository> m_deviceKeys;
  std::shared_ptr<TSupabaseDataSource> m_backendClient;  // the backend client, when it is the real one
  std::shared_ptr<TPowerSyncDatabase> m_db;
  std::unique_ptr<QObject> m_authSubscription;
  std::shared_ptr<TPowerSyncSupabaseConnector> m_connector;
  bool m_connecting = false;
  QList<std::shared_ptr<QPromise<void>>> m_connectWaiters;
  std::optional<QString> m_syncEndpoint;
  TDiscardPendingChangesPrompt m_discardPrompt;
  // The removal of a deleted account under way: a sign-out asked meanwhile ends with it.
  QFuture<void> m_accountRemoval;
  // The calls waiting for the opening, in the order they came; the start checks' own calls pass.
  bool m_held = false;
  bool m_passHeld = false;
  QList<std::function<void()>> m_heldCalls;
  std::unique_ptr<TStartChecksRows> m_startChecksRows;
};
