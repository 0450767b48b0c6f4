/*
 * Lets a left-button drag scroll the area under it and pull a refresh indicator at the top,
 * through an event filter on the whole application. A press only notes the widget and the place.
 * Once the pointer has gone the platform's drag distance, a move picks the axis, the area and the
 * indicator, and makes the pressed widget let go. From then on each move is shared out between
 * indicator and scroll bar until the release ends the drag. Touchpad scrolling takes a path of its
 * own, which moves only the indicator and keeps its own state.
 */
#include "uikit/widgets/draggable_scroll.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include "uikit/widgets/refresh_indicator.widget.h"

namespace {

constexpr char kDraggableKeepsDrags[] = "meridovaKeepsDrags";

// Widgets whose drags mean something else: editing, sliding, choosing, their own panning.
bool draggableKeepsDrags(const QWidget* target) {
  // The parents count too, because a press often lands on an inner child such as a viewport. A
  // mark set with keepDrags therefore covers everything inside that widget.
  for (const QWidget* w = target; w; w = w->parentWidget()) {
    if (w->property(kDraggableKeepsDrags).toBool() || qobject_cast<const QAbstractSlider*>(w) ||
        qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w))
      return true;
    // An item view keeps its drags only while its items can be dragged; other lists can be
    // scrolled by dragging.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->dragEnabled()) return true;
    if (w->isWindow()) break;
  }
  return false;
}

QScrollBar* draggableBar(QAbstractScrollArea* area, Qt::Orientation axis) {
  return axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// The nearest scroll area around the target (inside its viewport, not on a scroll bar) that can move along
// the axis.
QAbstractScrollArea* draggableAreaFor(QWidget* target, Qt::Orientation axis) {
  for (QWidget* w = target; w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      QWidget* viewport = area->viewport();
      const QScrollBar* bar = draggableBar(area, axis);
      // An area whose content fits has an empty range and is passed over, so a drag on a short
      // inner list moves the outer page.
      if ((viewport == target || viewport->isAncestorOf(target)) && bar->maximum() > bar->minimum()) return area;
    }
    if (w->isWindow()) break;
  }
  return nullptr;
}

TRefreshIndicator* draggableIndicatorFor(QWidget* target) {
  for (QWidget* w = target; w; w = w->parentWidget()) {
    if (TRefreshIndicator* indicator = TRefreshIndicator::of(w); indicator && indicator->isEnabled()) return indicator;
    if (w->isWindow()) break;
  }
  return nullptr;
}

bool draggableAtTop(QAbstractScrollArea* area) {
  // Having no scroll area counts as being at the top, so content too short to scroll can still be
  // pulled.
  return !area || area->verticalScrollBar()->value() <= area->verticalScrollBar()->minimum();
}

}  // namespace

void TDraggableScrollBehavior::install() {
  // The pointer clears itself when the application deletes the filter, so repeated calls do
  // nothing while one is installed.
  static QPointer<TDraggableScrollBehavior> installed;
  if (installed || !qApp) return;
  installed = new TDraggableScrollBehavior;
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}

QSet<QInputDevice::DeviceType> TDraggableScrollBehavior::dragDevices() {
  return {QInputDevice::DeviceType::TouchScreen, QInputDevice::DeviceType::Mouse, QInputDevice::DeviceType::TouchPad,
          QInputDevice::DeviceType::Stylus,      QInputDevice::DeviceType::Airbrush, QInputDevice::DeviceType::Puck,
          QInputDevice::DeviceType::Unknown};
}

void TDraggableScrollBehavior::keepDrags(QWidget* widget) { widget->setProperty(kDraggableKeepsDrags, true); }

bool TDraggableScrollBehavior::eventFilter(QObject* watched, QEvent* event) {
  // Only as the widgets get them: the window's own copy goes on to the widgets unchanged.
  if (m_cancelling || !watched->isWidgetType()) return false;
  auto* target = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return pressed(target, static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return m_pressed || m_dragging ? moved(static_cast<QMouseEvent*>(event)) : false;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      // After a drag the real release is held back, as the widget was already sent one when the
      // drag began.
      if (released()) {
        event->accept();
        return true;
      }
      return false;
    case QEvent::Wheel:
      return wheeled(target, static_cast<QWheelEvent*>(event));
    default:
      return false;
  }
}

// The press itself is never held back, so a plain click still reaches the widget. Noting it only
// prepares for a drag that may follow.
bool TDraggableScrollBehavior::pressed(QWidget* target, QMouseEvent* event) {
  // The same press handed on to a parent: the deepest widget is the one pressed.
  if (m_pressed && event->timestamp() == m_pressTime) return false;
  reset();
  const QInputDevice* device = event->device();
  if (event->button() != Qt::LeftButton || (device && !dragDevices().contains(device->type()))) return false;
  if (draggableKeepsDrags(target)) return false;
  if (!draggableAreaFor(target, Qt::Vertical) && !draggableAreaFor(target, Qt::Horizontal) && !draggableIndicatorFor(target))
    return false;
  m_pressed = target;
  m_pressTime = event->timestamp();
  m_start = m_last = event->globalPosition().toPoint();
  return false;
}

