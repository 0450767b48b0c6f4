/*
 * Holds the session's state and changes it from three sides: the repository's user stream, the
 * actions the user starts, and the session check when the application resumes. Sign-in,
 * registration, guest mode and sign-out each raise m_attempt first; their continuations compare
 * the number they captured with the current one and leave the state alone when it differs. A
 * sign-in already handed to the repository is remembered, so that its session can be ended if the
 * user has chosen otherwise by then. Asynchronous steps continue through continueWhileAlive with
 * this object as their context, and state changes go through safeSetState.
 */
#include "features/authentication/domain/bloc/authentication.notifier.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPromise>
#include <QTimer>

#include "core/errors/failure.h"
#include "core/errors/supabase.exceptions.h"
#include "core/app_settings/app_settings.repository.h"
#include "features/authentication/data/user_role/user_role.repository.h"
#include "core/errors/error.service.h"
#include "core/errors/general_error.strings.h"
#include "features/authentication/data/authentication.repository.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "data/connection/connection.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {

// The e-mail address never goes into the log: a user is named by the id.
QString authLogName(const TUser& user) { return user.isEmpty() ? QStringLiteral("nobody") : user.id; }

// Only resumed has an effect in didChangeAppLifecycleState; the other values are told apart but
// ignored there.
TAppLifecycleState authLifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive: return TAppLifecycleState::resumed;
    case Qt::ApplicationInactive: return TAppLifecycleState::inactive;
    case Qt::ApplicationHidden: return TAppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return TAppLifecycleState::paused;
  }
  // For a value outside the cases above: inactive starts no session check.
  return TAppLifecycleState::inactive;
}

}  // namespace

// The base class is initialised first, so currentUser() is read before the repository pointer is
// moved into its member. The first state has the user without roles; roles come with the user
// stream. A null clock is replaced by the system clock.
AuthenticationNotifier::AuthenticationNotifier(std::shared_ptr<TAuthenticationRepository> repository,
                                               std::shared_ptr<TUserRoleRepository> userRoles,
                                               std::shared_ptr<TErrorService> err,
                                               std::shared_ptr<TConnection> connection,
                                               std::shared_ptr<TAppSettingsRepository> settings,
                                               std::shared_ptr<TClock> clock, QObject* parent)
    : TNotifier(TAuthenticationState::fromUser(repository->currentUser()), parent),
      m_repository(std::move(repository)),
      m_userRoles(std::move(userRoles)),
      m_err(std::move(err)),
      m_connection(std::move(connection)),
      m_settings(std::move(settings)),
      m_clock(clock ? std::move(clock) : TClock::system()) {
  // The cast gives null when there is no application object or only a QCoreApplication, as in a
  // console program. The holder then works without lifecycle events.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { didChangeAppLifecycleState(authLifecycleOf(s)); });
  }
  // Comes last because onUser uses the members set above.
  listenToUser();
}

AuthenticationNotifier::~AuthenticationNotifier() {
  // Set before anything is torn down, so that a late call of safeSetState, listenToUserRoles or
  // the sign-in timer does nothing.
  m_disposed = true;
  // QObject would cut this connection only in its own destructor, after the members here are gone.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) disconnect(gui, nullptr, this, nullptr);
  m_loginTimer.reset();
  m_sessionRetry.reset();
  m_userWatch.reset();
  m_rolesWatch.reset();
}

bool AuthenticationNotifier::isAuthenticated() const {
  return state().status == TAuthenticationStatus::authenticated && !state().isGuest;
}

// An exception from setState is logged and goes no further, so the caller's remaining steps still
// run; loginAsGuest, for example, still clears m_guestLogin afterwards.
void AuthenticationNotifier::safeSetState(const TAuthenticationState& next) {
  if (m_disposed) return;
  try {
    setState(next);
  } catch (...) {
    logger().domain().w(QStringLiteral("_safeSetState: ") + errorText(std::current_exception()));
  }
}

// ---- The user stream

