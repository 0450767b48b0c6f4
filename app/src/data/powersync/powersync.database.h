// The local database engine: one SQLite file served by one database thread, with the tables of
// TDataBaseSchema, the upload queue of synced writes, change notifications and the sync status.
//
// Every operation is queued to the database thread and answers through a QFuture; statements run one
// after another, so a transaction never interleaves with other work. Changed tables are announced on
// the thread that created the object (the UI thread), after their transaction committed.
#pragma once

#include "core/errors/network.exceptions.h"
#include "data/database/sqlite_connection.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>

class TPowerSyncBackendConnector;
class TSyncStreamClient;

// A time limit of the sync engine's own ran out; to callers it is a time-out like a request's.
class TTimeoutError : public TTimeoutException {
 public:
  explicit TTimeoutError(const char* text) : TTimeoutException(QString::fromUtf8(text)) {}
};

// One queued local change of a synced table.
struct TCrudEntry {
  qint64 id = 0;
  QString op;     // "PUT", "PATCH" or "DELETE"
  QString table;  // the backend table
  QString rowId;
  TRow data;      // whole row (PUT), changed columns (PATCH), empty (DELETE)
};

// The queued changes of one local transaction, uploaded together.
struct TCrudTransaction {
  qint64 txId = 0;
  QList<TCrudEntry> entries;
};

// One downloaded change: the whole row (put) or its removal.
struct TSyncChange {
  QString table;
  QString id;
  bool removed = false;
  QVariantMap data;
};

// Downloaded changes stored together with the checkpoint they lead to.
struct TSyncBatch {
  qint64 checkpoint = 0;
  bool complete = false;  // the stream had sent everything it had
  QList<TSyncChange> changes;
};

struct TSyncStatus {
  bool connected = false;
  bool connecting = false;
  std::optional<QDateTime> lastSyncedAt;
  bool operator==(const TSyncStatus&) const = default;
};

// One write transaction fed in parts (TPowerSyncDatabase::openFeed): the database thread holds it open and
// runs each part as it comes, until commit() or abort(); the work queued behind it waits meanwhile. Every
// method may be called from any thread.
class TTransactionFeed {
 public:
  using Part = std::function<void(TSqliteConnection&)>;

  // Completes once the part ran inside the transaction; fails with the part's failure, and after a failure
  // or an abort.
  QFuture<void> add(Part part);
  // Completes once the parts added before it are committed.
  QFuture<void> commit();
  // Rolls back; parts not yet run and the commit fail. Nothing happens once the commit was asked for.
  void abort();

 private:
  friend class TPowerSyncDatabase;
  using Finish = std::function<void(std::shared_ptr<QPromise<void>>)>;
  struct Item {
    Part part;
    std::shared_ptr<QPromise<void>> done;
  };
  // `finish` finishes a promise whose value or failure is set, on the thread where its continuations are
  // attached.
  explicit TTransactionFeed(Finish finish);
  // The database thread's side: the transaction, until the commit, an abort or a failure.
  void runOn(TSqliteConnection* connection);
  std::optional<Item> next();

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Item> m_parts;
  bool m_committing = false;
  bool m_aborted = false;
  bool m_ended = false;
  std::exception_ptr m_failure;
  std::shared_ptr<QPromise<void>> m_committed;
  Finish m_finish;
};

class TPowerSyncDatabase : public QObject {
  Q_OBJECT
 public:
  // Nothing is opened before initialize(); `synced` is the mode whose views the file gets.
  TPowerSyncDatabase(QString path, bool synced, QObject* parent = nullptr);
  ~TPowerSyncDatabase() override;

  const QString& path() const { return m_path; }
  bool isOpen() const { return m_open; }
  // The mode of the views in place, or being put in place by a queued switch.
  bool isSyncedSchema() const { return m_synced; }

  // Opens the file and brings tables, queue and views up to date; completes when the database is ready.
  QFuture<void> initialize();
  // Replaces the views (and their triggers) by those of the mode; no row moves.
  QFuture<void> updateSchema(bool synced);

  // One statement with bound values; every row it yields.
  QFuture<TRows> execute(const QString& sql, const QVariantList& values = {});

