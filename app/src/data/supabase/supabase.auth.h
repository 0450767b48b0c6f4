// The session part of our backend client: sign-in, sign-up, sign-out, refresh and one-time token
// verification under /auth/v1, a session kept in a store across runs and refreshed before it expires,
// and the authentication events, of which a new listener gets the latest at once.
#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class TSupabaseClient;

struct TAuthUser {
  QString id;
  QString email;
  QJsonObject metadata;  // user_metadata: what the sign-up stored ("language", "newsletter_consent")
  bool operator==(const TAuthUser&) const = default;
};

struct TSession {
  QString accessToken;
  QString refreshToken;
  std::optional<qint64> expiresAt;  // seconds since the epoch
  TAuthUser user;

  QJsonObject toJson() const;
  static std::optional<TSession> fromJson(const QJsonObject& o);
  bool operator==(const TSession&) const = default;
};

// What a sign-in, sign-up, refresh or verification answered: a session, or only a user (confirmation pending).
struct TAuthResponse {
  std::optional<TSession> session;
  std::optional<TAuthUser> user;
};

enum class TAuthChangeEvent { initialSession, passwordRecovery, signedIn, signedOut, tokenRefreshed, userUpdated };

struct TAuthState {
  TAuthChangeEvent event = TAuthChangeEvent::initialSession;
  std::optional<TSession> session;
  // Signed out because the backend no longer has this account (deleted here or from another device): its id
  // and e-mail address.
  QString deletedAccountId;
  QString deletedAccountEmail;
};
Q_DECLARE_METATYPE(TAuthState)

// Where the session is kept between runs (the secure store in the application; memory by default).
class TSessionStore {
 public:
  virtual ~TSessionStore() = default;
  virtual QFuture<std::optional<QString>> load() = 0;
  virtual QFuture<void> save(const QString& session) = 0;
  virtual QFuture<void> remove() = 0;
  // The code verifier of this device's sign-ups: only the device that made a sign-up completes it.
  virtual QFuture<std::optional<QString>> loadSignUpVerifier() = 0;
  virtual QFuture<void> saveSignUpVerifier(const QString& verifier) = 0;
};

class TMemorySessionStore : public TSessionStore {
 public:
  QFuture<std::optional<QString>> load() override;
  QFuture<void> save(const QString& session) override;
  QFuture<void> remove() override;
  QFuture<std::optional<QString>> loadSignUpVerifier() override;
  QFuture<void> saveSignUpVerifier(const QString& verifier) override;

 private:
  std::optional<QString> m_value;
  std::optional<QString> m_verifier;
};

class TSupabaseAuth : public QObject {
  Q_OBJECT
 public:
  TSupabaseAuth(TSupabaseClient& client, std::shared_ptr<TSessionStore> store);

  // Restores the stored session and reports the initial-session event; refreshes it when it has expired.
  QFuture<void> initialize();

  const std::optional<TSession>& currentSession() const { return m_session; }

  // Failures: TAuthException (the service's message, status and error code; "retryable fetch" without answer).
  QFuture<TAuthResponse> signInWithPassword(const QString& email, const QString& password);
  QFuture<TAuthResponse> signUp(const QString& email, const QString& password, const QJsonObject& data);
  // Ends the session here at once, then at the backend (whose failure is passed on).
  QFuture<void> signOut();
  QFuture<TAuthResponse> refreshSession();
  // Ends the session as one whose account is gone when the backend no longer has its account (a deletion
  // completed on this device); answers whether it did. Never fails.
  QFuture<bool> endIfAccountDeleted();
  // Signs in with a one-time token ("magiclink") handed out by the backend.
  QFuture<TAuthResponse> verifyOtp(const QString& tokenHash, const QString& type);
  // The code verifier this device's sign-ups were made with (empty when it made none).
  QFuture<QString> signUpVerifier();

  // Connects the listener for the life of the context and hands it the latest event at once (queued).
  QMetaObject::Connection onAuthStateChange(QObject* context, std::function<void(const TAuthState&)> listener);
  // Whether automatic refreshes run (on by default); a refresh is due 60 s before the expiry.
  void setAutoRefresh(bool enabled);

 signals:
  void authStateChanged(const TAuthState& state);

 private:
  QFuture<TAuthResponse> sessionRequest(const QString& pathAndQuery, const QJsonObject& body, TAuthChangeEvent event);
  // With `deleted`, the session ended because the backend no longer has that session's account.
  void setSession(const std::optional<TSession>& session, TAuthChangeEvent event,
                  const std::optional<TSession>& deleted = std::nullopt);
  // Whether the backend answers the (still valid) access token with "the account does not exist"; false when
  // it cannot tell.
  QFuture<bool> accountDeleted(const QString& accessToken);
  void scheduleRefresh();

  TSupabaseClient& m_client;
  std::shared_ptr<TSessionStore> m_store;
  std::optional<TSession> m_session;
  std::optional<TAuthState> m_last;
  quint64 m_eventCount = 0;
  bool m_autoRefresh = true;
  QTimer m_refreshTimer;
};
