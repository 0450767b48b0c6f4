// Popups (menus, drop-down lists, tooltips) stay inside the window that opened them, flipped or shifted at
// its edges, whatever the window's size; the rule itself as a table, and menus and tooltips opened near a
// small window's corner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "support/test_support.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/popup_placement.h"
#include "widgets_fixture.h"

namespace {

// A window at (100, 50), 400 x 300; a popup of 200 x 150 unless a case says otherwise; anchors are buttons
// of 40 x 40, or a point (a tooltip's).
TEST(PopupPlacement, TheRuleKeepsPopupsInsideFlippingOrShiftingAtTheEdges) {
  const QRect window(100, 50, 400, 300);
  const QSize menu(200, 150);
  struct Case {
    const char* what;
    QRect anchor;
    QSize size;
    QRect expected;
  } cases[] = {
      {"top left: below, from the anchor's left edge", {110, 60, 40, 40}, menu, {110, 100, 200, 150}},
      {"top edge", {280, 50, 40, 40}, menu, {280, 90, 200, 150}},
      {"top right: ends at the anchor's right edge", {450, 60, 40, 40}, menu, {290, 100, 200, 150}},
      {"left edge", {100, 150, 40, 40}, menu, {100, 190, 200, 150}},
      {"right edge", {460, 150, 40, 40}, menu, {300, 190, 200, 150}},
      {"bottom left: above", {110, 300, 40, 40}, menu, {110, 150, 200, 150}},
      {"bottom edge", {280, 310, 40, 40}, menu, {280, 160, 200, 150}},
      {"bottom right: above and ending at the right edge", {450, 300, 40, 40}, menu, {290, 150, 200, 150}},
      {"taller than the room above and below: shifted up from the bottom", {110, 150, 40, 40}, {200, 200},
       {110, 150, 200, 200}},
      {"wider than the room on either side: shifted in from the left", {280, 150, 40, 40}, {350, 100},
       {100, 190, 350, 100}},
      {"larger than the window: the whole window", {280, 150, 40, 40}, {500, 400}, {100, 50, 400, 300}},
      {"a point near the bottom right corner", {QPoint(490, 340), QSize(0, 0)}, {120, 30}, {370, 310, 120, 30}},
      {"a point outside the window", {QPoint(20, 500), QSize(0, 0)}, {120, 30}, {100, 320, 120, 30}},
  };
  for (const Case& c : cases) {
    const QRect placed = placePopup(c.anchor, c.size, window);
    EXPECT_EQ(placed, c.expected) << c.what;
    EXPECT_TRUE(window.contains(placed)) << c.what;
  }
}

// A window smaller than the screen, with a button in its bottom right corner.
struct TPopupWindow {
  TPopupWindow() {
    widgetsDesign();
    TPopupPlacement::install();
    window.setGeometry(100, 100, 300, 260);
    button = new QWidget(&window);
    button->setGeometry(250, 210, 40, 40);
    window.show();
    waitUntil([&] { return window.isVisible(); }, "the window");
  }
  QRect area() const { return {window.mapToGlobal(QPoint(0, 0)), window.size()}; }

  QWidget window;
  QWidget* button = nullptr;
};

TEST(PopupPlacement, AMenuAtTheWindowsCornerOpensInsideIt) {
  TPopupWindow w;
  TPopupMenu menu(w.button);
  for (int i = 0; i < 3; ++i)
    menu.addAction(new TPopupMenuItem({.leading = TIcon::orbs, .label = TGeneralStrings::show_info}, &menu));
  menu.openBelow(w.button);
  ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }, "the menu"));
  const QRect anchor(w.button->mapToGlobal(QPoint(0, 0)), w.button->size());
  EXPECT_TRUE(w.area().contains(menu.geometry())) << "menu at " << menu.x() << "," << menu.y();
  EXPECT_EQ(menu.geometry().bottom(), anchor.top() - 1) << "flipped above the button";
  EXPECT_EQ(menu.geometry().right(), anchor.right()) << "ending at the button's right edge";
  menu.close();
}

TEST(PopupPlacement, ATooltipAtTheWindowsCornerStaysInsideIt) {
  TPopupWindow w;
  QToolTip::showText(w.button->mapToGlobal(QPoint(35, 35)), QStringLiteral("A tooltip a good deal wider than the room"),
                     w.button);
  QWidget* tip = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->windowType() == Qt::ToolTip && top->isVisible()) tip = top;
        return tip != nullptr;
      },
      "the tooltip"));
  EXPECT_TRUE(w.area().contains(tip->geometry())) << "tooltip at " << tip->x() << "," << tip->y();
  QToolTip::hideText();
}

}  // namespace
