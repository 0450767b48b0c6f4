/*
 * Supplies the sync database with credentials from the backend session and sends its queued local
 * changes to the backend. uploadData takes one queued transaction, cuts it into runs of
 * neighbouring entries, and sends each run before the next; a run refused for good is split and
 * retried entry by entry. The transaction is marked complete only after its last run, so a passing
 * failure leaves all of it queued and it is sent again from the start. Credentials take a similar
 * path: invalidateCredentials starts a refresh and stores it, and the next fetchCredentials waits
 * for it before reading the session.
 */
#include "data/powersync/powersync_supabase.connector.h"

#include <QPointer>

#include "core/config/build_config.h"
#include "data/powersync/powersync.database.h"
#include "data/powersync/stamped_upload.h"
#include "data/supabase/supabase.client.h"
#include "data/supabase/supabase.data_source.h"
#include "core/errors/supabase.exceptions.h"
#include "core/message/message.repository.h"
#include "core/errors/general_error.strings.h"
#include "core/utils/async.h"
#include "data/connection/connection.h"
#include "core/utils/error_text.h"
#include "core/utils/log_mark.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

// Tables whose uploaded whole rows get the owner filled in.
const QStringList& connectorUserOwnedTables() {
  static const QStringList tables{"user_settings",     "user_roles",          "horoscopes",
                                  "events",            "horoscope_configurations", "horoscope_themes",
                                  "horoscope_filters", "horoscope_filter_groups",  "event_filters",
                                  "event_filter_groups", "chats"};
  return tables;
}

// Tables whose "data" column holds JSON text locally and a structure at the backend.
bool connectorHasJsonData(const QString& table) {
  return table == QLatin1String("horoscope_filters") || table == QLatin1String("event_filters") ||
         table == QLatin1String("messages");
}

// Without this step the backend would receive a quoted string such as "{\"a\":1}" where it expects
// the object {"a":1}. Changes the row in place.
void connectorDecodeData(QVariantMap& row, const QString& table) {
  if (!connectorHasJsonData(table)) return;
  const auto data = row.find(QStringLiteral("data"));
  // Leaves the row alone when the column was not part of the change, is null, or already holds a
  // structure.
  if (data == row.end() || data->isNull() || data->typeId() != QMetaType::QString) return;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data->toString().toUtf8(), &error);
  // Text that does not parse stays as it is and goes up as a string, so it is for the backend to
  // accept or refuse it.
  if (error.error == QJsonParseError::NoError) *data = document.toVariant();
}

// The backend's answer to a request for exactly one row when there is none.
constexpr const char* kRowMissingCode = "PGRST116";

// Gives the backend's code for a failed request, or an empty string for other kinds of error, such
// as a time-out. The empty string matches none of the fatal patterns, which is how such failures
// come to be retried instead of discarded.
QString responseCode(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TPostgrestException& e) {
    return e.code();
  } catch (...) {
  }
  return QString();
}

QString connectorEntryText(const TCrudEntry& entry) {
  // The queued values of synced tables hold no plain private text, but they stay out of the log anyway. The id
  // of a configuration or theme opens its settings to whoever has a share link naming it: it is marked.
  const bool opensByLink =
      entry.table == QLatin1String("horoscope_configurations") || entry.table == QLatin1String("horoscope_themes");
  // The three values go into one arg call, so a percent sign inside a row id is not taken for a
  // placeholder.
  return QStringLiteral("CrudEntry<%1 %2/%3>")
      .arg(entry.op, entry.table, opensByLink ? QString::fromLatin1(kLogSecretMark) : entry.rowId);
}

// No session gives no credentials. A session without an expiry time gives credentials whose
// expiresAt stays unset.
std::optional<TPowerSyncCredentials> connectorCredentialsOf(const std::optional<TSession>& session, const QString& endpoint) {
  if (!session) return std::nullopt;
  TPowerSyncCredentials credentials{endpoint, session->accessToken, session->user.id, std::nullopt};
  if (session->expiresAt) credentials.expiresAt = QDateTime::fromSecsSinceEpoch(*session->expiresAt);
  return credentials;
}

}  // namespace

