// What both filter families share in storage: the stored rows of one user at one moment, and one change of a
// family's filter and group tables, written all or nothing.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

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
