/*
 * Holds the table definitions once and derives from them the SQL for two sets of tables: synced
 * ones, whose writes are queued for upload, and local ones, whose writes are not. Reads and writes
 * go through views laid over the storage tables. makeSchema() pairs each storage table with a view
 * name that depends on the mode, and visibleTable() does the reverse lookup for a single view. The
 * storage statements have to run before the index statements; a change of mode alters only the
 * view statements.
 */
#include "data/database/database.schema.h"

#include "data/powersync/powersync.database.h"

#include <QHash>

namespace {

// Short aliases keep the table list below readable as rows; a column without a type is text, the
// default of c().
constexpr auto I = TColumnType::integer;
constexpr auto R = TColumnType::real;
constexpr auto T = TColumnType::text;

TTableDefinition def(const char* name, std::initializer_list<TTableColumn> columns,
                     std::initializer_list<TTableIndex> indexes = {}) {
  return {QString::fromLatin1(name), columns, indexes};
}

TTableColumn c(const char* name, TColumnType type = T) { return {QString::fromLatin1(name), type}; }

TTableIndex ix(const char* name, std::initializer_list<const char*> columns) {
  TTableIndex index{QString::fromLatin1(name), {}};
  for (const char* column : columns) index.columns << QString::fromLatin1(column);
  return index;
}

// No table lists id: the storage tables, views and triggers add it on their own, and hasColumnIn()
// knows it. An index may name only columns that isPlaintextColumn() rejects, because makeSchema()
// gives the same indexes to the synced table, which lacks the plaintext ones. Index names may
// repeat between tables, as "timeline" does.
QList<TTableDefinition> buildTables() {
  return {
      def("horoscopes",
          {c("user_id"), c("created_at"), c("updated_at"), c("name"), c("last_name"), c("description"),
           c("time_stamp"), c("time_unknown", I), c("location"), c("location_unknown", I), c("timezone"),
           c("latitude", R), c("longitude", R), c("name_enc"), c("last_name_enc"), c("description_enc"),
           c("time_stamp_enc"), c("time_unknown_enc"), c("location_enc"), c("location_unknown_enc"),
           c("timezone_enc"), c("latitude_enc"), c("longitude_enc")},
          {ix("user_horoscopes", {"user_id"}), ix("timeline", {"created_at"})}),
      def("events",
          {c("user_id"), c("name"), c("description"), c("time_unknown", I), c("location_unknown", I),
           c("time_stamp"), c("timezone"), c("location"), c("latitude", R), c("longitude", R), c("created_at"),
           c("updated_at")},
          {ix("user_events", {"user_id"}), ix("timeline", {"created_at"})}),
      def("public_events",
          {c("planet_1"), c("planet_2"), c("type"), c("value"), c("description"), c("time_stamp"),
           c("created_at"), c("updated_at")},
          {ix("timeline", {"time_stamp"})}),
      def("horoscope_configurations", {c("user_id"), c("name"), c("created_at"), c("updated_at")}),
      def("horoscope_configuration_settings",
          {c("user_id"), c("configuration_id"), c("setting_key"), c("setting_value"), c("created_at"),
           c("updated_at")}),
      def("horoscope_themes", {c("user_id"), c("name"), c("is_light", I), c("created_at"), c("updated_at")}),
      def("horoscope_theme_settings",
          {c("user_id"), c("theme_id"), c("setting_key"), c("setting_value"), c("created_at"), c("updated_at")}),
      def("user_settings",
          {c("user_id"), c("ai_chat_history_enabled", I), c("newsletter_subscribed", I), c("created_at"),
           c("updated_at")}),
      def("horoscope_filters",
          {c("user_id"), c("enabled", I), c("data"), c("created_at"), c("updated_at"), c("last_enabled_at")}),
      def("horoscope_filter_groups",
          {c("user_id"), c("internal_operator"), c("operator_before"), c("position", I), c("created_at"),
           c("updated_at")},
          {ix("user_filter_groups", {"user_id"})}),
      def("event_filters",
          {c("user_id"), c("enabled", I), c("data"), c("created_at"), c("updated_at"), c("last_enabled_at")}),
      def("event_filter_groups",
          {c("user_id"), c("internal_operator"), c("operator_before"), c("position", I), c("created_at"),
           c("updated_at")},
          {ix("user_filter_groups", {"user_id"})}),
      def("chats",
          {c("user_id"), c("initial_horoscope_id"), c("initial_horoscope_type"), c("initial_transit_time"),
           c("is_temporary", I), c("last_active_at"), c("created_at"), c("title"), c("title_enc")},
          {ix("user_chats", {"user_id", "initial_horoscope_id"}), ix("chat_activity", {"last_active_at"}),
           ix("chat_type", {"initial_transit_time"})}),
      def("messages",
          {c("chat_id"), c("role"), c("data"), c("feedback", I), c("created_at"), c("content"), c("content_enc"), c("data_enc")},
          {ix("chat_messages", {"chat_id", "created_at"}), ix("message_role", {"role"})}),
      def("app_urls",
          {c("key"), c("url_en"), c("url_de"), c("description"), c("is_active", I), c("created_at"),
           c("updated_at")},
          {ix("url_key", {"key"}), ix("active_urls", {"is_active"})}),
      def("user_roles", {c("user_id"), c("role"), c("created_at")}, {ix("user_roles_user", {"user_id"})}),
      def("remote_messages",
          {c("content"), c("level"), c("presentation"), c("blocking", I), c("repeat_on_startup", I), c("start_at"),
           c("end_at"), c("min_app_version"), c("max_app_version"), c("min_build", I), c("max_build", I),
           c("platforms"), c("priority", I), c("show_immediately", I), c("dedup_key"), c("revision", I),
           c("audience"), c("is_active", I), c("created_at"), c("updated_at")},
          {ix("remote_messages_active", {"is_active"}), ix("remote_messages_time", {"start_at", "end_at"}),
           ix("remote_messages_priority", {"priority"})}),
      def("app_versions",
          {c("platform"), c("version"), c("build_number", I), c("released_at"), c("release_notes"), c("created_at"),
           c("updated_at")},
          {ix("app_versions_platform_build", {"platform", "build_number"}),
           ix("app_versions_platform_released_at", {"platform", "released_at"})}),
      def("app_requirements",
          {c("platform"), c("min_required_build", I), c("required_at"), c("recommended_build", I), c("created_at"),
           c("updated_at")},
          {ix("app_requirements_platform", {"platform"}),
           ix("app_requirements_platform_required_at", {"platform", "required_at"})}),
  };
}

// The two inactive prefixes name views and change sides with the mode, while kLocal names storage
// and stays the same in both.
const QString kInactiveLocal = QStringLiteral("inactive_local_");
const QString kInactiveSynced = QStringLiteral("inactive_synced_");
const QString kLocal = QStringLiteral("local_");

QString q(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

QString typeName(TColumnType type) {
  switch (type) {
    case TColumnType::integer: return QStringLiteral("INTEGER");
    case TColumnType::real: return QStringLiteral("REAL");
    case TColumnType::text: break;
  }
  return QStringLiteral("TEXT");
}

bool hasColumnIn(const QList<TTableColumn>& columns, const QString& column) {
  if (column == QLatin1String("id")) return true;
  for (const auto& each : columns)
    if (each.name == column) return true;
  return false;
}

// The trigger that routes a write through a view to its storage table (and the upload queue).
QStringList triggerStatements(const TSchemaTable& t) {
  // SQLite cannot write through a plain view, so each view gets three INSTEAD OF triggers. For a
  // column called name the loop below collects "name", NEW."name", "name" = NEW."name" and, for
  // the queue, 'name', NEW."name". The lists keep the same column order, which the INSERT relies
  // on to match names with values.
  const QString view = q(t.viewName);
  const QString storage = q(t.storageTable());
  QStringList names, newValues, assignments, putPairs, patchPairs;
  for (const auto& column : t.columns) {
    const QString name = q(column.name);
    names << name;
    newValues << QStringLiteral("NEW.") + name;
    assignments << name + QStringLiteral(" = NEW.") + name;
    putPairs << QStringLiteral("'%1', NEW.%2").arg(column.name, name);
    // IS NOT treats null as a value, so going from 'A' to NULL counts as a change; with <> the
    // comparison would give NULL and the row would drop out. If only name changes from 'A' to 'B',
    // the queued data is {"name":"B"}.
    patchPairs << QStringLiteral("SELECT '%1' AS k, NEW.%2 AS v WHERE NEW.%2 IS NOT OLD.%2").arg(column.name, name);
  }
  const QString queue = QString::fromLatin1(TDataBaseSchema::uploadQueueTable);
  const QString enqueue =
      QStringLiteral("INSERT INTO %1 (tx_id, op, table_name, row_id, data) ").arg(queue);

  QString insert = QStringLiteral("CREATE TRIGGER %1 INSTEAD OF INSERT ON %2 FOR EACH ROW BEGIN\n"
                                  "  SELECT RAISE(FAIL, 'id is required') WHERE NEW.id IS NULL;\n"
                                  "  INSERT INTO %3 (id, %4) VALUES (NEW.id, %5);\n")
                       .arg(q(t.viewName + QStringLiteral("__insert")), view, storage, names.join(QStringLiteral(", ")),
                            newValues.join(QStringLiteral(", ")));
  // id is not among the assignments, so a changed id would be neither stored nor queued; the
  // statement fails instead of losing it silently.
  QString update = QStringLiteral("CREATE TRIGGER %1 INSTEAD OF UPDATE ON %2 FOR EACH ROW BEGIN\n"
                                  "  SELECT RAISE(FAIL, 'Cannot update id') WHERE OLD.id IS NOT NEW.id;\n"
                                  "  UPDATE %3 SET %4 WHERE id = OLD.id;\n")
                       .arg(q(t.viewName + QStringLiteral("__update")), view, storage,
                            assignments.join(QStringLiteral(", ")));
  QString remove = QStringLiteral("CREATE TRIGGER %1 INSTEAD OF DELETE ON %2 FOR EACH ROW BEGIN\n"
                                  "  DELETE FROM %3 WHERE id = OLD.id;\n")
                       .arg(q(t.viewName + QStringLiteral("__delete")), view, storage);
  // The queue entry is written in the same transaction as the storage row, so a rollback removes
  // both. It carries storageName rather than viewName: a write through inactive_synced_chats is
  // still queued for chats. ps_tx_id() is not part of SQLite, so the writing connection must have
  // it registered.
  if (!t.localOnly) {
    insert += enqueue + QStringLiteral("VALUES (ps_tx_id(), 'PUT', '%1', NEW.id, json_object(%2));\n")
                            .arg(t.storageName, putPairs.join(QStringLiteral(", ")));
    // Only the changed columns travel; an update that changes nothing queues nothing.
    update += enqueue + QStringLiteral("SELECT ps_tx_id(), 'PATCH', '%1', OLD.id, d FROM "
                                       "(SELECT json_group_object(k, v) AS d FROM (%2)) WHERE d <> '{}';\n")
                            .arg(t.storageName, patchPairs.join(QStringLiteral(" UNION ALL ")));
    remove += enqueue + QStringLiteral("VALUES (ps_tx_id(), 'DELETE', '%1', OLD.id, NULL);\n").arg(t.storageName);
  }
  const QString end = QStringLiteral("END");
  return {insert + end, update + end, remove + end};
}

}  // namespace

bool TTableDefinition::hasColumn(const QString& column) const { return hasColumnIn(columns, column); }
bool TSchemaTable::hasColumn(const QString& column) const { return hasColumnIn(columns, column); }

// Built on the first call and not changed afterwards, so the pointers that table() hands out stay
// valid.
const QList<TTableDefinition>& TDataBaseSchema::tables() {
  static const QList<TTableDefinition> list = buildTables();
  return list;
}

// Returns null for an unknown name. Prefixed view names are unknown here, so visibleTable() strips
// the prefix first.
const TTableDefinition* TDataBaseSchema::table(const QString& name) {
  static const QHash<QString, const TTableDefinition*> byName = [] {
    QHash<QString, const TTableDefinition*> map;
    for (const auto& t : tables()) map.insert(t.name, &t);
    return map;
  }();
  return byName.value(name, nullptr);
}

// Each column named here has an _enc column beside it in buildTables(). It exists in the local
// tables only: makeSchema() and visibleTable() leave it out of the synced ones, so the triggers,
// built from those columns, have no way to queue it. A new readable column that must not be
// uploaded has to be added here as well as to its table.
bool TDataBaseSchema::isPlaintextColumn(const QString& table, const QString& column) {
  static const QStringList horoscopeColumns = {"name",     "last_name",        "description", "time_stamp",
                                               "time_unknown", "location", "location_unknown", "timezone",
                                               "latitude", "longitude"};
  if (table == QLatin1String("horoscopes")) return horoscopeColumns.contains(column);
  if (table == QLatin1String("chats")) return column == QLatin1String("title");
  if (table == QLatin1String("messages")) return column == QLatin1String("content");
  return false;
}

// The active side gets the plain name, the other one a prefix. In synced mode chats shows the
// synced rows and inactive_local_chats the local ones; in local mode chats shows the local rows
// and inactive_synced_chats the synced ones.
QString TDataBaseSchema::localName(const QString& table, bool synced) {
  return synced ? kInactiveLocal + table : table;
}

QString TDataBaseSchema::syncedName(const QString& table, bool synced) {
  return synced ? table : kInactiveSynced + table;
}

// Returns two tables per definition, first all the synced ones, then all the local ones. Only the
// view names depend on the mode, not the storage names, so a switch needs no rows moved.
QList<TSchemaTable> TDataBaseSchema::makeSchema(bool synced) {
  QList<TSchemaTable> schema;
  for (const auto& t : tables()) {
    TSchemaTable twin{t.name, t.name, syncedName(t.name, synced), false, {}, t.indexes};
    for (const auto& column : t.columns)
      if (!isPlaintextColumn(t.name, column.name)) twin.columns << column;
    schema << twin;
  }
  for (const auto& t : tables())
    schema << TSchemaTable{t.name, kLocal + t.name, localName(t.name, synced), true, t.columns, t.indexes};
  return schema;
}

// Turns a view name back into its table, the counterpart of localName() and syncedName(). In
// synced mode inactive_local_chats gives the storage name local_chats with title among its
// columns, and chats gives the synced table without it. A prefix that does not belong to the
// current mode is left in place, so the lookup fails and throws: inactive_local_chats is unknown
// in local mode.
TSchemaTable TDataBaseSchema::visibleTable(const QString& viewName, bool synced) {
  QString plain = viewName;
  bool local = !synced;
  if (viewName.startsWith(kInactiveLocal) && synced) {
    plain = viewName.mid(kInactiveLocal.size());
    local = true;
  } else if (viewName.startsWith(kInactiveSynced) && !synced) {
    plain = viewName.mid(kInactiveSynced.size());
    local = false;
  }
  const TTableDefinition* t = table(plain);
  if (!t) throw TSchemaNameError(QStringLiteral("Unknown table \"%1\"").arg(viewName));
  TSchemaTable twin{t->name, local ? kLocal + t->name : t->name, viewName, local, {}, t->indexes};
  for (const auto& column : t->columns)
    if (local || !isPlaintextColumn(t->name, column.name)) twin.columns << column;
  return twin;
}

// Throws at the first unknown name; id passes although no definition lists it, and so does an
// empty list.
void TDataBaseSchema::checkColumns(const TSchemaTable& table, const QStringList& columns) {
  for (const auto& column : columns)
    if (!table.hasColumn(column))
      throw TSchemaNameError(QStringLiteral("Table \"%1\" has no column \"%2\"").arg(table.viewName, column));
}

// AUTOINCREMENT keeps the queue's ids rising and does not reuse one, so sorting by id gives the
// order of the writes. IF NOT EXISTS leaves an existing table as it is: a column newly added to a
// definition is not added to it by these statements.
QStringList TDataBaseSchema::storageStatements() {
  QStringList sql;
  sql << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "tx_id INTEGER NOT NULL, op TEXT NOT NULL, table_name TEXT NOT NULL, "
                        "row_id TEXT NOT NULL, data TEXT)")
             .arg(QString::fromLatin1(uploadQueueTable));
  sql << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY NOT NULL, value TEXT)")
             .arg(QString::fromLatin1(keyValueTable));
  // Storage tables do not depend on the mode: the view names are taken from any one schema.
  for (const auto& t : makeSchema(false)) {
    QStringList columns{QStringLiteral("id TEXT PRIMARY KEY NOT NULL")};
    for (const auto& column : t.columns) columns << q(column.name) + QLatin1Char(' ') + typeName(column.type);
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(q(t.storageTable()), columns.join(QStringLiteral(", ")));
  }
  return sql;
}