TPowerSyncSupabaseConnector::TPowerSyncSupabaseConnector(std::shared_ptr<TSupabaseDataSource> backend, QString endpoint,
                                                         std::shared_ptr<TConnection> connection,
                                                         std::shared_ptr<TMessageRepository> messages, QObject* parent)
    : TPowerSyncBackendConnector(parent),
      m_backend(std::move(backend)),
      m_endpoint(std::move(endpoint)),
      m_connection(std::move(connection)),
      m_messages(std::move(messages)) {
  // Checked once here because the other methods use m_backend without testing it. The connection
  // and the messages may be null and are tested where they are used.
  if (!m_backend) throw std::invalid_argument("TPowerSyncSupabaseConnector needs the backend client");
}

// Codes that mean a change will be refused however often it is sent. The patterns are anchored and
// cover the whole code: 23505 matches the second one, while 2350 and PGRST116 match none. Adding a
// pattern here makes uploadOne discard changes that were kept queued before.
const QList<QRegularExpression>& TPowerSyncSupabaseConnector::fatalResponseCodes() {
  static const QList<QRegularExpression> codes{QRegularExpression(QStringLiteral("^22...$")),
                                               QRegularExpression(QStringLiteral("^23...$")),
                                               QRegularExpression(QStringLiteral("^42501$"))};
  return codes;
}

bool TPowerSyncSupabaseConnector::isFatalResponseCode(const QString& code) {
  for (const auto& pattern : fatalResponseCodes())
    if (pattern.match(code).hasMatch()) return true;
  return false;
}

// Races a session refresh against a timer of refreshTimeoutMs. The one that finishes first settles
// the promise, and the other finds the flag set and does nothing. A time-out does not cancel the
// refresh: it may still succeed later and renew the session.
QFuture<void> TPowerSyncSupabaseConnector::refreshWithin5s() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // Shared because both callbacks outlive this call. Without the flag the slower one would try to
  // settle a promise that is already finished.
  auto settled = std::make_shared<bool>(false);
  QTimer::singleShot(refreshTimeoutMs, this, [promise, settled] {
    if (std::exchange(*settled, true)) return;
    promise->setException(std::make_exception_ptr(TTimeoutError("Session refresh timed out")));
    promise->finish();
  });
  continueWhileAlive(guarded<TAuthResponse>([this] { return m_backend->auth().refreshSession(); }), this,
                     [promise, settled](QFuture<TAuthResponse> refreshed) {
                       // exchange returns the previous value, so one call both tests the flag and
                       // claims it.
                       if (std::exchange(*settled, true)) return;
                       if (auto error = errorOf(refreshed)) promise->setException(error);
                       promise->finish();
                     });
  return promise->future();
}

// Waits for a refresh left by invalidateCredentials, then reads the current session and renews it
// if it is about to expire. Refresh errors are logged and not passed on, so the caller gets the
// credentials of whatever session is there, or none when nobody is signed in.
QFuture<std::optional<TPowerSyncCredentials>> TPowerSyncSupabaseConnector::fetchCredentials() {
  QFuture<void> pending = m_pendingRefresh ? *m_pendingRefresh : readyFuture();
  // Taken out of the member before waiting, so that one stored refresh is consumed by one fetch
  // and its error is not reported again by the next.
  m_pendingRefresh.reset();
  return continueWhileAlive(pending, this,
            [this](QFuture<void> refreshed) -> QFuture<std::optional<TPowerSyncCredentials>> {
              if (auto error = errorOf(refreshed))
                logger().data().e(QStringLiteral("Error refreshing Supabase session: ") + errorText(error));
              // Read after the wait, because the refresh may have replaced the session.
              const auto& session = m_backend->auth().currentSession();
              if (!session) return readyFuture(std::optional<TPowerSyncCredentials>());
              const qint64 soon = m_now().toSecsSinceEpoch() + expiryMarginSeconds;
              // A session without an expiry time counts as valid. With a margin of 60 seconds, for
              // example, at second 1000 a token expiring at 1060 is handed over as it is, and one
              // expiring at 1059 is renewed first.
              if (!session->expiresAt || *session->expiresAt >= soon)
                return readyFuture(connectorCredentialsOf(session, m_endpoint));
              logger().data().d(QStringLiteral("Session expired or expiring soon (expiresAt: ") +
                                QDateTime::fromSecsSinceEpoch(*session->expiresAt).toString(Qt::ISODate) +
                                QStringLiteral(") — proactively refreshing"));
              // Without a connection object the network is assumed to be there and the refresh is
              // simply tried.
              QFuture<bool> online = m_connection ? m_connection->hasInternetAccess() : readyFuture(true);
              QFuture<void> renewed = continueWhileAlive(online, this,
                                                           [this](bool reachable) {
                                                             // Offline, the refresh is skipped instead of being
                                                             // left to run into its time-out, and the old token
                                                             // is handed over.
                                                             if (!reachable) return readyFuture();
                                                             return refreshWithin5s().onFailed([] {
                                                               logger().data().w(QStringLiteral("Proactive session refresh failed: ") +
                                                                                 errorText(std::current_exception()));
                                                             });
                                                           })
                                                .unwrap();
              // A failed refresh hands over the old token; the service decides.
              return continueWhileAlive(renewed, this,
                                        [this] { return connectorCredentialsOf(m_backend->auth().currentSession(), m_endpoint); });
            })
      .unwrap();
}

