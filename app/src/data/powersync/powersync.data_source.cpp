/*
 * Serves row reads, writes and watches from one local SQLite database, and moves that database
 * between a guest schema and an account's synchronised schema. Start-up opens or joins the
 * database of the process, refreshes its schema, runs the guest checks or connects, and then
 * releases the calls held meanwhile. A write is first planned as SQL with bound values on the
 * calling thread and then applied on the database thread. Auth events drive the connector and the
 * keyring, while sign-out and account removal share one ordered list of steps. The flags for held,
 * passing and connecting calls decide whether a call runs at once, waits its turn or joins one
 * under way.
 */
#include "data/powersync/powersync.data_source.h"

#include "data/database/database.schema.h"
#include "core/config/build_config.h"
#include "data/powersync/powersync.database.h"
#include "data/powersync/powersync_supabase.connector.h"
#include "data/powersync/table_watch.h"
#include "data/supabase/supabase.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/errors/general_error.strings.h"
#include "data/security/data/crypto_utils.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encrypted_fields.h"
#include "data/security/domain/encryption.service.h"
#include "data/security/domain/local_encryption.backfill.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "data/data_providers.h"
#include "core/providers/service_container.h"
#include "astro/dates/astro_date.h"
#include "core/utils/app_paths.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/stack_trace.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

namespace {

// The opening of the process's database: awaited by every data source on the same path.
struct TOpening {
  // Once true the outcome is final: wait() then answers from the stored error and queues nobody.
  bool finished = false;
  // Null after the end means that the opening succeeded.
  std::exception_ptr error;
  QList<std::shared_ptr<QPromise<void>>> waiters;

  // Each caller gets a promise of its own while the opening runs. Afterwards the answer is
  // immediate: a failed future when an error is stored, a ready one otherwise.
  QFuture<void> wait() {
    if (finished) return error ? failedFuture<void>(error) : readyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    waiters << promise;
    return promise->future();
  }

  // The first outcome wins. The time limit, the end of the database's own initialisation and its
  // destruction all report here, so a database that opens after the time limit does not change the
  // failure already delivered.
  void settle(std::exception_ptr outcome) {
    if (finished) return;
    finished = true;
    error = outcome;
    // The list is emptied before a promise finishes, so a continuation that runs at once and comes
    // back to this object does not alter the list being walked.
    for (const auto& promise : std::exchange(waiters, {})) {
      if (outcome) promise->setException(outcome);
      promise->finish();
    }
  }
};

// The database is shared by the data sources on its path and lives as long as the last of them, never past
// the application: here it is only known, not kept.
struct TProcessDatabase {
  // Compared by initialize(): another path means another database, not a share of this one.
  QString path;
  std::weak_ptr<TPowerSyncDatabase> db;
  // Null when no opening was started or a failed one was dropped; the next initialize() then
  // starts one.
  std::shared_ptr<TOpening> opening;
};

// Built on the first call and shared by the whole process, so every data source sees the same
// record.
TProcessDatabase& processDatabase() {
  static TProcessDatabase instance;
  return instance;
}

// The error has to be stored before finish(), because a finished promise accepts nothing more.
template <class T>
void settle(const std::shared_ptr<QPromise<T>>& promise, std::exception_ptr error) {
  if (error) promise->setException(error);
  promise->finish();
}


// Runs the steps in order; a failed step is logged as a warning with its text and the next one runs.
using TStep = std::pair<QString, std::function<QFuture<void>()>>;

// Starts one step and calls itself with the next index when that step's future ends, so two steps
// never overlap. The promise finishes without an error whatever became of the steps; a caller that
// needs to know of a failure cannot learn it here.
void runStepsFrom(QObject* context, std::shared_ptr<QList<TStep>> steps, int index,
                  std::shared_ptr<QPromise<void>> done) {
  if (index >= steps->size()) {
    done->finish();
    return;
  }
  const TStep& step = steps->at(index);
  // The lambda keeps the shared list and the index, not the local reference, and looks the step up
  // again to log it. The list therefore lives until the last step has ended.
  continueWhileAlive(guarded<void>(step.second), context, [=](QFuture<void> result) {
    if (auto error = errorOf(result)) logger().data().w(steps->at(index).first + errorText(error));
    runStepsFrom(context, steps, index + 1, done);
  });
}

// Moves the steps into a shared list, since they outlive this call. An empty list gives a future
// that is finished at once.
QFuture<void> runSteps(QObject* context, QList<TStep> steps) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  runStepsFrom(context, std::make_shared<QList<TStep>>(std::move(steps)), 0, done);
  return done->future();
}

// Completes when the signal fires and the condition holds, or silently after the time limit.
template <class Sender, class Signal>
QFuture<void> waitForSignal(Sender* sender, Signal signal, std::function<bool()> condition, int timeoutMs) {
  // The condition is tested only when the signal fires, so a caller whose condition may hold
  // already has to test it first, as waitForInitialSync() does.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // The guard is the context of both the connection and the timer and a child of the sender.
  // Deleting it ends both, and it goes with the sender, so neither callback runs after that.
  auto* guard = new QObject(sender);
  auto finish = [promise, guard] {
    // deleteLater() leaves the guard alive for a moment, in which the signal and the timer can
    // both still arrive; the second one stops here.
    if (promise->future().isFinished()) return;
    promise->finish();
    guard->deleteLater();
  };
  QObject::connect(sender, signal, guard, [=] {
    if (condition()) finish();
  });
  QTimer::singleShot(timeoutMs, guard, finish);
  return promise->future();
}

// Adds the outer quotes only and does not double a quote inside the name, so names must come from
// the schema or have passed the column check.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// A write prepared on the UI thread (names checked, values completed) and applied on the database thread.
struct TPlannedWrite {
  // The statement of a plain write; for an upsert, the insert that runs when the look-up finds
  // nothing.
  QString sql;
  QVariantList values;
  // An upsert first looks for the row; when found it runs the update instead of the insert.
  QString probeSql;
  // Bound separately from the other two lists, because each statement has its own markers in its
  // own order.
  QVariantList probeValues;
  QString updateSql;
  QVariantList updateValues;

  // An empty look-up text marks a plain write. With an upsert the answer of the look-up chooses
  // the statement, so both must run in one transaction; apply() does not open one itself.
  void apply(TSqliteConnection& c) const {
    if (!probeSql.isEmpty() && !c.query(probeSql, probeValues).isEmpty()) {
      c.query(updateSql, updateValues);
      return;
    }
    c.query(sql, values);
  }
};

// Overwrites whatever the caller put in the column, so the time is that of the write.
void stampUpdated(const TSchemaTable& table, TRow& row, const QString& now) {
  // Tables without the column (chats, messages, user_roles) keep only their creation time.
  if (table.hasColumn(QStringLiteral("updated_at"))) row[QStringLiteral("updated_at")] = now;
}

// Appends the values in the order of the markers it writes, so the list must already hold the
// values of all markers that stand earlier in the statement. For id 5 and kind 7 it returns "id" =
// ? AND "kind" = ? and appends 5, then 7. A null value matches no row, since = with NULL is never
// true in SQL.
QString conditionText(const TCondition& condition, QVariantList& values) {
  QStringList parts;
  for (const auto& [column, value] : condition) {
    parts << quoted(column) + QStringLiteral(" = ?");
    values << value;
  }
  return parts.join(QStringLiteral(" AND "));
}

// Runs before any condition text is built: an empty condition would leave nothing after WHERE, and
// the column names go into the SQL as text.
void checkCondition(const TSchemaTable& table, const TCondition& condition) {
  if (condition.isEmpty()) throw std::invalid_argument("A row condition needs at least one column");
  QStringList columns;
  for (const auto& pair : condition) columns << pair.first;
  TDataBaseSchema::checkColumns(table, columns);
}

