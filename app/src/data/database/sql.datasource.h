// The data-access interface every repository receives: rows by table name, table watching, raw SQL,
// the session and account operations, and a few backend functions. The local database and the backend
// client implement it.
#pragma once

#include "data/database/sqlite_connection.h"
#include "features/authentication/data/user.model.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <exception>
#include <optional>
#include <stdexcept>

// Refused because the implementation cannot do it (TUnsupportedOperationError lives with the container).
class TNotImplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The refusals of the backend client, which has no SQL and no local file.
namespace TSQLRefusal {
inline constexpr const char* upsertRow =
    "TSupabaseDataSource does not support upsertRow(). Use table-specific APIs or a local SQL-capable datasource "
    "(e.g. PowerSync).";
inline constexpr const char* execute =
    "TSupabaseDataSource does not support raw SQL execution. Use table-based operations or a local SQL-capable "
    "datasource (e.g. PowerSync).";
inline constexpr const char* watchWhere = "where is not implemented";
inline constexpr const char* hasLocalData = "hasLocalData is not implemented";
inline constexpr const char* deleteLocalData = "deleteLocalData is not implemented";
inline constexpr const char* copyLocalDataToSynced = "copyLocalDataToSynced is not implemented";
}  // namespace TSQLRefusal

// The query of a table watch. `where` and `orderBy` are written by repositories from fixed column names;
// every value from data travels in `parameters`, bound to the "?" of `where`.
struct TWatchQuery {
  QString where;
  QVariantList parameters;
  QString orderBy;
  bool ascending = true;
};

// One listener's feed of a watched table: the rows now, then after every change. Deleting the object
// (or its owner) ends the feed.
class TRowStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void rowsChanged(const TRows& rows);
  void failed(const std::exception_ptr& error);
};

// One listener's feed of the signed-in user: the current user first, then one per authentication event;
// a user equal to the one before is not delivered again.
class TUserStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Delivers the user unless it repeats the last one delivered.
  void push(const TUser& user) {
    if (m_last && *m_last == user) return;
    m_last = user;
    emit userChanged(user);
  }

 signals:
  void userChanged(const TUser& user);

 private:
  std::optional<TUser> m_last;
};

// One write of a batch; a batch is stored whole or not at all.
struct TRowWrite {
  enum class Kind { create, update, upsert, remove };
  Kind kind = Kind::create;
  QString table;
  TRow row;        // the row (create, upsert) or the new values (update)
  TRow condition;  // update, upsert
  QString id;      // remove

  static TRowWrite create(QString table, TRow row) { return {Kind::create, std::move(table), std::move(row), {}, {}}; }
  static TRowWrite update(TRow values, QString table, TRow condition) {
    return {Kind::update, std::move(table), std::move(values), std::move(condition), {}};
  }
  static TRowWrite upsert(TRow row, QString table, TRow condition) {
    return {Kind::upsert, std::move(table), std::move(row), std::move(condition), {}};
  }
  static TRowWrite remove(QString table, QString id) { return {Kind::remove, std::move(table), {}, {}, std::move(id)}; }
};

class TSQLDataSource {
 public:
  virtual ~TSQLDataSource() = default;

  // Rows. The stored row comes back with the identifier and time stamps the data layer added.
  virtual QFuture<TRow> createRow(const QString& table, TRow row) = 0;
  virtual QFuture<std::optional<TRow>> updateRow(TRow values, const QString& table, const TRow& condition) = 0;
  virtual QFuture<void> upsertRow(TRow row, const QString& table, const TRow& condition) = 0;
  virtual QFuture<void> deleteRow(const QString& table, const QString& id) = 0;
  virtual QFuture<void> deleteAllRows(const QString& table) = 0;
  // Writes that belong together: all are stored or none.
  virtual QFuture<void> writeBatch(const QList<TRowWrite>& writes) = 0;
  virtual QFuture<TRows> execute(const QString& sql, const QVariantList& parameters = {}) = 0;
  // A new feed owned by `owner`; it emits on the owner's (UI) thread.
  virtual TRowStream* watchTable(const QString& table, QObject* owner, const TWatchQuery& query = {}) = 0;

  // Session and account.
  virtual bool isSignedIn() const = 0;
  virtual QString getUserId() const = 0;
  virtual TUserStream* userStream(QObject* owner) = 0;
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

  // Backend functions.
  virtual QFuture<void> sendFeedback(const QString& feedback, const QByteArray& screenshot) = 0;
  virtual QFuture<QVariantMap> generateChatTitle(const QString& chatId) = 0;

  // Guest data.
  virtual QFuture<bool> hasLocalData() = 0;
  virtual QFuture<void> deleteLocalData() = 0;
  virtual QFuture<void> copyLocalDataToSynced() = 0;
};

Q_DECLARE_METATYPE(std::exception_ptr)