// Does not wait for anything: the refresh runs on its own and its future is kept for the next
// fetchCredentials, which also logs its error. A second call before that fetch replaces the stored
// future. Offline the stored future ends without a refresh.
void TPowerSyncSupabaseConnector::invalidateCredentials() {
  QFuture<bool> online = m_connection ? m_connection->hasInternetAccess() : readyFuture(true);
  m_pendingRefresh =
      continueWhileAlive(online, this, [this](bool reachable) { return reachable ? refreshWithin5s() : readyFuture(); }).unwrap();
}

// The caller must keep the returned object for as long as it wants to hear of changes.
std::unique_ptr<QObject> TPowerSyncSupabaseConnector::listenToAuthState(std::function<void(const TAuthState&)> listener) {
  // Destroying the context ends the connection and a replay that has not run yet.
  auto subscription = std::make_unique<QObject>();
  m_backend->auth().onAuthStateChange(subscription.get(), std::move(listener));
  return subscription;
}

// Fills in the signed-in user's id when the column is absent, null or an empty string. An owner
// that is already there is kept, even if it is another user.
void TPowerSyncSupabaseConnector::ensureUserIdIfMissing(QVariantMap& row, const QString& table) const {
  if (!connectorUserOwnedTables().contains(table)) return;
  const QVariant owner = row.value(QStringLiteral("user_id"));
  if (owner.isValid() && !owner.isNull() && !(owner.typeId() == QMetaType::QString && owner.toString().isEmpty())) return;
  const QString userId = m_backend->getUserId();
  // With no user id at hand the row goes up without an owner, and the backend decides.
  if (!userId.isEmpty()) row.insert(QStringLiteral("user_id"), userId);
}

// Sends one queued entry as one request: PUT becomes an insert that merges into an existing row,
// PATCH an update, DELETE a delete by id. An unknown operation gives a failed future without a
// code, so uploadOne treats it as not fatal and the transaction stays queued.
QFuture<void> TPowerSyncSupabaseConnector::uploadEntry(const TCrudEntry& entry) {
  TRestRequest request;
  request.table = entry.table;
  request.timeoutMs = requestTimeoutMs;
  QVariantMap row = entry.data;
  if (entry.op == QLatin1String("PUT")) {
    ensureUserIdIfMissing(row, entry.table);
    connectorDecodeData(row, entry.table);
    request.method = "POST";
    // Merging makes a repeated upload harmless: when the first answer was lost, the second request
    // overwrites the same row instead of failing as a duplicate.
    request.prefer = {QStringLiteral("resolution=merge-duplicates")};
    if (entry.table == QLatin1String("user_settings")) {
      // One settings row per user at the backend, whatever id this device gave it.
      row.insert(QStringLiteral("user_id"), m_backend->getUserId());
      // The conflict is decided by user_id, so this device's id must not be sent, or it would
      // overwrite the id of the row already there.
      row.remove(QStringLiteral("id"));
      request.query.addQueryItem(QStringLiteral("on_conflict"), QStringLiteral("user_id"));
    } else {
      row.insert(QStringLiteral("id"), entry.rowId);
    }
    request.body = QJsonObject::fromVariantMap(row);
  } else if (entry.op == QLatin1String("PATCH")) {
    connectorDecodeData(row, entry.table);
    request.method = "PATCH";
    if (entry.table == QLatin1String("user_settings")) {
      // The backend's one row of the user may carry another id than this device's row (see PUT).
      row.remove(QStringLiteral("id"));
      // The owner only selects the row, in the filter below, and is not itself written.
      row.remove(QStringLiteral("user_id"));
      request.query.addQueryItem(QStringLiteral("user_id"), QStringLiteral("eq.") + m_backend->getUserId());
    } else {
      request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + entry.rowId);
      // Exactly this one row, its id asked back: a row deleted elsewhere is answered as missing (PGRST116)
      // instead of as an update of nothing.
      request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("id"));
      request.prefer = {QStringLiteral("return=representation")};
      request.single = true;
    }
    request.body = QJsonObject::fromVariantMap(row);
  } else if (entry.op == QLatin1String("DELETE")) {
    request.method = "DELETE";
    request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + entry.rowId);
  } else {
    return failedFuture<void>(std::runtime_error(("Unknown queued operation " + entry.op).toStdString()));
  }
  // The answer's content is dropped. A failed request skips this step and reaches the caller as a
  // failed future.
  return m_backend->client().rest(request).then([](const QJsonValue&) {});
}

