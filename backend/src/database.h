// A small RAII wrapper of the SQLite C API: statements with bound parameters, rows as variant maps.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <stdexcept>

struct sqlite3;

class TDatabaseError : public std::runtime_error {
 public:
  TDatabaseError(const QString& message, int code, int extendedCode)
      : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode) {}
  int code() const { return m_code; }
  int extendedCode() const { return m_extendedCode; }

 private:
  int m_code;
  int m_extendedCode;
};

class TDatabase {
 public:
  explicit TDatabase(const QString& path);
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // Runs one statement; returns its rows (empty for writes). Values bind to "?" in order.
  QList<QVariantMap> query(const QString& sql, const QVariantList& params = {});
  // First column of the first row, or an invalid variant.
  QVariant scalar(const QString& sql, const QVariantList& params = {});
  // Runs statements without parameters, separated by semicolons.
  void exec(const QString& sql);
  int changes() const;

  // All or nothing: the function runs inside one transaction, rolled back when it throws.
  template <class F>
  auto transaction(F&& f) {
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
      if constexpr (std::is_void_v<decltype(f())>) {
        f();
        exec(QStringLiteral("COMMIT"));
      } else {
        auto result = f();
        exec(QStringLiteral("COMMIT"));
        return result;
      }
    } catch (...) {
      exec(QStringLiteral("ROLLBACK"));
      throw;
    }
  }

 private:
  [[noreturn]] void fail(const QString& what) const;
  sqlite3* m_db = nullptr;
};