void AuthenticationNotifier::listenToUser() {
  logger().domain().d(QStringLiteral("Listening to the user stream"));
  // The watch is owned here, and destroying it also ends the two connections below.
  m_userWatch = m_repository->userStream();
  connect(m_userWatch.get(), &TAuthenticationUserWatch::userChanged, this, &AuthenticationNotifier::onUser);
  connect(m_userWatch.get(), &TAuthenticationUserWatch::failed, this, &AuthenticationNotifier::onUserStreamError);
}

// Turns a user from the stream into a state, unless an action in progress has the say. The tests
// run in order: guest mode, then a loading state, then sign-ins waiting to be undone. What passes
// them has its roles fetched first and is published together with them.
void AuthenticationNotifier::onUser(const TUser& user) {
  logger().app().d(QStringLiteral("User changed: ") + authLogName(user));
  // This must precede the loading test. If the user picks guest mode during a sign-in, the status
  // is still loading when the sign-out reports the empty user; m_guestLogin lets the guest state
  // through, which the next test would have held back.
  if (user.isEmpty() && (state().isGuest || m_guestLogin)) {
    safeSetState(TAuthenticationState::guest());
    return;
  }
  // A running sign-in or registration ends the old session itself; its outcome decides the state.
  if (user.isEmpty() && state().status == TAuthenticationStatus::loading) return;
  // The session of a sign-in the user gave up on, about to be ended again.
  if (!user.isEmpty() && !m_signInsToUndo.isEmpty()) return;

  // The number is only read, not raised: a stream update does not supersede what the user started.
  const quint64 attempt = m_attempt;
  continueWhileAlive(guarded<QList<TUserRole>>([&] { return m_userRoles->getUserRoles(user.id); }), this,
                     [this, user, attempt](QFuture<QList<TUserRole>> fetched) {
                       QList<TUserRole> roles;
                       // A failed fetch does not hold the user back; the state is then published
                       // with an empty role list.
                       if (auto error = errorOf(fetched)) {
                         logger().domain().w(QStringLiteral("getUserRoles failed during user stream update: ") +
                                             errorText(error));
                       } else {
                         roles = fetched.result();
                       }
                       // An action the user started meanwhile (guest mode, sign-out, a sign-in) decides instead.
                       if (attempt != m_attempt) return;
                       safeSetState(TAuthenticationState::fromUser(user, roles));
                     });
}

// Connectivity failures are passed over whatever their source, authentication failures only when
// the session was refused. Any other authentication failure is shown to the user.
bool AuthenticationNotifier::isIgnoredUserStreamError(const std::exception_ptr& error) {
  // A refresh that found the session gone (the stream then reports the signed-out user), or one that got no answer.
  const TFailure failure = classifyFailure(error);
  return failure.isConnectivity() || (failure.kind == TFailureKind::auth && failure.sessionRefused);
}

void AuthenticationNotifier::onUserStreamError(const std::exception_ptr& error) {
  if (isIgnoredUserStreamError(error)) {
    logger().app().d(QStringLiteral("User stream error ignored: ") + errorText(error));
    return;
  }
  m_err->sendErrorForException(error);
}

// ---- Sign-in and registration

QFuture<bool> AuthenticationNotifier::checkOnline(bool twice) {
  // A check that itself fails counts as offline.
  auto ask = [this] {
    return onFailure(guarded<bool>([&] { return m_connection->hasInternetAccess(); }), [] { return false; });
  };
  return continueWhileAlive(ask(), this,
                            [this, twice, ask](bool online) -> QFuture<bool> {
                              // Only a yes is asked again. With twice set, the answers true and
                              // then false give false, while a first false is returned at once.
                              if (!online || !twice) return readyFuture(online);
                              // A second answer after a turn of the event loop: the first may be a stale cached one.
                              auto promise = std::make_shared<QPromise<bool>>();
                              promise->start();
                              // With this object as its context, the shot does not fire once the
                              // holder is gone.
                              QTimer::singleShot(0, this, [this, promise, ask] {
                                continueWhileAlive(ask(), this, [promise](bool second) {
                                  promise->addResult(second);
                                  promise->finish();
                                });
                              });
                              return promise->future();
                            })
      .unwrap();
}

