/*
 * Lays out the wide window as a row of left rail panel, chart card and right rail panel, with a
 * dim and two floating cards stacked above it. Changes of the navigator, the settings or the
 * chart, and resizes, all lead to refresh(), which reads the state afresh and brings panels,
 * dividers, shell, overlays and dim in line with it. Outside full screen it also queues the width
 * rules, whose results go back into the settings and the navigator and so return through
 * refresh(). The single navigation shell moves between the docked panel and the left overlay;
 * takeShell() has to fetch it before the layout is deleted if it is to live on.
 */
#include "shell/ui/shell/desktop_layout.widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.state.h"
#include "shell/ui/router/router_view.widget.h"
#include "shell/ui/shell/shell_screens.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "shell/ui/shell/main_navigation_bar.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/navigation_bar.widget.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/resizable_divider.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/frame.h"

namespace {

using TDesktopMetrics = TPanelLayoutMetrics;

// Black at 20 %, faded in and out; never takes pointer events, and is hidden while it dims nothing. On the
// dark surfaces 20 % of black does not show, so the dark mode dims at 55 %.
class TDesktopDim : public QWidget {
 public:
  explicit TDesktopDim(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) {
    m_opacity = opacity;
    setVisible(opacity > 0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_opacity <= 0) return;
    QPainter painter(this);
    const double strength = TWidgetTheme::theme(this).isDark() ? 0.55 : 0.2;
    // The alpha is cut to a whole number: at full opacity 255 * 0.2 gives 51 in light mode and 255
    // * 0.55 gives 140 in dark mode; halfway through a light fade it is 25.
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * strength * m_opacity)));
  }

 private:
  double m_opacity = 0;
};

// An empty container whose layout has no margins. The layout has to exist from the start, because
// placeShell() adds the shell through holder->layout().
QWidget* desktopHolder(QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  return holder;
}

}  // namespace

TDesktopLayout::TDesktopLayout(TNavigationShell* shell, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies), m_shell(shell) {
  // The resolved dependencies are written back into m_deps, so the other methods can dereference
  // them without a null check.
  m_deps.appSettings = &providedOr(m_deps.appSettings, appSettingsProvider);
  m_deps.navigator = &providedOr(m_deps.navigator, navigatorProvider);
  m_deps.chart = &providedOr(m_deps.chart, chartProvider);
  const TNavigatorState& nav = m_deps.navigator->state();
  const TAppSettingsState& settings = m_deps.appSettings->state();

  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->setSpacing(0);

  // The callback tests m_shell on each tap, since takeShell() clears it while the bar still
  // exists.
  auto* mainBar = new TMainNavigationBar(
      {.rail = true, .goToBranch = [this](int branch) { if (m_shell) m_shell->goBranch(branch); },
       .navigator = m_deps.navigator});
  // Both left holders start empty; placeShell() moves the shell into the one that fits the state.
  m_leftContent = desktopHolder(nullptr);
  m_leftPanel = new TNavigationRailPanel(mainBar, nav.isLeftPanelExpanded, m_leftContent, settings.leftPanelWidth);
  m_middle = new TPanelCard(TShellScreens::instance().buildDesktopChart(nullptr));
  auto* chartBar = new TChartNavigationBar({.rail = true, .navigator = m_deps.navigator});
  m_rightPanel = new TNavigationRailPanel(chartBar, nav.isRightPanelExpanded,
                                          TShellScreens::instance().buildChartPanel(false, nullptr),
                                          settings.rightPanelWidth, true);
  m_row->addWidget(m_leftPanel);
  // Stretch 1 gives the chart the width that the side panels and dividers leave over.
  m_row->addWidget(m_middle, 1);
  m_row->addWidget(m_rightPanel);

  // The dim and the two overlay cards are children outside the row, so no layout sizes them;
  // placeOverlays() sets their geometry by hand.
  m_dim = new TDesktopDim(this);
  m_dimAnimation = new QVariantAnimation(this);
  m_dimAnimation->setDuration(200);
  m_dimAnimation->setEasingCurve(QEasingCurve::InOutCubic);
  connect(m_dimAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { static_cast<TDesktopDim*>(m_dim)->setOpacity(value.toDouble()); });

  m_leftOverlayContent = desktopHolder(nullptr);
  m_leftOverlay = new TPanelCard(m_leftOverlayContent, this);
  // Unlike the left side, which moves one shell back and forth, the right overlay has a chart
  // panel of its own beside the docked one.
  m_rightOverlay = new TPanelCard(TShellScreens::instance().buildChartPanel(false, nullptr), this);
  m_leftOverlay->hide();
  m_rightOverlay->hide();

  connect(m_deps.navigator, &TNotifierBase::changed, this, &TDesktopLayout::refresh);
  connect(m_deps.appSettings, &TNotifierBase::changed, this, &TDesktopLayout::refresh);
  connect(m_deps.chart, &TNotifierBase::changed, this, &TDesktopLayout::refresh);
  // Filtering at the application lets the layout see keys and presses aimed at any widget,
  // including those deep inside the panes.
  qApp->installEventFilter(this);
  TWidgetTheme::watch(this, [this] { update(); });
  // Comes last because refresh() touches the panels, the dim, its animation and both overlays,
  // which must all exist by then.
  refresh();
}

