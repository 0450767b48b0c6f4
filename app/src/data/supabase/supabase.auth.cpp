/*
 * Holds the current session, keeps a copy in the session store and tells listeners when it
 * changes. Sign-in, sign-up, verification and refresh share one request path, which hands a
 * session found in the answer to setSession; that stores it, plans the next refresh and emits the
 * event. A refused refresh ends the session, while one without an answer leaves it for a later
 * try. The session can be replaced while a request is under way, so code that ends one after
 * waiting first compares it with the one it started from.
 */
#include "data/supabase/supabase.auth.h"

#include "core/errors/network.exceptions.h"
#include "data/supabase/supabase.client.h"
#include "core/errors/supabase.exceptions.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QJsonDocument>
#include <QUrlQuery>
#include <limits>

namespace {

// A token that expires at second 10000 is due for refresh at second 9940.
constexpr qint64 refreshMarginSeconds = 60;
constexpr int retryAfterFailureMs = 10000;
// The end of a refused session waits for the account check, so that check must not hang for long.
constexpr int kAccountCheckTimeoutMs = 10000;

// Missing fields become empty strings, not errors, so callers test the id before they use the
// result.
TAuthUser userFromJson(const QJsonObject& o) {
  return {o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("email")).toString(),
          o.value(QStringLiteral("user_metadata")).toObject()};
}

// The service's answer to a refused request: its message, status and error code.
TAuthException refusal(const THttpResponse& response) {
  const QJsonObject o = QJsonDocument::fromJson(response.body).object();
  // A value that is missing or not a string counts as empty, which lets the search below go on to
  // the next key.
  const auto text = [&o](const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
  };
  QString message = text("msg");
  // The first text that is not empty wins, after "msg". A body with "error": "invalid_grant" and
  // "error_description": "Expired" gives "Expired"; a body without any of these keys, or one that
  // is not JSON, is shown whole.
  for (const char* key : {"message", "error_description", "error"}) {
    if (message.isEmpty()) message = text(key);
  }
  if (message.isEmpty()) message = QString::fromUtf8(response.body);
  return TAuthException(message, QString::number(response.status), text("error_code"), TAuthException::Kind::api);
}

// A request that got no answer can be tried again later.
[[noreturn]] void rethrowAsAuthError(const std::exception_ptr& error) {
  // Rethrown only to sort it by type: a network failure becomes a retryable auth error, and any
  // other exception passes through unchanged.
  try {
    std::rethrow_exception(error);
  } catch (const TNetworkException& e) {
    throw TAuthException::retryable(e);
  }
}

}  // namespace

QJsonObject TSession::toJson() const {
  QJsonObject o{{QStringLiteral("access_token"), accessToken},
                {QStringLiteral("refresh_token"), refreshToken},
                {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), user.id},
                                                     {QStringLiteral("email"), user.email},
                                                     {QStringLiteral("user_metadata"), user.metadata}}}};
  // Left out when unknown, so that reading it back gives no expiry again and not an expiry of
  // zero.
  if (expiresAt) o.insert(QStringLiteral("expires_at"), *expiresAt);
  return o;
}

std::optional<TSession> TSession::fromJson(const QJsonObject& o) {
  const QString access = o.value(QStringLiteral("access_token")).toString();
  const QJsonObject user = o.value(QStringLiteral("user")).toObject();
  // Access token and user id are required. A missing refresh token is let through as an empty
  // string.
  if (access.isEmpty() || user.value(QStringLiteral("id")).toString().isEmpty()) return std::nullopt;
  TSession s{access, o.value(QStringLiteral("refresh_token")).toString(), std::nullopt, userFromJson(user)};
  // The absolute time wins over the lifetime. An answer with only "expires_in": 3600, read at
  // second 1000000, expires at 1003600. Since toJson writes the absolute time, loading a stored
  // session later does not prolong it. With neither field no automatic refresh is planned.
  if (o.value(QStringLiteral("expires_at")).isDouble()) {
    s.expiresAt = qint64(o.value(QStringLiteral("expires_at")).toDouble());
  } else if (o.value(QStringLiteral("expires_in")).isDouble()) {
    s.expiresAt = QDateTime::currentSecsSinceEpoch() + qint64(o.value(QStringLiteral("expires_in")).toDouble());
  }
  return s;
}

