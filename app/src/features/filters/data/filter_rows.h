// What both filter families share in storage: the current user's own rows, the stored rows of one user at one
// moment, and one change of a family's filter and group tables, written all or nothing.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class TRowsWatch;
class TSQLDataSource;

struct TFilterTables {
  QString filters;
  QString groups;
};

// The current user's filter and group rows, read one after the other.
struct TFilterRows {
  QList<QVariantMap> filters;
  QList<QVariantMap> groups;
};

struct TFilterRowUpdate {
  QString id;
  QVariantMap columns;
  bool operator==(const TFilterRowUpdate&) const = default;
};

// Every write of one filter operation. Rows of other users are never touched: updates and deletions also
// match the current user's id, and created groups carry it.
struct TFilterChanges {
  QList<QVariantMap> createdGroups;
  QList<TFilterRowUpdate> filterUpdates;
  QList<TFilterRowUpdate> groupUpdates;
  QStringList deletedGroups;

  bool isEmpty() const {
    return createdGroups.isEmpty() && filterUpdates.isEmpty() && groupUpdates.isEmpty() && deletedGroups.isEmpty();
  }
};

QFuture<TFilterRows> readOwnFilterRows(const std::shared_ptr<TSQLDataSource>& db, const TFilterTables& tables);
// One transaction: a failing write leaves every row as it was.
QFuture<void> writeFilterChanges(const std::shared_ptr<TSQLDataSource>& db, const TFilterTables& tables,
                                 const TFilterChanges& changes);

// One row of the current user. A row is created under the current user's id whatever it carries; an update or
// deletion never touches someone else's row through its id alone.
QFuture<void> createOwnFilterRow(TSQLDataSource& db, const QString& table, QVariantMap row);
QFuture<void> updateOwnFilterRow(TSQLDataSource& db, const QString& table, const QString& id, const QVariantMap& columns);
QFuture<void> deleteOwnFilterRow(const std::shared_ptr<TSQLDataSource>& db, const QString& table, const QString& id);
std::unique_ptr<TRowsWatch> watchOwnFilterRows(TSQLDataSource& db, const QString& table);