// Ends the backend session but leaves the state to the caller. The future gives true when the
// sign-out succeeded. Callers acting without a request from the user pass showError as false.
QFuture<bool> AuthenticationNotifier::endSession(bool showError) {
  // Both belong to the ending session: a late role update would change the state, and a pending
  // retry would check a session that is going away. After a failed sign-out the role watch stays
  // closed unless the caller opens it again, as logout does.
  m_rolesWatch.reset();
  m_sessionRetry.reset();
  logger().app().i(QStringLiteral("Signing out"));
  return m_err->tryCallAsync([this] { return m_repository->signOut(); }, {.showError = showError})
      .then([](bool signedOut) {
        logger().app().i(signedOut ? QStringLiteral("Signed out") : QStringLiteral("Sign-out failed"));
        return signedOut;
      });
}

// Gives true when the new sign-in may go ahead. False covers three cases: a newer action took
// over, there is no connection, or the old session could not be ended. In the last two the state
// has already been put back, so the caller only has to stop.
QFuture<bool> AuthenticationNotifier::clearWayForSignIn(quint64 attempt, const TAuthenticationState& before,
                                                        bool askTwice) {
  // The connection is checked before anything is ended: an offline attempt changes nothing. An open
  // session is ended only right before the new sign-in.
  return continueWhileAlive(checkOnline(askTwice), this,
                            [this, attempt, before](bool online) -> QFuture<bool> {
                              // Tested before the connection result, so a superseded attempt
                              // neither shows an offline message nor touches the newer action's
                              // state.
                              if (attempt != m_attempt) return readyFuture(false);
                              if (!online) {
                                m_err->sendError(TGeneralErrorStrings::no_internet_connection, {}, TMessageType::snackbar);
                                restoreAfterAbandonedAttempt(before);
                                return readyFuture(false);
                              }
                              if (!m_repository->isSignedIn()) return readyFuture(true);
                              return continueWhileAlive(endSession(true), this, [this, attempt, before](bool signedOut) {
                                // Ending the session takes time, so the number is compared again
                                // before the state is restored.
                                if (attempt != m_attempt) return false;
                                if (!signedOut) restoreAfterAbandonedAttempt(before);
                                return signedOut;
                              });
                            })
      .unwrap();
}

void AuthenticationNotifier::restoreAfterAbandonedAttempt(const TAuthenticationState& before) {
  // Something else, such as the sign-in timeout, may have replaced the loading state already; that
  // newer state is kept.
  if (state().status != TAuthenticationStatus::loading) return;
  // The earlier state is itself loading when one attempt replaced another. Putting it back would
  // show loading for an attempt that has been given up, so the signed-out state is used.
  safeSetState(before.status == TAuthenticationStatus::loading ? TAuthenticationState::signedOut() : before);
}

// Makes all earlier attempt numbers stale and marks the sign-ins in progress for undoing. Say
// attempt 4 is with the repository when the user picks guest mode: m_attempt becomes 5 and 4 joins
// m_signInsToUndo. Had 4 still been checking the connection, it would not be in m_runningSignIns,
// and clearWayForSignIn would stop it by the number alone.
void AuthenticationNotifier::supersedeRunningSignIns() {
  ++m_attempt;
  m_signInsToUndo.unite(m_runningSignIns);
}

// A sign-in the user gave up on is undone once it ends: its session is ended again.
QFuture<void> AuthenticationNotifier::finishSignInAttempt(quint64 attempt, bool succeeded) {
  m_runningSignIns.remove(attempt);
  // The usual case: nobody superseded this attempt, and its session stays.
  if (!m_signInsToUndo.contains(attempt)) return readyFuture();
  // No session came of the attempt or it is gone again, so there is nothing to end.
  if (!succeeded || !m_repository->isSignedIn()) {
    m_signInsToUndo.remove(attempt);
    return readyFuture();
  }
  logger().app().w(QStringLiteral("A sign-in finished after the user chose otherwise; its session is ended"));
  // The attempt stays marked until the sign-out is over, because onUser ignores signed-in users as
  // long as the set is not empty. It is removed whether or not the sign-out succeeded.
  return continueWhileAlive(endSession(false), this, [this, attempt](bool) { m_signInsToUndo.remove(attempt); });
}