// Collects the entries from first on that can share one request, and returns at least the entry at
// first, which must be a valid index. It stops at the first entry that does not fit instead of
// looking past it, since that would change the order. Puts to tables A, A, B, A thus give runs of
// 2, 1 and 1.
QList<TCrudEntry> TPowerSyncSupabaseConnector::runFrom(const QList<TCrudEntry>& entries, qsizetype first) {
  const TCrudEntry& head = entries.at(first);
  QList<TCrudEntry> run{head};
  // A row whose stamp is guarded goes on its own (see uploadStampedEntry).
  const bool joins = (head.op == QLatin1String("PUT") && head.table != QLatin1String("user_settings") &&
                      !isStampedUpload(head.op, head.table, head.data)) ||
                     head.op == QLatin1String("DELETE");
  // PATCH entries end here as well: each has its own columns and its own filter, so two of them
  // cannot share a request.
  if (!joins) return run;
  const auto bytes = [](const TCrudEntry& entry) {
    // The size is that of the compact JSON. Entries without data count as 0, so deletes that carry
    // none are limited by maxRowsPerRequest alone.
    return entry.data.isEmpty() ? 0 : QJsonDocument(QJsonObject::fromVariantMap(entry.data)).toJson(QJsonDocument::Compact).size();
  };
  qsizetype size = bytes(head);
  for (qsizetype i = first + 1; i < entries.size() && run.size() < maxRowsPerRequest; ++i) {
    const TCrudEntry& next = entries.at(i);
    if (next.op != head.op || next.table != head.table) break;
    size += bytes(next);
    // Tested before the entry is added, so the run stays within the limit. The head is not tested:
    // a row that is too large by itself still goes, alone.
    if (size > maxBytesPerRequest) break;
    run << next;
  }
  return run;
}

// Sends a run from runFrom as one request, relying on its entries sharing one operation and one
// table. A refusal concerns the request as a whole and does not tell which entry caused it, so
// uploadRunOrEach has to find out.
QFuture<void> TPowerSyncSupabaseConnector::uploadRun(const QList<TCrudEntry>& run) {
  TRestRequest request;
  request.table = run.first().table;
  request.timeoutMs = requestTimeoutMs;
  if (run.first().op == QLatin1String("DELETE")) {
    request.method = "DELETE";
    QStringList ids;
    for (const TCrudEntry& entry : run) {
      QString id = entry.rowId;
      // Backslashes are doubled before quotes are escaped. The other way round, the backslash just
      // added before a quote would be doubled too and the quote would end the value early.
      id.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
      ids << QLatin1Char('"') + id + QLatin1Char('"');
    }
    // The quotes keep a comma or bracket inside an id from splitting the list: ids a and b,c
    // become in.("a","b,c").
    request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("in.(") + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
  } else {
    QJsonArray rows;
    for (const TCrudEntry& entry : run) {
      // Rows of user_settings, which need their own conflict column, do not come this way: runFrom
      // leaves them single, and uploadRunOrEach gives single entries to uploadOne.
      QVariantMap row = entry.data;
      ensureUserIdIfMissing(row, entry.table);
      connectorDecodeData(row, entry.table);
      row.insert(QStringLiteral("id"), entry.rowId);
      rows.append(QJsonObject::fromVariantMap(row));
    }
    request.method = "POST";
    request.prefer = {QStringLiteral("resolution=merge-duplicates")};
    request.body = rows;
  }
  return m_backend->client().rest(request).then([](const QJsonValue&) {});
}

