/*
 * Forwards each statement to the engine chosen from the target and implements the SQLite engine,
 * which keeps prepared statements and turns SQLite's failures into TDatabaseError. Calls on
 * TDatabase that run a statement first pass a guard that closeToStatements arms in builds with
 * assertions. Transactions are driven by the templates in the class, whose depth count decides
 * here whether queryLater may defer a write and whether actAs does anything. When an attempt
 * fails, those templates call rollback, which may hand back an earlier failure to report instead.
 */
#include "database.h"

#include "postgres_engine.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

void TConnectionThread::misused(const QString& use) const {
  // Names a thread for the message: the application's own thread as the event loop, others by
  // object name, or by pointer in hex when they have none.
  const auto name = [](QThread* thread) {
    if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread()) return QByteArray("\"the event loop\"");
    const QString given = thread ? thread->objectName() : QString();
    return (given.isEmpty() ? QStringLiteral("0x%1").arg(quintptr(thread), 0, 16) : QLatin1Char('"') + given + QLatin1Char('"')).toLocal8Bit();
  };
  qFatal("A database connection opened on thread %s was used on thread %s (%s)", name(m_owner).constData(),
         name(QThread::currentThread()).constData(), qUtf8Printable(use.left(200)));
}

namespace {

// Set per thread, so other threads may still wait for the database after the event loop's is
// marked.
thread_local bool t_databaseServingThread = false;

}  // namespace

void checkNoDatabaseWaitHere(const char* call, const QString& use) {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
  if (t_databaseServingThread)
    qFatal("A call that waits for the database (%s: %s) ran on the event loop while the server was serving", call, qUtf8Printable(use.left(200)));
#endif
}

void TDatabase::closeToStatements() {
  // Two marks with different reach: m_closed bars statements on this object, while the flag below
  // covers the calling thread whichever connection it uses. It must therefore be called on the
  // event loop's thread.
  m_closed = true;
  t_databaseServingThread = true;
}

void TDatabase::closedToStatements(const QString& use) {
  qFatal("A statement ran on the event loop's database connection while the server was serving (%s)", qUtf8Printable(use.left(200)));
}

namespace {

// A kept statement back to its start, its values unbound, once its use ends: it holds nothing of the database.
struct TSqliteStatementUse {
  sqlite3_stmt* stmt = nullptr;
  ~TSqliteStatementUse() {
    // The reset repeats the error of a failed step, which fail has already copied into its
    // exception, so the result is ignored.
    sqlite3_reset(stmt);
    // A reset alone keeps bound values, and a later use that binds fewer parameters would see the
    // old ones.
    sqlite3_clear_bindings(stmt);
  }
};

class TSqliteEngine final : public TDatabaseEngine {
 public:
  explicit TSqliteEngine(const QString& path);
  ~TSqliteEngine() override {
    m_thread.check("closing the connection");
    // SQLite refuses to close a connection that still has statements, so these are finalized
    // first.
    for (const TKept& kept : std::as_const(m_kept)) sqlite3_finalize(kept.stmt);
    sqlite3_close(m_db);
  }
  QList<QVariantMap> query(const QString& sql, const QVariantList& params) override;
  void exec(const QString& sql) override;
  int changes() const override {
    m_thread.check("changes()");
    return sqlite3_changes(m_db);
  }
  // The write lock at once: a transaction that reads first cannot be overtaken by another writer.
  void begin() override { exec(QStringLiteral("BEGIN IMMEDIATE")); }
  // A read takes no write lock: it waits for no writer, another process's included.
  void beginRead() override { exec(QStringLiteral("BEGIN")); }
  void setLockWait(int milliseconds) override {
    m_thread.check("the lock wait");
    sqlite3_busy_timeout(m_db, milliseconds);
  }