// The insert of a row with these columns into the table's view. A batch writes many rows of one shape, so the
// statement is made, and its columns checked, once per shape.
QString insertStatement(const TSchemaTable& table, const TRow& row) {
  // A part of an import is thousands of rows of one shape: the last shape is compared before one is built.
  struct TLastInsert {
    // Both names are compared, because the twins of one table have different storage and may
    // differ in their columns.
    QString storageName, viewName;
    QStringList columns;
    QString sql;
  };
  // Being per thread, this and the map below need no lock.
  thread_local TLastInsert last;
  const auto sameAsLast = [&] {
    // The cheap tests come first. An empty text means that nothing was remembered yet.
    if (last.sql.isEmpty() || last.storageName != table.storageName || last.viewName != table.viewName ||
        last.columns.size() != row.size())
      return false;
    // A row map iterates in key order and the remembered list was taken in that order too, so
    // comparing position by position is enough.
    qsizetype i = 0;
    for (auto it = row.keyBegin(); it != row.keyEnd(); ++it, ++i)
      if (last.columns.at(i) != *it) return false;
    return true;
  };
  // A hit here skips even the building of the shape text, which matters in long runs of like rows.
  if (sameAsLast()) return last.sql;
  // The twins differ in their columns, so the shape names the twin. Checked names hold no comma: a shape of
  // names that were not checked never equals one of checked names.
  QString shape = table.storageName + QLatin1Char(':') + table.viewName;
  // Storage s, view v and columns a and b give s:v,a,b. Key order makes the shape the same however
  // the row was filled.
  for (auto it = row.keyBegin(); it != row.keyEnd(); ++it) shape += QLatin1Char(',') + *it;
  thread_local QHash<QString, QString> statements;
  // Stores its own copy of the text, so the last shape stays usable after the map is emptied.
  const auto remember = [&](const QString& sql) {
    last = {table.storageName, table.viewName, row.keys(), sql};
    return sql;
  };
  // The column check can be skipped on a hit, because a shape enters the map only after its
  // columns were checked.
  if (const auto found = statements.constFind(shape); found != statements.cend()) return remember(*found);
  // Has to come before the names are quoted into the text and before the shape is stored.
  TDataBaseSchema::checkColumns(table, row.keys());
  QStringList columns, marks;
  // Names and markers are collected in key order, the order in which planInsert() lists the
  // values.
  for (auto it = row.keyBegin(); it != row.keyEnd(); ++it) {
    columns << quoted(*it);
    marks << QStringLiteral("?");
  }
  // For view v with columns a and b this gives INSERT INTO "v" ("a","b") VALUES (?,?).
  const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoted(table.viewName), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
  // Bounds the map at 512 shapes. Emptying it costs only a rebuild, since every text can be made
  // again from its row.
  if (statements.size() >= 512) statements.clear();
  statements.insert(shape, sql);
  return remember(sql);
}

// `now` is the time stamp of the write: every row of one batch carries the same.
TPlannedWrite planInsert(const TSchemaTable& table, TRow& row, const QString& now) {
  // The row is completed in place, so the caller can hand back the new id and times. A given id is
  // kept; a missing, null or empty one is replaced by a new UUID without braces.
  if (row.value(QStringLiteral("id")).toString().isEmpty())
    row[QStringLiteral("id")] = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Set without a test, so a creation time in the caller's row is replaced.
  row[QStringLiteral("created_at")] = now;
  stampUpdated(table, row, now);
  TPlannedWrite plan;
  // Made only after the id and the time stamps are in the row, so that they are among its columns.
  plan.sql = insertStatement(table, row);
  plan.values.reserve(row.size());
  // Same map and same order as the markers of the statement; changing the row between the two
  // would shift the bindings.
  for (auto it = row.cbegin(); it != row.cend(); ++it) plan.values << it.value();
  return plan;
}

// Builds an update whose values are listed as the new column values first and the condition's
// values after them.
TPlannedWrite planUpdate(const TSchemaTable& table, TRow& values, const TCondition& condition, const QString& now) {
  checkCondition(table, condition);
  // The stamp comes before the test for emptiness: with no values given, a table that has
  // updated_at still gets its time refreshed, while a table without it is refused below.
  stampUpdated(table, values, now);
  TDataBaseSchema::checkColumns(table, values.keys());
  if (values.isEmpty()) throw std::invalid_argument("An update needs at least one column");
  TPlannedWrite plan;
  QStringList assignments;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    assignments << quoted(it.key()) + QStringLiteral(" = ?");
    plan.values << it.value();
  }
  // Called after the assignments are bound, because the WHERE markers come last. Name x with the
  // condition id 5 gives SET "name" = ?,"updated_at" = ? WHERE "id" = ? and the values x, now, 5.
  const QString where = conditionText(condition, plan.values);
  plan.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted(table.viewName), assignments.join(QLatin1Char(',')), where);
  return plan;
}

// Plans the insert and the update together, because only the database thread learns which of them
// applies.
TPlannedWrite planUpsert(const TSchemaTable& table, TRow row, const TCondition& condition, const QString& now) {
  checkCondition(table, condition);
  stampUpdated(table, row, now);
  // planInsert() puts a new id and a creation time into the row it is given. Working on a copy
  // keeps these out of the update, which must not touch them in an existing row.
  TRow inserted = row;
  TPlannedWrite plan = planInsert(table, inserted, now);
  // An empty id asks for a new one, which only a new row gets; an existing row keeps its id.
  if (row.value(QStringLiteral("id")).toString().isEmpty()) row.remove(QStringLiteral("id"));
  // The row still holds the stamp set above, so the update never lacks a column just because its
  // id was removed from a table that has updated_at.
  const TPlannedWrite update = planUpdate(table, row, condition, now);
  plan.updateSql = update.sql;
  plan.updateValues = update.values;
  // LIMIT 1 suffices, since only the presence of a row matters; the update itself still reaches
  // every row that meets the condition.
  plan.probeSql = QStringLiteral("SELECT id FROM %1 WHERE %2 LIMIT 1")
                      .arg(quoted(table.viewName), conditionText(condition, plan.probeValues));
  return plan;
}

// The empty look-up text makes apply() run the delete directly. An id that does not exist deletes
// nothing and is no error.
TPlannedWrite planDelete(const TSchemaTable& table, const QString& id) {
  return {QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quoted(table.viewName)), {id}, {}, {}, {}, {}};
}

TPlannedWrite planDeleteWhere(const TSchemaTable& table, const TCondition& condition) {
  // Refuses an empty condition, so this path cannot become a delete of the whole table;
  // planDeleteAll() is the one that does so on purpose.
  checkCondition(table, condition);
  TPlannedWrite plan;
  // conditionText() fills the bound values while the statement is put together, so no separate
  // binding step follows.
  plan.sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table.viewName), conditionText(condition, plan.values));
  return plan;
}

TPlannedWrite planDeleteAll(const TSchemaTable& table) {
  return {QStringLiteral("DELETE FROM %1").arg(quoted(table.viewName)), {}, {}, {}, {}, {}};
}

// A watch that only reports why it cannot run.
std::unique_ptr<TRowsWatch> failedWatch(const QString& error) {
  auto watch = std::make_unique<TRowsWatch>();
  TRowsWatch* raw = watch.get();
  // The error is sent from the event loop and not at once, so the caller can connect to the signal
  // after it receives the watch. As the timer's context, the watch also cancels the message when
  // it is dropped earlier.
  QTimer::singleShot(0, raw, [raw, error] { emit raw->failed(error); });
  return watch;
}

}  // namespace

// ---- Calls made while the database opens

template <class T, class F>
std::optional<QFuture<T>> TPowerSyncDataSource::afterOpening(F call) {
  // No value means that the caller may go on now. Otherwise the returned future stands for the
  // call, which is made again from the start once the opening has ended, so the caller must return
  // it and do nothing else.
  if (!m_held || m_passHeld) return std::nullopt;
  auto opened = std::make_shared<QPromise<void>>();
  opened->start();
  // The entry only finishes a promise; the call itself hangs on that promise and is bound to the
  // life of this data source. An entry dropped without being run leaves its future cancelled.
  m_heldCalls << [opened] { opened->finish(); };
  // The call returns a future of its own, so the nested futures are flattened into the one the
  // caller holds.
  return continueWhileAlive(opened->future(), this, [call] { return call(); }).unwrap();
}

