/*
 * Connects the application's state to the shell: it picks the desktop or mobile layout and turns
 * changes of sign-in, chart, theme, configuration and app links into navigation and updates of
 * other notifiers. It owns no page state, but remembers the last chart, screen kind and sign-in to
 * tell real changes from repeated notifications. A shared link shows the usual path: onAppLink()
 * selects the horoscope, the chart notifier reports it, and onChart() navigates and asks about
 * importing. Work that must wait for a drawn frame goes through postFrame() with a guarded
 * pointer.
 */
#include "shell/ui/shell/shell_route.widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/app_settings/app_settings.repository.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "shell/domain/router/route_table.h"
#include "shell/domain/router/router.h"
#include "shell/ui/router/router_view.widget.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "shell/ui/shell/desktop_layout.widget.h"
#include "shell/ui/shell/mobile_layout.widget.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/domain/copy_local_data_check.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/chart_steppers.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/chat/chat.h"
#include "features/events/domain/bloc/event.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "uikit/frame.h"
#include "uikit/widgets/modal_route.h"
#include "core/utils/logger.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"

// Yes closes the dialog with the value true, which showImportDialog() reads as consent to store
// the horoscope.
TAddSharedHoroscopeDialog::TAddSharedHoroscopeDialog(QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(THoroscopesViewStrings::add_horoscope),
                      TDialog::bodyText(THoroscopesViewStrings::add_shared_horoscope_question), TGeneralStrings::yes,
                      TGeneralStrings::no, [](TDialog* dialog) { TDialog::close(dialog, true); }, {}, false, parent) {}

// The shell is created without a parent; the layout built by updateLayout() takes it in, and it
// then moves from layout to layout.
TShellRoute::TShellRoute(TRouter* router, QWidget* parent)
    : QWidget(parent), m_router(router), m_shell(new TNavigationShell(router)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The starting values are recorded before any listener is connected, so the first notification
  // is compared with the state at construction.
  m_lastChart = readProvider(chartProvider).state();
  m_lastThemeLoaded = readProvider(horoscopeThemeProvider).state().isLoaded();
  m_lastDesktop = readProvider(screenProvider).state().isDesktop;

  // The layout is switched first, so that onScreen() resets and restores the panels with the new
  // layout already listening.
  connect(&readProvider(screenProvider), &TNotifierBase::changed, this, [this] {
    updateLayout();
    onScreen();
  });
  connect(&readProvider(authenticationProvider), &TNotifierBase::changed, this, &TShellRoute::onAuthentication);
  // Before the chart listener below, so that a selection reaches the time bar before any navigation.
  new TChartSteppers(readProvider(chartProvider), readProvider(horoscopeTimerProvider),
                     readProvider(transitTimerProvider), readProvider(clockTimerProvider), this);
  connect(&readProvider(chartProvider), &TNotifierBase::changed, this, &TShellRoute::onChart);
  connect(&readProvider(horoscopeThemeProvider), &TNotifierBase::changed, this, &TShellRoute::onTheme);
  connect(&readProvider(horoscopeConfigurationProvider), &TNotifierBase::changed, this, &TShellRoute::onConfiguration);
  connect(&readProvider(appLinkProvider), &TNotifierBase::changed, this, &TShellRoute::onAppLink);
  // Settings loaded before the shell existed must still let a waiting share link through.
  if (m_lastThemeLoaded) readProvider(appLinkProvider).notifyHoroscopeThemeLoaded();
  if (readProvider(horoscopeConfigurationProvider).state().isLoaded())
    readProvider(appLinkProvider).notifyHoroscopeConfigurationLoaded();
  updateLayout();
  // A sign-in that was there before the connection sends no notification, so the handler is called
  // once by hand; it also schedules the first initialize().
  onAuthentication();
  qApp->installEventFilter(this);
}

TShellRoute::~TShellRoute() { qApp->removeEventFilter(this); }

