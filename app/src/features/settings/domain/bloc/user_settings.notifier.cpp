/*
 * Keeps the signed-in account's settings row as state and writes changes back to it. A rebuild
 * clears the state, then works through asynchronous steps: the newsletter choice, the wait for the
 * schema, reading or creating the row, and finally watching it. The generation number ties these
 * steps to their session, so that late answers of an earlier one are dropped. The toggles share
 * store(), which publishes a change after the repository has taken it.
 */
#include "features/settings/domain/bloc/user_settings.notifier.h"

#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "data/supabase/supabase.data_source.h"
#include "features/authentication/authentication.h"
#include "features/settings/data/user_settings.repository.h"

UserSettingsNotifier::UserSettingsNotifier(Dependencies dependencies, QObject* parent)
    : TNotifier(TUserSettingsState{}, parent), m_deps(std::move(dependencies)) {}

UserSettingsNotifier::~UserSettingsNotifier() = default;

void UserSettingsNotifier::rebuild(bool signedInAccount) {
  // For example, a sign-in starts generation 1 and a sign-out makes it 2; the consent answer that
  // still carries 1 then returns without touching the state.
  const quint64 generation = ++m_generation;
  // The watch goes before the state is cleared, so that rows of the previous session do not fill
  // it again.
  m_watch.reset();
  m_defaultNewsletter = false;
  setState({});
  if (!signedInAccount) return;
  QFuture<bool> consent = m_deps.newsletterConsent ? guarded<bool>([&] { return m_deps.newsletterConsent(); })
                                                   : readyFuture(false);
  continueWhileAlive(consent, this, [this, generation](QFuture<bool> done) {
    if (generation != m_generation) return;
    // A failed consent lookup counts as no consent and does not stop the settings from being read.
    if (!errorOf(done) && done.result()) m_defaultNewsletter = true;
    listen(generation);
  });
}

void UserSettingsNotifier::listen(quint64 generation) {
  QFuture<void> schema = m_deps.waitForSyncedSchema ? guarded<void>([&] { return m_deps.waitForSyncedSchema(); })
                                                    : readyFuture();
  // The outcome of the wait is not looked at: the row is read even if waiting for the schema
  // failed.
  continueWhileAlive(schema, this, [this, generation](QFuture<void>) {
    if (generation != m_generation) return;  // another session meanwhile
    logger().domain().d(QStringLiteral("Reading the user settings"));
    continueWhileAlive(m_deps.repository->getOrCreateForCurrentUser(m_defaultNewsletter), this,
                       [this, generation](QFuture<TUserSettings> row) {
                         if (generation != m_generation) return;
                         // Without the row no watch is started, and none follows until the next
                         // rebuild. A toggle can still work, since store() asks the repository for
                         // the row itself.
                         if (auto error = errorOf(row)) {
                           logger().domain().e(QStringLiteral("User settings could not be read"));
                           return;
                         }
                         // Started after the row has been read or created, so that the watch has a
                         // row to follow.
                         m_watch = m_deps.repository->listenToUserSettings();
                         connect(m_watch.get(), &TUserSettingsWatch::userSettingsChanged, this,
                                 [this](const std::optional<TUserSettings>& settings) { setState({true, settings}); });
                       });
  });
}

// Changes a copy of the whole row, so the other settings are written back as they were. The copy
// is shared by both steps: the first fills and stores it, the second publishes it once the update
// is done. Without settings in the state the row is fetched, or created with the default
// newsletter choice.
QFuture<void> UserSettingsNotifier::store(const std::function<void(TUserSettings&)>& change) {
  QFuture<TUserSettings> current = state().settings ? readyFuture(*state().settings)
                                                    : m_deps.repository->getOrCreateForCurrentUser(m_defaultNewsletter);
  auto stored = std::make_shared<TUserSettings>();
  return continueWhileAlive(continueWhileAlive(current, this,
                                               [this, change, stored](QFuture<TUserSettings> done) {
                                                 *stored = done.result();  // a failure goes to the caller
                                                 change(*stored);
                                                 return m_deps.repository->updateUserSettings(*stored);
                                               })
                                .unwrap(),
                            this, [this, stored] { setState({true, *stored}); });
}

QFuture<void> UserSettingsNotifier::toggleNewsletter(bool value) {
  return store([value](TUserSettings& s) { s.newsletterSubscribed = value; });
}

QFuture<void> UserSettingsNotifier::toggleChatHistory(bool value) {
  return store([value](TUserSettings& s) { s.aiChatHistoryEnabled = value; });
}

const TProvider<UserSettingsNotifier> userSettingsProvider{
    "userSettingsProvider", [](TServiceContainer& c) {
      auto db = c.readShared(powerSyncDataSourceProvider);
      auto notifier = std::make_shared<UserSettingsNotifier>(UserSettingsNotifier::Dependencies{
          c.readShared(userSettingsRepositoryProvider), [db] { return db->waitForSyncedSchema(); },
          // The sign-up keeps the choice in the session user's metadata; without a backend client it is false.
          [&c] {
            const auto& session = c.read(supabaseDataSourceProvider).auth().currentSession();
            return readyFuture(session && session->user.metadata.value(QStringLiteral("newsletter_consent")).toBool());
          }});
      AuthenticationNotifier& auth = c.read(authenticationProvider);
      // A guest is authenticated too but counts as signed out here, so the settings stay empty for
      // guests.
      auto accountSignedIn = [&auth] {
        return auth.state().status == TAuthenticationStatus::authenticated && !auth.state().isGuest;
      };
      // The notifier is the context object, so the connection ends with it and the raw pointer is
      // not used afterwards. A shared pointer is not needed in the lambda.
      QObject::connect(&auth, &TNotifierBase::changed, notifier.get(),
                       [raw = notifier.get(), accountSignedIn] { raw->rebuild(accountSignedIn()); });
      // The signal reports later changes; a session that exists already needs this first call.
      notifier->rebuild(accountSignedIn());
      return notifier;
    }};