// Takes effect for calls made from now on. They wait until initialize() ends, which releases them
// after a failure as well as after a success.
void TPowerSyncDataSource::holdUntilInitialized() { m_held = true; }

void TPowerSyncDataSource::releaseHeldCalls() {
  // Lowered first: each released call enters its method again and would otherwise be queued once
  // more.
  m_held = false;
  // The calls start in the order in which they were made, without waiting for one another. The
  // list is taken out first, so nothing a call does can change it during the walk.
  for (const auto& call : std::exchange(m_heldCalls, {})) call();
}

// The rows as the start checks of the opening see them: their calls run at once, ahead of the held ones.
class TPowerSyncDataSource::TStartChecksRows : public TSQLDataSource {
 public:
  explicit TStartChecksRows(TPowerSyncDataSource& source) : m_source(source) {}
  QString getUserId() const override { return m_source.getUserId(); }
  QFuture<TRow> createRow(const QString& table, const TRow& row) override {
    return pass([&] { return m_source.createRow(table, row); });
  }
  QFuture<std::optional<TRow>> updateRow(const TRow& values, const QString& table, const TCondition& condition) override {
    return pass([&] { return m_source.updateRow(values, table, condition); });
  }
  QFuture<void> upsertRow(const TRow& row, const QString& table, const TCondition& condition) override {
    return pass([&] { return m_source.upsertRow(row, table, condition); });
  }
  QFuture<void> deleteRow(const QString& table, const QString& id) override {
    return pass([&] { return m_source.deleteRow(table, id); });
  }
  QFuture<void> deleteAllRows(const QString& table) override { return pass([&] { return m_source.deleteAllRows(table); }); }
  QFuture<void> writeBatch(const QList<TRowWrite>& writes) override { return pass([&] { return m_source.writeBatch(writes); }); }
  std::shared_ptr<TWriteStream> openWriteStream() override { return pass([&] { return m_source.openWriteStream(); }); }
  QFuture<TRows> execute(const QString& sql, const QVariantList& parameters) override {
    return pass([&] { return m_source.execute(sql, parameters); });
  }
  std::unique_ptr<TRowsWatch> watchTable(const QString& table, const TWatchOptions& options) override {
    return pass([&] { return m_source.watchTable(table, options); });
  }

 private:
  // Raises the pass flag only while the call is being started. The hold is tested before the
  // method returns its future, so that is long enough, and other callers that arrive while the
  // future is pending are still held.
  template <class F>
  std::invoke_result_t<F&> pass(F call) {
    // The former value is put back, not simply false, so a call made inside another passing call
    // does not end the outer one's pass. The guard restores it after an exception too.
    const bool before = std::exchange(m_source.m_passHeld, true);
    const auto restore = qScopeGuard([&] { m_source.m_passHeld = before; });
    return call();
  }
  // The data source owns this object, so the reference stays valid for as long as the object
  // exists.
  TPowerSyncDataSource& m_source;
};

// Only the settings are required here. The backend, the keyring, the health service, the secure
// storage and the device keys may be null and are tested where they are used.
TPowerSyncDataSource::TPowerSyncDataSource(std::shared_ptr<TSessionDataSource> backend,
                                           std::shared_ptr<TAppSettingsRepository> settings,
                                           std::shared_ptr<TConnection> connection,
                                           std::shared_ptr<TMessageRepository> messages,
                                           std::shared_ptr<TUserEncryptionKeyRepository> keyring,
                                           std::shared_ptr<TLocalEncryptionHealthService> localHealth,
                                           std::shared_ptr<TSecureStorageDataSource> secureStorage,
                                           std::shared_ptr<TLocalEncryptionKeyRepository> deviceKeys, QObject* parent)
    : QObject(parent),
      m_backend(std::move(backend)),
      m_settings(std::move(settings)),
      m_connection(std::move(connection)),
      m_messages(std::move(messages)),
      m_keyring(std::move(keyring)),
      m_localHealth(std::move(localHealth)),
      m_secureStorage(std::move(secureStorage)),
      m_deviceKeys(std::move(deviceKeys)) {
  if (!m_settings) throw std::invalid_argument("TPowerSyncDataSource needs the app settings");
  // Null for any other kind of backend: the session calls still work then, but connectDatabase()
  // ends without starting the synchronisation.
  m_backendClient = std::dynamic_pointer_cast<TSupabaseDataSource>(m_backend);
}

TPowerSyncDataSource::~TPowerSyncDataSource() {
  // Ended first, so no auth event starts new work while the rest is taken down.
  m_authSubscription.reset();
  // The process's database outlives this data source; its connection ends with the connector's owner.
  if (m_db && m_connector && m_db->connector() == m_connector.get()) m_db->disconnect();
  // Ended while the database opens (the program closed during its start): the held calls end cancelled, and
  // the database, when this was its last data source, goes while every member is still there, since the end
  // of its opening still reaches this data source.
  m_held = false;
  // Dropping the entries drops their promises, which is what ends the waiting futures.
  m_heldCalls.clear();
  m_db.reset();
}

// Reported when changes remain in the queue and nobody agreed to discard them; sign-out and cache
// clearing stop on it.
TPendingChangesKept::TPendingChangesKept() : TTranslatableException(TGeneralErrorStrings::sync_pending_changes_kept) {}

// A value set on this object wins, even an empty one, which switches synchronisation off. Next
// comes the address built into the program, then the backend's own address. An empty result means
// no synchronisation.
QString TPowerSyncDataSource::syncEndpoint() const {
  if (m_syncEndpoint) return m_syncEndpoint->trimmed();
  const QString built = QStringLiteral(MERIDOVA_SYNC_URL).trimmed();
  if (!built.isEmpty()) return built;
  return m_backendClient ? m_backendClient->client().url().toString() : QString();
}

// UTC with milliseconds and a closing Z, so time stamps sort in time order as plain text.
QString TPowerSyncDataSource::timeStamp() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Throws when there is no database or it has not opened, so methods that return a future call it
// inside a guarded body or a continuation.
TPowerSyncDatabase& TPowerSyncDataSource::openDatabase() const {
  if (!m_db || !m_db->isOpen()) throw std::logic_error("The local database is not open");
  return *m_db;
}

// Throws without a backend. In the sign-out steps that is only a logged failure, and the local
// clean-up goes on.
TSessionDataSource& TPowerSyncDataSource::backend() const {
  if (!m_backend) throw TUnsupportedOperation("No backend client: account operations are not available");
  return *m_backend;
}

// ---- Lifecycle