// Escape leaves full screen and is consumed by that. Outside full screen, or with a dialog or
// sheet open over the window, the key passes on untouched.
bool TShellRoute::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window() && isVisible() &&
      TModalRoute::routesOver(window()).isEmpty()) {
    AppSettingsNotifier& settings = readProvider(appSettingsProvider);
    if (settings.state().isFullscreen) {
      settings.toggleFullscreen();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TShellRoute::updateLayout() {
  // Desktop from 800 wide; tablets get the mobile layout.
  const bool desktop = readProvider(screenProvider).state().isDesktop;
  // Resizes that stay on one side of the limit keep the layout and everything in it.
  if (m_desktopLayout == desktop) return;
  m_desktopLayout = desktop;
  if (m_layoutWidget) {
    // The shell must be out of the old layout before the delete, which would otherwise destroy it
    // as a child, together with the branches' pages.
    if (auto* old = qobject_cast<TDesktopLayout*>(m_layoutWidget)) old->takeShell();
    if (auto* old = qobject_cast<TMobileLayout*>(m_layoutWidget)) old->takeShell();
    delete m_layoutWidget;
  }
  if (desktop)
    m_layoutWidget = new TDesktopLayout(m_shell, {}, this);
  else
    m_layoutWidget = new TMobileLayout(m_shell, {}, this);
  layout()->addWidget(m_layoutWidget);
}

// Runs on every authentication change, but goes past the key check only when the guest flag or the
// user id differs. Leaving the assistant comes before that check, because access can be lost while
// the same user stays signed in.
void TShellRoute::onAuthentication() {
  const TAuthenticationState& auth = readProvider(authenticationProvider).state();
  if (!auth.hasAiChatAccess()) leaveAssistant();
  // A guest gives (true, ""), a signed-in user (false, id) and a signed-out state (false, "").
  const std::pair<bool, QString> key{auth.isGuest, auth.user.id};
  if (m_signInKey == key) return;
  // A sign-in or the start of guest mode starts afresh; a sign-out alone does not.
  if (m_signInKey && (key.first || !key.second.isEmpty())) {
    // Going from (false, "a") to (false, "") skips this block, so the earlier initialization
    // stands. Going on to (true, "") or (false, "b") enters it and lets initialize() run again,
    // with the pending copy check invalidated first.
    m_initializeScheduled = false;
    ++m_generation;
    if (m_copyCheck) m_copyCheck->invalidate();
  }
  m_signInKey = key;
  // The flag stays set after initialize() has run, which limits it to one run until the block
  // above clears it.
  if (m_initializeScheduled) return;
  m_initializeScheduled = true;
  QPointer<TShellRoute> self(this);
  postFrame([self] {
    if (self) self->initialize();
  });
  // Requests a repaint so that a frame comes and the posted call can run.
  update();
}

void TShellRoute::leaveAssistant() {
  // Its bar no longer offers it: the panel goes to the first page the bar or rail shown offers.
  const bool desktop = readProvider(screenProvider).state().isDesktop;
  // The rail leaves out Chart while the bottom bar offers it, so the first page depends on the
  // layout. The result is an index into destinations(), not a place in the shortened list.
  const int first = TChartNavigationBar::visibleDestinations(desktop, false).first();
  readProvider(navigatorProvider).leavePage(chatNavigatorPage(), TChartNavigationBar::destinations()[first].page, 0);
}

// Runs after a frame at the start and again after each new sign-in or start of guest mode: the
// right panel is reset for the current layout, then the copy check runs.
void TShellRoute::initialize() {
  readProvider(navigatorProvider).resetRightPanel(readProvider(screenProvider).state().isDesktop);
  // After the first sign-in of an account here: whether the guest data goes into it.
  if (!m_copyCheck) {
    // The check is created on first use and kept, so onAuthentication() can invalidate the same
    // object that a later sign-in runs again.
    TServiceContainer& services = requireGlobalContainer();
    m_copyCheck = new TCopyLocalDataCheck(services.readShared(authenticationProvider),
                                          services.readShared(appSettingsRepositoryProvider),
                                          services.readShared(powerSyncDataSourceProvider),
                                          TCopyLocalDataCheck::dialogOver(this), this);
  }
  m_copyCheck->run();
}

// Acts only when the window crosses between the mobile and the desktop kind; other screen changes
// just refresh the remembered value.
void TShellRoute::onScreen() {
  const bool desktop = readProvider(screenProvider).state().isDesktop;
  const std::optional<bool> previous = m_lastDesktop;
  m_lastDesktop = desktop;
  if (!previous || *previous == desktop) return;
  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  if (desktop) {
    navigator.closeOverlays();
    // The desktop layout shows the chart in its middle pane, so the chart route has no place there
    // and the router goes back to the horoscopes.
    if (TRouteTable::isChartLocation(m_router->currentLocation())) {
      // The callback can outlive this widget, so it guards the router alone and uses nothing of
      // the shell route.
      QPointer<TRouter> router(m_router);
      postFrame([router] {
        if (!router) return;
        router->goNamed(QStringLiteral("horoscopes"));
        readProvider(navigatorProvider).popToRoot();
      });
      update();
    }
  }
  // Done in both directions, and before the restoring below, so that the user's own panel state
  // has the last word on a wide window.
  navigator.resetRightPanel(desktop);
  // Wide again: the panels as the user had pinned and sized them before the window narrowed.
  if (desktop) {
    navigator.restoreFittedPanels();
    readProvider(appSettingsProvider).restorePanelWidths();
  }
}

// Works on copies, because the handlers called here may change the chart state and replace what a
// reference would point to. The last chart is stored before they run, so a nested call compares
// with this state and not with an older one.
void TShellRoute::onChart() {
  const TChartState next = readProvider(chartProvider).state();
  const TChartState previous = m_lastChart;
  m_lastChart = next;
  if (const auto* selected = std::get_if<TChartSelectedState>(&next)) onChartSelected(*selected);
  // The assistant's conversation belongs to the chart it started on: another horoscope starts afresh.
  const auto* shown = loadedChart(next);
  // Whether the earlier chart was freshly selected or recalculated since, another horoscope is another chart.
  const auto* before = loadedChart(previous);
  // A new state with the same horoscope id, such as a changed theme, keeps the conversation.
  if (shown && before && shown->horoscope.id() != before->horoscope.id()) readProvider(chatProvider).reset();
}

// Both layouts return to the root page. The mobile one also has to bring the chart to the front,
// through the navigator's page and the router's route, while the desktop one already shows it.
void TShellRoute::onChartSelected(const TChartSelectedState& selected) {
  // The steppers follow the selection through TChartSteppers.
  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  navigator.popToRoot();
  if (!readProvider(screenProvider).state().isDesktop) {
    readProvider(horoscopeProvider).updateIsSearching(false);
    navigator.gotoChartPage();
    m_router->pushOrReplaceNamed(QStringLiteral("chart"));
  }
  // Asked after the navigation, so that the dialog opens over the chart it is about.
  if (selected.isShared) showImportDialog(selected.horoscope);
}

// The user id is read when the question appears and not when it is answered. The horoscope is
// captured by value, since the reference may be gone by then, and the answer is dropped if this
// widget no longer exists.
void TShellRoute::showImportDialog(const THoroscope& horoscope) {
  const QString userId = readProvider(authenticationProvider).state().user.id;  // empty for a guest
  continueWhileAlive(TDialog::show(this, [] { return new TAddSharedHoroscopeDialog(); }), this,
                     [horoscope, userId](const QVariant& answer) {
                       if (answer.toBool()) readProvider(horoscopeProvider).addHoroscope(horoscope.copyWith({.userId = userId}));
                     });
}

// Passes a loaded theme on to the link notifier, the application's light or dark mode, the chart
// and the stored settings. While the theme is loading nothing is passed on.
void TShellRoute::onTheme() {
  const auto& state = readProvider(horoscopeThemeProvider).state();
  const bool loaded = state.isLoaded();
  const bool wasLoaded = m_lastThemeLoaded;
  m_lastThemeLoaded = loaded;
  if (!loaded) return;
  Q_UNUSED(wasLoaded);
  readProvider(appLinkProvider).notifyHoroscopeThemeLoaded();
  // The whole application follows the chart theme's light or dark.
  const THoroscopeTheme& theme = state.currentTheme;
  readProvider(appSettingsProvider).setThemeMode(theme.isLight() ? TThemeMode::light : TThemeMode::dark);
  ChartNotifier& chart = readProvider(chartProvider);
  // Without a loaded chart there is nothing to recolour; a later selection is given the current
  // theme, as in onAppLink().
  if (isChartLoaded(chart.state())) chart.setData({.horoscopeTheme = theme});
  TAppSettingsRepository& settings = readProvider(appSettingsRepositoryProvider);
  // Light and dark themes are remembered separately, so choosing a dark one does not overwrite the
  // last light one.
  if (theme.isLight())
    settings.setLastUsedLightThemeId(theme.collectionId());
  else
    settings.setLastUsedDarkThemeId(theme.collectionId());
}

// Notifies on each change while loaded, not just on the first, so the link notifier can hear this
// repeatedly.
void TShellRoute::onConfiguration() {
  if (readProvider(horoscopeConfigurationProvider).state().isLoaded())
    readProvider(appLinkProvider).notifyHoroscopeConfigurationLoaded();
}

// Handles the two states that carry something to open and ignores the others.
void TShellRoute::onAppLink() {
  const TAppLinkState& state = readProvider(appLinkProvider).state();
  if (const auto* received = std::get_if<TAppLinkHoroscopeReceived>(&state)) {
    // The isShared flag travels with the selection and makes onChartSelected() offer to add the
    // horoscope to the user's own. The event case below does not set it, so no question follows
    // there.
    readProvider(chartProvider)
        .selectHoroscope(received->horoscope, readProvider(horoscopeConfigurationProvider).state().currentConfiguration,
                         readProvider(horoscopeThemeProvider).state().currentTheme,
                         {.isShared = true, .reCalculate = true, .transitHoroscope = received->transitHoroscope});
  } else if (const auto* event = std::get_if<TAppLinkEventReceived>(&state)) {
    // The chart settings of the moment the link arrived; an event that cannot be loaded opens nothing.
    const THoroscopeConfiguration configuration = readProvider(horoscopeConfigurationProvider).state().currentConfiguration;
    // Copied like the configuration, because the event loads asynchronously and the notifiers may
    // have moved on when it arrives. The transit horoscope is captured for the same reason.
    const THoroscopeTheme theme = readProvider(horoscopeThemeProvider).state().currentTheme;
    continueWhileAlive(readProvider(eventProvider).loadEventFromLink(event->eventId), this,
                       [configuration, theme, transit = event->transitHoroscope](const std::optional<TEvent>& loaded) {
                         if (!loaded) return;
                         readProvider(chartProvider)
                             .selectHoroscope(loaded->toHoroscope(), configuration, theme,
                                              {.reCalculate = true, .transitHoroscope = transit});
                       });
  }
}
