/*
 * Wraps one SQLite handle and its prepared statements, turning QVariant values into bound
 * parameters and result rows into name-to-value maps. A query takes its statement from the
 * connection's cache, binds, steps through the rows and resets, so the next caller finds the
 * statement clean. SQLite failures leave as TSqliteError, while input refused here, such as a
 * wrong parameter count, leaves as std::invalid_argument. Statements use the connection's raw
 * handle, so they have to be finalized before it closes.
 */
#include "data/database/sqlite_connection.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace {

// The handle keeps only its latest error, so call this before anything else touches the
// connection. Without a handle the text comes from the code alone.
[[noreturn]] void fail(sqlite3* db, int code) {
  throw TSqliteError(db ? sqlite3_extended_errcode(db) : code,
                     QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

// The index is 1-based, as SQLite counts parameters. Types narrow on the way: a bool is stored as
// 0 or 1 and a date as ISO text, so they read back as an integer and a string.
void bindValue(sqlite3_stmt* stmt, sqlite3* db, int index, const QVariant& value) {
  int rc = SQLITE_OK;
  if (value.isNull()) {
    rc = sqlite3_bind_null(stmt, index);
  } else {
    switch (value.typeId()) {
      case QMetaType::Bool: rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0); break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar: rc = sqlite3_bind_int64(stmt, index, value.toLongLong()); break;
      case QMetaType::ULong:
      case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        // SQLite integers are signed 64-bit: 9223372036854775807 still fits, one more would wrap
        // to a negative number, so it is refused.
        if (!ok || value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
          throw std::invalid_argument("Integer value out of range for parameter " + std::to_string(index));
        rc = sqlite3_bind_int64(stmt, index, v);
        break;
      }
      case QMetaType::Double:
      case QMetaType::Float: rc = sqlite3_bind_double(stmt, index, value.toDouble()); break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local array is gone before the
        // statement runs.
        rc = sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::QDateTime:
      case QMetaType::QDate:
      case QMetaType::QString: {
        const QString text = value.typeId() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODateWithMs)
                             : value.typeId() == QMetaType::QDate   ? value.toDate().toString(Qt::ISODate)
                                                                    : value.toString();
        const QByteArray utf8 = text.toUtf8();
        rc = sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      }
      default:
        throw std::invalid_argument(std::string("Unsupported value type ") + value.typeName() + " for parameter " +
                                    std::to_string(index));
    }
  }
  if (rc != SQLITE_OK) fail(db, rc);
}

// The type comes from the stored value, not from the column's declaration, so one column may give
// different QVariant types from row to row. NULL becomes an invalid QVariant.
QVariant columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt, i);
      return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, i));
    }
    default: return QVariant();
  }
}

}  // namespace

TSqliteError::TSqliteError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code) {}

TSqliteStatement::TSqliteStatement(sqlite3* db, const QString& sql) : m_db(db) {
  const QByteArray utf8 = sql.toUtf8();
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, &tail);
  if (rc != SQLITE_OK) fail(db, rc);
  // Blank or comment-only SQL prepares without an error but yields no statement.
  if (!m_stmt) throw std::invalid_argument("Empty SQL statement");
  if (tail && *tail) {
    // Anything but blanks and comments after the statement would silently not run: refuse it.
    sqlite3_stmt* next = nullptr;
    // Preparing the rest tells the cases apart: blanks or a comment give SQLITE_OK and no
    // statement, while "SELECT 1; SELECT 2" gives a second one.
    const int rest = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    sqlite3_finalize(next);
    if (rest != SQLITE_OK || next) {
      // The destructor does not run when a constructor throws, so the statement is finalized by
      // hand.
      sqlite3_finalize(m_stmt);
      m_stmt = nullptr;
      throw std::invalid_argument("Only one SQL statement may run at a time");
    }
  }
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(m_stmt); }

int TSqliteStatement::parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }

// SQLite also counts a plain BEGIN or COMMIT as read-only, so true does not mean that the
// statement is a query.
bool TSqliteStatement::isReadOnly() const { return sqlite3_stmt_readonly(m_stmt) != 0; }

// The count must match exactly, because SQLite would silently treat an unbound parameter as NULL.
// A statement that has been stepped needs reset() first.
void TSqliteStatement::bind(const QVariantList& values) {
  const int expected = parameterCount();
  if (expected != values.size()) {
    throw std::invalid_argument("The statement takes " + std::to_string(expected) + " parameters, " +
                                std::to_string(values.size()) + " given");
  }
  for (int i = 0; i < values.size(); ++i) bindValue(m_stmt, m_db, i + 1, values[i]);
}