// Runs in fixed steps: supersede older attempts, show loading, clear the way, sign in, undo if
// superseded, publish the user. The attempt number is compared after the waits, since the user can
// act during each of them.
QFuture<void> AuthenticationNotifier::login(const QString& email, const QString& password) {
  supersedeRunningSignIns();
  const quint64 attempt = m_attempt;
  // Taken before loading is set; otherwise there would be no earlier state to return to when the
  // attempt is given up.
  const TAuthenticationState before = state();
  logger().app().i(QStringLiteral("Sign-in started"));
  safeSetState(TAuthenticationState::loading());
  // The timeout changes only the shown state. It neither cancels the request nor raises m_attempt,
  // so a sign-in that succeeds later still reaches afterSignIn and publishes its user. Once the
  // status has left loading, the shot changes nothing.
  m_loginTimer = m_clock->singleShot(loginTimeoutMs, this, [this] {
    if (m_disposed || state().status != TAuthenticationStatus::loading) return;
    logger().app().w(QStringLiteral("Sign-in timed out"));
    safeSetState(TAuthenticationState::signedOut());
  });

  return continueWhileAlive(
             clearWayForSignIn(attempt, before, true), this,
             [this, attempt, email, password](bool proceed) -> QFuture<void> {
               if (!proceed) return readyFuture();
               // From here on the attempt can produce a session, so superseding it must also undo
               // it. Registering it any later would leave a gap in which that is missed.
               m_runningSignIns.insert(attempt);
               QFuture<bool> signingIn =
                   m_err->tryCallAsync([this, email, password] { return m_repository->signIn(email, password); });
               return continueWhileAlive(signingIn, this,
                                         [this, attempt, email](bool signedIn) {
                                           // Runs for failures too, since the attempt must leave
                                           // m_runningSignIns either way.
                                           return continueWhileAlive(finishSignInAttempt(attempt, signedIn), this,
                                                                     [this, attempt, email, signedIn] {
                                                                       if (attempt != m_attempt) return readyFuture();
                                                                       if (!signedIn) {
                                                                         // The state from before is not restored here:
                                                                         // clearWayForSignIn has already ended any session it
                                                                         // stood for.
                                                                         safeSetState(TAuthenticationState::signedOut());
                                                                         return readyFuture();
                                                                       }
                                                                       return afterSignIn(email);
                                                                     })
                                               .unwrap();
                                         })
                   .unwrap();
             })
      .unwrap();
}

// Publishes the signed-in user with roles, then stores the address for the next sign-in. Neither
// step can make the sign-in fail: errors in both are only logged.
QFuture<void> AuthenticationNotifier::afterSignIn(const QString& email) {
  const TUser user = m_repository->currentUser();
  QFuture<void> published = readyFuture();
  // With no user known yet, publishing is skipped but the address is still stored.
  if (!user.isEmpty()) {
    const quint64 attempt = m_attempt;
    published = continueWhileAlive(
        guarded<QList<TUserRole>>([&] { return m_userRoles->getUserRoles(user.id); }), this,
        [this, user, attempt](QFuture<QList<TUserRole>> fetched) {
          // Unlike onUser, a failed role fetch publishes nothing here and leaves the state as it
          // is.
          if (auto error = errorOf(fetched)) {
            logger().app().w(QStringLiteral("Post sign-in state sync failed: ") + errorText(error));
          } else if (attempt == m_attempt) {
            safeSetState(TAuthenticationState::fromUser(user, fetched.result()));
          }
        });
  }
  return continueWhileAlive(published, this,
                            [this, email] {
                              return guarded<void>([&] { return m_settings->setLastLoginEmail(email); }).onFailed([] {
                                logger().domain().w(QStringLiteral("Persist last login email: ") +
                                                    errorText(std::current_exception()));
                              });
                            })
      .unwrap();
}

