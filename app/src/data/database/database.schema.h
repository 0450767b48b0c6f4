// The tables of the local database and the two modes in which they are seen.
//
// Every table exists twice: a synced twin (uploaded and downloaded for the signed-in account) and a
// local twin (guest data, never leaves the device). Rows live in storage tables that never move; the
// plain table names are views over one twin, chosen by the mode, and the other twin is visible under
// a prefixed name. Writes through a view are routed by INSTEAD OF triggers; writes to a synced twin
// also append to the upload queue.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

class TPowerSyncDatabase;

enum class TColumnType { text, integer, real };

struct TTableColumn {
  QString name;
  TColumnType type = TColumnType::text;
};

struct TTableIndex {
  QString name;
  QStringList columns;
};

// One table of the list, with every column (the plaintext ones included).
struct TTableDefinition {
  QString name;
  QList<TTableColumn> columns;
  QList<TTableIndex> indexes;

  bool hasColumn(const QString& column) const;
};

// One twin as a schema holds it.
struct TSchemaTable {
  QString name;         // the plain table name N
  QString storageName;  // N for the synced twin, "local_" + N for the local twin
  QString viewName;     // the name SQL sees in the schema's mode
  bool localOnly = false;
  QList<TTableColumn> columns;  // without the plaintext columns for the synced twin
  QList<TTableIndex> indexes;

  // The SQLite table that keeps the rows.
  QString storageTable() const { return QStringLiteral("ps_data__") + storageName; }
  bool hasColumn(const QString& column) const;
};

// A name outside the schema: refused before any SQL is built.
class TSchemaNameError : public std::invalid_argument {
 public:
  explicit TSchemaNameError(const QString& message) : std::invalid_argument(message.toStdString()) {}
};

class TDataBaseSchema {
 public:
  // The upload queue and the engine's own key-value table.
  static constexpr const char* uploadQueueTable = "ps_crud";
  static constexpr const char* keyValueTable = "ps_kv";

  // The 19 tables in their fixed order.
  static const QList<TTableDefinition>& tables();
  static const TTableDefinition* table(const QString& name);

  static bool isPlaintextColumn(const QString& table, const QString& column);

  // First the 19 synced twins, then the 19 local twins, named for the mode.
  static QList<TSchemaTable> makeSchema(bool synced);

  static QString localName(const QString& table, bool synced);
  static QString syncedName(const QString& table, bool synced);

  // The twin a visible name shows in the mode; throws TSchemaNameError for a name outside the schema.
  static TSchemaTable visibleTable(const QString& viewName, bool synced);
  // Throws TSchemaNameError unless every column belongs to the twin.
  static void checkColumns(const TSchemaTable& table, const QStringList& columns);

  // SQL that creates the storage tables, the upload queue and the key-value table (idempotent).
  static QStringList storageStatements();
  // SQL that creates the indexes of the storage tables (idempotent; after the columns exist).
  static QStringList indexStatements();
  // SQL that drops every view of either mode and creates the views and triggers of the mode.
  static QStringList viewStatements(bool synced);

  // Guest data: the local twins under the names the database's current mode gives them.
  static QFuture<bool> hasLocalData(TPowerSyncDatabase& db);
  static QFuture<void> deleteLocalData(TPowerSyncDatabase& db);

  // Replace the views with those of the mode; later queries see the new visible names.
  static QFuture<void> switchToSyncedSchema(TPowerSyncDatabase& db);
  static QFuture<void> switchToLocalSchema(TPowerSyncDatabase& db);
};
