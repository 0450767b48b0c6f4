// One listener's watch of a query on the local database: the rows at once, then after every committed
// change of a table the query reads (throttled), and afresh after every schema switch.
#pragma once

#include "data/database/sql.data_source.h"
#include "data/database/sqlite_connection.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <memory>

class TPowerSyncDatabase;

class TTableWatch : public TRowsWatch {
  Q_OBJECT
 public:
  // Changes within this time are answered by one run of the query.
  static constexpr int throttleMs = 30;

  // Starts at once: the first rows arrive on a later turn of the event loop.
  TTableWatch(std::shared_ptr<TPowerSyncDatabase> db, QString sql, QVariantList parameters, QObject* parent = nullptr);

  // The tables under the plain names changed: snapshot again and follow the new tables.
  void onSchemaChanged();

  const QString& sql() const { return m_sql; }

 private:
  enum class Snapshot { initial, afterSchemaChange };
  void snapshotAndWatch(Snapshot kind);
  void onTablesChanged(const QSet<QString>& tables);
  void rerun();

  std::shared_ptr<TPowerSyncDatabase> m_db;
  QString m_sql;
  QVariantList m_parameters;
  QSet<QString> m_tables;  // storage tables the query reads
  bool m_watching = false;
  bool m_running = false;
  bool m_dirty = false;
  QElapsedTimer m_lastRun;
  QTimer m_throttle;
};