QStringList TDataBaseSchema::indexStatements() {
  QStringList sql;
  for (const auto& t : makeSchema(false)) {
    for (const auto& index : t.indexes) {
      QStringList indexColumns;
      for (const auto& column : index.columns) indexColumns << q(column);
      // Index names are unique across a SQLite database, so the table name goes in front:
      // horoscopes and events both have an index called "timeline". Without the prefix, IF NOT
      // EXISTS would silently skip the second one.
      sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                 .arg(q(t.storageTable() + QStringLiteral("__") + index.name), q(t.storageTable()),
                      indexColumns.join(QStringLiteral(", ")));
    }
  }
  return sql;
}

QStringList TDataBaseSchema::viewStatements(bool synced) {
  QStringList sql;
  // All three possible names are dropped, whichever mode was active before. Dropping a view also
  // drops its triggers, which is why the CREATE statements below need no IF NOT EXISTS.
  for (const auto& t : tables()) {
    for (const QString& name : {t.name, kInactiveLocal + t.name, kInactiveSynced + t.name})
      sql << QStringLiteral("DROP VIEW IF EXISTS ") + q(name);
  }
  for (const auto& t : makeSchema(synced)) {
    QStringList columns{QStringLiteral("id")};
    for (const auto& column : t.columns) columns << q(column.name);
    sql << QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM %3")
               .arg(q(t.viewName), columns.join(QStringLiteral(", ")), q(t.storageTable()));
    sql << triggerStatements(t);
  }
  return sql;
}

