// The one data-access interface every repository receives: rows by table name, the session and account
// operations of the signed-in user, and a few server functions. The local database and the backend
// client implement it; an operation an implementation cannot serve fails at once with a refusal.
#pragma once

#include "data/supabase/user.model.h"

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

  static TRowWrite create(QString table, TRow row) { return {Kind::create, std::move(table), std::move(row), {}, {}}; }
  static TRowWrite update(TRow values, QString table, TCondition condition) {
    return {Kind::update, std::move(table), std::move(values), std::move(condition), {}};
  }
  static TRowWrite upsert(TRow row, QString table, TCondition condition) {
    return {Kind::upsert, std::move(table), std::move(row), std::move(condition), {}};
  }
  static TRowWrite remove(QString table, QString id) { return {Kind::remove, std::move(table), {}, {}, std::move(id)}; }
  // Every row for which all equalities of the condition hold.
  static TRowWrite removeWhere(QString table, TCondition condition) {
    return {Kind::removeWhere, std::move(table), {}, std::move(condition), {}};
  }
};

// Writes that belong together but come in parts, too many to hold at once (an import): every part goes into one
// transaction, so all are stored or none. Dropped before commit() is asked for, nothing is stored.
class TWriteStream {
 public:
  virtual ~TWriteStream() = default;
  // Completes once the part is written (not yet stored); fails when it or an earlier part failed. May be called
  // from any thread (a worker that prepared the part).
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

// The current user first, then each different user; destroying it ends the subscription.
class TUserWatch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void userChanged(const TUser& user);
  // The stream could not tell the user (a failed session refresh, for one); the watch goes on.
  void failed(const std::exception_ptr& error);
};

class TSQLDataSource {
 public:
  virtual ~TSQLDataSource() = default;

  // Rows
  virtual QFuture<TRow> createRow(const QString& table, const TRow& row) = 0;
  virtual QFuture<std::optional<TRow>> updateRow(const TRow& values, const QString& table, const TCondition& condition) = 0;
  virtual QFuture<void> upsertRow(const TRow& row, const QString& table, const TCondition& condition) = 0;
  virtual QFuture<void> deleteRow(const QString& table, const QString& id) = 0;
  virtual QFuture<void> deleteAllRows(const QString& table) = 0;
  // Writes that belong together: all are stored or none. Only a local database can promise that.
  virtual QFuture<void> writeBatch(const QList<TRowWrite>& writes) {
    return QtFuture::makeExceptionalFuture<void>(
        std::make_exception_ptr(TUnsupportedOperation("This data source cannot write rows in one transaction")));
  }
  // A write stream (TWriteStream). Only a local database can promise that; the others throw
  // TUnsupportedOperation.
  virtual std::shared_ptr<TWriteStream> openWriteStream() {
    throw TUnsupportedOperation("This data source cannot write rows in one transaction");
  }
  virtual QFuture<QList<TRow>> execute(const QString& sql, const QVariantList& parameters = {}) = 0;
  virtual std::unique_ptr<TRowsWatch> watchTable(const QString& table, const TWatchOptions& options = {}) = 0;

  // Session and account
  virtual bool isSignedIn() const = 0;
  virtual QString getUserId() const = 0;
  virtual std::unique_ptr<TUserWatch> userStream() = 0;
  virtual QFuture<TUser> signIn(const QString& email, const QString& password) = 0;
  virtual QFuture<TUser> signUp(const QString& email, const QString& password, bool newsletterConsent) = 0;
  virtual QFuture<void> completeSignup(const QString& token) = 0;
  virtual QFuture<void> signOut() = 0;
  virtual QFuture<void> refreshSession() = 0;
  virtual QFuture<void> requestPasswordReset(const std::optional<QString>& email = std::nullopt) = 0;
  virtual QFuture<void> resetPassword(const QString& token, const QString& newPassword) = 0;
  virtual QFuture<void> requestEmailChange() = 0;
  virtual QFuture<void> requestEmailChangeVerification(const QString& token, const QString& newEmail) = 0;
  virtual QFuture<void> completeEmailChange(const QString& token) = 0;
  virtual QFuture<void> requestAccountDeletion() = 0;
  virtual QFuture<void> completeAccountDeletion(const QString& token) = 0;
  virtual QFuture<void> sendFeedback(const QString& feedbackText, const QByteArray& screenshot) = 0;
  virtual QFuture<QJsonObject> generateChatTitle(const QString& chatId) = 0;
  // One message to the backend assistant: the request's JSON goes out with the language added; the answer's
  // data comes back (a reply whose "success" is not true fails).
  virtual QFuture<QJsonObject> callChatAgent(const QJsonObject& request) = 0;

  // Guest data
  virtual QFuture<bool> hasLocalData() = 0;
  virtual QFuture<void> deleteLocalData() = 0;
  virtual QFuture<void> copyLocalDataToSynced() = 0;
};