 private:
  [[noreturn]] void fail(const QString& what) const;
  // The statement of the text, prepared once: a write of many rows runs the same few statements for each of them.
  sqlite3_stmt* prepared(const QString& sql);
  struct TKept {
    sqlite3_stmt* stmt = nullptr;
    // The value of m_uses at the last use; the smallest one marks the statement to drop.
    quint64 used = 0;
  };
  static constexpr qsizetype kKeptStatements = 64;
  sqlite3* m_db = nullptr;
  TConnectionThread m_thread;
  QHash<QByteArray, TKept> m_kept;
  quint64 m_uses = 0;
};

TSqliteEngine::TSqliteEngine(const QString& path) {
  if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open can still leave a handle, and the message has to be read from it before it is
    // closed.
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    sqlite3_close(m_db);
    m_db = nullptr;
    throw TDatabaseError(QStringLiteral("Cannot open %1: %2").arg(path, message), SQLITE_CANTOPEN, SQLITE_CANTOPEN);
  }
  sqlite3_busy_timeout(m_db, 5000);
  sqlite3_extended_result_codes(m_db, 1);
  // SQLite sets foreign key enforcement per connection, so it has to be turned on at each open.
  exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL"));
}

void TSqliteEngine::fail(const QString& what) const {
  // The low byte of an extended code is the primary one: a unique violation, 2067, gives 2067 &
  // 0xff = 19.
  const int extended = sqlite3_extended_errcode(m_db);
  throw TDatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)), extended & 0xff,
                       extended);
}

sqlite3_stmt* TSqliteEngine::prepared(const QString& sql) {
  m_thread.check(sql);
  const QByteArray text = sql.toUtf8();
  // The key is the exact text, so statements that differ only in spacing are kept separately.
  if (const auto found = m_kept.find(text); found != m_kept.end()) {
    found->used = ++m_uses;
    return found->stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(sql);
  }
  // Makes room before inserting, so at most 64 are kept. The one dropped is not in use, because
  // query reads all its rows before it returns.
  if (m_kept.size() >= kKeptStatements) {
    const auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const TKept& a, const TKept& b) { return a.used < b.used; });
    sqlite3_finalize(oldest->stmt);
    m_kept.erase(oldest);
  }
  m_kept.insert(text, {stmt, ++m_uses});
  return stmt;
}

QList<QVariantMap> TSqliteEngine::query(const QString& sql, const QVariantList& params) {
  // Declared before binding, so a failed bind or step also leaves the kept statement ready for its
  // next use.
  TSqliteStatementUse s{prepared(sql)};
  for (int i = 0; i < params.size(); ++i) {
    const QVariant& v = params[i];
    int rc = SQLITE_OK;
    if (v.isNull() || !v.isValid()) {
      // SQLite numbers parameters from 1, the list from 0.
      rc = sqlite3_bind_null(s.stmt, i + 1);
    } else {
      switch (v.typeId()) {
        case QMetaType::Bool:
          rc = sqlite3_bind_int(s.stmt, i + 1, v.toBool() ? 1 : 0);
          break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
          rc = sqlite3_bind_int64(s.stmt, i + 1, v.toLongLong());
          break;
        case QMetaType::Double:
          rc = sqlite3_bind_double(s.stmt, i + 1, v.toDouble());
          break;
        case QMetaType::QByteArray: {
          const QByteArray bytes = v.toByteArray();
          // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone by the time the statement
          // steps.
          rc = sqlite3_bind_blob(s.stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
          break;
        }
        // Strings and types not listed above are bound as their text form.
        default: {
          const QByteArray utf8 = v.toString().toUtf8();
          rc = sqlite3_bind_text(s.stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
      }
    }
    if (rc != SQLITE_OK) fail(sql);
  }
  QList<QVariantMap> rows;
  for (;;) {
    const int rc = sqlite3_step(s.stmt);
    // A write without returned rows finishes on the first step, which leaves the list empty.
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(sql);
    QVariantMap row;
    const int n = sqlite3_column_count(s.stmt);
    for (int c = 0; c < n; ++c) {
      // Rows are keyed by column name, so of two columns with the same name the later replaces the
      // earlier; joins need aliases.
      const QString name = QString::fromUtf8(sqlite3_column_name(s.stmt, c));
      switch (sqlite3_column_type(s.stmt, c)) {
        case SQLITE_INTEGER:
          row.insert(name, qint64(sqlite3_column_int64(s.stmt, c)));
          break;
        case SQLITE_FLOAT:
          row.insert(name, sqlite3_column_double(s.stmt, c));
          break;
        case SQLITE_BLOB:
          row.insert(name, QByteArray(static_cast<const char*>(sqlite3_column_blob(s.stmt, c)),
                                      sqlite3_column_bytes(s.stmt, c)));
          break;
        case SQLITE_NULL:
          row.insert(name, QVariant());
          break;
        default:
          row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, c)),
                                             sqlite3_column_bytes(s.stmt, c)));
      }
    }
    rows.append(std::move(row));
  }
  return rows;
}

