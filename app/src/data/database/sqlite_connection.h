// A small RAII layer over the SQLite C API: one connection, its prepared statements, rows as maps.
// A connection is used by one thread at a time (the database thread).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <stdexcept>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

using TRow = QVariantMap;
using TRows = QList<QVariantMap>;

// An error reported by SQLite, with its (extended) result code and message.
class TSqliteError : public std::runtime_error {
 public:
  TSqliteError(int code, const QString& message);
  int code() const { return m_code; }
  QString message() const { return QString::fromStdString(what()); }

 private:
  int m_code;
};

class TSqliteStatement {
 public:
  TSqliteStatement(sqlite3* db, const QString& sql);
  ~TSqliteStatement();
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  // Binds every "?" of the statement; the number of values must match.
  void bind(const QVariantList& values);
  // Advances; true while a row is available.
  bool step();
  TRow row() const;
  // Resets and clears the bindings so the statement can run again.
  void reset();

  bool isReadOnly() const;
  int parameterCount() const;
  sqlite3_stmt* handle() const { return m_stmt; }

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
  // The result columns in name order (a row map is built by appending), read once per run.
  QList<QPair<QString, int>> m_columns;
};

class TSqliteConnection {
 public:
  // Opens (and creates) the file; throws TSqliteError.
  explicit TSqliteConnection(const QString& path);
  ~TSqliteConnection();
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  // Runs one or more statements without parameters.
  void exec(const QString& sql);
  // Runs one statement with bound values and returns every row it yields. Statements are prepared once
  // and kept; a text with a second statement after the first is refused.
  TRows query(const QString& sql, const QVariantList& values = {});
  // The SQLite tables (storage, not views) that a query reads.
  QStringList tablesRead(const QString& sql);

  bool isAutocommit() const;
  sqlite3* handle() const { return m_db; }

 private:
  TSqliteStatement& cached(const QString& sql);

  sqlite3* m_db = nullptr;
  QHash<QString, std::shared_ptr<TSqliteStatement>> m_statements;
};

// Runs the body inside BEGIN/COMMIT; rolls back and rethrows when the body throws.
template <class F>
auto inTransaction(TSqliteConnection& connection, bool write, F&& body) -> decltype(body()) {
  connection.exec(write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN DEFERRED"));
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      connection.exec(QStringLiteral("COMMIT"));
    } else {
      auto result = body();
      connection.exec(QStringLiteral("COMMIT"));
      return result;
    }
  } catch (...) {
    if (!connection.isAutocommit()) {
      try {
        connection.exec(QStringLiteral("ROLLBACK"));
      } catch (...) {
        // The first error is the one worth reporting.
      }
    }
    throw;
  }
}
