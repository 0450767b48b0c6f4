/*
 * Shows a pull or a running refresh as a circle laid over the host. The pull distance and the
 * refreshing flag are the whole state, and place() derives visibility, position and spinner from
 * them, so it must run after each change to either. Pulls add up through pullBy(); releasePull()
 * either starts refresh() or drops the pull, and F5 enters refresh() directly. While a refresh
 * runs, further pulls, releases and refreshes are ignored.
 */
#include "uikit/widgets/refresh_indicator.widget.h"

#include <QChildEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/utils/async.h"
#include "uikit/widgets/draggable_scroll.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
constexpr int kRefreshShadow = 6;  // room for the shadow around the circle
}

TRefreshIndicator::TRefreshIndicator(QWidget* host, std::function<QFuture<void>()> onRefresh)
    : QWidget(host), m_host(host), m_onRefresh(std::move(onRefresh)), m_spinner(new TLoadingIndicator(kSize - 16, this)) {
  setObjectName(QStringLiteral("refreshIndicator"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The widget is 40 + 2 * 6 = 52 square, so the shadow is not clipped at its edges.
  setFixedSize(kSize + 2 * kRefreshShadow, kSize + 2 * kRefreshShadow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kRefreshShadow, kRefreshShadow, kRefreshShadow, kRefreshShadow);
  layout->addWidget(m_spinner, 0, Qt::AlignCenter);
  m_spinner->hide();
  hide();
  host->installEventFilter(this);
  // The host owns the shortcut, and with WindowShortcut the key works wherever the focus is in the
  // host's window.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), host, nullptr, nullptr, Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, &TRefreshIndicator::refresh);
  TWidgetTheme::watch(this, [this] { update(); });
  // Pulls reach the indicator through the application's drag behaviour.
  TDraggableScrollBehavior::install();
}

TRefreshIndicator* TRefreshIndicator::of(const QWidget* host) {
  // Only direct children count, so the indicator of a host nested inside this one is not returned
  // by mistake.
  return host ? host->findChild<TRefreshIndicator*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TRefreshIndicator::pullBy(double distance) {
  if (m_refreshing || !isEnabled()) return;
  // The sum is clamped, not just the step: 130 pulled by 30 more stays at 140, and pulling back
  // takes effect from there at once.
  m_pull = std::clamp(m_pull + distance, 0.0, double(kMaxPull));
  place();
}

void TRefreshIndicator::releasePull() {
  if (m_refreshing) return;
  if (m_pull >= kTriggerDistance) {
    refresh();
    return;
  }
  m_pull = 0;
  place();
}

void TRefreshIndicator::refresh() {
  if (m_refreshing || !isEnabled() || !m_onRefresh) return;
  // Set before the callback runs, so a refresh() made from inside it returns at the first check.
  m_refreshing = true;
  m_pull = 0;
  place();
  emit refreshStarted();
  continueWhileAlive(guarded<void>([this] { return m_onRefresh(); }), this, [this](QFuture<void>) {
    // The flag is cleared before place() reads it; with the pull still at 0 the indicator is then
    // hidden before refreshFinished goes out.
    m_refreshing = false;
    place();
    emit refreshFinished();
  });
}

void TRefreshIndicator::place() {
  const bool shown = m_refreshing || m_pull > 0;
  m_spinner->setVisible(m_refreshing);
  if (!shown) {
    hide();
    return;
  }
  // It slides down from above the host's top with the pull; turning, it rests a little below the top.
  const int top = m_refreshing ? kRefreshingTop : int(m_pull * 0.6) - kSize;
  // The shadow margin is taken off because top refers to the circle, not the widget. A pull of 80
  // gives 48 - 40 = 8 for the circle and 2 for the widget; while refreshing they are 24 and 18.
  move((m_host->width() - width()) / 2, top - kRefreshShadow);
  show();
  raise();
  update();
}

// Only observes: returning false lets the host handle its events as usual. A hidden indicator
// needs no update here, since place() positions and raises it when it next shows.
bool TRefreshIndicator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_host) {
    if (event->type() == QEvent::Resize && isVisible()) place();
    // Content added later stays below the indicator.
    if (event->type() == QEvent::ChildAdded && isVisible()) raise();
  }
  return false;
}

void TRefreshIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = TWidgetTheme::scheme(this);
  const QRectF circle(kRefreshShadow, kRefreshShadow, kSize, kSize);
  TWidgetTheme::paintShadow(p, circle, kSize / 2.0, 3, s.shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(s.surfaceContainerHigh);
  p.drawEllipse(circle);
  if (m_refreshing) return;  // the spinner turns inside
  // The arc fills as the pull nears the trigger distance; faint until letting go would refresh.
  const double progress = std::min(1.0, m_pull / kTriggerDistance);
  const double stroke = 3;
  const QRectF arc = circle.adjusted(10, 10, -10, -10);
  p.setPen(QPen(TWidgetTheme::withOpacity(s.primary, progress < 1 ? 0.5 : 1.0), stroke, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
  // therefore starts at the top and runs clockwise: a pull of 40 gives 150 degrees, the full
  // trigger distance 300.
  p.drawArc(arc, 90 * 16, int(-300 * progress * 16));
}