QFuture<void> TPowerSyncDataSource::initialize(int openTimeoutMs) {
  // Read once and carried through the whole start, so opening, schema refresh and guest checks
  // agree on one mode.
  const bool synced = m_settings->getSyncEnabled();
  const QString path = QDir(TAppPaths::supportDir()).filePath(QString::fromLatin1(fileName));

  TProcessDatabase& shared = processDatabase();
  // Null when the last data source that held the database is gone.
  std::shared_ptr<TPowerSyncDatabase> db = shared.db.lock();
  if (!db || shared.path != path) {
    db = std::make_shared<TPowerSyncDatabase>(path, synced);
    // The null opening makes the next block start a new one. A database on another path stays with
    // those who hold it.
    shared = {path, db, nullptr};
  }
  // A second data source on the same path finds the opening and waits for its outcome instead of
  // initialising the database again.
  if (!shared.opening) {
    auto opening = std::make_shared<TOpening>();
    shared.opening = opening;
    // The database is the timer's context, so the limit lapses with it. Whoever starts the opening
    // sets the limit for everybody who joins it.
    QTimer::singleShot(openTimeoutMs, db.get(), [opening] {
      opening->settle(std::make_exception_ptr(TTimeoutError("PowerSync database initialization timed out")));
    });
    // Bound to the database and not to this data source, because others may wait for the same
    // opening after this one has gone.
    continueWhileAlive(db->initialize(), db.get(), [opening](QFuture<void> result) { opening->settle(errorOf(result)); });
    // Closed before it opened (its last data source went): whoever still waits hears of it.
    QObject::connect(db.get(), &QObject::destroyed, [opening] {
      opening->settle(std::make_exception_ptr(std::runtime_error("The local database was closed while it opened")));
      // Only its own record is cleared; a newer opening may have taken its place by now.
      if (processDatabase().opening == opening) processDatabase().opening.reset();
    });
  }
  // Taken before the opening has ended, since the process record holds only a weak reference and
  // something must keep the database alive.
  m_db = db;
  // A copy of its own, because the shared record can be reset or replaced while this start still
  // waits.
  const std::shared_ptr<TOpening> opening = shared.opening;

  // Each step goes on only while this data source lives; once it is gone the returned future ends cancelled.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  // Every way out of the start goes through here. The held calls are released before the result is
  // delivered, also after a failure, where they run and meet the closed database instead of
  // waiting for ever.
  const auto end = [this, done](std::exception_ptr error) {
    releaseHeldCalls();
    settle(done, error);
  };
  continueWhileAlive(opening->wait(), this, [this, end, opening, synced](QFuture<void> opened) {
    if (auto error = errorOf(opened)) {
      logger().data().e(QStringLiteral("PowerSync database initialization failed: ") + errorText(error));
      // A later attempt opens afresh instead of repeating this failure.
      if (processDatabase().opening == opening) processDatabase().opening.reset();
      end(error);
      return;
    }
    // A failed refresh is only a warning: the database is open, and the start continues with the
    // next step.
    continueWhileAlive(m_db->updateSchema(synced), this, [this, end, synced](QFuture<void> refreshed) {
      if (auto error = errorOf(refreshed))
        logger().data().w(QStringLiteral("PowerSync schema refresh skipped: ") + errorText(error));
      QFuture<void> guestChecks = readyFuture();
      // Guest data only: neither the stored mode nor the session may belong to an account.
      // runSteps() logs a failure, so the checks cannot stop the start.
      if (!synced && !isSignedIn()) {
        guestChecks = runSteps(this, {{QStringLiteral("Local encryption backfill skipped: "),
                                       [this] { return runLocalEncryptionStartChecks(); }}});
      }
      continueWhileAlive(guestChecks, this, [this, end](QFuture<void>) {
        // A guest has nothing to connect, so the start ends here in success.
        if (!isSignedIn()) {
          end(nullptr);
          return;
        }
        continueWhileAlive(guarded<void>([this] {
                             // Without the pass the connect would queue itself behind the opening,
                             // while the opening waits for the connect before it releases the
                             // queue, and neither would end.
                             const bool before = std::exchange(m_passHeld, true);
                             const auto restore = qScopeGuard([&] { m_passHeld = before; });
                             return connectDatabase();
                           }),
                           this,
                           [end](QFuture<void> connected) { end(errorOf(connected)); });
      });
    });
  });
  return done->future();
}

QFuture<void> TPowerSyncDataSource::runLocalEncryptionStartChecks() {
  // Both log their own failures; they get their collaborators here, and rows whose calls are not held.
  if (!m_startChecksRows) m_startChecksRows = std::make_unique<TStartChecksRows>(*this);
  // Kept in a member, because the checks go on using the rows after this method has returned.
  TSQLDataSource& rows = *m_startChecksRows;
  // The backfill needs both the storage and the device keys; if either is missing it counts as
  // done.
  QFuture<void> backfill = m_secureStorage && m_deviceKeys
                               ? TLocalEncryptionBackfill::run(rows, this, m_secureStorage, m_deviceKeys)
                               : readyFuture();
  // Starts only when the backfill has ended, so the two do not work on the rows at the same time.
  return continueWhileAlive(backfill, this, [this, &rows] { return m_localHealth ? m_localHealth->runStartupSanityCheck(rows, this) : readyFuture(); })
      .unwrap();
}

// Finishes once the schema is switched and the engine was told to connect, not when data has
// arrived; waitForInitialSync() is for that.
QFuture<void> TPowerSyncDataSource::connectDatabase() {
  if (auto later = afterOpening<void>([this] { return connectDatabase(); })) return *later;

  // The refusal is logged but the future succeeds, so a finished future alone does not prove that
  // there is a connection.
  if (!isSignedIn()) {
    logger().data().e(QStringLiteral("PowerSync connect refused: nobody is signed in"));
    return readyFuture();
  }
  // Without an endpoint (or without the backend client) this build does not synchronise.
  if (!m_backendClient || syncEndpoint().isEmpty()) return readyFuture();
  // A call made while a connect is under way joins it. A second run would drop the connector that
  // the first is about to use.
  if (m_connecting) {
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_connectWaiters << waiter;
    return waiter->future();
  }
  m_connecting = true;
  return continueWhileAlive(guarded<void>([this] { return connectDatabaseGuarded(); }), this, [this](QFuture<void> connected) {
    // Lowered before the waiters finish, so one that connects again at once starts a new attempt
    // and does not wait for the one just ended.
    m_connecting = false;
    // Waiters learn only that the attempt has ended; its error goes to the caller who started it.
    for (const auto& waiter : std::exchange(m_connectWaiters, {})) waiter->finish();
    // Thrown inside the continuation, the error becomes that of the returned future.
    if (auto error = errorOf(connected)) std::rethrow_exception(error);
  });
}

QFuture<void> TPowerSyncDataSource::connectDatabaseGuarded() {
  // The subscription goes before the connector, so no auth event can act on a connector that is
  // being replaced.
  m_authSubscription.reset();
  m_connector.reset();
  // Read before the switch; it decides whether the setting still has to be written afterwards.
  const bool wasSynced = m_settings->getSyncEnabled();
  TPowerSyncDatabase& db = openDatabase();
  continueWhileAlive(guarded<void>([&] { return db.disconnect(); }), this, [](QFuture<void> done) {
    // A failed disconnect does not stop the schema switch.
    if (auto error = errorOf(done))
      logger().data().w(QStringLiteral("PowerSync disconnect before schema switch: ") + errorText(error));
  });
  // The setting is written only after the switch has succeeded, so a failed switch leaves the
  // stored mode as it was and the next start opens in that mode.
  return continueWhileAlive(continueWhileAlive(guarded<void>([&] { return TDataBaseSchema::switchToSyncedSchema(db); }), this, [this, wasSynced] { return wasSynced ? readyFuture() : m_settings->setSyncEnabled(true); })
      .unwrap(), this, [this](QFuture<void> switched) {
        if (auto error = errorOf(switched)) {
          // The engine stays disconnected and nobody listens: the account's data is not mixed with the guest's.
          logger().data().e(QStringLiteral("Error switching to synced schema: ") + errorText(error));
          return;
        }
        // Sent before the engine connects: watches turn to the new tables and
        // waitForSyncedSchema() ends without waiting for a download.
        emit schemaChanged();
        // Made anew for each connect, so a changed endpoint takes effect and no credentials of an
        // earlier session are carried over.
        m_connector = std::make_shared<TPowerSyncSupabaseConnector>(m_backendClient, syncEndpoint(), m_connection, m_messages);
        openDatabase().connectSync(m_connector);
        // The backend hands a new listener its latest event at once.
        m_authSubscription = m_connector->listenToAuthState([this](const TAuthState& state) { onAuthEvent(state); });
      });
}

