/*
 * Passes account calls on to four data sources and remembers the latest user in m_currentUser,
 * which sign-in, sign-out and the user watch write. Their continuations capture that pointer
 * instead of the repository, so a late answer does not reach through a destroyed repository.
 * Several calls that act for a signed-in user check for one first and answer with a failed future,
 * while calls carrying a token go straight through.
 */
#include "features/authentication/data/authentication.repository.h"

#include <stdexcept>

#include "data/database/account.data_source.h"
#include "data/database/functions.data_source.h"
#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "data/powersync/powersync.session.h"
#include "data/supabase/backend_functions.h"
#include "core/errors/supabase.exceptions.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {

// An id of only zeros stands for no user, just as an empty one does; deleteAccount() refuses both.
constexpr auto kAuthRepositoryNilUserId = "00000000-0000-0000-0000-000000000000";

// The refusal travels in the future, so callers handle it where they handle a failed request.
QFuture<void> refusedForNoUser(const char* text) { return failedFuture<void>(std::runtime_error(text)); }

}  // namespace

TAuthenticationUserWatch::TAuthenticationUserWatch(std::unique_ptr<TUserWatch> source,
                                                   std::function<void(const TUser&)> remember)
    : m_source(std::move(source)) {
  connect(m_source.get(), &TUserWatch::userChanged, this, [this, remember = std::move(remember)](const TUser& user) {
    // The user is stored before the signal goes out, so a slot that asks the repository already
    // finds the new one.
    remember(user);
    emit userChanged(user);
  });
  connect(m_source.get(), &TUserWatch::failed, this, &TAuthenticationUserWatch::failed);
}

TAuthenticationUserWatch::~TAuthenticationUserWatch() = default;

TAuthenticationRepository::TAuthenticationRepository(std::shared_ptr<TSessionDataSource> session,
                                                     std::shared_ptr<TAccountDataSource> account,
                                                     std::shared_ptr<TGuestDataSource> guestData,
                                                     std::shared_ptr<TFeedbackDataSource> feedback)
    : m_session(std::move(session)),
      m_account(std::move(account)),
      m_guestData(std::move(guestData)),
      m_feedback(std::move(feedback)) {}

QFuture<void> TAuthenticationRepository::signIn(const QString& email, const QString& password) {
  return guarded<void>([&] {
    // When signing in fails the continuation is skipped and the remembered user stays as it was.
    return m_session->signIn(email, password).then([user = m_currentUser](const TUser& signedIn) { *user = signedIn; });
  });
}

QFuture<void> TAuthenticationRepository::signUp(const QString& email, const QString& password, bool newsletterConsent) {
  // A registration that waits for its confirmation answers the empty user, which must not replace anybody.
  return guarded<void>([&] { return m_session->signUp(email, password, newsletterConsent).then([](const TUser&) {}); });
}

QFuture<void> TAuthenticationRepository::signOut() {
  // The user is cleared only after the session's sign-out has succeeded.
  return guarded<void>([&] { return m_session->signOut().then([user = m_currentUser] { *user = TUser{}; }); });
}

bool TAuthenticationRepository::isSignedIn() const { return m_session->isSignedIn(); }

QString TAuthenticationRepository::getUserId() const { return m_session->getUserId(); }

std::unique_ptr<TAuthenticationUserWatch> TAuthenticationRepository::userStream() {
  // Every user the stream reports also replaces the remembered one, as long as the caller keeps
  // the returned watch alive.
  return std::make_unique<TAuthenticationUserWatch>(m_session->userStream(),
                                                    [user = m_currentUser](const TUser& next) { *user = next; });
}

