#include "data/powersync/powersync.database.h"

#include "data/database/database.schema.h"
#include "data/powersync/powersync.connector.h"
#include "data/powersync/sync_stream.client.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>
#include <sqlite3.h>

// Lives on the database thread; SQLite's hooks write into it while statements run.
struct TPowerSyncDatabase::State {
  std::unique_ptr<TSqliteConnection> connection;
  QSet<QString> pending;    // changed in the open transaction
  QSet<QString> committed;  // changed in committed transactions, not yet announced
  bool queueTouched = false;
  qint64 txId = 1;
  // "table/id" of rows whose deletion the backend has taken and whose deletion the stream has not brought back
  // yet: a put of such a row was read by the stream before the deletion and is stale.
  QSet<QString> deletedAwaitingEcho;
  // Held by each task and by the closing: the thread's last use of the state comes before its clean-up in a
  // way a thread checker sees (the pool's own wait is inside Qt).
  std::mutex inUse;
};

namespace {

const QString kQueue = QString::fromLatin1(TDataBaseSchema::uploadQueueTable);
const QString kKeyValue = QString::fromLatin1(TDataBaseSchema::keyValueTable);
const QString kSyncCheckpointKey = QStringLiteral("sync_checkpoint");
const QString kSyncUserKey = QStringLiteral("sync_user");
constexpr int kBusyTimeoutMs = 30000;

using State = TPowerSyncDatabase::State;

void onUpdate(void* arg, int, const char*, const char* table, sqlite3_int64) {
  auto* state = static_cast<State*>(arg);
  const QString name = QString::fromUtf8(table);
  if (name == kKeyValue) return;  // the engine's own bookkeeping is nobody's data
  if (name == kQueue) state->queueTouched = true;
  state->pending.insert(name);
}

int onCommit(void* arg) {
  auto* state = static_cast<State*>(arg);
  state->committed.unite(state->pending);
  state->pending.clear();
  // The queue entries of one transaction share its id; the next transaction takes the next one.
  if (state->queueTouched) ++state->txId;
  state->queueTouched = false;
  return 0;
}

void onRollback(void* arg) {
  auto* state = static_cast<State*>(arg);
  state->pending.clear();
  state->queueTouched = false;
}

void txIdFunction(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_int64(context, static_cast<State*>(sqlite3_user_data(context))->txId);
}

QString fingerprint(const QStringList& statements) {
  return QString::fromLatin1(
      QCryptographicHash::hash(statements.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString readKey(TSqliteConnection& c, const QString& key) {
  const TRows rows = c.query(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(kKeyValue), {key});
  return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("value")).toString();
}

void writeKey(TSqliteConnection& c, const QString& key, const QString& value) {
  c.query(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)").arg(kKeyValue), {key, value});
}

// Adds the columns a newer schema brought to storage tables made by an older one.
void addMissingColumns(TSqliteConnection& c) {
  for (const auto& t : TDataBaseSchema::makeSchema(false)) {
    QSet<QString> existing;
    for (const TRow& info : c.query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(t.storageTable())))
      existing.insert(info.value(QStringLiteral("name")).toString());
    for (const auto& column : t.columns) {
      if (existing.contains(column.name)) continue;
      const char* type = column.type == TColumnType::integer ? "INTEGER"
                         : column.type == TColumnType::real  ? "REAL"
                                                             : "TEXT";
      c.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3").arg(t.storageTable(), column.name, QLatin1String(type)));
    }
  }
}

// Moments were once written on the device's clock ("2025-03-01T10:30:00.000", with or without its offset) beside
// the server's UTC. Every write now takes the server's form; the rows and queued uploads of an older file are
// rewritten in it once, so that the texts of a column order as their moments do. The wall-clock time_stamp of
// a horoscope or event is no moment and stays.
const QString kMomentsKey = QStringLiteral("moments");
const QString kMomentsInUtc = QStringLiteral("utc");

bool isMomentColumn(const QString& column) {
  static const QSet<QString> columns{QStringLiteral("created_at"),      QStringLiteral("updated_at"),
                                     QStringLiteral("last_active_at"),  QStringLiteral("last_enabled_at"),
                                     QStringLiteral("released_at"),     QStringLiteral("required_at"),
                                     QStringLiteral("start_at"),        QStringLiteral("end_at")};
  return columns.contains(column);
}

// The text of a moment in UTC with milliseconds and "Z"; none for a value already in that form or no moment.
std::optional<QString> momentInUtc(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = value.toString();
  QString iso = text.trimmed();
  if (iso.size() > 10 && iso[10] == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
  QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!moment.isValid()) moment = QDateTime::fromString(iso, Qt::ISODate);
  if (!moment.isValid()) return std::nullopt;
  const QString utc = moment.toUTC().toString(Qt::ISODateWithMs);
  if (utc == text) return std::nullopt;
  return utc;
}

void rewriteMomentsInUtc(TSqliteConnection& c) {
  for (const auto& t : TDataBaseSchema::makeSchema(false)) {
    QStringList columns;
    for (const auto& column : t.columns)
      if (isMomentColumn(column.name)) columns << column.name;
    if (columns.isEmpty()) continue;
    const TRows rows = c.query(QStringLiteral("SELECT id, \"%1\" FROM \"%2\"").arg(columns.join(QStringLiteral("\", \"")), t.storageTable()));
    for (const TRow& row : rows) {
      for (const QString& column : columns) {
        if (const auto utc = momentInUtc(row.value(column)))
          c.query(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE id = ?").arg(t.storageTable(), column),
                  {*utc, row.value(QStringLiteral("id"))});
      }
    }
  }
  // Changes not uploaded yet carry their moments in their data.
  for (const TRow& entry : c.query(QStringLiteral("SELECT id, data FROM %1 WHERE data IS NOT NULL").arg(kQueue))) {
    QJsonObject data = QJsonDocument::fromJson(entry.value(QStringLiteral("data")).toString().toUtf8()).object();
    bool changed = false;
    for (auto it = data.begin(); it != data.end(); ++it) {
      if (!isMomentColumn(it.key())) continue;
      if (const auto utc = momentInUtc(it.value().toVariant())) {
        it.value() = *utc;
        changed = true;
      }
    }
    if (changed)
      c.query(QStringLiteral("UPDATE %1 SET data = ? WHERE id = ?").arg(kQueue),
              {QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)), entry.value(QStringLiteral("id"))});
  }
}