// Runs for as long as the subscription made by connectDatabaseGuarded() lives. Work that needs
// keys is chained behind the keyring, so no case blocks the event.
void TPowerSyncDataSource::onAuthEvent(const TAuthState& state) {
  const auto keyringLoaded = [this] {
    if (!m_keyring) return readyFuture();
    // The error is swallowed here, so the work chained behind it runs even when the keyring could
    // not be loaded.
    return guarded<void>([this] { return m_keyring->ensureKeyringLoaded(); }).onFailed([] {});
  };
  const auto healthCheck = [](const QString& warning) {
    // Before start-up made the container there is none; start-up runs the check itself then.
    guarded<void>([] { return readProvider(userEncryptionHealthServiceProvider).runStartupSanityCheck(); })
        .onFailed([warning] { logger().data().w(warning + errorText(std::current_exception())); });
  };
  switch (state.event) {
    case TAuthChangeEvent::initialSession:
      continueWhileAlive(keyringLoaded(), this, [healthCheck] { healthCheck(QStringLiteral("Health check after initial session: ")); });
      break;
    case TAuthChangeEvent::signedIn:
      continueWhileAlive(keyringLoaded(), this, [healthCheck] { healthCheck(QStringLiteral("Health check after sign-in: ")); });
      break;
    // Two cases share this event: a deleted account, whose data is removed from the device, and a
    // session that merely ended, whose data stays.
    case TAuthChangeEvent::signedOut:
      if (!state.deletedAccountId.isEmpty()) {
        // The address goes at once, before any page could offer it again.
        m_settings->forgetAccount(state.deletedAccountId, state.deletedAccountEmail).onFailed([](const std::exception& e) {
          logger().data().w(QStringLiteral("Forgetting the deleted account's preferences: ") + QString::fromUtf8(e.what()));
        });
        // Sent without waiting for the settings to be written, so the interface can drop the
        // address immediately.
        emit deletedAccountForgotten(state.deletedAccountEmail);
        // Not inside the event: the removal ends the subscription that delivers it.
        auto removed = std::make_shared<QPromise<void>>();
        removed->start();
        // Set before the removal starts, so a sign-out requested in between gets this future and
        // does not run the same steps a second time.
        m_accountRemoval = removed->future();
        QTimer::singleShot(0, this, [this, userId = state.deletedAccountId, removed] {
          continueWhileAlive(removeDeletedAccount(userId), this, [removed] { removed->finish(); });
        });
        break;
      }
      // The session ended on its own (refused refresh): stop syncing, keep the mode and the data.
      m_connector.reset();
      // The database may be missing or still closed, and then there is nothing to disconnect.
      if (m_db && m_db->isOpen()) {
        guarded<void>([this] { return m_db->disconnect(); }).onFailed([] {
          logger().data().w(QStringLiteral("PowerSync disconnect via auth listener: ") + errorText(std::current_exception()));
        });
      }
      if (m_keyring) m_keyring->clear();
      break;
    case TAuthChangeEvent::tokenRefreshed:
      // Fetches credentials with the renewed token and caches them for the next connect. The
      // connector is tested only after the keyring has loaded, since a sign-out may have removed
      // it meanwhile.
      continueWhileAlive(keyringLoaded(), this, [this] {
        if (m_connector) onFailure(m_connector->prefetchCredentials(), [] { return std::optional<TPowerSyncCredentials>(); });
      });
      break;
    case TAuthChangeEvent::userUpdated:
      // Nothing waits for the result; the call only makes sure that the keyring is there.
      keyringLoaded();
      break;
    case TAuthChangeEvent::passwordRecovery:
      break;
  }
}

// Succeeds when the queue is empty, was uploaded, or may be discarded with the user's consent;
// otherwise it fails with TPendingChangesKept. Callers chain destructive steps behind it, which
// then do not run. Without an open database there is nothing to settle.
QFuture<void> TPowerSyncDataSource::settlePendingUploads() {
  if (!m_db || !m_db->isOpen()) return readyFuture();
  return continueWhileAlive(m_db->pendingUploadCount(), this, [this](int queued) -> QFuture<void> {
              if (queued == 0) return readyFuture();
              // A local reference keeps the connector alive during the upload even if an auth
              // event resets the member. When there is none, a temporary one is made, provided
              // that there is a client, a session and an endpoint.
              std::shared_ptr<TPowerSyncSupabaseConnector> connector = m_connector;
              if (!connector && m_backendClient && isSignedIn() && !syncEndpoint().isEmpty())
                connector = std::make_shared<TPowerSyncSupabaseConnector>(m_backendClient, syncEndpoint(), m_connection, m_messages);
              // With no connector the upload is skipped and the count below decides alone.
              QFuture<void> tried = connector ? m_db->uploadPending(connector) : readyFuture();
              return continueWhileAlive(continueWhileAlive(tried, this, [this](QFuture<void> uploaded) {
                          if (auto error = errorOf(uploaded))
                            logger().data().w(QStringLiteral("Queued changes could not be uploaded: ") + errorText(error));
                          // The queue is counted again instead of relying on the upload's result,
                          // because part of it may have gone. With 5 queued and a failure after 3,
                          // the user is asked about 2.
                          return m_db->pendingUploadCount();
                        })
                  .unwrap(), this, [this](int left) -> QFuture<void> {
                          if (left == 0) return readyFuture();
                          logger().data().w(QStringLiteral("%1 queued changes are not uploaded").arg(left));
                          // Without anybody to ask, the changes are kept.
                          if (!m_discardPrompt) return failedFuture<void>(TPendingChangesKept());
                          return continueWhileAlive(m_discardPrompt(left), this, [](bool discard) {
                            // Throwing turns the refusal into the error of the returned future.
                            if (!discard) throw TPendingChangesKept();
                          });
                        })
                  .unwrap();
            })
      .unwrap();
}

// The signal is sent only after the switch has succeeded, so listeners do not turn to tables that
// are not there.
QFuture<void> TPowerSyncDataSource::switchSchema(bool synced) {
  return guarded<void>([&] {
    TPowerSyncDatabase& db = openDatabase();
    QFuture<void> switched =
        synced ? TDataBaseSchema::switchToSyncedSchema(db) : TDataBaseSchema::switchToLocalSchema(db);
    return continueWhileAlive(switched, this, [this] { emit schemaChanged(); });
  });
}

QFuture<void> TPowerSyncDataSource::waitForSyncedSchema() {
  if (auto later = afterOpening<void>([this] { return waitForSyncedSchema(); })) return *later;

  // Nothing to wait for when the database is closed or the account's mode is already stored.
  if (!m_db || !m_db->isOpen() || m_settings->getSyncEnabled()) return readyFuture();
  // A sign-in whose connect has not begun yet switches too: its session is there before the connect starts,
  // and a reader that went on at once would read and write the guest's tables under the account.
  const bool switchComing = m_connecting || m_db->currentStatus().connected ||
                            (m_backendClient && isSignedIn() && !syncEndpoint().isEmpty());
  if (!switchComing) return readyFuture();
  // Any schema change ends the wait, and so does the time limit, without an error; a caller that
  // must be sure of the mode has to look at it afterwards.
  return waitForSignal(this, &TPowerSyncDataSource::schemaChanged, [] { return true; }, waitTimeoutMs);
}

QFuture<void> TPowerSyncDataSource::waitForInitialSync() {
  if (auto later = afterOpening<void>([this] { return waitForInitialSync(); })) return *later;

  if (!m_db || !m_db->isOpen()) return readyFuture();
  const TSyncStatus& status = m_db->currentStatus();
  // A stream that is still being opened counts as connected: its first batch is what callers wait for.
  if (status.lastSyncedAt || !(status.connected || status.connecting)) return readyFuture();
  // A plain pointer is enough: the database is the sender of the signal, so the condition is not
  // evaluated once it has gone. Holding a share here would prolong its life.
  TPowerSyncDatabase* db = m_db.get();
  return waitForSignal(
      db, &TPowerSyncDatabase::statusChanged, [db] { return db->currentStatus().lastSyncedAt.has_value(); },
      waitTimeoutMs);
}

// False as long as the database is missing or closed, so it can be asked at any time.
bool TPowerSyncDataSource::hasSyncedOnce() const {
  return m_db && m_db->isOpen() && m_db->currentStatus().lastSyncedAt.has_value();
}

QFuture<void> TPowerSyncDataSource::clearSyncedCache() {
  if (auto later = afterOpening<void>([this] { return clearSyncedCache(); })) return *later;

  return guarded<void>([this] {
    // The order protects unsent changes: uploads are settled first, and a refusal to discard ends
    // the chain before anything is cleared. The connect that follows fetches the data again.
    return continueWhileAlive(continueWhileAlive(settlePendingUploads(), this, [this] { return openDatabase().disconnectAndClear(); })
        .unwrap(), this, [this] { return connectDatabase(); })
        .unwrap();
  });
}

// ---- Rows

