/*
 * Keeps the list of accounts in step with the server's answers. Calls run through the message
 * service, which reports a failure as an empty or false result, and the continuations touch the
 * state only while the notifier lives. A load replaces the list; a deletion edits the list already
 * held, without asking the server again.
 */
#include "features/admin/domain/bloc/user_console_admin.notifier.h"

#include <QTimer>

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "features/admin/data/user_console/user_console_admin.repository.h"
#include "features/admin/domain/bloc/admin_failure.h"

UserConsoleAdminNotifier::UserConsoleAdminNotifier(std::shared_ptr<TUserConsoleAdminRepository> repository, QObject* parent)
    : TNotifier(TUserConsoleAdminState{}, parent), m_repository(std::move(repository)) {
  // The first observer gets a load without asking.
  QTimer::singleShot(0, this, [this] { loadUsers(); });
}

QFuture<void> UserConsoleAdminNotifier::loadUsers() {
  setState(TUserConsoleAdminState::loading(state().users));
  // Shared by the error handler, which writes the text, and the continuation, which reads it; both
  // can run after this method has returned, when a local string would be gone.
  auto failure = std::make_shared<QString>();
  auto result = msgService().tryCallAsync([repository = m_repository] { return repository->listUsers(); },
                                          {.onError = [failure](const std::exception_ptr& error, const QString&) {
                                            *failure = adminFailureText(error);
                                          }});
  return continueWhileAlive(result, this, [this, failure](const std::optional<QList<QVariantMap>>& users) {
    // A failed load keeps the accounts held so far beside the error text, so a failed reload
    // doesn't empty the list.
    setState(users ? TUserConsoleAdminState::loaded(*users) : TUserConsoleAdminState::failed(state().users, *failure));
  });
}

QFuture<void> UserConsoleAdminNotifier::deleteUser(const QString& userId) {
  auto result = msgService().tryCallAsync([repository = m_repository, userId] { return repository->deleteUser(userId); },
                                          {.reportToSentry = true});
  return continueWhileAlive(result, this, [this, userId](bool deleted) {
    // After a failed deletion the account stays in the list and the state is unchanged.
    if (!deleted) return;
    QList<QVariantMap> users = state().users;
    users.removeIf([&](const QVariantMap& u) { return u.value(QStringLiteral("id")).toString() == userId; });
    setState(TUserConsoleAdminState::loaded(users));
  });
}

const TProvider<UserConsoleAdminNotifier> userConsoleAdminProvider{
    "userConsoleAdminProvider", [](TServiceContainer& c) {
      return std::make_shared<UserConsoleAdminNotifier>(c.readShared(userConsoleAdminRepositoryProvider));
    }};