void TDesktopLayout::paintEvent(QPaintEvent*) {
  // The gaps between the rails, the panels and the chart show the desktop's background, not the window's.
  QPainter painter(this);
  painter.fillRect(rect(), TWidgetTheme::theme(this).colors().desktopBackgroundColor);
}

// Keys and presses stop reaching eventFilter() before the child widgets it asks about are torn
// down.
TDesktopLayout::~TDesktopLayout() { qApp->removeEventFilter(this); }

// Returns null when the shell is gone or was taken before. Without a parent the shell is no longer
// deleted along with this layout, so the caller has to give it a new one. Unparenting also hides
// it, which is why whoever takes it in must call show(). With m_shell cleared, a later
// placeShell() does nothing.
TNavigationShell* TDesktopLayout::takeShell() {
  TNavigationShell* shell = m_shell;
  if (shell) shell->setParent(nullptr);
  m_shell = nullptr;
  return shell;
}

// Every state but the empty one counts as a chart.
bool TDesktopLayout::hasChart() const { return !std::holds_alternative<TChartEmptyState>(m_deps.chart->state()); }

// Can run any number of times: it derives everything from the current state, not from what
// changed. The two shown flags are set before placeShell(), placeOverlays() and the fade, which
// all depend on them.
void TDesktopLayout::refresh() {
  const TNavigatorState& nav = m_deps.navigator->state();
  const TAppSettingsState& settings = m_deps.appSettings->state();
  const bool chart = hasChart();

  // Full screen shows the chart alone; panels keep their state for later.
  const bool fullscreen = settings.isFullscreen;
  m_leftPanel->setVisible(!fullscreen);
  m_leftPanel->setExpanded(nav.isLeftPanelExpanded);
  m_leftPanel->setPanelWidth(settings.leftPanelWidth);
  m_rightPanel->setVisible(!fullscreen && chart);
  m_rightPanel->setExpanded(nav.isRightPanelExpanded);
  m_rightPanel->setPanelWidth(settings.rightPanelWidth);

  // An overlay floats only while its panel is collapsed, so expanding the panel hides the overlay
  // even if the navigator still has it marked as open. The right one also needs a chart.
  m_leftOverlayShown = !fullscreen && !nav.isLeftPanelExpanded && nav.isLeftOverlayOpen;
  m_rightOverlayShown = !fullscreen && !nav.isRightPanelExpanded && nav.isRightOverlayOpen && chart;
  rebuildDividers();
  placeShell();
  placeOverlays();

  // The dim fades towards whether an overlay shows. A fade heading the other way always stops, even where
  // the dim stands at the target already: a fade that had just begun (the overlays of a phone's chart page,
  // closed by the switch to this layout) would otherwise run on and leave the panes dimmed under nothing.
  const double target = m_leftOverlayShown || m_rightOverlayShown ? 1.0 : 0.0;
  // A fade already on its way to the target is left alone. Otherwise each refresh during the 200
  // ms, such as those of a resize, would start it over.
  const bool heading =
      m_dimAnimation->state() == QAbstractAnimation::Running && m_dimAnimation->endValue().toDouble() == target;
  if (!heading) {
    m_dimAnimation->stop();
    // Starting from the present opacity keeps a reversed fade smooth: an overlay closed when the
    // dim stands at 0.4 fades from 0.4 to 0 without a jump.
    const double now = static_cast<TDesktopDim*>(m_dim)->opacity();
    if (now != target) {
      m_dimAnimation->setStartValue(now);
      m_dimAnimation->setEndValue(target);
      m_dimAnimation->start();
    }
  }
  if (!fullscreen) scheduleConstraints();
}

