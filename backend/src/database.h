// The server's database behind one interface: SQLite (a file, the default) or PostgreSQL (a connection URL).
// Statements take "?" parameters in order; rows come back as variant maps.
#pragma once

#include <QList>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class QObject;

// code() follows SQLite's primary result codes whatever the engine (19: a constraint refused the write),
// so callers need not know which engine answered.
class TDatabaseError : public std::runtime_error {
 public:
  TDatabaseError(const QString& message, int code, int extendedCode)
      : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode) {}
  int code() const { return m_code; }
  int extendedCode() const { return m_extendedCode; }

 private:
  int m_code;
  int m_extendedCode;
};

// The database cannot be reached (it restarts, its connection was lost): the request may be tried again later.
class TDatabaseUnavailable : public TDatabaseError {
 public:
  using TDatabaseError::TDatabaseError;
};

enum class TDatabaseKind { sqlite, postgresql };

// A connection belongs to the thread that opened it: neither SQLite's connections nor libpq's may be shared
// between threads. Builds with assertions check every statement and end the process naming both threads.
class TConnectionThread {
 public:
  // use: the statement, or what the connection was asked for.
  void check(const QString& use) const {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    if (QThread::currentThread() != m_owner) misused(use);
#endif
  }
  void check(const char* use) const {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    if (QThread::currentThread() != m_owner) misused(QString::fromUtf8(use));
#endif
  }

 private:
  [[noreturn]] void misused(const QString& use) const;
  QThread* m_owner = QThread::currentThread();
};

// Once the process serves, the thread of its event loop waits on no database call (TDatabase::closeToStatements
// marks it). Builds with assertions end the process at a call there that waits for the database (a connection's
// opening, a statement's answer, a reset), whichever connection makes it, naming the call and its use.
void checkNoDatabaseWaitHere(const char* call, const QString& use);

class TDatabaseEngine {
 public:
  virtual ~TDatabaseEngine() = default;
  virtual QList<QVariantMap> query(const QString& sql, const QVariantList& params) = 0;
  virtual void exec(const QString& sql) = 0;
  virtual int changes() const = 0;
  virtual void begin() = 0;
  // The start of a transaction that only reads.
  virtual void beginRead() { begin(); }
  // Turns a statement's failure into what answers for it; it throws.
  using TFailureMap = std::function<void(const TDatabaseError& error)>;
  // Inside a transaction, a statement whose answer nobody reads: on PostgreSQL it goes with the transaction's next
  // statement or its commit, in the same round trip, and its failure (as onFailure makes it) is theirs.
  virtual void queryLater(const QString& sql, const QVariantList& params, const TFailureMap& onFailure) {
    try {
      query(sql, params);
    } catch (const TDatabaseError& error) {
      if (onFailure) onFailure(error);
      throw;
    }
  }
  virtual void watchChanges(QObject* context, std::function<void(const QString& payload)> onChange, std::function<void()> onNumbered) {}
  // How long a statement waits for a lock another process holds on the whole database (SQLite) before it fails
  // as busy. PostgreSQL locks rows and keeps a time limit of its own.
  virtual void setLockWait(int milliseconds) {}
  // Inside a transaction: the rest of it under the callers' role with these ids set (PostgreSQL). With a session,
  // its check goes first, in the same round trip as the transaction's first statement.
  virtual void actAs(const QString& userId, const QString& sharedId, const std::optional<QString>& sessionId) {}
  // A session check, and writes, that no statement took along yet go now.
  virtual void sendChecks() {}
  virtual void commitWithNextStatement() {}
  using TRowsDone = std::function<void(const QList<QVariantMap>& rows, std::exception_ptr failure)>;
  // Inside a transaction: its last statement, a read whose rows commitLater answers; on PostgreSQL it goes with the
  // commit. False: the engine does not hold it back (the caller reads at once).
  virtual bool readWithCommit(const QString& sql, const QVariantList& params) { return false; }
  // Ends the transaction with a commit; `committed` hears, on context's event loop, once the commit is durable
  // (with the failure when it was not, its statements' included), with the rows of a read held back by
  // readWithCommit. The default commits at once.
  virtual void commitLater(QObject* context, TRowsDone committed) {
    exec(QStringLiteral("COMMIT"));
    committed({}, nullptr);
  }
  // The database's name for this connection (PostgreSQL's backend process id; 0 on SQLite).
  virtual int connectionId() const { return 0; }
  // Changes written over the connection of that id count as this process's own: it announced them itself.
  virtual void countAsOwn(int connectionId) {}
  // Another connection of this process committed changes: their change-log entries get their numbers soon.
  virtual void numberSoon() {}
  // Test builds: the change log is numbered over a connection to this address instead.
  virtual void numberOnForTests(const QString& url) {}
};

// A statement ran out of time (PostgreSQL's statement_timeout or lock_timeout): it and its transaction are undone,
// and the request may be tried again later.
class TDatabaseTimeout : public TDatabaseUnavailable {
 public:
  using TDatabaseUnavailable::TDatabaseUnavailable;
};

