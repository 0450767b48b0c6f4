/*
 * Passes account calls on to the backend client's session and ties their outcome to the local
 * database. Signing in or up runs the backend call first and connects the database only once a
 * real user comes back. The session holds a plain reference to the database and no state of its
 * own, so its asynchronous steps capture the database pointer instead of the session.
 */
#include "data/powersync/powersync.session.h"

#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/stack_trace.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"

#include <QTimer>

// Continuations run on the database as their context: a session may be a temporary.

std::shared_ptr<TPowerSyncSession> TPowerSyncSession::over(std::shared_ptr<TPowerSyncDataSource> db) {
  // The constructor takes only a reference, so the deleter's captured db is what keeps the
  // database alive until the session has been deleted.
  TPowerSyncSession* session = new TPowerSyncSession(*db);
  return std::shared_ptr<TPowerSyncSession>(session, [db](TPowerSyncSession* s) { delete s; });
}

TSessionDataSource& TPowerSyncSession::backend() const {
  if (!m_db.sessionBackend()) throw TUnsupportedOperation("No backend client: account operations are not available");
  return *m_db.sessionBackend();
}

bool TPowerSyncSession::isSignedIn() const { return m_db.isSignedIn(); }

QString TPowerSyncSession::getUserId() const { return m_db.getUserId(); }

std::unique_ptr<TUserWatch> TPowerSyncSession::userStream() {
  if (m_db.sessionBackend()) return m_db.sessionBackend()->userStream();
  // Nobody can sign in without a backend: the empty user, once.
  auto watch = std::make_unique<TUserWatch>();
  TUserWatch* raw = watch.get();
  // The zero timer fires from the event loop, after the caller has had the chance to connect to
  // the signal. With raw as context, a watch destroyed earlier cancels it.
  QTimer::singleShot(0, raw, [raw] { emit raw->userChanged(TUser{}); });
  return watch;
}

QFuture<TUser> TPowerSyncSession::signIn(const QString& email, const QString& password) {
  TPowerSyncDataSource* db = &m_db;
  return guarded<TUser>([&] {
    // backend() throws when there is no backend client, so it is called inside guarded and not
    // before it.
    return continueWhileAlive(backend().signIn(email, password), db, [db](const TUser& user) {
             if (user.isEmpty()) return readyFuture(user);
             return continueWhileAlive(db->connectDatabase(), db, [user] { return user; });
           })
        .unwrap();
  });
}

QFuture<TUser> TPowerSyncSession::signUp(const QString& email, const QString& password, bool newsletterConsent) {
  TPowerSyncDataSource* db = &m_db;
  return guarded<TUser>([&] {
    return continueWhileAlive(backend().signUp(email, password, newsletterConsent), db, [db](const TUser& user) {
             // An empty user waits for the confirmation of the e-mail address: nothing connects yet.
             if (user.isEmpty()) return readyFuture(user);
             return continueWhileAlive(db->connectDatabase(), db, [user] { return user; });
           })
        .unwrap();
  });
}

QFuture<void> TPowerSyncSession::completeSignup(const QString& token) {
  TPowerSyncDataSource* db = &m_db;
  return guarded<void>([&] {
    return continueWhileAlive(backend().completeSignup(token), db, [db] {
             // Takes the future itself, not its value, so a failed connection arrives here and is
             // logged. The verification stands, whereas signIn has no such handler.
             return continueWhileAlive(guarded<void>([db] { return db->connectDatabase(); }), db, [](QFuture<void> connected) {
               if (auto error = errorOf(connected))
                 logger().data().w(
                     QStringLiteral("PowerSync connection failed after signup verification (non-fatal): ") + errorText(error),
                     {}, currentStackTrace());
             });
           })
        .unwrap();
  });
}

QFuture<void> TPowerSyncSession::signOut() { return m_db.disconnectAccount(); }

QFuture<void> TPowerSyncSession::refreshSession() {
  return guarded<void>([&] { return backend().refreshSession(); });
}

const TProvider<TPowerSyncSession> powerSyncSessionProvider{
    "powerSyncSessionProvider",
    [](TServiceContainer& c) { return TPowerSyncSession::over(c.readShared(powerSyncDataSourceProvider)); }};