void TSqliteEngine::exec(const QString& sql) {
  m_thread.check(sql);
  char* error = nullptr;
  // Runs the statements in turn and stops at the first failure; outside a transaction, those
  // before it keep their effect. Nothing here goes through the kept statements.
  if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
    const QString message = QString::fromUtf8(error ? error : "unknown error");
    // SQLite allocated the message, so it is freed once copied.
    sqlite3_free(error);
    const int extended = sqlite3_extended_errcode(m_db);
    throw TDatabaseError(sql + QStringLiteral(": ") + message, extended & 0xff, extended);
  }
}

}  // namespace

TDatabase::TDatabase(const QString& target) {
  // m_kind starts as sqlite, so only this branch sets it; any other target is taken as a file
  // path.
  if (isPostgresUrl(target)) {
    m_kind = TDatabaseKind::postgresql;
    m_engine = openPostgresEngine(target);
  } else {
    m_engine = std::make_unique<TSqliteEngine>(target);
  }
}

TDatabase::~TDatabase() = default;

bool TDatabase::isPostgresUrl(const QString& target) {
  return target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
}

QList<QVariantMap> TDatabase::query(const QString& sql, const QVariantList& params) {
  statement(sql);
  return m_engine->query(sql, params);
}

void TDatabase::queryLater(const QString& sql, const QVariantList& params, const TDatabaseEngine::TFailureMap& onFailure) {
  statement(sql);
  if (m_depth > 0) return m_engine->queryLater(sql, params, onFailure);
  // The qualified name skips the engine's override and runs the base version, which queries at
  // once. Outside a transaction no later statement or commit would carry the write.
  m_engine->TDatabaseEngine::queryLater(sql, params, onFailure);
}

void TDatabase::exec(const QString& sql) {
  statement(sql);
  m_engine->exec(sql);
}

int TDatabase::changes() const { return m_engine->changes(); }

void TDatabase::actAs(const QString& userId, const QString& sharedId, const std::optional<QString>& sessionId) {
  // The role lasts only as long as a transaction, so without one there is nothing to set.
  if (m_depth == 0) return;
  statement("the caller's role");
  if (!isPostgres()) {
    // The join requires the session to belong to this user and the user to exist still, not merely
    // that the session id is known.
    if (sessionId && query(QStringLiteral("SELECT 1 FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id WHERE s.id = ? AND u.id = ?"),
                           {*sessionId, userId})
                         .isEmpty()) {
      // kSessionEnded is 3 + 100 * 256 = 25603, so code() gives 3 while extendedCode() tells it
      // apart from an ordinary permission error.
      throw TDatabaseError(QStringLiteral("Session not found"), kSessionEnded & 0xff, kSessionEnded);
    }
    // m_acting stays false on SQLite, so asServer simply runs its function there.
    return;
  }
  m_engine->actAs(userId, sharedId, sessionId);
  // Set only after the engine accepted the role; the end of the outermost transaction clears it.
  m_acting = true;
}

std::exception_ptr TDatabase::rollback() {
  std::exception_ptr earlier;
  try {
    // Sends what is still queued, so that its failure is known before the rollback discards it.
    // SQLite queues nothing and passes straight through.
    m_engine->sendChecks();
  } catch (const TDatabaseError& error) {
    // Other database errors are dropped here, and transactionAttempt then rethrows the failure
    // that brought it to the rollback.
    if (error.extendedCode() == kSessionEnded) earlier = std::current_exception();
  } catch (...) {
    earlier = std::current_exception();  // a write's failure, as its onFailure made it
  }
  try {
    exec(QStringLiteral("ROLLBACK"));
  } catch (const TDatabaseError&) {
    // The failure that ended the transaction is the one to report.
  }
  return earlier;
}

QVariant TDatabase::scalar(const QString& sql, const QVariantList& params) {
  const auto rows = query(sql, params);
  // An invalid variant can also mean that the value was NULL, so a caller cannot tell that from no
  // row at all.
  if (rows.isEmpty() || rows.first().isEmpty()) return {};
  return rows.first().first();
}

