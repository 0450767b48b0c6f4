// The signed-in account's switches (assistant chat history, newsletter): makes sure the row exists, follows
// it as it changes, and writes the switches. Guests and signed-out users have none.
#pragma once

#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/settings/data/user_settings.model.h"

class TUserSettingsRepository;
class TUserSettingsWatch;

struct TUserSettingsState {
  bool loaded = false;                  // false: initial
  std::optional<TUserSettings> settings;  // when loaded: none while the user has no row

  bool operator==(const TUserSettingsState&) const = default;
};

class UserSettingsNotifier : public TNotifier<TUserSettingsState> {
  Q_OBJECT
 public:
  struct Dependencies {
    std::shared_ptr<TUserSettingsRepository> repository;
    std::function<QFuture<void>()> waitForSyncedSchema;
    // Whether the account agreed to the newsletter when it signed up.
    std::function<QFuture<bool>()> newsletterConsent;
  };

  explicit UserSettingsNotifier(Dependencies dependencies, QObject* parent = nullptr);
  ~UserSettingsNotifier() override;

  // Starts over for the session: an account's row is followed, anyone else has none.
  void rebuild(bool signedInAccount);

  QFuture<void> toggleNewsletter(bool value);
  QFuture<void> toggleChatHistory(bool value);

 private:
  void listen(quint64 generation);
  QFuture<void> store(const std::function<void(TUserSettings&)>& change);

  Dependencies m_deps;
  quint64 m_generation = 0;
  bool m_defaultNewsletter = false;
  std::unique_ptr<TUserSettingsWatch> m_watch;
};

extern const TProvider<UserSettingsNotifier> userSettingsProvider;
