// Lists scroll by dragging with every kind of pointer, and a list pulled past its top (or F5) refreshes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "support/pointer_drag.h"
#include "support/test_support.h"
#include "uikit/widgets/draggable_scroll.h"
#include "uikit/widgets/refresh_indicator.widget.h"
#include "widgets_fixture.h"

namespace {

// Forty rows of 50 in a list 300 high, under a refresh indicator whose refresh lasts until the test ends it.
struct TPullList {
  explicit TPullList(int rowCount = 40) {
    TDraggableScrollBehavior::install();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    area = new QScrollArea(window.get());
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < rowCount; ++i) {
      auto* row = new QPushButton(QString::number(i));
      row->setFixedHeight(50);
      QObject::connect(row, &QPushButton::clicked, [this] { ++clicks; });
      column->addWidget(row);
      rows << row;
    }
    column->addStretch();
    area->setWidget(content);
    layout->addWidget(area);
    indicator = new TRefreshIndicator(window.get(), [this] {
      ++refreshes;
      pending = std::make_shared<QPromise<void>>();
      pending->start();
      return pending->future();
    });
    QApplication::processEvents();
  }

  QScrollBar* bar() const { return area->verticalScrollBar(); }
  QWidget* content() const { return area->widget(); }

  void wheel(QPoint pixels, Qt::ScrollPhase phase) {
    QWidget* at = rows.isEmpty() ? content() : rows.first();
    const QPointF local = at->rect().center();
    QWheelEvent event(local, at->mapToGlobal(local), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(at, &event);
  }

  std::unique_ptr<QWidget> window = makeWindow(QSize(400, 300));
  QScrollArea* area;
  QList<QPushButton*> rows;
  TRefreshIndicator* indicator;
  std::shared_ptr<QPromise<void>> pending;
  int clicks = 0;
  int refreshes = 0;
};

TEST(DraggableScroll, EveryPointerKindDragsAListAndTheDragIsNoClick) {
  const QPointingDevice touchpad("pad", 901, QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
                                 QInputDevice::Capability::Position, 1, 3);
  const QPointingDevice pen("pen", 902, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position, 1, 1);
  const QPointingDevice finger("screen", 903, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
                               QInputDevice::Capability::Position, 10, 0);
  for (const QPointingDevice* device : {QPointingDevice::primaryPointingDevice(), &touchpad, &pen, &finger}) {
    SCOPED_TRACE(device->name().toStdString());
    TPullList list;
    dragBy(list.rows[3], QPoint(0, -120), device);
    EXPECT_EQ(list.bar()->value(), 120);
    EXPECT_EQ(list.clicks, 0);
    EXPECT_EQ(list.refreshes, 0);
    // Back down past the top: the list stops at its top and the rest pulls (not far enough to refresh).
    dragBy(list.rows[5], QPoint(0, 150), device);
    EXPECT_EQ(list.bar()->value(), 0);
    EXPECT_EQ(list.refreshes, 0);
    EXPECT_EQ(list.clicks, 0);
  }
}

TEST(DraggableScroll, PressesThatDoNotMoveFarStayClicks) {
  TPullList list;
  dragBy(list.rows[2], QPoint(0, 0));
  EXPECT_EQ(list.clicks, 1);
  // A tremble under the drag distance is still a click, and scrolls nothing.
  dragBy(list.rows[2], QPoint(0, -(QApplication::startDragDistance() - 1) / 2));
  EXPECT_EQ(list.clicks, 2);
  EXPECT_EQ(list.bar()->value(), 0);
  // Sideways along a list that cannot move sideways: the press stays the button's, so letting go on it clicks.
  dragBy(list.rows[2], QPoint(3 * QApplication::startDragDistance(), 0));
  EXPECT_EQ(list.bar()->value(), 0);
  EXPECT_EQ(list.clicks, 3);
}

TEST(DraggableScroll, WidgetsThatKeepTheirDragsDoNotScroll) {
  TPullList list;
  TDraggableScrollBehavior::keepDrags(list.rows[1]);
  dragBy(list.rows[1], QPoint(0, -120));
  EXPECT_EQ(list.bar()->value(), 0);
  // A text field selects with its drags.
  auto* field = new QLineEdit(QStringLiteral("some text to select"));
  list.content()->layout()->addWidget(field);
  QApplication::processEvents();
  dragBy(field, QPoint(0, -120));
  EXPECT_EQ(list.bar()->value(), 0);
}

TEST(PullToRefresh, PulledFarEnoughItRefreshesOnceAndShowsUntilTheRefreshEnds) {
  TPullList list;
  TPointerDrag pull(list.rows[1]);
  pull.moveBy(QPoint(0, 200));
  EXPECT_EQ(list.indicator->pullExtent(), TRefreshIndicator::kMaxPull);
  EXPECT_TRUE(list.indicator->isVisible());
  EXPECT_EQ(list.bar()->value(), 0);
  pull.release();
  EXPECT_EQ(list.refreshes, 1);
  EXPECT_TRUE(list.indicator->isRefreshing());
  EXPECT_TRUE(list.indicator->isVisible());
  EXPECT_EQ(list.clicks, 0);
  // Pulled again while it runs: no second refresh.
  dragBy(list.rows[1], QPoint(0, 200));
  EXPECT_EQ(list.refreshes, 1);
  list.pending->finish();
  waitUntil([&] { return !list.indicator->isRefreshing(); }, "the refresh to end");
  EXPECT_FALSE(list.indicator->isVisible());
}

TEST(PullToRefresh, APullBelowTheTriggerOrPushedBackGoesBackWithoutRefreshing) {
  TPullList list;
  dragBy(list.rows[1], QPoint(0, TRefreshIndicator::kTriggerDistance - 10));
  EXPECT_EQ(list.refreshes, 0);
  EXPECT_EQ(list.indicator->pullExtent(), 0);
  EXPECT_FALSE(list.indicator->isVisible());
  // Pulled 60, then pushed up 100: the pull goes back first, the list then moves by the rest.
  TPointerDrag pull(list.rows[1]);
  pull.moveBy(QPoint(0, 60));
  EXPECT_EQ(list.indicator->pullExtent(), 60);
  pull.moveBy(QPoint(0, -100), 1);
  EXPECT_EQ(list.indicator->pullExtent(), 0);
  EXPECT_EQ(list.bar()->value(), 40);
  pull.release();
  EXPECT_EQ(list.refreshes, 0);
}

TEST(PullToRefresh, AListScrolledDownComesToItsTopBeforeItPulls) {
  TPullList list;
  list.bar()->setValue(100);
  dragBy(list.rows[5], QPoint(0, 200));
  EXPECT_EQ(list.bar()->value(), 0);
  EXPECT_EQ(list.refreshes, 1);  // 100 of the 200 pulled
}

TEST(PullToRefresh, ContentThatCannotScrollCanStillBePulled) {
  TPullList list(2);
  ASSERT_EQ(list.bar()->maximum(), 0);
  dragBy(list.rows[0], QPoint(0, 120));
  EXPECT_EQ(list.refreshes, 1);
  EXPECT_EQ(list.clicks, 0);
  // Pulled up, nothing moves and the press stays a click.
  list.pending->finish();
  waitUntil([&] { return !list.indicator->isRefreshing(); }, "the refresh to end");
  dragBy(list.rows[0], QPoint(0, -120));
  EXPECT_EQ(list.refreshes, 1);
}

TEST(PullToRefresh, ATouchpadScrollPastTheTopPullsAndAWheelNever) {
  TPullList list;
  list.wheel(QPoint(0, 50), Qt::ScrollBegin);
  list.wheel(QPoint(0, 50), Qt::ScrollUpdate);
  EXPECT_EQ(list.indicator->pullExtent(), 100);
  list.wheel(QPoint(), Qt::ScrollEnd);
  EXPECT_EQ(list.refreshes, 1);
  list.pending->finish();
  waitUntil([&] { return !list.indicator->isRefreshing(); }, "the refresh to end");
  // A mouse wheel has no end to let go at.
  list.wheel(QPoint(0, 120), Qt::NoScrollPhase);
  EXPECT_EQ(list.indicator->pullExtent(), 0);
  EXPECT_EQ(list.refreshes, 1);
}

TEST(PullToRefresh, F5RefreshesTheShownListOnly) {
  TPullList list;
  list.window->activateWindow();
  QApplication::setActiveWindow(list.window.get());
  tapKey(list.rows[0], Qt::Key_F5);
  EXPECT_EQ(list.refreshes, 1);
  EXPECT_TRUE(list.indicator->isVisible());
  tapKey(list.rows[0], Qt::Key_F5);  // while it runs
  EXPECT_EQ(list.refreshes, 1);
  list.pending->finish();
  waitUntil([&] { return !list.indicator->isRefreshing(); }, "the refresh to end");
  // A disabled indicator (a list still loading) neither refreshes nor pulls.
  list.indicator->setEnabled(false);
  tapKey(list.rows[0], Qt::Key_F5);
  dragBy(list.rows[0], QPoint(0, 200));
  EXPECT_EQ(list.refreshes, 1);
}

}  // namespace
