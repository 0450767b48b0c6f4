/*
 * Turns Qt's input events into hover and focus flags, which interaction() ranks into the one state
 * that subclasses paint. Handlers pass their events on to QAbstractButton, so its own press and
 * click logic stays in force, except for a first Enter press, which is used up here.
 */
#include "uikit/widgets/interactive_button.h"

#include <QFocusEvent>
#include <QKeyEvent>

TInteractiveButton::TInteractiveButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

TWidgetTheme::TInteraction TInteractiveButton::interaction() const {
  // Checked first, so a hover flag still set on a disabled button shows nothing.
  if (!isEnabled()) return TWidgetTheme::TInteraction::none;
  if (isDown()) return TWidgetTheme::TInteraction::pressed;
  if (hasKeyboardFocus()) return TWidgetTheme::TInteraction::focused;
  if (m_hovered) return TWidgetTheme::TInteraction::hovered;
  return TWidgetTheme::TInteraction::none;
}

void TInteractiveButton::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is left out so that holding Enter clicks once; animateClick() shows the button
  // down for a moment before it clicks.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void TInteractiveButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TInteractiveButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TInteractiveButton::focusInEvent(QFocusEvent* event) {
  // Focus by mouse, or by the window becoming active again, sets this to false and shows no ring.
  m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                    event->reason() == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
  update();
}

void TInteractiveButton::focusOutEvent(QFocusEvent* event) {
  m_keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
  update();
}

void TInteractiveButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QAbstractButton::changeEvent(event);
}
