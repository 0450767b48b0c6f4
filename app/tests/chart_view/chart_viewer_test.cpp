// The chart viewer's zoom and pan bounds, and the weight pie's geometry.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "features/chart/ui/chart_viewer.widget.h"
#include "features/chart/ui/painters/weight_pie.painter.h"

TEST(ChartViewerBounds, AtZoomOneTheWheelDragsSidewaysUntilItsEdgeMeetsTheView) {
  const QSizeF view(1200, 800);
  const double side = 800;
  const auto clampedTo = [&](QPointF translation) {
    return clampViewerTransform({1, translation}, view, side).translation;
  };
  EXPECT_EQ(clampedTo({500, 0}), QPointF(200, 0));
  EXPECT_EQ(clampedTo({-500, 0}), QPointF(-200, 0));
  EXPECT_EQ(clampedTo({150, 90}), QPointF(150, 0));  // no room up or down
  EXPECT_EQ(clampedTo({0, -90}), QPointF(0, 0));

  // Zoomed in twice, the view travels over the whole enlarged content.
  const TViewerTransform zoomed = clampViewerTransform({2, {1000, 1000}}, view, side);
  EXPECT_EQ(zoomed.translation, QPointF(400, 0));
  EXPECT_EQ(clampViewerTransform({2, {-5000, -5000}}, view, side).translation, QPointF(-1600, -800));
}

TEST(ChartViewerBounds, ZoomStopsAtOneAndFourAndKeepsTheFocusInPlace) {
  const QSizeF view(600, 600);
  TViewerTransform t;
  for (int i = 0; i < 40; ++i) t = zoomViewerTransform(t, 1.25, {300, 300}, view, 600);
  EXPECT_DOUBLE_EQ(t.scale, 4);
  for (int i = 0; i < 40; ++i) t = zoomViewerTransform(t, 0.8, {300, 300}, view, 600);
  EXPECT_DOUBLE_EQ(t.scale, 1);
  EXPECT_EQ(t.translation, QPointF(0, 0));

  const TViewerTransform zoomed = zoomViewerTransform({}, 2, {150, 450}, view, 600);
  EXPECT_DOUBLE_EQ(zoomed.scale, 2);
  EXPECT_EQ(zoomed.map({150, 450}), QPointF(150, 450));
}

TEST(WeightPie, SectionsShareTheCircleInProportionStartingAtThreeOClock) {
  const TWeightPiePainter pie({{50, Qt::red, "F"}, {25, Qt::green, "E"}, {25, Qt::blue, "A"}, {0, Qt::cyan, "W"}}, 6);
  const auto angles = pie.sectionAngles();
  ASSERT_EQ(angles.size(), 4);
  EXPECT_DOUBLE_EQ(angles[0].first, 0);
  EXPECT_DOUBLE_EQ(angles[0].second, 180);
  EXPECT_DOUBLE_EQ(angles[1].first, 180);
  EXPECT_DOUBLE_EQ(angles[1].second, 90);
  EXPECT_DOUBLE_EQ(angles[3].second, 0);

  // Clockwise on screen: the first half is the lower half, the hole stays empty, the gap opens the seams.
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    pie.paint(painter, image.size());
  }
  // Sampled near the rim, away from the titles halfway through the ring.
  EXPECT_EQ(image.pixelColor(120, 134), QColor(Qt::red));     // lower right
  EXPECT_EQ(image.pixelColor(62, 86), QColor(Qt::green));     // upper left
  EXPECT_EQ(image.pixelColor(134, 80), QColor(Qt::blue));     // upper right
  EXPECT_EQ(image.pixelColor(100, 100).alpha(), 0);            // the hole
  EXPECT_LT(image.pixelColor(130, 100).alpha(), 200);          // the seam at three o'clock
  EXPECT_EQ(image.pixelColor(100, 150).alpha(), 0);  // beyond the ring
}

TEST(WeightPie, AllZeroDrawsOnePlainRing) {
  const QColor empty(10, 20, 30);
  const TWeightPiePainter pie({{0, Qt::red, "F"}, {0, Qt::green, "E"}}, 6, 1, 0, empty);
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    pie.paint(painter, image.size());
  }
  EXPECT_EQ(image.pixelColor(100, 130), empty);
  EXPECT_EQ(image.pixelColor(130, 100), empty);
  EXPECT_EQ(image.pixelColor(100, 100).alpha(), 0);
}

TEST(WeightPie, TitlesThatDoNotFitTheirSliceMoveOutOrAreLeftOut) {
  const auto fixedSize = [](const QString&) { return QSizeF(12, 19); };
  const QSizeF area(170, 170);
  const QPointF center(85, 85);
  using P = TPieLabel::Placement;
  const auto placements = [&](const TWeightPiePainter& pie) {
    QList<P> list;
    for (const TPieLabel& label : pie.labelPlacements(area, fixedSize)) list << label.placement;
    return list;
  };

  // Two small slices: their titles stand beside the ring, each with a leader from the ring's edge.
  const TWeightPiePainter pie({{60, Qt::red, "F"}, {30, Qt::green, "E"}, {5, Qt::blue, "A"}, {5, Qt::cyan, "W"}}, 13);
  EXPECT_EQ(placements(pie), (QList<P>{P::inside, P::inside, P::outside, P::outside}));
  const QList<TPieLabel> labels = pie.labelPlacements(area, fixedSize);
  for (int i : {2, 3}) {
    const TPieLabel& label = labels[i];
    EXPECT_NEAR(QLineF(center, label.leader.p1()).length(), 13 + 40 + 3, 0.01);
    EXPECT_FALSE(label.box.contains(label.leader.p2()));
    EXPECT_LT(QLineF(label.leader.p2(), label.box.center()).length(), 12);
    EXPECT_TRUE(QRectF(QPointF(0, 0), area).contains(label.box));
    EXPECT_GT(QLineF(center, label.box.center()).length(), 53);
  }
  EXPECT_FALSE(labels[2].box.intersects(labels[3].box));

  // Three slivers side by side: the title that would overlap another is left out; so are titles of empty
  // slices, and every outside title when the area leaves no room around the ring.
  const TWeightPiePainter crowded({{90, Qt::red, "F"}, {4, Qt::green, "A"}, {3, Qt::blue, "B"}, {3, Qt::cyan, "C"},
                                   {0, Qt::gray, "D"}},
                                  13);
  EXPECT_EQ(placements(crowded), (QList<P>{P::inside, P::outside, P::none, P::outside, P::none}));
  for (const TPieLabel& label : crowded.labelPlacements({110, 110}, fixedSize)) EXPECT_NE(label.placement, P::outside);
}