  // Runs the body on the database thread inside one transaction; a throw rolls it back.
  template <class F>
  auto writeTransaction(F body) {
    return run([body = std::move(body)](TSqliteConnection& c) mutable { return inTransaction(c, true, [&] { return body(c); }); });
  }
  template <class F>
  auto readTransaction(F body) {
    return run([body = std::move(body)](TSqliteConnection& c) mutable { return inTransaction(c, false, [&] { return body(c); }); });
  }
  // Runs the body on the database thread, after all work queued before it.
  template <class F>
  auto run(F body) -> QFuture<std::invoke_result_t<F&, TSqliteConnection&>> {
    using T = std::invoke_result_t<F&, TSqliteConnection&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([this, promise, body = std::move(body)](TSqliteConnection* c) mutable {
      try {
        if (!c) throw TSqliteError(21, QStringLiteral("The database is not open"));
        if constexpr (std::is_void_v<T>) {
          body(*c);
        } else {
          promise->addResult(body(*c));
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      finishHere(std::move(promise));
    });
    return future;
  }

  // Finishes a promise of the database thread's work on this object's thread, where its continuations are
  // attached: Qt 6.4 runs a continuation twice when it is attached on one thread while another thread finishes
  // the future (the second run starts a promise already moved away). The value or failure is already set.
  // Finished also when the call is dropped because this object went first: a feed keeps its promises beyond it.
  template <class T>
  void finishHere(std::shared_ptr<QPromise<T>> promise) {
    std::shared_ptr<void> finishing(nullptr, [promise = std::move(promise)](void*) { promise->finish(); });
    QMetaObject::invokeMethod(this, [finishing = std::move(finishing)]() mutable { finishing.reset(); },
                              Qt::QueuedConnection);
  }

  // Runs the body on the database thread and hands the outcome to `done` on this object's thread, always on
  // a later turn of its event loop; nothing is handed over once `receiver` is gone. (A continuation on a
  // QFuture may run at once when the work is already done, or on the finishing thread's view of a receiver
  // that is being destroyed.)
  template <class F, class D>
  void runFor(QObject* receiver, F body, D done) {
    using T = std::invoke_result_t<F&, TSqliteConnection&>;
    post([this, guard = QPointer<QObject>(receiver), body = std::move(body), done = std::move(done)](
             TSqliteConnection* c) mutable {
      std::optional<T> value;
      std::exception_ptr error;
      try {
        if (!c) throw TSqliteError(21, QStringLiteral("The database is not open"));
        value = body(*c);
      } catch (...) {
        error = std::current_exception();
      }
      QMetaObject::invokeMethod(
          this,
          [guard, done = std::move(done), value = std::move(value), error]() mutable {
            if (guard) done(std::move(value), error);
          },
          Qt::QueuedConnection);
    });
  }

  // A transaction fed in parts; it starts after the work queued before it. Closing the database aborts it.
  std::shared_ptr<TTransactionFeed> openFeed();

  // Upload queue: the oldest queued transaction, and its removal once uploaded.
  QFuture<std::optional<TCrudTransaction>> nextCrudTransaction();
  QFuture<void> completeCrudTransaction(qint64 txId);
  // Removes a synced row the backend no longer has (deleted elsewhere while a change of it waited here),
  // beside the views: nothing is queued.
  QFuture<void> removeRowGoneFromBackend(const QString& table, const QString& id);
  // The backend kept its newer row over this device's queued change `entryId` of it: the device takes the backend's
  // row, as a download would have, unless another change of the row still waits here.
  QFuture<void> takeBackendRow(const QString& table, const QString& id, const TRow& row, qint64 entryId);

  // Sync status; the sync client sets it, readers watch statusChanged().
  const TSyncStatus& currentStatus() const { return m_status; }
  void setStatus(const TSyncStatus& status);
  // Starts the download stream and the uploads through the connector (a running connection ends first).
  void connectSync(std::shared_ptr<TPowerSyncBackendConnector> connector);
  // The connector of the running connection, or null.
  TPowerSyncBackendConnector* connector() const;
  QFuture<void> disconnect();
  // Disconnects and deletes every synced row, the upload queue and the download checkpoint; the local
  // twins keep their rows.
  QFuture<void> disconnectAndClear();

  // Where the download of this user resumes. Synced rows, queue and checkpoint of another user are
  // cleared first, so an account never sees rows another one left on the device.
  QFuture<qint64> syncCheckpoint(const QString& userId);
  // Stores the changes and the checkpoint in one transaction, beside the views (nothing is queued).
  QFuture<void> applySyncBatch(const TSyncBatch& batch);
  // Queued changes not yet uploaded.
  QFuture<int> pendingUploadCount();
  // Uploads the queued transactions one after another until the queue is empty or a transaction stays
  // (the connector's failure is passed on; without progress the future completes).
  QFuture<void> uploadPending(std::shared_ptr<TPowerSyncBackendConnector> connector);

  // Waits for queued work and closes the file.
  void close();

  // What the database thread keeps (the connection and what SQLite's hooks collect); internal.
  struct State;

 signals:
  // Storage tables whose rows changed in a committed transaction.
  void tablesChanged(const QSet<QString>& tables);
  void statusChanged();

 private:
  void post(std::function<void(TSqliteConnection*)> task);
  void announce(QSet<QString> tables);

  QString m_path;
  bool m_synced;
  bool m_open = false;
  TSyncStatus m_status;
  std::unique_ptr<TSyncStreamClient> m_sync;
  std::unique_ptr<State> m_state;  // touched on the database thread only
  QList<std::weak_ptr<TTransactionFeed>> m_feeds;  // aborted when the database closes
  QThreadPool m_pool;
};
