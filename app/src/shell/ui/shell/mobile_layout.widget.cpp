/*
 * Stacks the navigation shell over a bottom bar and swaps the parts when the mode changes. The
 * router's location and the navigator's stack length decide the mode; their changes and those of
 * the settings lead to refresh(), which rebuilds only if the mode or full screen differs from last
 * time. The shell stays in one body widget throughout and is merely hidden under a pushed page.
 */
#include "shell/ui/shell/mobile_layout.widget.h"

#include <QVBoxLayout>

#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "shell/domain/router/route_table.h"
#include "shell/domain/router/router.h"
#include "shell/ui/router/router_view.widget.h"
#include "shell/ui/shell/shell_screens.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "shell/ui/shell/main_navigation_bar.widget.h"
#include "uikit/widgets/provided.h"

TMobileLayout::TMobileLayout(TNavigationShell* shell, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies), m_shell(shell), m_layout(new QVBoxLayout(this)) {
  m_deps.appSettings = &providedOr(m_deps.appSettings, appSettingsProvider);
  m_deps.navigator = &providedOr(m_deps.navigator, navigatorProvider);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_body = new QWidget(this);
  auto* body = new QVBoxLayout(m_body);
  body->setContentsMargins(0, 0, 0, 0);
  m_layout->addWidget(m_body, 1);
  // Without a shell the body stays empty and refresh() settles on the branch mode.
  if (m_shell) {
    m_shell->setParent(m_body);
    body->addWidget(m_shell);
    m_shell->show();
    connect(m_shell->router(), &TRouter::changed, this, &TMobileLayout::refresh);
  }
  connect(m_deps.navigator, &TNotifierBase::changed, this, &TMobileLayout::refresh);
  connect(m_deps.appSettings, &TNotifierBase::changed, this, &TMobileLayout::refresh);
  refresh();
}

// Has to be called before the layout is deleted, since the shell is a child of m_body and would go
// with it.
TNavigationShell* TMobileLayout::takeShell() {
  TNavigationShell* shell = m_shell;
  if (shell) shell->setParent(nullptr);
  m_shell = nullptr;
  return shell;
}

void TMobileLayout::refresh() {
  const bool onChart = m_shell && TRouteTable::isChartLocation(m_shell->router()->currentLocation());
  // The stack length counts only on the chart route: there 1 means the chart pages and 2 or more a
  // pushed page.
  const Mode mode = !onChart                                   ? Mode::branch
                    : m_deps.navigator->stackLength() > 1 ? Mode::pushedPage
                                                               : Mode::chart;
  const bool fullscreen = m_deps.appSettings->state().isFullscreen;
  // The initial field values equal a real state, branch without full screen, so m_built is what
  // lets the first call through.
  if (m_built && mode == m_mode && fullscreen == m_fullscreen) return;
  m_built = true;
  m_mode = mode;
  m_fullscreen = fullscreen;

  // Both are guarded pointers and turn null on deletion, so bottomBar() gives null for a pushed
  // page and in full screen.
  delete m_bar;
  delete m_panel;
  // A page pushed above the chart pages brings its own app bar; the shell steps aside.
  m_body->setVisible(mode != Mode::pushedPage);
  if (mode == Mode::pushedPage) {
    m_panel = TShellScreens::instance().buildChartPanel(false, this);
    m_layout->insertWidget(0, m_panel, 1);
    return;
  }
  if (fullscreen) return;
  if (mode == Mode::chart) {
    m_bar = new TChartNavigationBar({.navigator = m_deps.navigator}, this);
  } else {
    // The callback holds its own guarded pointer, so a tap after the shell is destroyed does
    // nothing.
    QPointer<TNavigationShell> shell = m_shell;
    m_bar = new TMainNavigationBar(
        {.goToBranch = [shell](int branch) { if (shell) shell->goBranch(branch); }, .navigator = m_deps.navigator},
        this);
  }
  m_layout->addWidget(m_bar);
}
