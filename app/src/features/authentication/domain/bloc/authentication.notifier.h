// The session's state holder: follows the backend's users through the authentication repository, runs
// sign-in, registration, guest mode and sign-out, keeps the signed-in user's roles current and checks the
// session whenever the application comes back to the foreground.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "features/authentication/domain/bloc/authentication.state.h"
#include "core/providers/service_container.h"
#include "core/locale/translatable.h"
#include "core/utils/notifier.h"

class TAuthenticationRepository;
class TAuthenticationUserWatch;
class TUserRoleRepository;
class TUserRolesWatch;
class TErrorService;
class TConnection;
class TAppSettingsRepository;
class TClock;
class LoadingNotifier;

enum class TAppLifecycleState { resumed, inactive, hidden, paused };

class AuthenticationNotifier : public TNotifier<TAuthenticationState> {
  Q_OBJECT
 public:
  static constexpr int loginTimeoutMs = 10000;
  // A session check that got no answer (offline, server failure) is tried again after this time.
  static constexpr int sessionRetryMs = 60000;

  AuthenticationNotifier(std::shared_ptr<TAuthenticationRepository> repository,
                         std::shared_ptr<TUserRoleRepository> userRoles, std::shared_ptr<TErrorService> err,
                         std::shared_ptr<TConnection> connection, std::shared_ptr<TAppSettingsRepository> settings,
                         std::shared_ptr<TClock> clock = {}, QObject* parent = nullptr);
  ~AuthenticationNotifier() override;

  // An account user is signed in (not a guest).
  bool isAuthenticated() const;

  // The futures finish when the operation and the state it publishes are done; they never fail, except
  // loginAsGuest, which hands on a failed sign-out.
  QFuture<void> login(const QString& email, const QString& password);
  QFuture<void> register_(const QString& email, const QString& password, bool newsletterConsent);
  QFuture<void> loginAsGuest();
  QFuture<void> logout();
  // Rebuilds the state from the repository's user with freshly read roles (a pending state becomes plain).
  QFuture<void> reset();
  // (Re)subscribes to the roles of the current state's user; the application's listeners call it after
  // every change of the status or of the guest flag.
  void listenToUserRoles();
  QFuture<void> validateSession();
  void didChangeAppLifecycleState(TAppLifecycleState state);

  // Account actions: each reports its outcome to the user through the error service and never fails; none
  // changes the state.
  static constexpr int feedbackRetryMs = 2000;
  // Asks for a password-reset mail to the address, or to the signed-in user's address when none is given.
  QFuture<void> resetPassword(const std::optional<QString>& email = std::nullopt);
  QFuture<void> requestEmailChange();
  QFuture<void> deleteAccount();
  QFuture<void> copyLocalDataToSynced();
  QFuture<void> deleteLocalData();
  QFuture<bool> hasLocalData();
  QFuture<void> sendFeedback(const QString& contactEmail, const QString& message, const QString& name,
                             const QByteArray& screenshot);
  // The global loading state the account actions switch (the provider's when none is set).
  void setLoadingNotifier(std::shared_ptr<LoadingNotifier> loading) { m_loading = std::move(loading); }

  // User-stream failures that tell nothing to the user: a refused refresh token or session, no answer.
  static bool isIgnoredUserStreamError(const std::exception_ptr& error);

 private:
  void safeSetState(const TAuthenticationState& next);
  void listenToUser();
  void onUser(const TUser& user);
  void onUserStreamError(const std::exception_ptr& error);
  // First answer online: asks once more after a turn of the event loop when `twice`.
  QFuture<bool> checkOnline(bool twice);
  // Ends the session; answers whether the sign-out succeeded (its failure shown when `showError`).
  QFuture<bool> endSession(bool showError);
  // Online, and no other session open any more: answers whether the sign-in may go ahead; otherwise the
  // state from before the attempt is back.
  QFuture<bool> clearWayForSignIn(quint64 attempt, const TAuthenticationState& before, bool askTwice);
  QFuture<void> afterSignIn(const QString& email);
  // A newer action (guest mode, sign-out) makes running sign-ins moot: their late success is undone.
  void supersedeRunningSignIns();
  QFuture<void> finishSignInAttempt(quint64 attempt, bool succeeded);
  void restoreAfterAbandonedAttempt(const TAuthenticationState& before);
  void scheduleSessionRetry();
  LoadingNotifier& loading();
  // Runs one guarded account operation with the loading state on; `online` checks the connection first.
  QFuture<void> runAccountAction(std::function<QFuture<void>()> operation, const TTranslatable& success,
                                 bool reportToSentry, const char* failurePrefix);
  QFuture<void> sendFeedbackOnce(const QString& message, const QByteArray& screenshot, bool mayRetry);

  std::shared_ptr<TAuthenticationRepository> m_repository;
  std::shared_ptr<TUserRoleRepository> m_userRoles;
  std::shared_ptr<TErrorService> m_err;
  std::shared_ptr<TConnection> m_connection;
  std::shared_ptr<TAppSettingsRepository> m_settings;
  std::shared_ptr<TClock> m_clock;
  std::shared_ptr<LoadingNotifier> m_loading;
  std::unique_ptr<QObject> m_feedbackRetry;

  std::unique_ptr<QObject> m_loginTimer;
  std::unique_ptr<QObject> m_sessionRetry;
  std::unique_ptr<TAuthenticationUserWatch> m_userWatch;
  std::unique_ptr<TUserRolesWatch> m_rolesWatch;
  bool m_guestLogin = false;
  bool m_disposed = false;
  // Every login, registration, guest sign-in and sign-out takes the next number; an attempt whose number
  // is no longer the newest publishes nothing.
  quint64 m_attempt = 0;
  QSet<quint64> m_runningSignIns;
  QSet<quint64> m_signInsToUndo;
};

extern const TProvider<AuthenticationNotifier> authenticationProvider;
