/*
 * Checks how the layout widgets turn drags and window widths into sizes, paddings and a choice of
 * layout. The divider is driven either directly through its drag methods or with mouse events, and
 * its callbacks record every reported width. The responsive widgets and the page layout share a
 * ScreenNotifier: the test sets its constraints and the widgets holding its pointer follow, so it
 * is declared before them.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "uikit/screen/screen.notifier.h"
#include "support/test_support.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/resizable_divider.widget.h"
#include "uikit/widgets/responsive.widget.h"
#include "widgets_fixture.h"

namespace {

// Records what the divider reports. The width callback keeps returning 500 because reports are not
// written back, so expected widths are counted from 500. The divider is declared last since its
// callbacks use the other fields, and they capture this, so a Drag must stay where it was built.
struct Drag {
  double width = 500;
  QList<double> changes;
  QList<double> ends;
  TResizableDivider divider;
  explicit Drag(bool isRight)
      : divider({.isRight = isRight,
                 .maximumWidth = 800,
                 .width = [this] { return width; },
                 .onChanged = [this](double w) { changes << w; },
                 .onEnd = [this](double w) { ends << w; }}) {}
};

// The width is the starting 500 plus the distance from the drag's start at 100, then clamped: 150
// gives 550, -100 gives 300 and so 375, 400 gives exactly 800, and 500 gives 900 and so 800 again.
// A width equal to the last reported one is not repeated, and the end reports the last width once.
TEST(ResizableDivider, ClampsToMinimumAndMaximumAndReportsEachWidthOnce) {
  Drag drag(false);
  drag.divider.dragStart(100);
  for (double x : {150.0, 150.0, -100.0, -300.0, 400.0, 500.0}) drag.divider.dragUpdate(x);
  drag.divider.dragEnd();
  // +50, the same again (nothing), -200 then beyond the minimum (375 once), beyond the maximum (800 once).
  EXPECT_EQ(drag.changes, (QList<double>{550, 375, 800}));
  EXPECT_EQ(drag.ends, QList<double>{800});
  EXPECT_FALSE(drag.divider.isDragging());
  drag.divider.dragUpdate(900);  // after the end nothing is reported
  EXPECT_EQ(drag.changes.size(), 3);
}

// A panel on the right has its divider on its left edge, so the distance is subtracted: 500 - 60 =
// 440.
TEST(ResizableDivider, RightPanelNarrowsWhenDraggedRight) {
  Drag drag(true);
  drag.divider.dragStart(100);
  drag.divider.dragUpdate(160);
  drag.divider.dragEnd();
  EXPECT_EQ(drag.changes, QList<double>{440});
  EXPECT_EQ(drag.ends, QList<double>{440});
}

TEST(ResizableDivider, PressAndReleaseWithoutMovingReportNothing) {
  auto window = makeWindow(QSize(400, 300));
  Drag drag(false);
  drag.divider.setParent(window.get());
  drag.divider.setGeometry(100, 0, TResizableDivider::kHandleWidth, 300);
  // setParent() hides a widget, so it is shown again explicitly.
  drag.divider.show();
  EXPECT_EQ(drag.divider.cursor().shape(), Qt::SizeHorCursor);
  click(&drag.divider, QPoint(3, 50));
  EXPECT_TRUE(drag.changes.isEmpty());
  EXPECT_TRUE(drag.ends.isEmpty());
  // A real drag with the mouse.
  press(&drag.divider, QPoint(3, 50));
  // From 3 to 33 is 30 pixels to the right, so 500 becomes 530.
  moveTo(&drag.divider, QPoint(33, 50));
  release(&drag.divider, QPoint(33, 50));
  EXPECT_EQ(drag.changes, QList<double>{530});
  EXPECT_EQ(drag.ends, QList<double>{530});
  // The divider is a member of drag and not a heap object, so it must not be a child when the
  // window is destroyed, because a QWidget deletes its children.
  drag.divider.setParent(nullptr);
}

// TResponsiveScreen builds its layout on demand, while TResponsive picks between two ready
// widgets. Without a tablet builder, a width of 700 falls back to the mobile layout.
TEST(Responsive, ScreenClassesChooseTheLayout) {
  widgetsDesign();
  ScreenNotifier screen;
  QList<QSize> built;
  auto builder = [&](const char* name) {
    return [&built, name](QSize constraints) {
      built << constraints;
      auto* w = new QWidget();
      w->setObjectName(QString::fromLatin1(name));
      return w;
    };
  };
  TResponsiveScreen withoutTablet(builder("mobile"), {}, builder("desktop"), &screen);
  auto* mobile = new QWidget();
  auto* desktop = new QWidget();
  TResponsive responsive(mobile, desktop, &screen);

  struct Case {
    int width;
    const char* shown;
    bool responsiveDesktop;
  } cases[] = {{1000, "desktop", true}, {800, "desktop", true}, {700, "mobile", false}, {450, "mobile", false}};
  for (const Case& c : cases) {
    screen.setConstraints(QSize(c.width, 700));
    QApplication::processEvents();
    EXPECT_EQ(withoutTablet.shown()->objectName(), c.shown) << c.width;
    EXPECT_EQ(responsive.shown(), c.responsiveDesktop ? desktop : mobile) << c.width;
    // The builder receives the new size even when the class stays the same, as between 1000 and
    // 800.
    EXPECT_EQ(built.last(), QSize(c.width, 700));
  }

  TResponsiveScreen withTablet(builder("mobile"), builder("tablet"), builder("desktop"), &screen);
  screen.setConstraints(QSize(700, 700));
  EXPECT_EQ(withTablet.shown()->objectName(), "tablet");

  // Narrower than 300: the mobile layout, 300 wide, in a scroll view with a horizontal bar.
  screen.setConstraints(QSize(250, 700));
  auto* scrolling = qobject_cast<TScrollableScreen*>(withTablet.shown());
  ASSERT_NE(scrolling, nullptr);
  EXPECT_EQ(scrolling->child()->objectName(), "mobile");
  // The view is 250 wide and its content 300, so the horizontal bar must have a range to scroll.
  withTablet.resize(250, 500);
  withTablet.show();
  QApplication::processEvents();
  EXPECT_EQ(scrolling->child()->width(), 300);
  EXPECT_EQ(scrolling->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_GT(scrolling->horizontalScrollBar()->maximum(), 0);
}

// The cases sit on both sides of each limit, and each lower limit belongs to its class: desktop
// from 800, tablet from 600, small from 300. Below 300 no flag is set.
TEST(ScreenState, WidthsGiveTheClass) {
  struct Case {
    int width;
    bool desktop, tablet, small;
  } cases[] = {{1200, true, false, false}, {800, true, false, false}, {799, false, true, false}, {600, false, true, false},
               {599, false, false, true},  {300, false, false, true}, {299, false, false, false}};
  for (const Case& c : cases) {
    const TScreenState s = TScreenState::fromConstraints(QSize(c.width, 500));
    EXPECT_EQ(s.isDesktop, c.desktop) << c.width;
    EXPECT_EQ(s.isTablet, c.tablet) << c.width;
    EXPECT_EQ(s.isSmall, c.small) << c.width;
  }
  // Before the first layout: no class, and constraints of 0 x 0 (not Qt's invalid -1 x -1).
  EXPECT_EQ(ScreenNotifier().state(), (TScreenState{false, false, false, QSize(0, 0)}));
}

// A title or header actions alone are enough for a header. With a title the top padding starts
// from 12 instead of 16, and the extra padding is added per side: 32+1, 12+2, 32+3 and 16+4.
TEST(PageCard, HeaderAndPadding) {
  widgetsDesign();
  TPageCard plain({.content = new QWidget()});
  EXPECT_FALSE(plain.hasHeader());
  EXPECT_EQ(plain.effectivePadding(), QMargins(32, 16, 32, 16));
  TPageCard titled({.title = TTranslatable(asTranslatable("Orbs")), .content = new QWidget(), .extraPadding = QMargins(1, 2, 3, 4)});
  EXPECT_TRUE(titled.hasHeader());
  EXPECT_EQ(titled.effectivePadding(), QMargins(33, 14, 35, 20));
  auto* action = new QWidget();
  action->setFixedSize(24, 24);
  TPageCard actionsOnly({.content = new QWidget(), .headerActions = {action}});
  ASSERT_TRUE(actionsOnly.hasHeader());
  actionsOnly.resize(400, 200);
  actionsOnly.show();
  QApplication::processEvents();
  // QRect::right() is left + width - 1, hence the extra 1 after the 16 pixels of padding.
  EXPECT_EQ(action->geometry().right(), 400 - 16 - 1);  // pushed to the right edge
}

// The gap grows to 24 only for a titled page on a desktop width; before the screen has a class,
// the titled page has 12 as well.
TEST(PageLayout, TopGapFollowsTheScreen) {
  widgetsDesign();
  ScreenNotifier screen;
  TPageLayout titled({.title = TTranslatable(asTranslatable("Settings")), .column = new TPageCardColumn({}), .screen = &screen});
  TPageLayout untitled({.column = new TPageCardColumn({}), .screen = &screen});
  EXPECT_EQ(titled.topGap(), 12);
  screen.setConstraints(QSize(1000, 600));
  EXPECT_EQ(titled.topGap(), 24);
  EXPECT_EQ(untitled.topGap(), 12);
}

TEST(AppScaffold, SecondaryPagesGoBackThroughTheirCallback) {
  widgetsDesign();
  int backs = 0;
  TAppScaffold secondary({.primary = false, .title = asTranslatable("Edit"), .body = new QWidget(), .onBack = [&] { ++backs; }});
  // Stops the test here if there is no back button, since the click below needs one.
  ASSERT_NE(secondary.appBar()->leading(), nullptr);
  click(secondary.appBar()->leading());
  EXPECT_EQ(backs, 1);
  TAppScaffold primary({.title = asTranslatable("Horoscopes"), .subtitle = asTranslatable("All"), .body = new QWidget()});
  EXPECT_EQ(primary.appBar()->leading(), nullptr);
}

}  // namespace
