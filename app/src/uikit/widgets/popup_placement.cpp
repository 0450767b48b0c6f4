#include "uikit/widgets/popup_placement.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

constexpr char kPopupAnchorProperty[] = "meridovaPopupAnchor";

bool isPopupWindow(const QWidget* widget) {
  if (!widget || !widget->isWindow()) return false;
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Popup || type == Qt::ToolTip;
}

// The window a popup belongs to: that of the widget that opened it, past any popup it opened from (a
// submenu belongs to its menu's window).
QWidget* popupOwnerWindow(const QWidget* popup) {
  QWidget* owner = popup->parentWidget();
  while (owner && isPopupWindow(owner->window())) owner = owner->window()->parentWidget();
  if (owner) return owner->window();
  QWidget* active = QApplication::activeWindow();
  return active && active != popup && !isPopupWindow(active) ? active : nullptr;
}

}  // namespace

QRect placePopup(const QRect& anchor, const QSize& size, const QRect& bounds) {
  const int anchorRight = anchor.left() + anchor.width();
  const int anchorBottom = anchor.top() + anchor.height();
  if (bounds.isEmpty()) return {QPoint(anchor.left(), anchorBottom), size};
  const int width = std::min(size.width(), bounds.width());
  const int height = std::min(size.height(), bounds.height());
  const int right = bounds.left() + bounds.width();
  const int bottom = bounds.top() + bounds.height();
  int x = anchor.left();
  if (x + width > right) x = anchorRight - width;
  x = std::clamp(x, bounds.left(), right - width);
  int y = anchorBottom;
  if (y + height > bottom && anchor.top() - height >= bounds.top()) y = anchor.top() - height;
  y = std::clamp(y, bounds.top(), bottom - height);
  return {x, y, width, height};
}

void TPopupPlacement::install() {
  static QPointer<TPopupPlacement> installed;
  if (installed || !qApp) return;
  installed = new TPopupPlacement;
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}

void TPopupPlacement::setAnchor(QWidget* popup, const QRect& globalAnchor) {
  popup->setProperty(kPopupAnchorProperty, globalAnchor);
}

void TPopupPlacement::setAnchor(QWidget* popup, const QWidget* anchor) {
  setAnchor(popup, QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
}

QRect TPopupPlacement::boundsFor(const QWidget* owner) {
  if (!owner) return {};
  const QWidget* window = owner->window();
  const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
  // A window partly off its screen: popups stay where they can be seen.
  const QScreen* screen = window->screen();
  const QRect visible = screen ? area & screen->availableGeometry() : area;
  return visible.isEmpty() ? area : visible;
}

bool TPopupPlacement::place(QWidget* popup) {
  if (!isPopupWindow(popup)) return false;
  const QRect bounds = boundsFor(popupOwnerWindow(popup));
  if (bounds.isEmpty()) return false;
  const QRect current = popup->geometry();
  const QVariant anchor = popup->property(kPopupAnchorProperty);
  // Without an anchor, the place Qt chose: a popup already inside stays where it is.
  const QRect placed = placePopup(anchor.isValid() ? anchor.toRect() : QRect(current.topLeft(), QSize(0, 0)),
                                  current.size(), bounds);
  if (placed != current) popup->setGeometry(placed);
  return true;
}

bool TPopupPlacement::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Hide) return false;
  if (m_placing || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!isPopupWindow(widget)) return false;
  if (type == QEvent::Hide) {
    // An anchor is for one showing: a popup shown again without one stays where Qt puts it.
    widget->setProperty(kPopupAnchorProperty, QVariant());
    return false;
  }
  // Moves and resizes of a shown popup: a tooltip following the pointer, a menu whose entries changed.
  if (type != QEvent::Show && !widget->isVisible()) return false;
  m_placing = true;
  place(widget);
  m_placing = false;
  return false;
}