QFuture<TSessionValidity> TAuthenticationRepository::validateSession() {
  // Without a user there is nothing to refresh, and the answer is ready at once.
  if (!hasUser()) return readyFuture(TSessionValidity::invalid);
  QFuture<void> refresh;
  // Covers a throw before any future exists; a failure inside the future is handled by onFailure
  // below. A throw here counts as unreachable, so it does not end the session.
  try {
    refresh = m_session->refreshSession();
  } catch (...) {
    logger().app().e(QStringLiteral("Error during session validation: ") + errorText(std::current_exception()));
    return readyFuture(TSessionValidity::unreachable);
  }
  return onFailure(refresh.then([] { return TSessionValidity::valid; }), [] {
    // Held as a pointer so that it can be logged first and then thrown again to sort it by type.
    const std::exception_ptr error = std::current_exception();
    logger().app().w(QStringLiteral("Session validation failed: ") + errorText(error));
    // Only the backend's refusal ends a session; without an answer it is tried again later.
    try {
      std::rethrow_exception(error);
    } catch (const TAuthException& e) {
      // A refusal gives invalid; any other TAuthException, like any other type of error, gives
      // unreachable.
      return e.isSessionRefusal() ? TSessionValidity::invalid : TSessionValidity::unreachable;
    } catch (...) {
    }
    return TSessionValidity::unreachable;
  });
}

QFuture<void> TAuthenticationRepository::requestPasswordReset(const std::optional<QString>& email) {
  // Either a user or an address is enough, so a signed-out person can ask by email. Only a missing
  // address is caught here: an optional holding an empty text passes.
  if (!hasUser() && !email) return refusedForNoUser("No user logged in and no email provided");
  return guarded<void>([&] { return m_account->requestPasswordReset(email); });
}

QFuture<void> TAuthenticationRepository::resetPassword(const QString& token, const QString& newPassword) {
  return guarded<void>([&] { return m_account->resetPassword(token, newPassword); });
}

QFuture<void> TAuthenticationRepository::requestEmailChange() {
  if (!hasUser()) return refusedForNoUser("No user logged in");
  return guarded<void>([&] { return m_account->requestEmailChange(); });
}

QFuture<void> TAuthenticationRepository::requestEmailChangeVerification(const QString& token, const QString& newEmail) {
  return guarded<void>([&] { return m_account->requestEmailChangeVerification(token, newEmail); });
}

QFuture<void> TAuthenticationRepository::completeEmailChange(const QString& token) {
  return guarded<void>([&] { return m_account->completeEmailChange(token); });
}

QFuture<void> TAuthenticationRepository::deleteAccount() {
  // The session's own id steps in while no user is remembered. The id only decides whether to go
  // on; the request itself is sent without it.
  const QString id = hasUser() ? currentUser().id : m_session->getUserId();
  if (id.isEmpty() || id == QLatin1String(kAuthRepositoryNilUserId)) return refusedForNoUser("No user logged in");
  return guarded<void>([&] { return m_account->requestAccountDeletion(); });
}

QFuture<void> TAuthenticationRepository::completeAccountDeletion(const QString& token) {
  return guarded<void>([&] { return m_account->completeAccountDeletion(token); });
}

QFuture<void> TAuthenticationRepository::completeSignup(const QString& token) {
  // This token goes to the session source, unlike those for password, email and deletion, which go
  // to the account source. The remembered user is not written here.
  return guarded<void>([&] { return m_session->completeSignup(token); });
}

QFuture<void> TAuthenticationRepository::copyLocalDataToSynced() {
  // Copying needs an account to copy into, while the two calls below, which check for or delete
  // local data, ask for no user.
  if (!hasUser()) return refusedForNoUser("No user logged in");
  return guarded<void>([&] { return m_guestData->copyLocalDataToSynced(); });
}

QFuture<void> TAuthenticationRepository::deleteLocalData() {
  return guarded<void>([&] { return m_guestData->deleteLocalData(); });
}

QFuture<bool> TAuthenticationRepository::hasLocalData() {
  return guarded<bool>([&] { return m_guestData->hasLocalData(); });
}

QFuture<void> TAuthenticationRepository::sendFeedback(const QString& message, const QByteArray& screenshot) {
  return guarded<void>([&] { return m_feedback->sendFeedback(message, screenshot); });
}

const TProvider<TAuthenticationRepository> authenticationRepositoryProvider{
    "authenticationRepositoryProvider", [](TServiceContainer& c) {
      // One shared object serves as both the account and the feedback source, so its type has to
      // implement both interfaces. The arguments follow the constructor's order: session, account,
      // guest data, feedback.
      auto functions = c.readShared(backendFunctionsProvider);
      return std::make_shared<TAuthenticationRepository>(c.readShared(powerSyncSessionProvider), functions,
                                                         c.readShared(powerSyncDataSourceProvider), functions);
    }};
