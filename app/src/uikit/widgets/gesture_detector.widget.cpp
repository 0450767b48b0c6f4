/*
 * Watches the child's events through a filter and turns a held press into repeated callbacks. A
 * press starts the single-shot m_delay, its timeout starts m_repeat, and each timeout of that
 * calls m_onRepeat until cancel() stops both timers.
 */
#include "uikit/widgets/gesture_detector.widget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/utils/timer.h"

TGestureDetector::TGestureDetector(QWidget* child, std::function<void()> onRepeat, int initialDelayMs,
                                   int repeatIntervalMs, QWidget* parent)
    : QWidget(parent), m_child(child), m_onRepeat(std::move(onRepeat)), m_initialDelayMs(initialDelayMs),
      m_repeatIntervalMs(repeatIntervalMs), m_delay(new TTimer(this)), m_repeat(new TTimer(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  setFocusProxy(child);
  setSizePolicy(child->sizePolicy());
  child->installEventFilter(this);
  m_delay->setSingleShot(true);
  connect(m_delay, &TTimer::timeout, this, [this] { m_repeat->start(m_repeatIntervalMs); });
  connect(m_repeat, &TTimer::timeout, this, [this] {
    if (m_onRepeat) m_onRepeat();
  });
}

// Also true during the initial delay, before any repeat has been made.
bool TGestureDetector::isRepeating() const { return m_delay->isActive() || m_repeat->isActive(); }

void TGestureDetector::pressed() {
  // A second press starts the wait afresh instead of adding to a running repeat.
  cancel();
  m_delay->start(m_initialDelayMs);
}

void TGestureDetector::cancel() {
  m_delay->stop();
  m_repeat->stop();
}

bool TGestureDetector::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_child) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_child->isEnabled()) pressed();
      break;
    case QEvent::MouseButtonRelease:
    // After these the child may never see the release, and the repeats would go on without end.
    case QEvent::Hide:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
      cancel();
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // A held key sends further presses and releases marked as auto-repeat; counting them would
      // restart the delay again and again.
      if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) pressed();
      break;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) cancel();
      break;
    }
    default: break;
  }
  // The event always goes on to the child, so its own click still works.
  return false;
}
