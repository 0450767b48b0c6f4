/*
 * Turns a horizontal mouse drag into a panel width. Press records the pointer and the current
 * width, each move derives a clamped width from those two, and release reports the last one and
 * clears the drag.
 */
#include "uikit/widgets/resizable_divider.widget.h"
#include "uikit/widgets/draggable_scroll.h"

#include <QMouseEvent>

TResizableDivider::TResizableDivider(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setFixedWidth(kHandleWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setCursor(Qt::SizeHorCursor);
  TDraggableScrollBehavior::keepDrags(this);
  setAttribute(Qt::WA_TranslucentBackground);
}

void TResizableDivider::dragStart(double globalX) {
  m_startX = globalX;
  m_startWidth = m_options.width ? m_options.width() : 0.0;
  m_lastWidth.reset();
}

void TResizableDivider::dragUpdate(double globalX) {
  if (!m_startX || !m_startWidth) return;
  // Measured from the start of the drag, so clamping builds up no error. From width 400, moving 50
  // to the left gives 450 for a right panel; a left one gets 350, raised to 375.
  const double delta = globalX - *m_startX;
  double width = m_options.isRight ? *m_startWidth - delta : *m_startWidth + delta;
  // qMax keeps the upper bound from falling below the lower one, which qBound requires.
  width = qBound(m_options.minimumWidth, width, qMax(m_options.minimumWidth, m_options.maximumWidth));
  if (m_lastWidth && *m_lastWidth == width) return;
  m_lastWidth = width;
  if (m_options.onChanged) m_options.onChanged(width);
}

void TResizableDivider::dragEnd() {
  // A press and release that produced no width calls no onEnd.
  if (m_lastWidth && m_options.onEnd) m_options.onEnd(*m_lastWidth);
  m_startX.reset();
  m_startWidth.reset();
  m_lastWidth.reset();
}

void TResizableDivider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragStart(event->globalPosition().x());
  event->accept();
}

void TResizableDivider::mouseMoveEvent(QMouseEvent* event) {
  dragUpdate(event->globalPosition().x());
  event->accept();
}

void TResizableDivider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragEnd();
  event->accept();
}