void ensureViews(TSqliteConnection& c, bool synced) {
  const QStringList views = TDataBaseSchema::viewStatements(synced);
  const QString print = fingerprint(views);
  if (readKey(c, QStringLiteral("views")) == print) return;
  c.exec(views.join(QStringLiteral(";\n")));
  writeKey(c, QStringLiteral("views"), print);
}

void openOnThread(State& state, const QString& path, bool synced) {
  if (!state.connection) {
    auto connection = std::make_unique<TSqliteConnection>(path);
    sqlite3* db = connection->handle();
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // WAL keeps readers and the writer apart and survives a killed process without losing a commit.
    connection->exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"));
    sqlite3_update_hook(db, onUpdate, &state);
    sqlite3_commit_hook(db, onCommit, &state);
    sqlite3_rollback_hook(db, onRollback, &state);
    const int rc = sqlite3_create_function_v2(db, "ps_tx_id", 0, SQLITE_UTF8, &state, txIdFunction, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK) throw TSqliteError(rc, QStringLiteral("Cannot register ps_tx_id"));
    state.connection = std::move(connection);
  }
  TSqliteConnection& c = *state.connection;
  inTransaction(c, true, [&] {
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY NOT NULL, value TEXT)").arg(kKeyValue));
    const QStringList storage = TDataBaseSchema::storageStatements() + TDataBaseSchema::indexStatements();
    const QString print = fingerprint(storage);
    if (readKey(c, QStringLiteral("storage")) != print) {
      c.exec(TDataBaseSchema::storageStatements().join(QStringLiteral(";\n")));
      addMissingColumns(c);
      c.exec(TDataBaseSchema::indexStatements().join(QStringLiteral(";\n")));
      writeKey(c, QStringLiteral("storage"), print);
    }
    if (readKey(c, kMomentsKey) != kMomentsInUtc) {
      rewriteMomentsInUtc(c);
      writeKey(c, kMomentsKey, kMomentsInUtc);
    }
    ensureViews(c, synced);
    state.txId = c.query(QStringLiteral("SELECT coalesce(max(tx_id), 0) + 1 AS next FROM %1").arg(kQueue))
                     .first()
                     .value(QStringLiteral("next"))
                     .toLongLong();
  });
}