bool TSqliteStatement::step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) {
    // Names are gathered at the first row of a run and reused for the following rows.
    if (m_columns.isEmpty()) {
      const int n = sqlite3_column_count(m_stmt);
      for (int i = 0; i < n; ++i) m_columns.append({QString::fromUtf8(sqlite3_column_name(m_stmt, i)), i});
      // Pairs sort by name, then by position: "SELECT id, name, id" gives (id,0), (id,2),
      // (name,1), which is the order row() relies on.
      std::sort(m_columns.begin(), m_columns.end());
    }
    return true;
  }
  if (rc == SQLITE_DONE) return false;
  fail(m_db, rc);
}

TRow TSqliteStatement::row() const {
  TRow row;
  // In name order each key goes last: the map's insert with that hint costs no search. A name that
  // repeats keeps its last column, as a map of the row must.
  for (const auto& [name, index] : m_columns) row.insert(row.cend(), name, columnValue(m_stmt, index));
  return row;
}

void TSqliteStatement::reset() {
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
  // SQLite may prepare a statement again after a schema change, and a "SELECT *" can then return
  // other columns, so the names are not kept between runs.
  m_columns.clear();
}

TSqliteConnection::TSqliteConnection(const QString& path) {
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    // A failed open can still leave a handle that must be closed; the message is copied first
    // because it belongs to that handle.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    throw TSqliteError(rc, message + QStringLiteral(" (") + path + QLatin1Char(')'));
  }
  sqlite3_extended_result_codes(m_db, 1);
}

TSqliteConnection::~TSqliteConnection() {
  // With statements still open, sqlite3_close_v2 would only postpone the close until the last one
  // is finalized.
  m_statements.clear();
  sqlite3_close_v2(m_db);
}

// Runs several statements in one text, without parameters and dropping any rows. If one fails,
// those before it keep their effect unless a transaction surrounds them.
void TSqliteConnection::exec(const QString& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    throw TSqliteError(sqlite3_extended_errcode(m_db), message);
  }
}

// The reference is valid until a later call empties the full cache, so use it up before asking for
// another statement.
TSqliteStatement& TSqliteConnection::cached(const QString& sql) {
  if (auto it = m_statements.find(sql); it != m_statements.end()) return **it;
  // A small bound: statements built from row maps vary with the columns given.
  if (m_statements.size() >= 256) m_statements.clear();
  auto statement = std::make_shared<TSqliteStatement>(m_db, sql);
  return **m_statements.insert(sql, std::move(statement));
}

TRows TSqliteConnection::query(const QString& sql, const QVariantList& values) {
  TSqliteStatement& statement = cached(sql);
  // Declared before bind() so that a failed bind or step also resets. A SELECT left unfinished
  // would keep its read transaction open.
  struct Reset {
    TSqliteStatement& s;
    ~Reset() { s.reset(); }
  } reset{statement};
  statement.bind(values);
  TRows rows;
  while (statement.step()) rows << statement.row();
  return rows;
}

// EXPLAIN lists the program without running it, so parameters may stay unbound. Views are already
// resolved there, so the result names the tables beneath them.
QStringList TSqliteConnection::tablesRead(const QString& sql) {
  // The program of the statement opens every table and index it reads by root page.
  TSqliteStatement explain(m_db, QStringLiteral("EXPLAIN ") + sql);
  QSet<qlonglong> pages;
  while (explain.step()) {
    const TRow op = explain.row();
    // In OpenRead, p2 is the root page and p3 the database; 0 is the main one, whose pages
    // sqlite_master lists.
    if (op.value(QStringLiteral("opcode")).toString() == QLatin1String("OpenRead") &&
        op.value(QStringLiteral("p3")).toLongLong() == 0)
      pages.insert(op.value(QStringLiteral("p2")).toLongLong());
  }
  QStringList tables;
  if (pages.isEmpty()) return tables;
  for (const TRow& entry : query(QStringLiteral("SELECT tbl_name, rootpage FROM sqlite_master WHERE rootpage > 0"))) {
    const QString table = entry.value(QStringLiteral("tbl_name")).toString();
    // An index carries its table's name in tbl_name: with a table at page 2 and its index at page
    // 5, reading either or both gives that table once.
    if (pages.contains(entry.value(QStringLiteral("rootpage")).toLongLong()) && !tables.contains(table)) tables << table;
  }
  return tables;
}

// False while a transaction is open. Some errors make SQLite roll back by itself, and this then
// turns true without a ROLLBACK from the caller.
bool TSqliteConnection::isAutocommit() const { return sqlite3_get_autocommit(m_db) != 0; }
