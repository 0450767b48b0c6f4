/*
 * Sends made-up mouse events straight to one widget, a press on construction and then moves and a
 * release, keeping the pointer in global coordinates and mapping it into the widget anew for each
 * event.
 */
#include "support/pointer_drag.h"

#include <QApplication>
#include <QMouseEvent>

namespace {
quint64 pointerDragTime = 0;
}

TPointerDrag::TPointerDrag(QWidget* on, const QPointingDevice* device)
    : m_target(on), m_at(on->mapToGlobal(on->rect().center())),
      m_device(device ? device : QPointingDevice::primaryPointingDevice()) {
  send(QEvent::MouseButtonPress, Qt::LeftButton);
}

void TPointerDrag::moveBy(QPoint offset, int steps) {
  const QPoint from = m_at;
  for (int step = 1; step <= steps; ++step) {
    // Counted from the starting point, so rounding does not add up: an x offset of 10 in 4 steps
    // gives 3, 5, 8 and 10.
    m_at = from + offset * step / steps;
    send(QEvent::MouseMove, Qt::LeftButton);
  }
}

void TPointerDrag::release() { send(QEvent::MouseButtonRelease, Qt::NoButton); }

void TPointerDrag::send(QEvent::Type type, Qt::MouseButtons buttons) {
  if (!m_target) return;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(m_target->mapFromGlobal(m_at)), QPointF(m_at), button, buttons, Qt::NoModifier, m_device);
  // One counter serves all drags, so time stamps keep rising from one drag to the next.
  event.setTimestamp(++pointerDragTime);
  QApplication::sendEvent(m_target, &event);
}

void dragBy(QWidget* on, QPoint offset, const QPointingDevice* device) {
  TPointerDrag drag(on, device);
  drag.moveBy(offset);
  drag.release();
}
