// PostgreSQL's schema: the numbered files under migrations/postgresql, each applied once, in order, all in one
// transaction at start; the versions applied are kept in schema_migrations.
#include "backend.h"
#include "table_registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

void TBackend::applyMigrations() {
  static const QRegularExpression numbered(QStringLiteral("^(\\d+)_.+\\.sql$"));
  QDir folder(QStringLiteral(":/migrations/postgresql"));
  QMap<qint64, QString> files;
  for (const QString& name : folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
    const auto match = numbered.match(name);
    if (!match.hasMatch()) throw std::runtime_error(("Migration without a number: " + name).toStdString());
    const qint64 version = match.captured(1).toLongLong();
    if (files.contains(version)) throw std::runtime_error(("Two migrations numbered " + match.captured(1)).toStdString());
    files.insert(version, name);
  }
  m_db.transaction([&] {
    // A migration may rewrite a large table, and processes starting together over one database take turns: the
    // time limits of requests do not apply.
    m_db.exec(QStringLiteral("SET LOCAL statement_timeout = 0; SET LOCAL lock_timeout = 0"));
    m_db.query(QStringLiteral("SELECT pg_advisory_xact_lock(7305820412)"));
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, name TEXT NOT NULL, "
                             "applied_at TEXT NOT NULL)"));
    QSet<qint64> applied;
    for (const auto& row : m_db.query(QStringLiteral("SELECT version FROM schema_migrations"))) {
      applied.insert(row.value(QStringLiteral("version")).toLongLong());
    }
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (applied.contains(it.key())) continue;
      QFile file(folder.filePath(it.value()));
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("Cannot read migration " + it.value()).toStdString());
      const QString text = QString::fromUtf8(file.readAll());
      try {
        m_db.exec(text);
      } catch (const TDatabaseError& error) {
        // The log names the migration and the database's error; its whole text would bury them.
        QString reason = QString::fromStdString(error.what());
        if (reason.startsWith(text)) reason = reason.mid(text.size()).remove(0, 2);
        const QString message = QStringLiteral("Migration %1 failed: %2").arg(it.value(), reason);
        if (dynamic_cast<const TDatabaseUnavailable*>(&error)) throw TDatabaseUnavailable(message, error.code(), error.extendedCode());
        throw TDatabaseError(message, error.code(), error.extendedCode());
      }
      m_db.query(QStringLiteral("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)"),
                 {it.key(), it.value(), nowIso()});
    }
  });
  // A table or column added to the registry needs its migration; without it the server does not start.
  QSet<QString> present;
  for (const auto& row : m_db.query(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                                   "WHERE table_schema = current_schema()"))) {
    present.insert(row.value(QStringLiteral("table_name")).toString() + QLatin1Char('.') +
                   row.value(QStringLiteral("column_name")).toString());
  }
  // ... and its row policies: a table the callers' role reaches without them would be open to everybody.
  QSet<QString> guarded;
  for (const auto& row : m_db.query(QStringLiteral("SELECT relname FROM pg_class WHERE relrowsecurity "
                                                   "AND relnamespace = current_schema()::regnamespace"))) {
    guarded.insert(row.value(QStringLiteral("relname")).toString());
  }
  for (const auto& table : tableRegistry()) {
    if (!guarded.contains(table.name)) {
      throw std::runtime_error(
          QStringLiteral("The PostgreSQL table %1 has no row security; a migration must add its policies").arg(table.name).toStdString());
    }
    QStringList names{QStringLiteral("id")};
    for (const auto& c : table.columns) names.append(c.name);
    for (const auto& name : names) {
      if (!present.contains(table.name + QLatin1Char('.') + name)) {
        throw std::runtime_error(
            QStringLiteral("The PostgreSQL database has no column %1.%2; a migration must add it").arg(table.name, name).toStdString());
      }
    }
  }
}