// Follows the same steps as login, with three differences: the connection is asked once, no
// timeout is started, and success does not have to mean a session.
QFuture<void> AuthenticationNotifier::register_(const QString& email, const QString& password, bool newsletterConsent) {
  supersedeRunningSignIns();
  const quint64 attempt = m_attempt;
  const TAuthenticationState before = state();
  logger().app().i(QStringLiteral("Registration started"));
  safeSetState(TAuthenticationState::loading());

  return continueWhileAlive(
             clearWayForSignIn(attempt, before, false), this,
             [this, attempt, email, password, newsletterConsent](bool proceed) -> QFuture<void> {
               if (!proceed) return readyFuture();
               // A registration can open a session as well, so it is tracked for undoing just like
               // a sign-in.
               m_runningSignIns.insert(attempt);
               QFuture<bool> signingUp = m_err->tryCallAsync([this, email, password, newsletterConsent] {
                 return m_repository->signUp(email, password, newsletterConsent);
               });
               return continueWhileAlive(signingUp, this,
                        [this, attempt, email](bool registered) {
                          return continueWhileAlive(finishSignInAttempt(attempt, registered), this, [this, attempt, email, registered] {
                            if (attempt != m_attempt) return;
                            // Of the three outcomes only two set a state here: failure gives
                            // signed out, and success without a session gives pending
                            // verification. Success with a session is left to onUser.
                            if (!registered) {
                              safeSetState(TAuthenticationState::signedOut());
                            } else if (!m_repository->isSignedIn()) {
                              // The address must be confirmed first; a session opened at once comes with the user stream.
                              safeSetState(TAuthenticationState::pendingVerification(email));
                            }
                          });
                        })
                  .unwrap();
            })
      .unwrap();
}

// ---- Guest mode and sign-out

QFuture<void> AuthenticationNotifier::loginAsGuest() {
  supersedeRunningSignIns();
  // Set before the sign-out starts, because the stream may report the empty user while it is still
  // running; onUser then shows the guest state instead of a signed-out one.
  m_guestLogin = true;
  logger().app().i(QStringLiteral("Continuing as a guest"));
  return continueWhileAlive(guarded<void>([&] { return m_repository->signOut(); }), this, [this](QFuture<void> done) {
    if (auto error = errorOf(done)) {
      // Cleared before the error goes on, or a later empty user would be taken for a guest. The
      // caller receives the error; the state has not been touched.
      m_guestLogin = false;
      std::rethrow_exception(error);
    }
    // The order matters: from here the state itself says guest, so onUser no longer needs the flag
    // cleared next.
    safeSetState(TAuthenticationState::guest());
    m_guestLogin = false;
  });
}

// The state changes only after the sign-out has finished, and no loading state is shown meanwhile.
QFuture<void> AuthenticationNotifier::logout() {
  supersedeRunningSignIns();
  const quint64 attempt = m_attempt;
  // A sign-out that did not happen (changes kept that could not be uploaded) is shown and changes nothing.
  return continueWhileAlive(endSession(true), this, [this, attempt](bool signedOut) {
    if (attempt != m_attempt) return;
    if (signedOut) {
      safeSetState(TAuthenticationState::signedOut());
    } else {
      // endSession closed the role watch before trying. The user is still signed in, so it is
      // opened again.
      listenToUserRoles();
    }
  });
}

QFuture<void> AuthenticationNotifier::reset() {
  // The user is read once, so the roles fetched and the state built from them belong to the same
  // user.
  const TUser user = m_repository->currentUser();
  // The error service's handlers live as long as the service: what reaches the holder continues with it.
  return continueWhileAlive(m_err->tryCallAsync([this, user] { return m_userRoles->getUserRoles(user.id); }), this,
                            [this, user](const std::optional<QList<TUserRole>>& roles) {
                              // An empty optional means that the fetch failed; the state then
                              // stays as it was.
                              if (roles) safeSetState(TAuthenticationState::fromUser(user, *roles));
                            });
}

