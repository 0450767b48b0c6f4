// Shared set-up of the settings screen tests: the running application of a guest (its theme, configuration
// and app settings), a session whose state the test publishes and whose actions are recorded, hooks of the
// settings links that record what they are asked, and a shown window per screen.
#pragma once

#include <QStringList>
#include <QUrl>
#include <memory>

#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "features/settings/domain/settings_session.h"
#include "features/settings/ui/settings_links.h"
#include "shell/guest_shell.h"

// Receives what QDesktopServices would hand to the browser.
class TUrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

class TRecordingSettingsSession : public TSettingsSession {
 public:
  class Holder : public TNotifier<TAuthenticationState> {
   public:
    Holder() : TNotifier(TAuthenticationState::guest()) {}
    void publish(const TAuthenticationState& next) { setState(next); }
  };

  TNotifier<TAuthenticationState>& holder() override { return m_holder; }
  void publish(const TAuthenticationState& next) { m_holder.publish(next); }

  QFuture<void> logout() override { return record("logout"); }
  QFuture<void> resetPassword() override { return record("resetPassword"); }
  QFuture<void> requestEmailChange() override { return record("requestEmailChange"); }
  QFuture<void> deleteAccount() override { return record("deleteAccount"); }
  QFuture<void> copyLocalDataToSynced() override { return record("copyLocalDataToSynced"); }
  QFuture<void> deleteLocalData() override { return record("deleteLocalData"); }

  QStringList calls;

 private:
  QFuture<void> record(const char* call);
  Holder m_holder;
};

// A signed-in account user with the roles.
TAuthenticationState accountUser(const QString& email, QList<TUserRoleType> roles = {});

// The account's settings over the running application's local database, not yet read.
std::unique_ptr<UserSettingsNotifier> localUserSettings();

class SettingsScreens : public ::testing::Test {
 protected:
  SettingsScreens();
  ~SettingsScreens() override;

  // A shown window holding the widget.
  QWidget* show(QWidget* content, QSize size = QSize(1000, 800));
  // The dialog or sheet of type T that is open over the shown window (a closed one may linger until deleted).
  template <class T>
  T* waitForOverlay() {
    T* found = nullptr;
    waitUntil([&] {
      for (T* candidate : m_window->findChildren<T*>())
        if (candidate->isVisible()) found = candidate;
      return found != nullptr;
    });
    return found;
  }
  // Web addresses the screens handed to the system's browser.
  QList<QUrl> opened() const;

  TGuestShell m_app;
  TRecordingSettingsSession m_session;
  QStringList m_pushed;
  std::unique_ptr<QWidget> m_window;
};