class TDatabase {
 public:
  // A file path opens (or creates) an SQLite database; "postgresql://…" or "postgres://…" connects to PostgreSQL.
  explicit TDatabase(const QString& target);
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  static bool isPostgresUrl(const QString& target);
  TDatabaseKind kind() const { return m_kind; }
  bool isPostgres() const { return m_kind == TDatabaseKind::postgresql; }

  // Once the process serves, its event loop runs no statement: the loop's connection, which start-up work used
  // (the schema, migrations, the place list), is closed to them. Builds with assertions end the process naming
  // the statement, as the thread check does, so that the tests find any that is left; so does any call on this
  // thread that waits for the database (checkNoDatabaseWaitHere).
  void closeToStatements();

  // Runs one statement; returns its rows (empty for writes). Values bind to "?" in order.
  QList<QVariantMap> query(const QString& sql, const QVariantList& params = {});
  // First column of the first row, or an invalid variant.
  QVariant scalar(const QString& sql, const QVariantList& params = {});
  // A write whose answer (rows, count) nobody reads, in a transaction: on PostgreSQL it goes out with the next
  // statement or the commit, so a transaction of such writes takes one round trip, answered on the event loop
  // (transactionCommittedLater). Its failure, as onFailure makes it, is thrown by the statement it went with, or
  // answered as the commit's. At once outside a transaction and on SQLite.
  void queryLater(const QString& sql, const QVariantList& params, const TDatabaseEngine::TFailureMap& onFailure);
  // Runs statements without parameters, separated by semicolons.
  void exec(const QString& sql);
  // Rows the last statement changed.
  int changes() const;
  // Inside transactionCommittedLater: the next statement is the transaction's last and writes nothing, so its
  // commit goes with it in one round trip instead of being waited for on its own (PostgreSQL). A failure after
  // it still answers as a failure; there was nothing to undo.
  void commitWithNextStatement() {
    if (m_depth == 1) m_engine->commitWithNextStatement();
  }
  bool inTransaction() const { return m_depth > 0; }
  // See TDatabaseEngine: connectionId, countAsOwn, numberSoon.
  int connectionId() const { return m_engine->connectionId(); }
  void countAsOwn(int connectionId) { m_engine->countAsOwn(connectionId); }
  void numberSoon() { m_engine->numberSoon(); }
  void numberOnForTests(const QString& url) { m_engine->numberOnForTests(url); }
  // A database used on a thread beside the event loop waits for each statement where it runs: no read is held
  // back for a commit answered later (readWithCommit reads at once, for transactionWithRead).
  void waitWhereRun() { m_waitsWhereRun = true; }
  // As transaction, returning the rows of f's readWithCommit (none without one), read before the commit. Only
  // on a database that waits where it runs.
  template <class F>
  QList<QVariantMap> transactionWithRead(F&& f) {
    return transaction([&] {
      m_rowsWithCommit.reset();
      f();
      return std::exchange(m_rowsWithCommit, std::nullopt).value_or(QList<QVariantMap>{});
    });
  }
  // See TDatabaseEngine::setLockWait. attempts: how often a transaction given up as busy runs (see transaction).
  void setLockWait(int milliseconds, int attempts = kTransactionAttempts) {
    statement("the lock wait");
    m_engine->setLockWait(milliseconds);
    m_attempts = attempts;
  }
  int transactionAttempts() const { return m_attempts; }
  // PostgreSQL: onChange hears, on the event loop of context, of each change other processes commit (the
  // payload: "table owner"), and with an empty payload that anything may have changed (the notices of a while
  // were lost with the connection that waits for them, which comes back by itself). Nothing on SQLite, which
  // has one process.
  // The change log's entries get their numbers once their writes are committed, a batch at a time, so that
  // writers need not take turns until they commit; onNumbered hears, on the same event loop, that this process
  // numbered entries (its sync streams then find them). SQLite numbers them as they are written.
  void watchChanges(QObject* context, std::function<void(const QString& payload)> onChange, std::function<void()> onNumbered) {
    m_engine->watchChanges(context, std::move(onChange), std::move(onNumbered));
  }

  // PostgreSQL, inside a transaction: the rest of it runs under the callers' role with the caller's user id (and
  // the id a read by link names) set for it, so row policies apply. With a session id, the session must still be
  // the user's (not signed out): else the transaction fails with kSessionEnded before any of its statements runs,
  // whatever else it would have failed with. On PostgreSQL the check goes in one round trip with the transaction's
  // start and first statement; SQLite checks at once.
  void actAs(const QString& userId, const QString& sharedId, const std::optional<QString>& sessionId = std::nullopt);
  // Runs f with the server's own rights, then returns to the caller's role (PostgreSQL); just f on SQLite.
  template <class F>
  auto asServer(F&& f) {
    if (!m_acting) return f();
    exec(QStringLiteral("SET LOCAL ROLE NONE"));
    m_acting = false;
    const auto back = [this] {
      m_acting = true;
      // Sends the writes f queued too: a failure of theirs (a lock's time up) is the request's to report.
      exec(QStringLiteral("SET LOCAL ROLE meridova_caller"));
    };
    try {
      if constexpr (std::is_void_v<decltype(f())>) {
        f();
        back();
      } else {
        auto result = f();
        back();
        return result;
      }
    } catch (...) {
      // Only when f failed; a failure of back itself goes on as it is.
      if (!m_acting) {
        try {
          back();
        } catch (const TDatabaseError&) {
          // A failed transaction refuses every statement; it is rolled back as a whole.
        }
      }
      throw;
    }
  }