QFuture<std::optional<QString>> TMemorySessionStore::load() { return readyFuture(m_value); }
QFuture<void> TMemorySessionStore::save(const QString& session) {
  m_value = session;
  return readyFuture();
}
QFuture<std::optional<QString>> TMemorySessionStore::loadSignUpVerifier() { return readyFuture(m_verifier); }
QFuture<void> TMemorySessionStore::saveSignUpVerifier(const QString& verifier) {
  m_verifier = verifier;
  return readyFuture();
}
QFuture<void> TMemorySessionStore::remove() {
  // Only the session is forgotten; the sign-up verifier stays.
  m_value.reset();
  return readyFuture();
}

// Without a store the session is kept in memory only and ends with this object.
TSupabaseAuth::TSupabaseAuth(TSupabaseClient& client, std::shared_ptr<TSessionStore> store)
    : m_client(client), m_store(store ? std::move(store) : std::make_shared<TMemorySessionStore>()) {
  qRegisterMetaType<TAuthState>();
  // Fires once, because the time of the next refresh depends on the expiry of the session that
  // this one brings.
  m_refreshTimer.setSingleShot(true);
  connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
    continueWhileAlive(refreshSession(), this, [this](QFuture<TAuthResponse> done) {
      try {
        // The future has finished already; the call is here to rethrow its exception, which the
        // catch below needs.
        done.waitForFinished();
      } catch (const std::exception& e) {
        logger().data().w(QStringLiteral("Automatic session refresh failed: "), QString::fromUtf8(e.what()));
        // Without an answer the session stays and the refresh is tried again; a refused one ended the session.
        if (m_session && m_autoRefresh) m_refreshTimer.start(retryAfterFailureMs);
      }
    });
  });
}

QFuture<void> TSupabaseAuth::initialize() {
  return continueWhileAlive(m_store->load(), this, [this](const std::optional<QString>& stored) {
    std::optional<TSession> session;
    // Stored text that cannot be parsed gives an empty object and so no session, just like an
    // empty store.
    if (stored) session = TSession::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
    // Set directly and not through setSession, which would write back what was just read, or
    // remove the entry when there is no session.
    m_session = session;
    m_last = TAuthState{TAuthChangeEvent::initialSession, m_session, {}};
    ++m_eventCount;
    // Sent without a session too, so listeners learn that loading is over and nobody is signed in.
    emit authStateChanged(*m_last);
    scheduleRefresh();
  });
}

void TSupabaseAuth::setAutoRefresh(bool enabled) {
  // Takes effect at once: switching off stops a waiting timer, switching on plans one from the
  // current session.
  m_autoRefresh = enabled;
  scheduleRefresh();
}

void TSupabaseAuth::scheduleRefresh() {
  m_refreshTimer.stop();
  if (!m_autoRefresh || !m_session || !m_session->expiresAt) return;
  // With expiry at 10000 and the time at 9000 this gives (10000 - 60 - 9000) * 1000 = 940000 ms.
  // An expired session gives a negative value, raised to 0 so the refresh starts on the next turn
  // of the event loop. The upper bound keeps the conversion to int from overflowing.
  const qint64 due = (*m_session->expiresAt - refreshMarginSeconds - QDateTime::currentSecsSinceEpoch()) * 1000;
  m_refreshTimer.start(int(std::clamp<qint64>(due, 0, std::numeric_limits<int>::max())));
}

void TSupabaseAuth::setSession(const std::optional<TSession>& session, TAuthChangeEvent event,
                               const std::optional<TSession>& deleted) {
  m_session = session;
  // The write is not waited for. Listeners hear of the session before it is stored, and a failed
  // write is only logged, leaving the session usable for this run.
  QFuture<void> stored = session ? m_store->save(QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact)))
                                       : m_store->remove();
  stored.onFailed([](const std::exception& e) {
    logger().data().w(QStringLiteral("Storing the session failed: "), QString::fromUtf8(e.what()));
  });
  scheduleRefresh();
  // The id and address of a deleted account are filled in only when the account is gone, which
  // lets listeners tell that from a plain sign-out. State and counter are updated before the
  // signal, so a listener that subscribes while handling it gets this event replayed.
  m_last = TAuthState{event, session, deleted ? deleted->user.id : QString(), deleted ? deleted->user.email : QString()};
  ++m_eventCount;
  emit authStateChanged(*m_last);
}