bool TDraggableScrollBehavior::moved(QMouseEvent* event) {
  // A move without the left button means the release went unnoticed, so the old press is dropped.
  if (!(event->buttons() & Qt::LeftButton)) {
    reset();
    return false;
  }
  const QPoint position = event->globalPosition().toPoint();
  if (!m_dragging) {
    const QPoint moved = position - m_start;
    if (!m_pressed || moved.manhattanLength() < QApplication::startDragDistance()) return false;
    // A tie goes to vertical: a move of (6, -6) scrolls vertically, one of (10, 4) horizontally.
    m_axis = std::abs(moved.y()) >= std::abs(moved.x()) ? Qt::Vertical : Qt::Horizontal;
    m_area = draggableAreaFor(m_pressed, m_axis);
    m_indicator = m_axis == Qt::Vertical ? draggableIndicatorFor(m_pressed) : nullptr;
    // A downward pull at the top may start a drag even where nothing can scroll.
    const bool pulls = m_indicator && moved.y() > 0 && draggableAtTop(m_area);
    // With nothing to move along this axis the press is forgotten, and the widget goes on handling
    // it as usual.
    if (!m_area && !pulls) {
      reset();
      return false;
    }
    m_dragging = true;
    // The pressed widget lets go: a release far outside it is neither a click nor the end of a long press.
    const QPointF outside(-1e6, -1e6);
    QMouseEvent cancel(QEvent::MouseButtonRelease, outside, outside, Qt::LeftButton, Qt::NoButton, event->modifiers(),
                       event->pointingDevice());
    // The flag lets the made-up release through the filter. Without it, released would take it for
    // the end of the drag, and the widget would never see it.
    m_cancelling = true;
    QApplication::sendEvent(m_pressed, &cancel);
    m_cancelling = false;
    m_last = m_start;
  }
  // The first step counts from the press, so the distance needed to start the drag is not lost:
  // pressed at 100 and now at 112, the list moves by 12.
  const QPoint delta = position - m_last;
  m_last = position;
  int remaining = m_axis == Qt::Vertical ? delta.y() : delta.x();
  // Pushed back up, a pulled indicator goes back before the list moves.
  if (m_indicator && m_indicator->pullExtent() > 0 && remaining < 0) {
    // With the indicator pulled by 5 and a move of -12, 5 go to the indicator and the remaining -7
    // to the scroll bar.
    const int back = int(std::min<double>(-remaining, m_indicator->pullExtent()));
    m_indicator->pullBy(-back);
    remaining += back;
  }
  if (m_area) {
    QScrollBar* bar = draggableBar(m_area, m_axis);
    const int before = bar->value();
    bar->setValue(before - remaining);
    // The bar stops at its ends, and what it could not use stays in remaining. At value 10 with a
    // minimum of 0, a move of 30 scrolls 10 and leaves 20 for the indicator.
    remaining -= before - bar->value();
  }
  if (m_indicator && remaining > 0 && draggableAtTop(m_area)) m_indicator->pullBy(remaining);
  event->accept();
  return true;
}

bool TDraggableScrollBehavior::released() {
  const bool dragged = m_dragging;
  // Has to come before the reset, which forgets the indicator.
  if (dragged && m_indicator && m_indicator->pullExtent() > 0) m_indicator->releasePull();
  reset();
  return dragged;
}

bool TDraggableScrollBehavior::wheeled(QWidget* target, QWheelEvent* event) {
  // Only a touchpad's scroll has an end to let go at; a mouse wheel never pulls.
  if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::ScrollMomentum) {
    // Without a pull under way the end of the scroll belongs to the widget and passes on.
    if (!m_wheelIndicator) return false;
    if (m_wheelIndicator->pullExtent() > 0) m_wheelIndicator->releasePull();
    m_wheelIndicator = nullptr;
    event->accept();
    return true;
  }
  if (event->phase() != Qt::ScrollBegin && event->phase() != Qt::ScrollUpdate) return false;
  const int dy = event->pixelDelta().y();
  // While the indicator is out it takes movement in both directions, so scrolling back shrinks it
  // before the list moves again.
  if (m_wheelIndicator && m_wheelIndicator->pullExtent() > 0) {
    m_wheelIndicator->pullBy(dy);
    event->accept();
    return true;
  }
  // Only a downward scroll can start a pull; everything else is left to the widget.
  if (dy <= 0 || draggableKeepsDrags(target)) return false;
  TRefreshIndicator* indicator = draggableIndicatorFor(target);
  if (!indicator || !draggableAtTop(draggableAreaFor(target, Qt::Vertical))) return false;
  m_wheelIndicator = indicator;
  indicator->pullBy(dy);
  event->accept();
  return true;
}

// The touchpad's indicator is left alone here, since a press or release of the button does not end
// that gesture.
void TDraggableScrollBehavior::reset() {
  m_pressed = nullptr;
  m_dragging = false;
  m_area = nullptr;
  m_indicator = nullptr;
}
