// Where popups go. Menus, drop-down lists and tooltips are windows of their own, which Qt keeps inside the
// screen only: in a window smaller than the screen they ran past its edges and were cut off. Every popup is
// placed by one rule, inside the window it belongs to.
//
//   TPopupPlacement::setAnchor(menu, button);  // before it shows: the menu flips around the button
//   menu->popup(button->mapToGlobal(QPoint(0, button->height())));
#pragma once

#include <QObject>
#include <QRect>

class QWidget;

// The place of a popup of `size` that belongs to `anchor` (a rectangle, or a point as an empty one), all in
// the same coordinates: below the anchor and starting at its left edge; above it when there is no room below
// but there is above; ending at its right edge when there is no room to the right; shifted in from the edges
// of `bounds` when neither side has room, and never larger than `bounds`.
QRect placePopup(const QRect& anchor, const QSize& size, const QRect& bounds);

class TPopupPlacement : public QObject {
  Q_OBJECT
 public:
  // On the application, once; later calls do nothing. The root installs it; popups of the widget kit do too.
  // From then on every popup and tooltip that shows or moves is placed by placePopup inside its window.
  static void install();
  // What a popup belongs to (global coordinates; a point as an empty rectangle), for the next time it shows;
  // without one the popup's own place, as Qt chose it, is the anchor.
  static void setAnchor(QWidget* popup, const QRect& globalAnchor);
  static void setAnchor(QWidget* popup, const QWidget* anchor);
  // The area, in global coordinates, that the popups of `owner` stay inside: its window, as far as it lies on
  // its screen.
  static QRect boundsFor(const QWidget* owner);
  // Places a shown popup or tooltip now; false when it is not one or belongs to no window.
  static bool place(QWidget* popup);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool m_placing = false;
};