QMetaObject::Connection TSupabaseAuth::onAuthStateChange(QObject* context, std::function<void(const TAuthState&)> listener) {
  const auto connection = connect(this, &TSupabaseAuth::authStateChanged, context, listener);
  // A late subscriber still learns the present state, but only after this call has returned.
  // Subscribed at count 3, it gets event 3 replayed; if event 4 arrives first, the counts differ
  // and the replay is dropped, so an old state never follows a newer one.
  if (m_last) {
    const quint64 seen = m_eventCount;
    // The replay is dropped when a newer event reached the listener first.
    QTimer::singleShot(0, context, [this, seen, last = *m_last, listener] {
      if (m_eventCount == seen) listener(last);
    });
  }
  return connection;
}

QFuture<TAuthResponse> TSupabaseAuth::sessionRequest(const QString& pathAndQuery, const QJsonObject& body, TAuthChangeEvent event) {
  // The request carries the anonymous key and not a user's token, since there may be no session
  // yet.
  return continueWhileAlive(onFailure(m_client
      .send("POST", pathAndQuery, {{"Authorization", "Bearer " + m_client.anonKey().toUtf8()}},
            QJsonDocument(body).toJson(QJsonDocument::Compact)),
      [](const std::exception&) -> THttpResponse { rethrowAsAuthError(std::current_exception()); }), this, [this, event](const THttpResponse& response) {
        if (response.status < 200 || response.status > 299) throw refusal(response);
        const QJsonObject o = QJsonDocument::fromJson(response.body).object();
        TAuthResponse out;
        out.session = TSession::fromJson(o);
        // An answer can hold a session, only a user, as for a sign-up that still awaits
        // confirmation, or neither. Only a session changes the state here, and it is in place
        // before the caller's future finishes.
        if (out.session) {
          out.user = out.session->user;
          setSession(out.session, event);
        } else if (!o.value(QStringLiteral("id")).toString().isEmpty()) {
          out.user = userFromJson(o);
        }
        return out;
      });
}

QFuture<TAuthResponse> TSupabaseAuth::signInWithPassword(const QString& email, const QString& password) {
  return sessionRequest(QStringLiteral("/auth/v1/token?grant_type=password"),
                        {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, TAuthChangeEvent::signedIn);
}

QFuture<TAuthResponse> TSupabaseAuth::signUp(const QString& email, const QString& password, const QJsonObject& data) {
  // One verifier for every sign-up of this device, made at the first; the sign-up carries its hash.
  auto kept = continueWhileAlive(m_store->loadSignUpVerifier(), this, [this](const std::optional<QString>& stored) {
    // Reused so that an earlier sign-up still waiting for its confirmation keeps matching the
    // verifier that signUpVerifier returns.
    if (stored && !stored->isEmpty()) return readyFuture(*stored);
    // Eight 32-bit numbers make 32 random bytes, which become 43 characters of unpadded Base64url.
    // The system generator is used because the verifier has to be unpredictable.
    quint32 random[8];
    QRandomGenerator::system()->generate(std::begin(random), std::end(random));
    const QString made = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random)
                                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Saved before the sign-up is sent: if storing fails, no sign-up goes out whose verifier would
    // be lost.
    return continueWhileAlive(m_store->saveSignUpVerifier(made), this, [made] { return made; });
  });
  return continueWhileAlive(kept.unwrap(), this, [this, email, password, data](const QString& verifier) {
    // PKCE hashes the verifier's text, not the 32 bytes it was made from.
    const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return sessionRequest(QStringLiteral("/auth/v1/signup"),
                          {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}, {QStringLiteral("data"), data},
                           {QStringLiteral("code_challenge"), challenge}, {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}},
                          TAuthChangeEvent::signedIn);
  }).unwrap();
}

QFuture<QString> TSupabaseAuth::signUpVerifier() {
  // Empty when no verifier has been stored on this device.
  return continueWhileAlive(m_store->loadSignUpVerifier(), this, [](const std::optional<QString>& stored) { return stored.value_or(QString()); });
}

QFuture<TAuthResponse> TSupabaseAuth::verifyOtp(const QString& tokenHash, const QString& type) {
  return sessionRequest(QStringLiteral("/auth/v1/verify"), {{QStringLiteral("token_hash"), tokenHash}, {QStringLiteral("type"), type}},
                        TAuthChangeEvent::signedIn);
}