// Sends an entry whose stamp decides whether it may replace the backend's row. The result is true
// when it was written and false when the backend's row was kept and taken over locally. A row that
// is gone is thrown as the missing-row code, so uploadOne handles it together with the answer to a
// plain update.
QFuture<bool> TPowerSyncSupabaseConnector::uploadStampedEntry(const TCrudEntry& entry, QPointer<TPowerSyncDatabase> database) {
  QVariantMap row = entry.data;
  const bool isNew = entry.op == QLatin1String("PUT");
  if (isNew) {
    ensureUserIdIfMissing(row, entry.table);
    row.insert(QStringLiteral("id"), entry.rowId);
  }
  return continueWhileAlive(uploadStamped(m_backend->client(), entry.table, entry.rowId, isNew, row, requestTimeoutMs), this,
                            [entry, database](const TStampedUpload& sent) -> QFuture<bool> {
                              if (sent.outcome == TStampedUpload::Outcome::written) return readyFuture(true);
                              // Deleted elsewhere: uploadOne drops the row here too.
                              if (sent.outcome == TStampedUpload::Outcome::gone)
                                throw TPostgrestException(QStringLiteral("The row is gone"), QString::fromLatin1(kRowMissingCode));
                              logger().data().i(QStringLiteral("Sync: ") + connectorEntryText(entry) +
                                                QStringLiteral(" is not newer than the backend's row - the backend's stays"));
                              // The pointer turns null when the database object is destroyed,
                              // which can happen while the request is under way.
                              if (!database) return failedFuture<bool>(std::runtime_error("The database was closed during the upload"));
                              return database->takeBackendRow(entry.table, entry.rowId, sent.backendRow, entry.id).then([] { return false; });
                            })
      .unwrap();
}

// Sends a single entry and settles what its failure means. A row missing for a PATCH is removed
// locally, a fatal code discards the change, and other errors are thrown on. The returned future
// therefore holds true or an error: true says that the entry is dealt with, not that the backend
// stored it.
QFuture<bool> TPowerSyncSupabaseConnector::uploadOne(const TCrudEntry& entry, QPointer<TPowerSyncDatabase> database) {
  // True when the backend took the entry as it is.
  QFuture<bool> upload = isStampedUpload(entry.op, entry.table, entry.data)
                             ? guarded<bool>([&] { return uploadStampedEntry(entry, database); })
                             : guarded<void>([&] { return uploadEntry(entry); }).then([] { return true; });
  // The continuation receives the future and not its value, so that it also runs after a failure.
  return continueWhileAlive(upload, this,
                            [this, entry, database](QFuture<bool> sent) -> QFuture<bool> {
                              if (auto error = errorOf(sent)) {
                                const QString code = responseCode(error);
                                // Tested before the fatal codes, since this code is not among them
                                // and would otherwise keep the transaction queued with an update
                                // that can find no row.
                                if (entry.op == QLatin1String("PATCH") && code == QLatin1String(kRowMissingCode)) {
                                  // Deleted elsewhere: the deletion wins over the change made here, and the
                                  // stream, past that deletion already, will not bring it again.
                                  logger().data().i(QStringLiteral("Sync: ") + connectorEntryText(entry) +
                                                    QStringLiteral(" is gone from the backend - dropping the change and the row"));
                                  if (!database)
                                    return failedFuture<bool>(std::runtime_error("The database was closed during the upload"));
                                  return database->removeRowGoneFromBackend(entry.table, entry.rowId).then([] { return true; });
                                }
                                // Another answer, a lost connection or a time-out: the transaction stays queued.
                                if (!isFatalResponseCode(code)) std::rethrow_exception(error);
                                // The backend will never take this change; the others of the transaction still go.
                                logger().data().e(QStringLiteral("Data upload error - discarding ") +
                                                  connectorEntryText(entry) + QStringLiteral(": ") + errorText(error));
                                // Reached only when a change is really lost. The entry then counts
                                // as done, so that it does not block those queued behind it.
                                notifyDiscardedSyncOnce();
                              } else if (sent.result()) {
                                logger().data().d(QStringLiteral("Uploaded ") + connectorEntryText(entry));
                              }
                              return readyFuture(true);
                            })
      .unwrap();
}