  // All or nothing: the function runs inside one transaction, rolled back when it throws. A transaction begun
  // inside another one joins it. When the database gives the transaction up for another writer's sake (busy, a
  // deadlock, a serialization failure: code 5 on both engines), the outermost one runs the function again from
  // the start, a few times: a function must keep what it gathers for after the commit inside its own attempt.
  template <class F>
  auto transaction(F&& f, bool reading = false) {
    if (m_depth > 0) {
      Depth inner(*this);
      return f();
    }
    for (int attempt = 1;; ++attempt) {
      try {
        return transactionAttempt(f, [this] { exec(QStringLiteral("COMMIT")); }, reading);
      } catch (const TDatabaseError& error) {
        if (error.code() != kBusy || attempt >= m_attempts) throw;
      }
    }
  }

  // As transaction, for a caller that can answer later: the commit is only sent, and `committed` runs once the
  // database has made it durable, or with the failure when it did not, on context's event loop. Meanwhile the
  // next statements go over another connection (PostgreSQL), so a process does not wait for each write's flush
  // to disk and commits that wait together are flushed at once; writes not sent yet go with the commit, so the
  // event loop waits for none of their locks either. SQLite commits at once. Not inside another transaction.
  // `committed` receives the rows of a readWithCommit of f's (none without one).
  template <class F>
  void transactionCommittedLater(F&& f, QObject* context, TDatabaseEngine::TRowsDone committed) {
    for (int attempt = 1;; ++attempt) {
      try {
        m_rowsWithCommit.reset();
        return transactionAttempt(f, [&] {
          if (!m_rowsWithCommit) return m_engine->commitLater(context, committed);
          m_engine->commitLater(context, [rows = *std::exchange(m_rowsWithCommit, std::nullopt), committed](
                                             const QList<QVariantMap>&, std::exception_ptr failure) { committed(rows, failure); });
        });
      } catch (const TDatabaseError& error) {
        if (error.code() != kBusy || attempt >= m_attempts) throw;
      }
    }
  }
  // Inside transactionCommittedLater: the transaction's last statement, a read whose rows `committed` receives. On
  // PostgreSQL it goes with the writes not sent yet and the commit, in one round trip; at once on SQLite.
  void readWithCommit(const QString& sql, const QVariantList& params) {
    statement(sql);
    if (m_waitsWhereRun || !m_engine->readWithCommit(sql, params)) m_rowsWithCommit = query(sql, params);
  }

  static constexpr int kBusy = 5;  // SQLite's SQLITE_BUSY
  // The extended code of a failed session check (SQLite's SQLITE_PERM with a detail SQLite itself never gives).
  static constexpr int kSessionEnded = 3 | (100 << 8);
  static constexpr int kTransactionAttempts = 4;

 private:
  void statement(const char* use) const {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    if (m_closed) closedToStatements(QString::fromUtf8(use));
#endif
  }
  void statement(const QString& use) const {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    if (m_closed) closedToStatements(use);
#endif
  }
  [[noreturn]] static void closedToStatements(const QString& use);

  template <class F, class Commit>
  auto transactionAttempt(F& f, const Commit& commit, bool reading = false) {
    statement("BEGIN");
    if (reading) m_engine->beginRead();
    else m_engine->begin();
    try {
      Depth outer(*this);
      // The commit sends what is still unsent first (the session check, writes).
      if constexpr (std::is_void_v<decltype(f())>) {
        f();
        commit();
      } else {
        auto result = f();
        commit();
        return result;
      }
    } catch (...) {
      // An ended session answers for the request, whatever else refused it; so does the failure of a write made
      // before what refused it.
      if (const std::exception_ptr earlier = rollback()) std::rethrow_exception(earlier);
      throw;
    }
  }

  struct Depth {
    explicit Depth(TDatabase& db) : db(db) { ++db.m_depth; }
    ~Depth() {
      if (--db.m_depth == 0) db.m_acting = false;
    }
    TDatabase& db;
  };
  // Rolls the transaction back; a session check and writes not sent yet go first, and the failure of the check, or
  // of a write as its onFailure made it, is returned.
  std::exception_ptr rollback();
  TDatabaseKind m_kind = TDatabaseKind::sqlite;
  std::unique_ptr<TDatabaseEngine> m_engine;
  int m_depth = 0;
  bool m_acting = false;
  std::optional<QList<QVariantMap>> m_rowsWithCommit;  // read at once by an engine that holds no read back
  bool m_waitsWhereRun = false;
  bool m_closed = false;
  int m_attempts = kTransactionAttempts;
};