// Empties the synced twins, the upload queue and the download position.
void clearSyncedData(State& state, TSqliteConnection& c) {
  for (const auto& t : TDataBaseSchema::makeSchema(false)) {
    if (t.localOnly) continue;
    c.exec(QStringLiteral("DELETE FROM \"%1\"").arg(t.storageTable()));
    // A DELETE without condition empties the table without reporting its rows.
    state.pending.insert(t.storageTable());
  }
  c.exec(QStringLiteral("DELETE FROM %1").arg(kQueue));
  state.deletedAwaitingEcho.clear();
  c.query(QStringLiteral("DELETE FROM %1 WHERE key IN (?, ?)").arg(kKeyValue), {kSyncCheckpointKey, kSyncUserKey});
}

// The synced twins by backend table name, with the columns a downloaded row may fill.
const QHash<QString, TSchemaTable>& syncedTwins() {
  static const QHash<QString, TSchemaTable> twins = [] {
    QHash<QString, TSchemaTable> map;
    for (const auto& t : TDataBaseSchema::makeSchema(false))
      if (!t.localOnly) map.insert(t.storageName, t);
    return map;
  }();
  return twins;
}

// A downloaded value as the local column keeps it: flags as 0/1, structures as JSON text.
QVariant downloadedValue(const TTableColumn& column, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::QVariantMap:
      return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
      return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    case QMetaType::Bool:
      return column.type == TColumnType::text ? QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                              : QVariant(value.toBool() ? 1 : 0);
    default:
      break;
  }
  if (column.type == TColumnType::integer) return value.toLongLong();
  if (column.type == TColumnType::real) return value.toDouble();
  return value;
}

// Stores the backend's row in the synced twin, in place of the device's; columns the device does not keep (plain
// texts) stay behind.
void storeDownloadedRow(TSqliteConnection& c, const TSchemaTable& twin, const QString& id, const QVariantMap& data) {
  const QString storage = QLatin1Char('"') + twin.storageTable() + QLatin1Char('"');
  QStringList names{QStringLiteral("id")}, marks{QStringLiteral("?")};
  QVariantList values{id};
  for (const auto& column : twin.columns) {
    names << QLatin1Char('"') + column.name + QLatin1Char('"');
    marks << QStringLiteral("?");
    values << downloadedValue(column, data.value(column.name));
  }
  c.query(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)").arg(storage, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
          values);
}

}  // namespace

