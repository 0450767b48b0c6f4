#include "shell/ui/meridova_app.widget.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "shell/domain/router/router.h"
#include "shell/ui/app_routes.h"
#include "shell/crash_reporting/crash_report_setup.h"
#include "shell/ui/message_listener.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
#include "shell/ui/update/update.pages.h"
#include "data/update/desktop_auto_updater.h"
#include "shell/domain/remote_message/remote_message.notifier.h"
#include "shell/ui/remote_message/remote_message.listener.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "shell/data/app_urls/url.repository.h"
#include "core/utils/app_urls.h"
#include "shell/ui/router/router_view.widget.h"
#include "shell/ui/shell/shell_route.widget.h"
#include "data/powersync/powersync.data_source.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/ui/dialogs/account_prompts.dialog.h"
#include "features/authentication/ui/feedback/feedback.flow.h"
#include "uikit/widgets/feedback_button.widget.h"
#include "data/data_providers.h"
#include "uikit/design/design.h"
#include "core/locale/localization.h"
#include "uikit/widgets/state_helpers.widget.h"
#include "uikit/widgets/theme_transition.widget.h"
#include "uikit/widgets/draggable_scroll.h"
#include "uikit/widgets/popup_placement.h"
#include "uikit/frame.h"

TMeridovaApp::TMeridovaApp(QWidget* parent) : QWidget(parent), m_router(&readProvider(routerProvider)) {
  // The update gate first: every holder built below waits for its first decision.
  readProvider(appUpdateGateProvider);
  registerAppRoutes();
  installRouterNavigation(*m_router);
  recordRouteBreadcrumbs(*m_router);
  // The feedback entries send under the session's identity.
  setShowFeedback([](QWidget* context) {
    showFeedbackFlow(context, [](const QString& email, const QString& text, const QString& name, const QByteArray& png) {
      return readProvider(authenticationProvider).sendFeedback(email, text, name, png);
    });
  });

  // Every list of the application scrolls by dragging, with the mouse too.
  TDraggableScrollBehavior::install();
  // Menus, drop-down lists and tooltips open inside the window, whatever its size.
  TPopupPlacement::install();

  AppSettingsNotifier& settings = readProvider(appSettingsProvider);
  connect(&settings, &TNotifierBase::changed, this, &TMeridovaApp::applySettings);
  applySettings();

  TRouter* router = m_router;
  m_routerView = new TRouterView(router, [router](QWidget* parentWidget) { return new TShellRoute(router, parentWidget); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TGlobalLoadable(m_routerView));

  new TMessageListener(this);
  setWebsiteUrlLookup([](const QString& key, const QLocale& locale, const QString& fallback) {
    return readProvider(urlRepositoryProvider).getUrl(key, locale, fallback);
  });
  new TUpdateGateListener(this, &readProvider(appUpdateGateProvider));
  new TRemoteMessageListener(this, &readProvider(remoteMessageProvider));
  // The first read starts the desktop auto-updater; the updates it has ready are offered over the root.
  new TDesktopUpdateListener(this, &readProvider(desktopAutoUpdaterProvider).plugin());
  // The account's switches are followed for the whole run.
  readProvider(userSettingsProvider);
  // Sign-out and clearing the synced data ask before they throw away changes not uploaded yet.
  readProvider(powerSyncDataSourceProvider).setDiscardPendingChangesPrompt(TDiscardPendingChangesDialog::promptOver(this));
  AuthenticationNotifier& auth = readProvider(authenticationProvider);
  m_lastAuthentication = auth.state();
  connect(&auth, &TNotifierBase::changed, this, &TMeridovaApp::onAuthentication);

  // The first location: "/" goes on to the horoscopes, or to the sign-in page for a signed-out user.
  if (!m_router->isInitialized()) m_router->go(QStringLiteral("/"));
  // Links are handled from the first frame on.
  readProvider(appLinkProvider);
}

bool TMeridovaApp::isDarkMode(TThemeMode mode) {
  if (mode == TThemeMode::system) return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  return mode == TThemeMode::dark;
}

void TMeridovaApp::applySettings() {
  const TAppSettingsState& settings = readProvider(appSettingsProvider).state();
  // Only the language and the theme mode reach the root; other settings leave it alone.
  const std::pair<TAppLocale, TThemeMode> wanted{settings.locale, settings.themeMode};
  if (m_applied != wanted) {
    const bool first = !m_applied.has_value();
    m_applied = wanted;
    const bool dark = isDarkMode(settings.themeMode);
    // A change of mode fades in over the old one; the first mode and a language change show at once.
    if (!first && dark != design().isDarkMode())
      TThemeTransition::run(window(), [dark] { design().setDarkMode(dark); });
    else
      design().setDarkMode(dark);
    TLocalization::setCurrent(settings.locale.toLocale());
  }
  const bool fullscreen = settings.isFullscreen;
  QPointer<TMeridovaApp> self(this);
  postFrame([self, fullscreen] {
    if (self) self->setSystemUiMode(fullscreen);
  });
}

void TMeridovaApp::setSystemUiMode(bool fullscreen) {
  if (m_fullscreen == fullscreen) return;
  const bool first = !m_fullscreen.has_value();
  m_fullscreen = fullscreen;
  QWidget* top = window();
  if (!top || (first && !fullscreen)) return;
  if (fullscreen)
    top->showFullScreen();
  else
    top->showNormal();
}

void TMeridovaApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QPointer<TMeridovaApp> self(this);
  postFrame([self] {
    if (self) readProvider(screenProvider).setConstraints(self->size());
  });
}

void TMeridovaApp::onAuthentication() {
  AuthenticationNotifier& auth = readProvider(authenticationProvider);
  const TAuthenticationState next = auth.state();
  const TAuthenticationState previous = m_lastAuthentication;
  m_lastAuthentication = next;
  const TAuthenticationChange change =
      TRouter::authenticationChanged(previous, next, m_router->isInitialized(), m_router->currentRoutePath(),
                                     m_router->currentRouteName(), TRouter::rememberedRoute());
  switch (change.action) {
    case TAuthenticationChange::Action::go:
      m_router->go(change.target);
      break;
    case TAuthenticationChange::Action::goToLoginLater: {
      // Not while the session state is being published.
      QPointer<TRouter> router(m_router);
      QTimer::singleShot(0, this, [router] {
        if (router) router->goNamed(QStringLiteral("login"));
      });
      break;
    }
    case TAuthenticationChange::Action::none:
      break;
  }
  if (change.listenToUserRoles) auth.listenToUserRoles();
}
