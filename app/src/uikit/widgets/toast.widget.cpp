/*
 * Stacks short messages at the bottom centre of a window, the newest lowest. show() makes a toast
 * a child of the window, and relayout() places the live toasts, again when one ends or the window
 * is resized. A toast's timer starts in its constructor and pauses while the pointer is over it.
 * Timeout and the close button both lead to finish(), which hides the toast, lets the others close
 * the gap and schedules its deletion.
 */
#include "uikit/widgets/toast.widget.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "core/locale/general.strings.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/timer.h"

namespace {
constexpr int kToastBottomMargin = 24;
constexpr int kToastSpacing = 8;
constexpr double kToastRadius = 12;

TIcon toastKindIcon(TToast::Kind kind) {
  switch (kind) {
    case TToast::Kind::error: return TIcon::materialOutlined(0xe000);    // error_outline
    case TToast::Kind::warning: return TIcon::materialOutlined(0xe002);  // warning
    case TToast::Kind::info: break;
  }
  return TIcon::materialOutlined(0xe88e);  // info
}

// Keeps the toasts of a window in place when it is resized.
class TToastWindowWatcher : public QObject {
 public:
  explicit TToastWindowWatcher(QWidget* window, std::function<void()> relayout)
      : QObject(window), m_relayout(std::move(relayout)) {
    setObjectName(kName);
    window->installEventFilter(this);
  }
  static inline const QString kName = QStringLiteral("meridovaToastWatcher");
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) m_relayout();
    return false;
  }

 private:
  std::function<void()> m_relayout;
};
}  // namespace

TToast* TToast::show(QWidget* context, Options options) {
  QWidget* window = context->window();
  auto* toast = new TToast(window, std::move(options));
  TWidgetTheme::carryThemeMode(context, toast);
  // The watcher is found by its object name, so a window gets one however many toasts it shows; it
  // outlives them and serves later ones.
  if (!window->findChild<QObject*>(TToastWindowWatcher::kName, Qt::FindDirectChildrenOnly)) {
    new TToastWindowWatcher(window, [window] { relayout(window); });
  }
  // Qualified because the static TToast::show hides the QWidget method.
  toast->QWidget::show();
  relayout(window);
  return toast;
}

QList<TToast*> TToast::toastsOver(const QWidget* window) {
  QList<TToast*> toasts;
  if (!window) return toasts;
  for (TToast* t : window->findChildren<TToast*>(Qt::FindDirectChildrenOnly)) {
    // An ended toast remains a child of the window until its deferred deletion, so the state
    // decides whether it still takes up room.
    if (t->m_state == TimerState::running || t->m_state == TimerState::paused) toasts.append(t);
  }
  // Raising a toast reorders the window's children; the order shown is the order of showing.
  std::sort(toasts.begin(), toasts.end(), [](const TToast* a, const TToast* b) { return a->m_sequence < b->m_sequence; });
  return toasts;
}

TToast::TToast(QWidget* window, Options options) : QWidget(window), m_options(std::move(options)) {
  // One counter serves all windows; only the order of the numbers matters.
  static quint64 sequence = 0;
  m_sequence = ++sequence;
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(12);
  const QColor fg = m_options.foregroundColor;
  auto* icon = toastKindIcon(m_options.kind).build(fg, 22, this);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  m_title = new TText(asTranslatable(m_options.title), TText::role(&TTextTheme::bodyMedium),
                      [fg](const TThemeData&) { return fg; }, this);
  m_title->setWordWrap(true);
  row->addWidget(m_title, 1, Qt::AlignVCenter);
  m_close = new TIconButton(TIcon::close, TGeneralStrings::close, 18, 7, this);
  m_close->setColorOf([fg](const QWidget*) { return fg; });
  row->addWidget(m_close, 0, Qt::AlignVCenter);
  connect(m_close, &QAbstractButton::clicked, this, &TToast::dismiss);

  m_remainingMs = m_options.durationMs;
  m_timer = new TTimer(this);
  m_timer->setSingleShot(true);
  connect(m_timer, &TTimer::timeout, this, [this] { finish(TimerState::finished); });
  m_timer->start(m_remainingMs);
}

QSize TToast::sizeHint() const {
  const int available = parentWidget() ? parentWidget()->width() - 32 : kMaximumWidth;
  // Leaves 32 of the window's width free, but the limit doesn't drop below 200 for a narrow
  // window.
  const int width = qMin(kMaximumWidth, qMax(200, available));
  // Around the title go margins of 16 and 8, the icon's 22, two gaps of 12 and 32 for the close
  // button, 102 in all: a title 150 wide asks for 252.
  const int natural = qMin(width, m_title->naturalWidth() + 16 + 22 + 12 + 12 + 32 + 8);
  const int height = layout()->heightForWidth(natural);
  return {natural, qMax(48, height)};
}

void TToast::relayout(QWidget* window) {
  int bottom = window->height() - kToastBottomMargin;
  // Above a snack bar on screen.
  if (TSnackbar* snackbar = TMessageSnackbar::current(window); snackbar && snackbar->isVisible()) {
    bottom -= snackbar->height();
  }
  const QList<TToast*> toasts = toastsOver(window);
  // Works upwards from the newest. In a window 600 high without a snack bar, two toasts 48 high
  // get their tops at 528 and 472.
  for (auto it = toasts.crbegin(); it != toasts.crend(); ++it) {
    TToast* t = *it;
    const QSize size = t->sizeHint();
    t->setGeometry((window->width() - size.width()) / 2, bottom - size.height(), size.width(), size.height());
    t->raise();
    bottom -= size.height() + kToastSpacing;
  }
}

void TToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kToastRadius, kToastRadius);
  p.fillPath(path, m_options.backgroundColor);
}

void TToast::enterEvent(QEnterEvent* event) {
  pauseTimer();
  QWidget::enterEvent(event);
}

void TToast::leaveEvent(QEvent* event) {
  resumeTimer();
  QWidget::leaveEvent(event);
}

void TToast::pauseTimer() {
  if (m_state != TimerState::running) return;
  // Keeps what is left, so resumeTimer() continues the countdown and doesn't restart it.
  m_remainingMs = qMax(0, m_timer->remainingTime());
  m_timer->stop();
  setTimerState(TimerState::paused);
}

void TToast::resumeTimer() {
  if (m_state != TimerState::paused) return;
  m_timer->start(m_remainingMs);
  setTimerState(TimerState::running);
}

void TToast::dismiss() { finish(TimerState::stopped); }

void TToast::finish(TimerState state) {
  // A toast ends once: a second dismiss() before the deletion does nothing.
  if (m_state == TimerState::stopped || m_state == TimerState::finished) return;
  m_timer->stop();
  // Must come before relayout(), which would otherwise still reserve a place for this toast.
  setTimerState(state);
  hide();
  if (QWidget* window = parentWidget()) relayout(window);
  // Deferred because finish() can run inside a signal from the toast's own timer or button.
  deleteLater();
}

void TToast::setTimerState(TimerState state) {
  if (m_state == state) return;
  m_state = state;
  emit timerStateChanged(state);
}
