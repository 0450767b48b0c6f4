/*
 * Reads, writes and watches filter rows on behalf of the current user. The functions take the user
 * id from the data source and put it into the query, the row or the condition, so callers cannot
 * choose another one. Single updates and batched changes share the same two helpers for the
 * condition and the permitted columns.
 */
#include "features/filters/data/filter_rows.h"

#include "core/utils/async.h"
#include "data/database/sql.data_source.h"

namespace {

// A bound parameter cannot stand for a table name, so the name is formatted in while the user id
// is bound.
QFuture<QList<TRow>> filterRowsOf(const std::shared_ptr<TSQLDataSource>& db, const QString& table, const QString& userId) {
  return db->execute(QStringLiteral("SELECT * FROM %1 WHERE user_id = ?").arg(table), {userId});
}

TCondition filterOwnRow(const TSQLDataSource& db, const QString& id) {
  return {{QStringLiteral("id"), id}, {QStringLiteral("user_id"), db.getUserId()}};
}

// Works on its own copy. With id and user_id gone, an update cannot rename a row or move it to
// another user: {id, user_id, enabled} leaves {enabled}.
QVariantMap filterColumnsOnly(QVariantMap columns) {
  columns.remove(QStringLiteral("id"));
  columns.remove(QStringLiteral("user_id"));
  return columns;
}

}  // namespace

QFuture<TFilterRows> readOwnFilterRows(const std::shared_ptr<TSQLDataSource>& db, const TFilterTables& tables) {
  return guarded<TFilterRows>([&] {
    // Both reads are asked for here, on the data source's thread; the database runs them in order. (A read
    // started from the first one's continuation would call the data source on the database thread.)
    const QString userId = db->getUserId();
    QFuture<QList<TRow>> filters = filterRowsOf(db, tables.filters, userId);
    QFuture<QList<TRow>> groups = filterRowsOf(db, tables.groups, userId);
    // The inner then() returns a future itself, so unwrap() flattens the nested result. The lambda
    // is mutable because then() is not const and `groups` is a captured copy. If the filter read
    // fails, the lambda is skipped and the error passes on.
    return filters
        .then([groups](const QList<TRow>& filterRows) mutable {
          return groups.then([filterRows](const QList<TRow>& groupRows) { return TFilterRows{filterRows, groupRows}; });
        })
        .unwrap();
  });
}

QFuture<void> writeFilterChanges(const std::shared_ptr<TSQLDataSource>& db, const TFilterTables& tables,
                                 const TFilterChanges& changes) {
  return guarded<void>([&] {
    if (changes.isEmpty()) return readyFuture();
    // When a filter moves from a deleted group to a new one, its update is listed between the
    // creation and the deletion. One created group, two filter updates and one deleted group make
    // four writes in one batch.
    QList<TRowWrite> writes;
    for (QVariantMap row : changes.createdGroups) {
      row.insert(QStringLiteral("user_id"), db->getUserId());
      writes << TRowWrite::create(tables.groups, row);
    }
    for (const TFilterRowUpdate& update : changes.filterUpdates)
      writes << TRowWrite::update(filterColumnsOnly(update.columns), tables.filters, filterOwnRow(*db, update.id));
    for (const TFilterRowUpdate& update : changes.groupUpdates)
      writes << TRowWrite::update(filterColumnsOnly(update.columns), tables.groups, filterOwnRow(*db, update.id));
    for (const QString& id : changes.deletedGroups)
      writes << TRowWrite::removeWhere(tables.groups, filterOwnRow(*db, id));
    return db->writeBatch(writes);
  });
}

// insert() replaces a user_id already in the row. The empty continuation drops the created row, so
// callers get just completion or the error.
QFuture<void> createOwnFilterRow(TSQLDataSource& db, const QString& table, QVariantMap row) {
  row.insert(QStringLiteral("user_id"), db.getUserId());
  return db.createRow(table, row).then([](const TRow&) {});
}

QFuture<void> updateOwnFilterRow(TSQLDataSource& db, const QString& table, const QString& id, const QVariantMap& columns) {
  return db.updateRow(filterColumnsOnly(columns), table, filterOwnRow(db, id)).then([](const std::optional<TRow>&) {});
}

QFuture<void> deleteOwnFilterRow(const std::shared_ptr<TSQLDataSource>& db, const QString& table, const QString& id) {
  // One statement by condition: another user's row stays, and nothing runs after it on the database thread.
  return guarded<void>([&] { return db->writeBatch({TRowWrite::removeWhere(table, filterOwnRow(*db, id))}); });
}

// The user id is bound when the watch is opened; after a change of user, a new watch is needed.
std::unique_ptr<TRowsWatch> watchOwnFilterRows(TSQLDataSource& db, const QString& table) {
  return db.watchTable(table, {.where = QStringLiteral("user_id = ?"), .parameters = {db.getUserId()}});
}