TPowerSyncDatabase::TPowerSyncDatabase(QString path, bool synced, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_synced(synced), m_state(std::make_unique<State>()) {
  m_pool.setMaxThreadCount(1);
  m_pool.setExpiryTimeout(-1);
}

TPowerSyncDatabase::~TPowerSyncDatabase() {
  m_sync.reset();
  close();
}

void TPowerSyncDatabase::post(std::function<void(TSqliteConnection*)> task) {
  m_pool.start([this, task = std::move(task)] {
    State& state = *m_state;
    const std::lock_guard lock(state.inUse);
    task(state.connection.get());
    if (!state.committed.isEmpty() && state.connection && state.connection->isAutocommit())
      announce(std::exchange(state.committed, {}));
  });
}

void TPowerSyncDatabase::announce(QSet<QString> tables) {
  QMetaObject::invokeMethod(
      this, [this, tables = std::move(tables)] { emit tablesChanged(tables); }, Qt::QueuedConnection);
}

QFuture<void> TPowerSyncDatabase::initialize() {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> opened = promise->future();
  promise->start();
  post([this, promise, state = m_state.get(), path = m_path, synced = m_synced](TSqliteConnection*) {
    try {
      openOnThread(*state, path, synced);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    finishHere(std::move(promise));
  });
  return continueWhileAlive(opened, this, [this] { m_open = true; });
}

QFuture<void> TPowerSyncDatabase::updateSchema(bool synced) {
  m_synced = synced;
  return writeTransaction([synced](TSqliteConnection& c) { ensureViews(c, synced); });
}

QFuture<TRows> TPowerSyncDatabase::execute(const QString& sql, const QVariantList& values) {
  return run([sql, values](TSqliteConnection& c) {
    TRows rows = c.query(sql, values);
    if (!c.isAutocommit()) {
      // A transaction left open would hold every later statement in it.
      c.exec(QStringLiteral("ROLLBACK"));
      throw std::logic_error("A statement may not leave a transaction open; use a write transaction");
    }
    return rows;
  });
}

QFuture<std::optional<TCrudTransaction>> TPowerSyncDatabase::nextCrudTransaction() {
  return run([](TSqliteConnection& c) -> std::optional<TCrudTransaction> {
    const TRows first = c.query(QStringLiteral("SELECT tx_id FROM %1 ORDER BY id LIMIT 1").arg(kQueue));
    if (first.isEmpty()) return std::nullopt;
    TCrudTransaction tx{first.first().value(QStringLiteral("tx_id")).toLongLong(), {}};
    for (const TRow& row : c.query(QStringLiteral("SELECT * FROM %1 WHERE tx_id = ? ORDER BY id").arg(kQueue), {tx.txId})) {
      tx.entries << TCrudEntry{row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("op")).toString(),
                               row.value(QStringLiteral("table_name")).toString(),
                               row.value(QStringLiteral("row_id")).toString(),
                               QJsonDocument::fromJson(row.value(QStringLiteral("data")).toString().toUtf8())
                                   .object()
                                   .toVariantMap()};
    }
    return tx;
  });
}

QFuture<void> TPowerSyncDatabase::completeCrudTransaction(qint64 txId) {
  return run([txId, state = m_state.get()](TSqliteConnection& c) {
    for (const TRow& row : c.query(
             QStringLiteral("SELECT table_name, row_id FROM %1 WHERE tx_id = ? AND op = 'DELETE'").arg(kQueue), {txId}))
      state->deletedAwaitingEcho.insert(row.value(QStringLiteral("table_name")).toString() + QLatin1Char('/') +
                                        row.value(QStringLiteral("row_id")).toString());
    c.query(QStringLiteral("DELETE FROM %1 WHERE tx_id = ?").arg(kQueue), {txId});
  });
}

QFuture<void> TPowerSyncDatabase::removeRowGoneFromBackend(const QString& table, const QString& id) {
  return writeTransaction([table, id](TSqliteConnection& c) {
    const auto twin = syncedTwins().constFind(table);
    if (twin == syncedTwins().cend()) return;
    c.query(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?").arg(twin->storageTable()), {id});
  });
}

QFuture<void> TPowerSyncDatabase::takeBackendRow(const QString& table, const QString& id, const TRow& row, qint64 entryId) {
  return writeTransaction([table, id, row, entryId](TSqliteConnection& c) {
    const auto twin = syncedTwins().constFind(table);
    if (twin == syncedTwins().cend()) return;
    if (!c.query(QStringLiteral("SELECT 1 FROM %1 WHERE table_name = ? AND row_id = ? AND id <> ? LIMIT 1").arg(kQueue),
                 {table, id, entryId})
             .isEmpty())
      return;
    storeDownloadedRow(c, *twin, id, row);
  });
}

void TPowerSyncDatabase::setStatus(const TSyncStatus& status) {
  if (status == m_status) return;
  m_status = status;
  emit statusChanged();
}

void TPowerSyncDatabase::connectSync(std::shared_ptr<TPowerSyncBackendConnector> connector) {
  m_sync.reset();
  m_sync = std::make_unique<TSyncStreamClient>(*this, std::move(connector));
  m_sync->start();
}

TPowerSyncBackendConnector* TPowerSyncDatabase::connector() const { return m_sync ? m_sync->connector() : nullptr; }

QFuture<void> TPowerSyncDatabase::disconnect() {
  m_sync.reset();
  TSyncStatus status = m_status;
  status.connected = false;
  status.connecting = false;
  setStatus(status);
  return readyFuture();
}

QFuture<void> TPowerSyncDatabase::disconnectAndClear() {
  disconnect();
  setStatus({});
  return writeTransaction([state = m_state.get()](TSqliteConnection& c) { clearSyncedData(*state, c); });
}

QFuture<qint64> TPowerSyncDatabase::syncCheckpoint(const QString& userId) {
  return writeTransaction([state = m_state.get(), userId](TSqliteConnection& c) -> qint64 {
    const QString owner = readKey(c, kSyncUserKey);
    if (owner != userId) {
      // No owner yet: the rows (and queued changes) were written by this user since the sign-in.
      if (!owner.isEmpty()) {
        logger().data().w(QStringLiteral("Sync: synced data of another account cleared before the download"));
        clearSyncedData(*state, c);
      }
      writeKey(c, kSyncUserKey, userId);
      return 0;
    }
    return readKey(c, kSyncCheckpointKey).toLongLong();
  });
}

QFuture<void> TPowerSyncDatabase::applySyncBatch(const TSyncBatch& batch) {
  return writeTransaction([batch, state = m_state.get()](TSqliteConnection& c) {
    for (const TSyncChange& change : batch.changes) {
      const auto twin = syncedTwins().constFind(change.table);
      if (twin == syncedTwins().cend()) {
        logger().data().w(QStringLiteral("Sync: change of an unknown table skipped: ") + change.table);
        continue;
      }
      // A row changed here whose change still waits to be uploaded keeps the device's state: the stream brings
      // the backend's row again once the upload has reached it (or the upload takes the backend's newer row it
      // left in place). Applied now, the download would bring back a row deleted before it, or undo an edit.
      if (!c.query(QStringLiteral("SELECT 1 FROM %1 WHERE table_name = ? AND row_id = ? LIMIT 1").arg(kQueue),
                   {change.table, change.id})
               .isEmpty())
        continue;
      // Nor does a put the stream read before the backend took this device's deletion of the row; the deletion
      // itself follows.
      const QString key = change.table + QLatin1Char('/') + change.id;
      if (change.removed) state->deletedAwaitingEcho.remove(key);
      else if (state->deletedAwaitingEcho.contains(key)) continue;
      if (change.removed) {
        c.query(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?").arg(twin->storageTable()), {change.id});
        continue;
      }
      // The whole row replaces the stored one.
      storeDownloadedRow(c, *twin, change.id, change.data);
    }
    writeKey(c, kSyncCheckpointKey, QString::number(batch.checkpoint));
  });
}

QFuture<int> TPowerSyncDatabase::pendingUploadCount() {
  return run([](TSqliteConnection& c) {
    return c.query(QStringLiteral("SELECT count(*) AS n FROM %1").arg(kQueue)).first().value(QStringLiteral("n")).toInt();
  });
}

QFuture<void> TPowerSyncDatabase::uploadPending(std::shared_ptr<TPowerSyncBackendConnector> connector) {
  auto previous = std::make_shared<qint64>(-1);
  return repeatWhileAlive(this, [this, connector, previous](int) {
    return continueWhileAlive(nextCrudTransaction(), this, [this, connector, previous](const std::optional<TCrudTransaction>& tx) {
             // Done: nothing queued, or the connector left the same transaction in place (no session).
             if (!tx || tx->txId == *previous) return readyFuture(false);
             *previous = tx->txId;
             return guarded<void>([&] { return connector->uploadData(*this); }).then([] { return true; });
           })
        .unwrap();
  });
}

// ---- a transaction fed in parts

TTransactionFeed::TTransactionFeed(Finish finish)
    : m_committed(std::make_shared<QPromise<void>>()), m_finish(std::move(finish)) {
  m_committed->start();
}

QFuture<void> TTransactionFeed::add(Part part) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  std::exception_ptr failure;
  {
    const std::lock_guard lock(m_mutex);
    if (!m_ended && !m_aborted && !m_committing) {
      m_parts.push_back({std::move(part), done});
      m_ready.notify_one();
      return done->future();
    }
    failure = m_failure;
  }
  return failedFuture<void>(failure ? failure : std::make_exception_ptr(std::logic_error("The transaction has ended")));
}

QFuture<void> TTransactionFeed::commit() {
  const std::lock_guard lock(m_mutex);
  m_committing = true;
  m_ready.notify_one();
  return m_committed->future();
}

void TTransactionFeed::abort() {
  const std::lock_guard lock(m_mutex);
  // Once asked to commit, the feed runs its parts and commits: the caller may let it go right after.
  if (m_ended || m_committing) return;
  m_aborted = true;
  m_ready.notify_one();
}

std::optional<TTransactionFeed::Item> TTransactionFeed::next() {
  std::unique_lock lock(m_mutex);
  m_ready.wait(lock, [this] { return m_aborted || m_committing || !m_parts.empty(); });
  if (m_aborted) throw std::runtime_error("The writes were abandoned before their commit");
  if (m_parts.empty()) return std::nullopt;  // committing, every part run
  Item item = std::move(m_parts.front());
  m_parts.pop_front();
  return item;
}

void TTransactionFeed::runOn(TSqliteConnection* connection) {
  std::exception_ptr failure;
  try {
    if (!connection) throw TSqliteError(21, QStringLiteral("The database is not open"));
    inTransaction(*connection, true, [&] {
      while (std::optional<Item> item = next()) {
        try {
          item->part(*connection);
        } catch (...) {
          item->done->setException(std::current_exception());
          m_finish(item->done);
          throw;
        }
        m_finish(item->done);
      }
    });
  } catch (...) {
    failure = std::current_exception();
  }
  std::deque<Item> left;
  {
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    m_failure = failure;
    left = std::exchange(m_parts, {});
  }
  for (Item& item : left) {
    item.done->setException(failure);
    m_finish(item.done);
  }
  if (failure) m_committed->setException(failure);
  m_finish(m_committed);
}

std::shared_ptr<TTransactionFeed> TPowerSyncDatabase::openFeed() {
  // The feed runs only while this database lives: closing it aborts the feed and waits for its thread.
  std::shared_ptr<TTransactionFeed> feed(
      new TTransactionFeed([this](std::shared_ptr<QPromise<void>> done) { finishHere(std::move(done)); }));
  m_feeds.removeIf([](const std::weak_ptr<TTransactionFeed>& f) { return f.expired(); });
  m_feeds << feed;
  post([feed](TSqliteConnection* c) { feed->runOn(c); });
  return feed;
}

void TPowerSyncDatabase::close() {
  // A feed waits on the database thread for parts that would never come.
  for (const auto& weak : std::exchange(m_feeds, {}))
    if (const auto feed = weak.lock()) feed->abort();
  m_pool.waitForDone();
  const std::lock_guard lock(m_state->inUse);
  m_state->connection.reset();
  m_open = false;
}
