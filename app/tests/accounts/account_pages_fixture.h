// Shared set-up of the account page tests: a session whose operations are recorded and whose state the
// test publishes, the app settings over a temporary store, a screen class, and a shown window.
#pragma once

#include <QApplication>
#include <QFuture>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "design/design_fixture.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/domain/bloc/login_form/login_form.notifier.h"
#include "features/authentication/domain/bloc/register_form/register_form.notifier.h"
#include "features/authentication/ui/pages/sign_in.page.h"
#include "support/test_support.h"
#include "core/utils/package_info.h"

class TSharedPrefsDataSource;

// Records what the screens start; publishes what the test tells it to.
class TRecordingAuthentication : public TAuthenticationActions {
 public:
  class Holder : public TNotifier<TAuthenticationState> {
   public:
    Holder() : TNotifier(TAuthenticationState::signedOut()) {}
    void publish(const TAuthenticationState& next) { setState(next); }
  };

  TNotifier<TAuthenticationState>& holder() override { return m_holder; }
  void publish(const TAuthenticationState& next) { m_holder.publish(next); }

  QFuture<void> login(const QString& email, const QString& password) override;
  QFuture<void> register_(const QString& email, const QString& password, bool newsletterConsent) override;
  QFuture<void> loginAsGuest() override;
  QFuture<void> reset() override;
  QFuture<void> resetPassword(const QString& email) override;

  // "login|email|password", "register|email|password|consent", "guest", "reset", "resetPassword|email".
  QStringList calls;

 private:
  Holder m_holder;
};

class TAccountPagesFixture : public ::testing::Test {
 protected:
  TAccountPagesFixture();
  ~TAccountPagesFixture() override;

  TAuthenticationPageDeps deps();
  // A shown window holding the widget, sized like a desktop window unless told otherwise.
  QWidget* show(QWidget* content, QSize size = QSize(1000, 800));
  // Types the text into the focused editor of the widget as a user does (replacing what is there).
  static void type(QWidget* editorOwner, const QString& text);

  TTempDataDir m_dir;
  std::shared_ptr<TSharedPrefsDataSource> m_prefs;
  std::shared_ptr<TAppSettingsRepository> m_settingsRepository;
  TPackageInfo m_packageInfo;
  std::unique_ptr<AppSettingsNotifier> m_settings;
  ScreenNotifier m_screen;
  LoginFormNotifier m_loginForm;
  RegisterFormNotifier m_registerForm;
  TRecordingAuthentication m_authentication;
  std::unique_ptr<QWidget> m_window;
};