QFuture<void> TDataBaseSchema::switchToSyncedSchema(TPowerSyncDatabase& db) { return db.updateSchema(true); }
QFuture<void> TDataBaseSchema::switchToLocalSchema(TPowerSyncDatabase& db) { return db.updateSchema(false); }

QFuture<bool> TDataBaseSchema::hasLocalData(TPowerSyncDatabase& db) {
  // The mode decides under which view the local rows are found: horoscopes in local mode,
  // inactive_local_horoscopes in synced mode. The first table with a row ends the search.
  const bool synced = db.isSyncedSchema();
  return db.readTransaction([synced](TSqliteConnection& c) {
    for (const auto& t : tables()) {
      // Settings are never copied into an account: alone they are nothing to offer.
      if (t.name == QLatin1String("user_settings")) continue;
      const TRows rows = c.query(QStringLiteral("SELECT COUNT(*) AS count FROM ") + localName(t.name, synced));
      if (rows.value(0).value(QStringLiteral("count")).toLongLong() > 0) return true;
    }
    return false;
  });
}

// Unlike hasLocalData(), this includes user_settings. The deletes go through the local views,
// whose triggers queue nothing, so the synced rows stay and no deletion is uploaded.
QFuture<void> TDataBaseSchema::deleteLocalData(TPowerSyncDatabase& db) {
  const bool synced = db.isSyncedSchema();
  return db.writeTransaction([synced](TSqliteConnection& c) {
    for (const auto& t : tables()) c.query(QStringLiteral("DELETE FROM ") + localName(t.name, synced));
  });
}