void AuthenticationNotifier::listenToUserRoles() {
  if (m_disposed) return;
  // Watches the user of the present state. Assigning the new watch destroys the one before it, so
  // at most one is open.
  m_rolesWatch = m_userRoles->watchUserRoles(state().user.id);
  connect(m_rolesWatch.get(), &TUserRolesWatch::rolesChanged, this,
          [this](const QList<TUserRole>& roles) { safeSetState(state().copyWith(roles)); });
  connect(m_rolesWatch.get(), &TUserRolesWatch::failed, this,
          [this](const std::exception_ptr& error) { m_err->sendErrorForException(error); });
}

// ---- The session check on resume

void AuthenticationNotifier::didChangeAppLifecycleState(TAppLifecycleState lifecycle) {
  if (lifecycle != TAppLifecycleState::resumed) return;
  // Guests and signed-out users have no session to check, and a sign-in or pending state is left
  // to finish undisturbed.
  if (state().status != TAuthenticationStatus::authenticated || state().isGuest || state().user.isEmpty()) return;
  logger().app().d(QStringLiteral("Application resumed: checking the session"));
  // The future can be dropped because validateSession handles its own failures.
  validateSession();
}

void AuthenticationNotifier::scheduleSessionRetry() {
  // Assigning replaces an earlier retry, so at most one is waiting.
  m_sessionRetry = m_clock->singleShot(sessionRetryMs, this, [this] { validateSession(); });
}

// Checks the connection, then the session, and signs out only on a definite refusal. Without an
// answer it schedules another check after sessionRetryMs, which can do the same again. The chain
// ends with a valid or refused session, or at the first test once the user is a guest or gone.
QFuture<void> AuthenticationNotifier::validateSession() {
  if (state().isGuest || state().user.isEmpty()) return readyFuture();
  // This check takes the place of a retry that is still waiting.
  m_sessionRetry.reset();
  // Kept so that an answer is applied only to the user it was asked for. If A signs out and B
  // signs in meanwhile, the ids differ and a refusal meant for A does not sign B out.
  const QString userId = state().user.id;
  logger().app().d(QStringLiteral("Checking the connection before validating the session"));
  QFuture<bool> checked = guarded<bool>([&] { return m_connection->hasInternetAccess(); });
  return continueWhileAlive(checked, this,
            [this, userId](bool online) -> QFuture<void> {
              if (!online) {
                logger().app().d(QStringLiteral("Offline: the session is checked later"));
                scheduleSessionRetry();
                return readyFuture();
              }
              logger().app().d(QStringLiteral("Validating the session"));
              return continueWhileAlive(m_repository->validateSession(), this, [this, userId](TSessionValidity validity) -> QFuture<void> {
                if (state().user.id != userId) return readyFuture();  // somebody else by now
                switch (validity) {
                  case TSessionValidity::valid:
                    logger().app().d(QStringLiteral("The session is valid"));
                    return readyFuture();
                  case TSessionValidity::unreachable:
                    logger().app().w(QStringLiteral("The session could not be checked; it stays and is checked later"));
                    scheduleSessionRetry();
                    return readyFuture();
                  // The only case that leaves the switch and goes on to the sign-out below.
                  case TSessionValidity::invalid:
                    break;
                }
                logger().app().w(QStringLiteral("The session is no longer valid: signing out"));
                // The sign-out is quiet, as the user did not ask for it. Its result is not looked
                // at: with the session refused, the state becomes signed out either way, provided
                // the same user is still there.
                return continueWhileAlive(endSession(false), this, [this, userId](bool) {
                  if (state().user.id == userId) safeSetState(TAuthenticationState::signedOut());
                });
              })
                  .unwrap();
            })
      .unwrap()
      .onFailed([] {
        // Failures of any step above end here, so the returned future finishes normally.
        logger().app().e(QStringLiteral("Error during connectivity check or session validation: ") +
                         errorText(std::current_exception()));
      });
}

const TProvider<AuthenticationNotifier> authenticationProvider{
    "authenticationProvider", [](TServiceContainer& c) {
      // No clock is passed, so the constructor falls back to the system clock.
      return std::make_shared<AuthenticationNotifier>(
          c.readShared(authenticationRepositoryProvider), c.readShared(userRoleRepositoryProvider),
          c.readShared(errorServiceProvider), c.readShared(connectionProvider), c.readShared(appSettingsRepositoryProvider));
    }};
