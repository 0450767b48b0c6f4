/*
 * Offers to copy guest data into a signed-in account, as a chain of asynchronous steps. A pass
 * first rules out guests and accounts already asked, then waits for the synced schema, looks for
 * local data, records that the question was put, asks it and copies on a yes. Each pass carries
 * the generation it started with and compares it with the shared counter before every further
 * step. A mismatch is thrown as TCopyCheckStopped, which the end of the chain swallows, while
 * other failures are logged there.
 */
#include "features/authentication/domain/copy_local_data_check.h"

#include <QWidget>

#include "data/powersync/powersync.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/ui/dialogs/account_prompts.dialog.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {

// Thrown to end a pass quietly.
struct TCopyCheckStopped {};

}  // namespace

TCopyLocalDataCheck::TCopyLocalDataCheck(std::shared_ptr<AuthenticationNotifier> authentication,
                                         std::shared_ptr<TAppSettingsRepository> settings,
                                         std::shared_ptr<TPowerSyncDataSource> db, Ask ask, QObject* parent)
    : QObject(parent),
      m_authentication(std::move(authentication)),
      m_settings(std::move(settings)),
      m_db(std::move(db)),
      m_ask(std::move(ask)) {}

// The returned function may be called long after this one, so it holds the widget through a
// QPointer. Once the widget is destroyed, the answer is false and no dialog is opened.
TCopyLocalDataCheck::Ask TCopyLocalDataCheck::dialogOver(QWidget* context) {
  QPointer<QWidget> where(context);
  return [where]() -> QFuture<bool> {
    if (!where) return readyFuture(false);
    // A dialog that closes without a value gives an invalid QVariant, which counts as No.
    return TDialog::show(where, [] { return new TAskCopyLocalDataDialog; }, std::nullopt, false)
        .then([](const QVariant& answer) { return answer.isValid() && answer.toBool(); });
  };
}

// Starting a pass does not raise the generation. To make a running pass give way, call
// invalidate() before run(); without it both passes carry the same number and go on.
QFuture<void> TCopyLocalDataCheck::run() { return pass(m_generation); }

// The state is read once, at the start, and the user id is kept for the whole pass. With
// generation 0 at the start, one invalidate() raises the counter to 1, and the next current() ends
// the pass.
QFuture<void> TCopyLocalDataCheck::pass(int generation) {
  const TAuthenticationState state = m_authentication->state();
  if (state.status != TAuthenticationStatus::authenticated || state.isGuest) return readyFuture();
  const QString userId = state.user.id;
  // Without an id the mark could not be tied to an account, so such a pass ends before it touches
  // the database.
  if (userId.isEmpty() || m_settings->hasAskedCopyLocalData(userId)) return readyFuture();

  QPointer<TCopyLocalDataCheck> self(this);
  // Throwing, rather than returning, skips all the remaining steps at once, because a failed
  // future passes over its continuations up to onFailed(). The QPointer is tested first, since the
  // counter can't be read once the object is gone.
  auto current = [self, generation] {
    if (!self || self->m_generation != generation) throw TCopyCheckStopped{};
  };
  // The nested calls run from the inside out: schema, local data, mark, question, copy. Each
  // unwrap() flattens the future that a step returns, so the next step waits for its result and
  // not just for its start.
  return continueWhileAlive(continueWhileAlive(continueWhileAlive(continueWhileAlive(guarded<void>([this] { return m_db->waitForSyncedSchema(); }), this, [this, current] {
              current();
              return m_authentication->hasLocalData();
            })
      .unwrap(), this, [this, current, userId](bool hasData) {
              // Stopping before the mark is set leaves the account unasked, so a later pass can
              // still ask once guest data exists.
              if (!hasData) throw TCopyCheckStopped{};
              current();
              // Marked before it is shown: closing the application on the question does not ask again.
              return m_settings->setAskedCopyLocalData(userId);
            })
      .unwrap(), this, [this, current] {
              // The user may have signed out while the mark was being saved, so the generation is
              // checked again before the question appears.
              current();
              return m_ask();
            })
      .unwrap(), this, [this, current](bool copy) -> QFuture<void> {
              // The question can stay open for any length of time. copyLocalDataToSynced() takes
              // no user id, so an answer to an outdated pass must not reach it.
              current();
              if (!copy) return readyFuture();
              return m_authentication->copyLocalDataToSynced();
            })
      .unwrap()
      .onFailed([] {
        // The handler takes no argument and therefore catches every failure. Rethrowing inside it
        // recovers the type, which separates a quiet stop from an error worth logging. As neither
        // is passed on, the future returned by run() ends normally.
        try {
          throw;
        } catch (const TCopyCheckStopped&) {
        } catch (...) {
          logger().app().w(QStringLiteral("Copy-local-data check failed: ") + errorText(std::current_exception()));
        }
      });
}