QFuture<TAuthResponse> TSupabaseAuth::refreshSession() {
  if (!m_session) {
    return failedFuture<TAuthResponse>(
        TAuthException(QStringLiteral("Auth session missing!"), QStringLiteral("400"), {}, TAuthException::Kind::sessionMissing));
  }
  // A copy, because m_session may be replaced or cleared before the answer arrives.
  const TSession before = *m_session;
  const QString refreshToken = before.refreshToken;
  const QString accessToken = before.accessToken;
  QFuture<TAuthResponse> refreshed =
      sessionRequest(QStringLiteral("/auth/v1/token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), refreshToken}},
                     TAuthChangeEvent::tokenRefreshed);
  // Receives the finished future and not its result, so that a failure can be examined here.
  return continueWhileAlive(refreshed, this, [this, before, refreshToken, accessToken](QFuture<TAuthResponse> done) -> QFuture<TAuthResponse> {
           std::exception_ptr refused;
           try {
             return readyFuture(done.result());
           } catch (const TAuthException& error) {
             // A refused refresh token ends the session (unless another one took its place meanwhile).
             // A server failure says nothing about the session: it stays and is refreshed again later.
             if (!error.isSessionRefusal() || !m_session || m_session->refreshToken != refreshToken) throw;
             // Kept because the account check below outlives this handler, and the caller must get
             // the original refusal.
             refused = std::current_exception();
           }
           // Whether the account itself is gone decides what the device keeps of it.
           return continueWhileAlive(accountDeleted(accessToken), this, [this, before, refreshToken, refused](bool deleted) -> TAuthResponse {
             // Compared once more, since the account check took time and a new sign-in may have
             // put another session in place.
             if (m_session && m_session->refreshToken == refreshToken)
               setSession(std::nullopt, TAuthChangeEvent::signedOut, deleted ? std::optional(before) : std::nullopt);
             // The refresh fails whether or not the session was ended here.
             std::rethrow_exception(refused);
           });
         })
      .unwrap();
}

QFuture<bool> TSupabaseAuth::endIfAccountDeleted() {
  if (!m_session) return readyFuture(false);
  const TSession before = *m_session;
  // The comparison is by user id and not by token, so a session of the same account that was
  // refreshed meanwhile is still ended.
  return continueWhileAlive(accountDeleted(before.accessToken), this, [this, before](bool deleted) {
    // Another session took its place meanwhile: that one is not the deleted account's.
    if (!deleted || !m_session || m_session->user.id != before.user.id) return false;
    setSession(std::nullopt, TAuthChangeEvent::signedOut, before);
    return true;
  });
}

QFuture<bool> TSupabaseAuth::accountDeleted(const QString& accessToken) {
  // Asks with the account's own token, so the answer concerns that user.
  QFuture<THttpResponse> answered = m_client.send("GET", QStringLiteral("/auth/v1/user"),
                                                  {{"Authorization", "Bearer " + accessToken.toUtf8()}}, {},
                                                  kAccountCheckTimeoutMs);
  return continueWhileAlive(answered, this, [](QFuture<THttpResponse> done) {
    if (errorOf(done)) return false;
    const THttpResponse& response = done.result();
    // Needs a clear answer: a 404 with "user_not_found" gives true, while a 403 with another code,
    // a server error or no answer gives false. An account in doubt counts as existing, because
    // listeners are told when one is gone.
    return (response.status == 403 || response.status == 404) &&
           QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error_code")).toString() ==
               QLatin1String("user_not_found");
  });
}

QFuture<void> TSupabaseAuth::signOut() {
  // A copy, because the access token is still needed for the request after the session has been
  // cleared.
  const std::optional<TSession> previous = m_session;
  // The local session ends first, so the device is signed out even when the service cannot be
  // reached.
  if (previous) setSession(std::nullopt, TAuthChangeEvent::signedOut);
  if (!previous) return readyFuture();
  // The local scope ends this session only and leaves the user's other devices signed in. A
  // failure here concerns the service alone, since the device has already dropped the session.
  return continueWhileAlive(onFailure(m_client
      .send("POST", QStringLiteral("/auth/v1/logout?scope=local"), {{"Authorization", "Bearer " + previous->accessToken.toUtf8()}}),
      [](const std::exception&) -> THttpResponse { rethrowAsAuthError(std::current_exception()); }), this, [](const THttpResponse& response) {
        // A session the service no longer knows is ended already.
        if (response.status == 401 || response.status == 403 || response.status == 404) return;
        if (response.status < 200 || response.status > 299) throw refusal(response);
      });
}
