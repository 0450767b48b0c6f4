// A dropdown's list stays inside its window, however low the dropdown sits and however long the list is (a
// month list in a small window scrolls instead of running past the window's edge); every entry is indented
// alike.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "support/test_support.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "widgets_fixture.h"

namespace {

TEST(DropdownPopup, TheListStaysInsideTheWindow) {
  widgetsDesign();
  QList<TDropdownItem> months;
  for (int m = 1; m <= 12; ++m) months.append({m, asTranslatable(QStringLiteral("Month %1").arg(m))});
  for (const int top : {10, 150, 260}) {
    QWidget window;
    window.setGeometry(100, 100, 420, 320);
    auto* dropdown = new TDropdownButton({.items = months, .value = 12}, &window);
    dropdown->setGeometry(20, top, 200, 40);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && dropdown->isVisible(); }, "the window"));
    dropdown->showPopup();
    QWidget* popup = dropdown->view()->window();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, "the list"));
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_TRUE(area.contains(popup->geometry())) << top << ": " << popup->geometry().y() << "+" << popup->height();
    EXPECT_NE(qobject_cast<QStyledItemDelegate*>(dropdown->view()->itemDelegate()), nullptr);
    dropdown->hidePopup();
  }
}

}  // namespace