QFuture<TRow> TPowerSyncDataSource::createRow(const QString& table, const TRow& values) {
  // The arguments are captured by value, because the caller's references are gone when a held call
  // finally runs. The other row methods do the same.
  if (auto later = afterOpening<TRow>([this, table, values] { return createRow(table, values); })) return *later;

  return guarded<TRow>([&] {
    TPowerSyncDatabase& db = openDatabase();
    TRow row = values;
    // The plan is made before the database thread is involved, so a wrong name fails here without
    // any SQL being run.
    const TPlannedWrite plan = planInsert(TDataBaseSchema::visibleTable(table, db.isSyncedSchema()), row, timeStamp());
    // Delivers the row as planInsert() completed it, with its id and time stamps, without reading
    // it back.
    return db.run([plan](TSqliteConnection& c) { plan.apply(c); }).then([row] { return row; });
  });
}

QFuture<std::optional<TRow>> TPowerSyncDataSource::updateRow(const TRow& values, const QString& table,
                                                             const TCondition& condition) {
  if (auto later = afterOpening<std::optional<TRow>>([this, values, table, condition] { return updateRow(values, table, condition); }))
    return *later;
  return guarded<std::optional<TRow>>([&] {
    TPowerSyncDatabase& db = openDatabase();
    // A copy, because planning adds the time stamp to the map it is given.
    TRow row = values;
    const TPlannedWrite plan =
        planUpdate(TDataBaseSchema::visibleTable(table, db.isSyncedSchema()), row, condition, timeStamp());
    // An UPDATE yields no rows.
    return db.run([plan](TSqliteConnection& c) { plan.apply(c); }).then([] { return std::optional<TRow>(); });
  });
}

QFuture<void> TPowerSyncDataSource::upsertRow(const TRow& row, const QString& table, const TCondition& condition) {
  if (auto later = afterOpening<void>([this, row, table, condition] { return upsertRow(row, table, condition); })) return *later;

  return guarded<void>([&] {
    TPowerSyncDatabase& db = openDatabase();
    const TPlannedWrite plan =
        planUpsert(TDataBaseSchema::visibleTable(table, db.isSyncedSchema()), row, condition, timeStamp());
    // The look-up and the write form one transaction, so no other write slips in between.
    return db.writeTransaction([plan](TSqliteConnection& c) { plan.apply(c); });
  });
}

QFuture<void> TPowerSyncDataSource::deleteRow(const QString& table, const QString& id) {
  if (auto later = afterOpening<void>([this, table, id] { return deleteRow(table, id); })) return *later;

  return guarded<void>([&] {
    TPowerSyncDatabase& db = openDatabase();
    const TPlannedWrite plan = planDelete(TDataBaseSchema::visibleTable(table, db.isSyncedSchema()), id);
    return db.run([plan](TSqliteConnection& c) { plan.apply(c); });
  });
}

// Empties the table that the name stands for in the present mode; the other twin is not touched.
QFuture<void> TPowerSyncDataSource::deleteAllRows(const QString& table) {
  if (auto later = afterOpening<void>([this, table] { return deleteAllRows(table); })) return *later;

  return guarded<void>([&] {
    TPowerSyncDatabase& db = openDatabase();
    const TPlannedWrite plan = planDeleteAll(TDataBaseSchema::visibleTable(table, db.isSyncedSchema()));
    return db.writeTransaction([plan](TSqliteConnection& c) { plan.apply(c); });
  });
}

namespace {

// Turns the entire list into statements before one of them runs, so a bad name in the last write
// is found before the first is applied.
QList<TPlannedWrite> planWrites(const QList<TRowWrite>& writes, bool synced, const QString& now) {
  QList<TPlannedWrite> plans;
  plans.reserve(writes.size());
  // One table look-up for a run of writes to the same table.
  std::optional<TSchemaTable> table;
  // Each write is copied, since planInsert() and planUpdate() complete the row in place and the
  // caller's list must stay as it is.
  for (TRowWrite write : writes) {
    // Only the previous table is remembered: writes to tables a, b and a again take three
    // look-ups, so grouping writes by table saves work.
    if (!table || table->viewName != write.table) table = TDataBaseSchema::visibleTable(write.table, synced);
    // A stamp carried by the write itself takes precedence over the common one, so a row can keep
    // a given time.
    const QString& at = write.stamp.isEmpty() ? now : write.stamp;
    switch (write.kind) {
      case TRowWrite::Kind::create: plans << planInsert(*table, write.row, at); break;
      case TRowWrite::Kind::update: plans << planUpdate(*table, write.row, write.condition, at); break;
      case TRowWrite::Kind::upsert: plans << planUpsert(*table, write.row, write.condition, at); break;
      case TRowWrite::Kind::remove: plans << planDelete(*table, write.id); break;
      case TRowWrite::Kind::removeWhere: plans << planDeleteWhere(*table, write.condition); break;
    }
  }
  return plans;
}

// Applies the writes in the order given, so a later one can build on an earlier one. The first
// failure throws and leaves the rest unapplied.
void applyPlans(TSqliteConnection& c, const QList<TPlannedWrite>& plans) {
  for (const auto& plan : plans) plan.apply(c);
}

// Feeds several lists of writes into one open transaction, for data too large to be planned in a
// single batch.
class TPowerSyncWriteStream : public TWriteStream {
 public:
  // Mode and time are fixed when the stream opens, so all its parts are planned against the same
  // twins.
  TPowerSyncWriteStream(std::shared_ptr<TTransactionFeed> feed, bool synced, QString now)
      : m_feed(std::move(feed)), m_synced(synced), m_now(std::move(now)) {}
  // A stream that is dropped without commit() aborts, so half an import is not kept.
  ~TPowerSyncWriteStream() override { m_feed->abort(); }

  QFuture<void> write(const QList<TRowWrite>& writes) override {
    return guarded<void>([&] {
      // Planning happens here on the caller's side, and only the finished plans move into the
      // closure that the database thread runs.
      return m_feed->add([plans = planWrites(writes, m_synced, m_now)](TSqliteConnection& c) { applyPlans(c, plans); });
    });
  }
  QFuture<void> commit() override { return m_feed->commit(); }
  void abort() override { m_feed->abort(); }

 private:
  std::shared_ptr<TTransactionFeed> m_feed;
  bool m_synced;
  QString m_now;  // every row of the stream carries the same time stamp, as in a batch
};

}  // namespace

// All writes share one transaction and, unless they carry their own, one time stamp.
QFuture<void> TPowerSyncDataSource::writeBatch(const QList<TRowWrite>& writes) {
  if (auto later = afterOpening<void>([this, writes] { return writeBatch(writes); })) return *later;

  return guarded<void>([&] {
    TPowerSyncDatabase& db = openDatabase();
    return db.writeTransaction(
        [plans = planWrites(writes, db.isSyncedSchema(), timeStamp())](TSqliteConnection& c) { applyPlans(c, plans); });
  });
}

// Not held during the opening and not guarded: with a closed database it throws straight to the
// caller.
std::shared_ptr<TWriteStream> TPowerSyncDataSource::openWriteStream() {
  TPowerSyncDatabase& db = openDatabase();
  return std::make_shared<TPowerSyncWriteStream>(db.openFeed(), db.isSyncedSchema(), timeStamp());
}

// The text runs as it stands, so its table names mean whatever the present schema mode gives them.
QFuture<TRows> TPowerSyncDataSource::execute(const QString& sql, const QVariantList& parameters) {
  if (auto later = afterOpening<TRows>([this, sql, parameters] { return execute(sql, parameters); })) return *later;

  return guarded<TRows>([&] { return openDatabase().execute(sql, parameters); });
}