// A divider exists only while its panel is shown expanded. Its maximum is handed over at
// construction, so a new maximum means a new divider, except during a drag, which deleting the
// widget would cut off.
void TDesktopLayout::rebuildDividers() {
  const TNavigatorState& nav = m_deps.navigator->state();
  const TAppSettingsState& settings = m_deps.appSettings->state();
  const bool chart = hasChart();
  const double w = width();
  const bool fullscreen = settings.isFullscreen;

  const bool leftShown = !fullscreen && nav.isLeftPanelExpanded;
  // The limit depends on the window width, the chart and the other panel, so changes on the right
  // side can replace the left divider.
  const double leftMax = leftDividerMaximum(w, !chart, nav.isRightPanelExpanded, settings.rightPanelWidth);
  if (!leftShown) {
    delete m_leftDivider;
    m_leftDivider = nullptr;
  } else if (!m_leftDivider || (!m_leftDivider->isDragging() && leftMax != m_leftMaximum)) {
    delete m_leftDivider;
    AppSettingsNotifier* app = m_deps.appSettings;
    // The callbacks capture the notifier and read the width when called, so they hold no reference
    // to a settings state that may have been replaced.
    m_leftDivider = new TResizableDivider({.maximumWidth = leftMax,
                                           .width = [app] { return app->state().leftPanelWidth; },
                                           .onChanged = [app](double v) { app->updateLeftPanelWidth(v); },
                                           .onEnd = [app](double v) { app->setLeftPanelWidth(v); }});
    // The position is looked up because the row's indexes shift as dividers come and go. With no
    // dividers the left panel is at 0, so this one goes in at 1 and moves the chart to 2.
    m_row->insertWidget(m_row->indexOf(m_leftPanel) + 1, m_leftDivider);
  }
  m_leftMaximum = leftMax;

  const bool rightShown = !fullscreen && chart && nav.isRightPanelExpanded;
  // The left width enters here, so dragging the left divider can change this maximum and replace
  // the right divider meanwhile.
  const double rightMax = rightDividerMaximum(w, nav.isLeftPanelExpanded, settings.leftPanelWidth);
  if (!rightShown) {
    delete m_rightDivider;
    m_rightDivider = nullptr;
  } else if (!m_rightDivider || (!m_rightDivider->isDragging() && rightMax != m_rightMaximum)) {
    delete m_rightDivider;
    AppSettingsNotifier* app = m_deps.appSettings;
    m_rightDivider = new TResizableDivider({.isRight = true,
                                            .maximumWidth = rightMax,
                                            .width = [app] { return app->state().rightPanelWidth; },
                                            .onChanged = [app](double v) { app->updateRightPanelWidth(v); },
                                            .onEnd = [app](double v) { app->setRightPanelWidth(v); }});
    // Inserting at the right panel's own index puts the divider before it: with a left divider
    // present the panel is at 3, the new divider takes 3 and the panel moves to 4.
    m_row->insertWidget(m_row->indexOf(m_rightPanel), m_rightDivider);
  }
  m_rightMaximum = rightMax;
}

// Moves the shell only when the holder changes, because reparenting hides a widget and can cost it
// the keyboard focus. The same hiding makes the show() necessary.
void TDesktopLayout::placeShell() {
  if (!m_shell) return;
  QWidget* holder = m_leftOverlayShown ? m_leftOverlayContent : m_leftContent;
  if (m_shell->parentWidget() != holder) {
    m_shell->setParent(holder);
    holder->layout()->addWidget(m_shell);
    m_shell->show();
  }
}

// On each side the area stops at the overlay's edge if that overlay shows, else at the rail. In a
// window narrower than both edges together the width becomes 0 instead of negative.
QRect TDesktopLayout::dimmedArea() const {
  const int left = int(m_leftOverlayShown ? TDesktopMetrics::kDimmedOverlayEdge : TDesktopMetrics::kRail);
  const int right = int(m_rightOverlayShown ? TDesktopMetrics::kDimmedOverlayEdge : TDesktopMetrics::kRail);
  return QRect(left, 0, std::max(0, width() - left - right), height());
}

bool TDesktopLayout::isDimmed() const { return m_leftOverlayShown || m_rightOverlayShown; }

// The stacking order matters: the dim is raised above the panes first and the cards after it, so
// they stay undimmed.
void TDesktopLayout::placeOverlays() {
  m_dim->setGeometry(dimmedArea());
  m_dim->raise();
  const int overlayWidth = int(TDesktopMetrics::kOverlayWidth);
  const int offset = int(TDesktopMetrics::kOverlayOffset);
  m_leftOverlay->setGeometry(offset, 0, overlayWidth, height());
  // Mirrors the left card: its right edge lies the same offset away from the window's right side.
  m_rightOverlay->setGeometry(width() - offset - overlayWidth, 0, overlayWidth, height());
  m_leftOverlay->setVisible(m_leftOverlayShown);
  m_rightOverlay->setVisible(m_rightOverlayShown);
  m_leftOverlay->raise();
  m_rightOverlay->raise();
}

// The divider limits, the overlay geometry and the width rules all depend on the size, so a resize
// takes the full path.
void TDesktopLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