// Sends a run in one request and falls back to single entries only when the backend refuses it for
// good. If one of three rows is refused, the three go again separately: two are stored and
// uploadOne discards the third.
QFuture<bool> TPowerSyncSupabaseConnector::uploadRunOrEach(const QList<TCrudEntry>& run, QPointer<TPowerSyncDatabase> database) {
  if (run.size() == 1) return uploadOne(run.first(), database);
  return continueWhileAlive(guarded<void>([&] { return uploadRun(run); }), this,
                            [this, run, database](QFuture<void> sent) -> QFuture<bool> {
                              if (auto error = errorOf(sent)) {
                                // A passing failure would hit the single requests just as well, so
                                // the run is not split and the transaction stays queued.
                                if (!isFatalResponseCode(responseCode(error))) std::rethrow_exception(error);
                                // One of them is refused for good: each goes on its own, so that the others still go.
                                return repeatWhileAlive(this, [this, run, database](int i) -> QFuture<bool> {
                                         // False ends the repetition; uploadOne's true moves it on
                                         // to the next index.
                                         if (i >= run.size()) return readyFuture(false);
                                         return uploadOne(run.at(i), database);
                                       })
                                    .then([] { return true; });
                              }
                              logger().data().d(QStringLiteral("Uploaded %1 changes (%2 %3) in one request")
                                                    .arg(run.size())
                                                    .arg(run.first().op, run.first().table));
                              return readyFuture(true);
                            })
      .unwrap();
}

// Uploads at most one transaction per call. An empty queue, like a missing session, ends it
// without an error.
QFuture<void> TPowerSyncSupabaseConnector::uploadData(TPowerSyncDatabase& db) {
  // Without a session the changes stay queued.
  if (!m_backend->auth().currentSession()) return readyFuture();
  // The database can close while the entries are on their way; then the transaction stays queued.
  QPointer<TPowerSyncDatabase> database(&db);
  return continueWhileAlive(db.nextCrudTransaction(), this, [this, database](const std::optional<TCrudTransaction>& tx) {
           if (!tx) return readyFuture();
           // Runs of puts or deletes of one table go as one request each, in the transaction's order.
           auto next = std::make_shared<qsizetype>(0);
           return repeatWhileAlive(this, [this, database, tx = *tx, next](int) -> QFuture<bool> {
             // Completing comes after the last run and not along the way. If a run fails, the
             // entries already sent are sent again with the next attempt, which the merging
             // inserts and the deletes by id allow.
             if (*next >= tx.entries.size()) {
               if (!database)
                 return failedFuture<bool>(std::runtime_error("The database was closed during the upload"));
               return database->completeCrudTransaction(tx.txId).then([] { return false; });
             }
             const QList<TCrudEntry> run = runFrom(tx.entries, *next);
             // The position moves on only after the run has gone through. With runs of 2, 1 and 2
             // entries it goes 0, 2, 3, 5, and at 5 the transaction is completed.
             return uploadRunOrEach(run, database).then([next, size = run.size()](bool) {
               *next += size;
               return true;
             });
           });
         })
      .unwrap();
}

// Tells the user that changes were discarded, at most once per noticeIntervalMs, so that a
// transaction with many refused entries does not raise a message for each.
void TPowerSyncSupabaseConnector::notifyDiscardedSyncOnce() {
  const QDateTime now = m_now();
  // The first notice has no predecessor and passes. One that comes exactly noticeIntervalMs after
  // the last passes too.
  if (m_lastNotice && m_lastNotice->msecsTo(now) < noticeIntervalMs) return;
  m_lastNotice = now;
  // An exception from here would surface in uploadOne as a failed upload and keep the transaction
  // queued because of a mere message, so it is only logged.
  try {
    if (m_messages)
      m_messages->sendMessage(TMessage{TGeneralErrorStrings::sync_changes_discarded, TMessageLevel::error, TMessageType::snackbar});
  } catch (...) {
    logger().data().w(QStringLiteral("Sync discard notification: ") + errorText(std::current_exception()));
  }
}