std::unique_ptr<TRowsWatch> TPowerSyncDataSource::watchTable(const QString& table, const TWatchOptions& query) {
  // A watch has to be returned at once, so afterOpening(), which yields a future, does not serve
  // here.
  if (m_held && !m_passHeld) {
    // The listener keeps this one; the watch of the opened database goes inside it and speaks through it.
    auto waiting = std::make_unique<TRowsWatch>();
    // The listener may drop its watch before the opening ends; the pointer is then null and no
    // query is started.
    QPointer<TRowsWatch> target(waiting.get());
    m_heldCalls << [this, target, table, query] {
      if (!target) return;
      // The hold is already lifted when this runs, so the call takes the direct path below and
      // does not queue itself again.
      TRowsWatch* watch = watchTable(table, query).release();
      // The released watch now belongs to the one the listener holds and is deleted with it.
      watch->setParent(target);
      // A refused watch reports its error from the event loop, so these connections are in place
      // before it speaks.
      connect(watch, &TRowsWatch::rowsChanged, target, &TRowsWatch::rowsChanged);
      connect(watch, &TRowsWatch::failed, target, &TRowsWatch::failed);
    };
    return waiting;
  }
  // A refusal comes back as a watch that reports the error, so listeners have a single way to
  // learn of failures.
  try {
    TPowerSyncDatabase& db = openDatabase();
    // Called for its check alone, before the name is put into the text below; the result is not
    // needed.
    TDataBaseSchema::visibleTable(table, db.isSyncedSchema());
    // The where and order texts are SQL as given, with values passed as parameters. Table messages
    // with chat_id = ? ordered by created_at ascending gives SELECT * FROM messages WHERE chat_id
    // = ? ORDER BY created_at ASC. With the order text a, b and descending, only b is reversed,
    // since SQL applies the direction to the last column.
    QString sql = QStringLiteral("SELECT ") + (query.columns.isEmpty() ? QStringLiteral("*") : query.columns) +
                  QStringLiteral(" FROM ") + table;
    if (!query.where.isEmpty()) sql += QStringLiteral(" WHERE ") + query.where;
    // The direction follows the whole order text once.
    if (!query.orderBy.isEmpty())
      sql += QStringLiteral(" ORDER BY ") + query.orderBy + (query.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    auto watch = std::make_unique<TTableWatch>(m_db, sql, query.parameters);
    connect(this, &TPowerSyncDataSource::schemaChanged, watch.get(), &TTableWatch::onSchemaChanged);
    return watch;
  } catch (...) {
    const QString error = errorText(std::current_exception());
    logger().data().w(QStringLiteral("Watch of ") + table + QStringLiteral(" refused: ") + error);
    return failedWatch(error);
  }
}

// ---- Session and account

bool TPowerSyncDataSource::isSignedIn() const { return m_backend && m_backend->isSignedIn(); }

// A guest, or a data source without a backend, gets the fixed nil id in place of an empty text.
QString TPowerSyncDataSource::getUserId() const {
  const QString id = m_backend ? m_backend->getUserId() : QString();
  return id.isEmpty() ? QString::fromLatin1(nilUserId) : id;
}

QFuture<void> TPowerSyncDataSource::disconnectAccount() {
  if (auto later = afterOpening<void>([this] { return disconnectAccount(); })) return *later;

  // Queued changes go up first; what cannot go is thrown away only when the user agrees, else nothing
  // changes and the user stays signed in.
  // The account is gone already: its removal is the sign-out.
  if (m_accountRemoval.isValid() && !m_accountRemoval.isFinished()) return m_accountRemoval;
  // When the user keeps the changes the future fails before the steps, so neither the session nor
  // the data is touched.
  return continueWhileAlive(settlePendingUploads(), this, [this] { return signOutSteps(); }).unwrap();
}

QFuture<void> TPowerSyncDataSource::signOutSteps() {
  // Every step runs, whatever became of the one before; the local twins keep their rows. The subscription
  // ends first, so the backend's own signed-out event reaches no handler.
  const auto cancelSubscription = [this] {
    // Ends at once, hence the ready future that a step has to return.
    m_authSubscription.reset();
    return readyFuture();
  };
  const auto disconnectEngine = [this] {
    // Dropped before the engine disconnects, so nothing here uses it for another fetch of
    // credentials.
    m_connector.reset();
    return openDatabase().disconnect();
  };
  // The engine stops before the session ends, and the data is cleared after that. The local mode
  // is stored before the schema switches, so if the switch fails the next start still opens in
  // local mode.
  return runSteps(
      this,
      {
          {QStringLiteral("Auth state subscription cancel: "), cancelSubscription},
          {QStringLiteral("PowerSync disconnect before sign-out: "), disconnectEngine},
          {QStringLiteral("Supabase sign-out failed (continuing cleanup): "), [this] { return backend().signOut(); }},
          {QStringLiteral("PowerSync disconnectAndClear: "), [this] { return openDatabase().disconnectAndClear(); }},
          {QStringLiteral("setSyncEnabled(false) failed: "), [this] { return m_settings->setSyncEnabled(false); }},
          {QStringLiteral("Error switching to local schema: "), [this] { return switchSchema(false); }},
      });
}

// Goes straight to the steps without trying to upload, since the account that would receive the
// changes no longer exists. The user's key is forgotten last, after the data has been cleared.
QFuture<void> TPowerSyncDataSource::removeDeletedAccount(const QString& userId) {
  logger().data().i(QStringLiteral("The account was deleted: removing its data from this device"));
  return continueWhileAlive(signOutSteps(), this, [this, userId] {
    return m_keyring ? m_keyring->forgetUser(userId) : readyFuture();
  }).unwrap();
}

// ---- Guest data

QFuture<bool> TPowerSyncDataSource::hasLocalData() {
  if (auto later = afterOpening<bool>([this] { return hasLocalData(); })) return *later;

  // With a closed database the future fails; it does not answer false.
  return guarded<bool>([&] { return TDataBaseSchema::hasLocalData(openDatabase()); });
}

QFuture<void> TPowerSyncDataSource::deleteLocalData() {
  if (auto later = afterOpening<void>([this] { return deleteLocalData(); })) return *later;

  return guarded<void>([&] { return TDataBaseSchema::deleteLocalData(openDatabase()); });
}

namespace {

// Value rules of the guest data copy.
QString guestCopyText(const QVariant& value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

// Null and empty text both count as no value, so an empty last name is copied as absent.
std::optional<QString> guestCopyOptionalText(const QVariant& value) {
  const QString text = guestCopyText(value);
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Takes a valid date-time as it is and reads other values as ISO 8601 text. Only a missing or
// empty value becomes the present time.
TAstroDateTime guestCopyTime(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
    return TAstroDateTime::fromQDateTime(value.toDateTime());
  const QString text = guestCopyText(value);
  // An unreadable moment fails the copy rather than turning into another one.
  if (!text.isEmpty()) return TAstroDateTime::parseIso8601(text);
  return TAstroDateTime::fromQDateTime(QDateTime::currentDateTimeUtc());
}

// Numbers are converted directly and text is trimmed and parsed with a decimal point: " 12.5 "
// gives 12.5, while "12,5", other text and null give 0.
double guestCopyReal(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return value.toDouble();
    default:
      break;
  }
  bool ok = false;
  const double parsed = guestCopyText(value).trimmed().toDouble(&ok);
  return ok ? parsed : 0.0;
}

// A number is true unless it is zero. Of the texts only "1" and "true", in upper or lower case,
// are true, so "yes" is false, as are null and other types.
bool guestCopyBool(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
      return value.toDouble() != 0;
    case QMetaType::QString: {
      const QString text = value.toString();
      return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    default:
      return false;
  }
}

// A sealed guest value that did not open would be copied as empty and then deleted with the guest data.
void guestCopyCheckOpened(const TRow& stored, const TRow& opened) {
  for (const auto& field : TEncryptedFields::horoscopes().fields) {
    // Only columns that hold a sealed value are checked; in the others a missing plain text is
    // simply missing.
    if (!TCryptoUtils::isVersion1Envelope(TCryptoUtils::parseBytea(stored.value(field.storedColumn)))) continue;
    const QVariant plain = opened.value(field.plainColumn);
    // An empty text passes, because it may be the true content; only an absent value means that
    // the field did not open.
    if (!plain.isValid() || plain.isNull())
      throw std::runtime_error("A guest horoscope cannot be decrypted with this device's key; nothing was copied");
  }
}

struct TGuestCopyRow {
  // The plain table name, without the prefix of the guest twin, so it can name the account's table
  // when the row is written.
  QString table;
  TRow row;
};

}  // namespace

// Works in three stages: read all guest rows, convert each for the account, then write the copies
// and delete the originals. Nothing is written until every row is converted, so an error in the
// first two stages leaves the database unchanged.
QFuture<void> TPowerSyncDataSource::copyLocalDataToSynced() {
  if (auto later = afterOpening<void>([this] { return copyLocalDataToSynced(); })) return *later;

  return guarded<void>([this] {
    // Taken once, so all rows get the same owner even if the session changes during the copy.
    const QString userId = getUserId();
    TEncryptionService* encryption = &readProvider(encryptionServiceProvider);
    // Sealing only reads the cached keyring; right after a sign-in its fetch may still be under way.
    QFuture<void> keyReady = m_keyring && !m_keyring->hasKey()
                                 ? guarded<void>([this] { return m_keyring->ensureKeyringLoaded(); })
                                 : readyFuture();
    // In local mode the prefixed names do not exist: the first read fails and nothing changes.
    auto read = continueWhileAlive(keyReady, this, [this] {
      // One read transaction gives a consistent picture across all tables.
      return openDatabase().readTransaction([](TSqliteConnection& c) {
      QList<TGuestCopyRow> rows;
      for (const auto& t : TDataBaseSchema::tables()) {
        if (t.name == QLatin1String("user_settings")) continue;  // the account keeps its own settings
        for (const TRow& row : c.query(QStringLiteral("SELECT * FROM ") + TDataBaseSchema::localName(t.name, true)))
          rows << TGuestCopyRow{t.name, row};
      }
      return rows;
      });
    }).unwrap();
    return continueWhileAlive(continueWhileAlive(read, this, [this, encryption, userId](const QList<TGuestCopyRow>& guestRows) {
                // Each row is turned into the account's row one after another (sealing may wait for the keyring).
                auto converted = std::make_shared<QList<TGuestCopyRow>>();
                auto promise = std::make_shared<QPromise<void>>();
                promise->start();
                auto step = std::make_shared<std::function<void(int)>>();
                // The function refers to itself through a weak pointer; a strong one would make it
                // own itself, and it would never be freed.
                std::weak_ptr<std::function<void(int)>> again = step;
                *step = [this, encryption, userId, guestRows, converted, promise, again](int index) {
                  // Also the way out for a guest without rows, where the first call already ends
                  // here.
                  if (index >= guestRows.size()) {
                    promise->finish();
                    return;
                  }
                  const TGuestCopyRow& source = guestRows.at(index);
                  QFuture<TRow> next;
                  try {
                    // Horoscopes are opened and sealed again for the account, whereas chats and
                    // messages below have only their text sealed.
                    if (source.table == QLatin1String("horoscopes")) {
                      next = continueWhileAlive(encryption->decryptHoroscopeRow(source.row), this, [encryption, userId, stored = source.row](const TRow& plain) {
                                         // Has to come before the fields are filled, because the
                                         // conversions would turn a missing value into an empty
                                         // text or 0.
                                         guestCopyCheckOpened(stored, plain);
                                         THoroscopeFields fields;
                                         // The id is kept, so the account's row has the identity
                                         // of the guest's row.
                                         fields.id = guestCopyText(plain.value(QStringLiteral("id")));
                                         fields.createdAt = guestCopyTime(plain.value(QStringLiteral("created_at")));
                                         fields.updatedAt = guestCopyTime(plain.value(QStringLiteral("updated_at")));
                                         fields.timeStamp = guestCopyTime(plain.value(QStringLiteral("time_stamp")));
                                         fields.name = guestCopyText(plain.value(QStringLiteral("name")));
                                         fields.location = guestCopyText(plain.value(QStringLiteral("location")));
                                         fields.timezone = guestCopyText(plain.value(QStringLiteral("timezone")));
                                         fields.lastName = guestCopyOptionalText(plain.value(QStringLiteral("last_name")));
                                         fields.description = guestCopyOptionalText(plain.value(QStringLiteral("description")));
                                         fields.latitude = guestCopyReal(plain.value(QStringLiteral("latitude")));
                                         fields.longitude = guestCopyReal(plain.value(QStringLiteral("longitude")));
                                         fields.timeUnknown = guestCopyBool(plain.value(QStringLiteral("time_unknown")));
                                         fields.locationUnknown = guestCopyBool(plain.value(QStringLiteral("location_unknown")));
                                         fields.userId = userId;
                                         return encryption->buildEncryptedHoroscopeRow(fields);
                                       })
                                 .unwrap();
                    } else if (source.table == QLatin1String("chats")) {
                      const QString id = guestCopyText(source.row.value(QStringLiteral("id")));
                      next = encryption->encryptChatTitle(id, guestCopyText(source.row.value(QStringLiteral("title"))), userId)
                                 .then([row = source.row, userId](const QString& sealed) {
                                   // The plain title is still in this copy; the column filter of
                                   // the last stage decides what is stored.
                                   TRow copy = row;
                                   copy.insert(QStringLiteral("user_id"), userId);
                                   copy.insert(QStringLiteral("title_enc"), sealed);
                                   return copy;
                                 });
                    } else if (source.table == QLatin1String("messages")) {
                      const QString id = guestCopyText(source.row.value(QStringLiteral("id")));
                      next = encryption->encryptMessageContent(guestCopyText(source.row.value(QStringLiteral("content"))), id, userId)
                                 .then([row = source.row](const QString& sealed) {
                                   // Unlike the other tables, messages get no owner column here;
                                   // the user id goes only to the sealing call.
                                   TRow copy = row;
                                   copy.insert(QStringLiteral("content_enc"), sealed);
                                   return copy;
                                 });
                    } else {
                      // The remaining tables have nothing to seal and only change their owner.
                      TRow copy = source.row;
                      copy.insert(QStringLiteral("user_id"), userId);
                      next = readyFuture(copy);
                    }
                  } catch (...) {
                    // A throw while a conversion starts is turned into a failed row, so it ends
                    // the copy through the same branch as a later failure.
                    next = failedFuture<TRow>(std::current_exception());
                  }
                  // The pending row's continuation is the steps' only owner, so an abandoned copy is freed.
                  continueWhileAlive(next, this, [promise, converted, self = again.lock(), index, table = source.table](QFuture<TRow> done) {
                    // The first row that fails ends the whole copy. The rows converted so far are
                    // dropped, and the write stage does not begin.
                    if (auto error = errorOf(done)) {
                      promise->setException(error);
                      promise->finish();
                      return;
                    }
                    // Added before the next step starts, which keeps the rows in the order in
                    // which they were read.
                    converted->append(TGuestCopyRow{table, done.result()});
                    (*self)(index + 1);
                  });
                };
                (*step)(0);
                return promise->future().then([converted] { return *converted; });
              })
        .unwrap(), this, [this](const QList<TGuestCopyRow>& rows) {
                // Copies and the removal of the guest rows form one transaction: all or nothing.
                return openDatabase().writeTransaction([rows](TSqliteConnection& c) {
                  for (const auto& [table, row] : rows) {
                    // Looked up as the account's twin on purpose, since its columns decide what
                    // may be copied.
                    const TSchemaTable synced = TDataBaseSchema::visibleTable(table, true);
                    QStringList names, marks;
                    QVariantList values;
                    for (auto it = row.cbegin(); it != row.cend(); ++it) {
                      if (!synced.hasColumn(it.key())) continue;  // plain texts and foreign columns stay behind
                      // Name, marker and value are added together and only for accepted columns,
                      // so they stay aligned. Columns id and title_enc give ("id", "title_enc")
                      // VALUES (?, ?).
                      names << QLatin1Char('"') + it.key() + QLatin1Char('"');
                      marks << QStringLiteral("?");
                      values << it.value();
                    }
                    // The plain name is the synced twin here, so the engine queues each row for upload.
                    c.query(QStringLiteral("INSERT OR REPLACE INTO %1(%2) VALUES (%3)")
                                .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                            values);
                  }
                  // Runs after all inserts and covers every table, including the guest's
                  // user_settings, which was not copied.
                  for (const auto& t : TDataBaseSchema::tables())
                    c.query(QStringLiteral("DELETE FROM ") + TDataBaseSchema::localName(t.name, true));
                });
              })
        .unwrap();
  });
}