// Sees the events of the whole application, hence the checks that the target is a widget of this
// window. No overlay shows in full screen, so isDimmed() is false there and Escape is left to the
// filter of TShellRoute.
bool TDesktopLayout::eventFilter(QObject* watched, QEvent* event) {
  // Escape closes a floating panel; a dialog or sheet above it goes first.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isDimmed() &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window() &&
      TModalRoute::routesOver(window()).isEmpty() && !TModalRoute::isKeyClaimed(watched, static_cast<QKeyEvent*>(event))) {
    m_deps.navigator->closeOverlays();
    return true;
  }
  // A press in the dimmed area closes the overlays and still reaches what lies below.
  if (event->type() == QEvent::MouseButtonPress && isDimmed() && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() == window() && isAncestorOf(widget) && !m_leftOverlay->isAncestorOf(widget) &&
        widget != m_leftOverlay && !m_rightOverlay->isAncestorOf(widget) && widget != m_rightOverlay) {
      // The watched widget can be any descendant with its own coordinates, so the press is mapped
      // from the global position into the layout's.
      const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      if (dimmedArea().contains(at)) m_deps.navigator->closeOverlays();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Queues one run of the width rules and tells it which panels were expanded before the change, so
// the rules can see which one was just opened. The very first call takes the current state as the
// previous one, so no panel counts as newly opened at the start.
void TDesktopLayout::scheduleConstraints() {
  const TNavigatorState& nav = m_deps.navigator->state();
  if (!m_hasPrevious) {
    m_previousLeftExpanded = nav.isLeftPanelExpanded;
    m_previousRightExpanded = nav.isRightPanelExpanded;
    m_hasPrevious = true;
  }
  const bool previousLeft = m_previousLeftExpanded;
  const bool previousRight = m_previousRightExpanded;
  m_previousLeftExpanded = nav.isLeftPanelExpanded;
  m_previousRightExpanded = nav.isRightPanelExpanded;
  // Further changes before the frame join the queued run, which keeps the values of the first
  // call. If the left panel opens and the settings change right after, the run still gets
  // previousLeft = false.
  if (m_constraintsScheduled) return;
  m_constraintsScheduled = true;
  // The layout can be deleted before the frame comes, for instance when the window turns narrow.
  QPointer<TDesktopLayout> self(this);
  postFrame([self, previousLeft, previousRight] {
    if (!self) return;
    // Cleared before the rules run, because their writes lead back through refresh() to this
    // method, and a flag still set would drop that follow-up run.
    self->m_constraintsScheduled = false;
    self->applyConstraints(previousLeft, previousRight);
  });
  // A frame must come for the rules to run.
  update();
}

void TDesktopLayout::enforcePanelConstraints() { applyConstraints(m_previousLeftExpanded, m_previousRightExpanded); }

// Gathers the widths and expansion states into one value, lets the rules decide, then writes the
// outcome to the notifiers. Those writes can call refresh() while this method is still running.
void TDesktopLayout::applyConstraints(bool previousLeftExpanded, bool previousRightExpanded) {
  const TNavigatorState& state = m_deps.navigator->state();
  const TAppSettingsState& settings = m_deps.appSettings->state();
  if (settings.isFullscreen) return;
  // Narrower than a desktop the phone layout takes over: panels shrunk or collapsed now would stay so when
  // the window is widened again.
  if (!TScreenState::fromConstraints(size()).isDesktop) return;
  // The leading colons pick the free function; the member of the same name would be found
  // otherwise.
  const TPanelConstraintsResult result = ::enforcePanelConstraints({.windowWidth = double(width()),
                                                                    .noChart = !hasChart(),
                                                                    .leftExpanded = state.isLeftPanelExpanded,
                                                                    .rightExpanded = state.isRightPanelExpanded,
                                                                    .previousLeftExpanded = previousLeftExpanded,
                                                                    .previousRightExpanded = previousRightExpanded,
                                                                    .leftWidth = settings.leftPanelWidth,
                                                                    .rightWidth = settings.rightPanelWidth,
                                                                    .alternation = m_alternation});
  // Handed back in on the next run, so the rules can carry this flag from one run to the next.
  m_alternation = result.alternation;
  // An absent width means that the panel keeps the one it has.
  if (result.leftWidth) m_deps.appSettings->updateLeftPanelWidth(*result.leftWidth);
  if (result.rightWidth) m_deps.appSettings->updateRightPanelWidth(*result.rightWidth);
  if (result.collapse == TPanelConstraintsResult::Collapse::left) m_deps.navigator->collapseToFit(true);
  if (result.collapse == TPanelConstraintsResult::Collapse::right) m_deps.navigator->collapseToFit(false);
}
