// The local database's interfaces: rows by table name and the guest's data. An operation an implementation
// cannot serve fails at once with a refusal.
#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

using TRow = QVariantMap;
// Equalities that must all hold, in the caller's order (some operations use the first pair only).
using TCondition = QList<QPair<QString, QVariant>>;

// One write of a batch (TSQLDataSource::writeBatch).
struct TRowWrite {
  enum class Kind { create, update, upsert, remove, removeWhere };
  Kind kind = Kind::create;
  QString table;
  TRow row;              // the row (create, upsert) or the new values (update)
  TCondition condition;  // update, upsert, removeWhere
  QString id;            // remove
  // The time stamp the write gives its row (created_at, updated_at); empty: the batch's moment. A record whose
  // readers compare stamps needs them to grow, whatever this device's clock says.
  QString stamp;

  static TRowWrite create(QString table, TRow row) { return {Kind::create, std::move(table), std::move(row), {}, {}, {}}; }
  static TRowWrite update(TRow values, QString table, TCondition condition) {
    return {Kind::update, std::move(table), std::move(values), std::move(condition), {}, {}};
  }
  static TRowWrite upsert(TRow row, QString table, TCondition condition) {
    return {Kind::upsert, std::move(table), std::move(row), std::move(condition), {}, {}};
  }
  static TRowWrite remove(QString table, QString id) { return {Kind::remove, std::move(table), {}, {}, std::move(id), {}}; }
  // Every row for which all equalities of the condition hold.
  static TRowWrite removeWhere(QString table, TCondition condition) {
    return {Kind::removeWhere, std::move(table), {}, std::move(condition), {}, {}};
  }
  TRowWrite stampedAt(QString moment) && {
    stamp = std::move(moment);
    return std::move(*this);
  }
};

// Writes that belong together but come in parts, too many to hold at once (an import): every part goes into one
// transaction, so all are stored or none. Dropped before commit() is asked for, nothing is stored.
class TWriteStream {
 public:
  virtual ~TWriteStream() = default;
  // Completes once the part is written (not yet stored); fails when it or an earlier part failed. May be called
  // from any thread (a worker that prepared the part); its future, like the commit's, finishes on the UI thread.
  virtual QFuture<void> write(const QList<TRowWrite>& writes) = 0;
  // Completes once everything written is stored.
  virtual QFuture<void> commit() = 0;
  // Drops everything written; later writes and the commit fail. Too late once the commit was asked for.
  virtual void abort() = 0;
};

// An operation this implementation does not support.
class TUnsupportedOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation (or an option of one) that is not implemented here.
class TNotImplemented : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TWatchOptions {
  QString where;           // SQL condition with "?" placeholders, from fixed column names only
  QVariantList parameters; // bound to the placeholders
  QString orderBy;         // column list
  bool ascending = true;
  QString columns;         // what each row holds ("count(*) AS count"), fixed text like `where`; every column when empty
};

// A table watch: the full row set now and after every change. Destroying it ends the watch.
class TRowsWatch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void rowsChanged(const QList<QVariantMap>& rows);
  void failed(const QString& error);
};

// Rows by table name, as a local database shows them. A repository takes this and nothing else of the data
// layer; the session, the account's requests and the server functions are interfaces of their own
// (data/database/account.data_source.h, data/database/functions.data_source.h).
class TSQLDataSource {
 public:
  virtual ~TSQLDataSource() = default;

  // Whose rows the plain table names show: the signed-in account, or the all-zero guest id.
  virtual QString getUserId() const = 0;
  virtual QFuture<TRow> createRow(const QString& table, const TRow& row) = 0;
  virtual QFuture<std::optional<TRow>> updateRow(const TRow& values, const QString& table, const TCondition& condition) = 0;
  virtual QFuture<void> upsertRow(const TRow& row, const QString& table, const TCondition& condition) = 0;
  virtual QFuture<void> deleteRow(const QString& table, const QString& id) = 0;
  virtual QFuture<void> deleteAllRows(const QString& table) = 0;
  // Writes that belong together: all are stored or none.
  virtual QFuture<void> writeBatch(const QList<TRowWrite>& writes) = 0;
  // A write stream (TWriteStream): parts of one transaction. A data source that cannot keep one open throws
  // TUnsupportedOperation.
  virtual std::shared_ptr<TWriteStream> openWriteStream() {
    throw TUnsupportedOperation("This data source cannot write rows in one transaction");
  }
  virtual QFuture<QList<TRow>> execute(const QString& sql, const QVariantList& parameters = {}) = 0;
  virtual std::unique_ptr<TRowsWatch> watchTable(const QString& table, const TWatchOptions& options = {}) = 0;
};

// The guest's rows on this device, kept apart from an account's.
class TGuestDataSource {
 public:
  virtual ~TGuestDataSource() = default;

  virtual QFuture<bool> hasLocalData() = 0;
  virtual QFuture<void> deleteLocalData() = 0;
  // Copies the guest's rows to the signed-in account and removes them from the guest: all or nothing.
  virtual QFuture<void> copyLocalDataToSynced() = 0;
};
