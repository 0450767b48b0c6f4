#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>

#include "chart_view_support.h"
#include "features/chart/ui/painters/aspect.painter.h"

namespace {

TEST(AspectPainter, LensThicknessFollowsStrengthInEveryDirection) {
  TCanvasFixture canvas({720, 710});  // a = 700
  const TAspectPainter painter(canvas.context(), blankViewOptions());
  const QPointF m(300, 300);
  // Horizontal, vertical (where a band offset only vertically would vanish) and diagonal lines.
  for (const QPointF direction : {QPointF(1, 0), QPointF(0, 1), QPointF(M_SQRT1_2, M_SQRT1_2)}) {
    const QPointF from = m - 100 * direction;
    const QPointF to = m + 100 * direction;
    const QPointF normal(-direction.y(), direction.x());
    for (const double strength : {1.0, 0.5}) {
      const double half = strength * 700 / 200;  // an exact aspect is 7 pixels thick at its middle
      const QPainterPath lens = painter.lensPath(from, to, 5 * strength);
      SCOPED_TRACE(testing::Message() << direction.x() << "," << direction.y() << " strength " << strength);
      EXPECT_TRUE(lens.contains(m + (half - 0.05) * normal));
      EXPECT_TRUE(lens.contains(m - (half - 0.05) * normal));
      EXPECT_FALSE(lens.contains(m + (half + 0.05) * normal));
      EXPECT_FALSE(lens.contains(m - (half + 0.05) * normal));
      // It tapers to the ends.
      EXPECT_FALSE(lens.contains(from + 40 * direction + half * normal));
    }
    // An aspect at the orb's edge has no lens, only its centre line.
    EXPECT_TRUE(painter.lensPath(from, to, 0).isEmpty());
  }
}

TEST(AspectPainter, ConjunctionWedgesAndBands) {
  TCanvasFixture canvas({720, 710});
  const TAspectPainter painter(canvas.context(), blankViewOptions());
  const TCanvasContext& c = canvas.context();
  const double f = c.aspectTickLength;
  const double u = c.strokeUnit();
  const double outer = c.aspectRadius - u / 2;
  const auto contains = [&painter](const QPainterPath& path, double longitude, double radius) {
    return path.contains(painter.point(longitude, radius));
  };

  // 0.4° wide: a wedge 3° wide at the aspect circle (its middle a little towards the first factor),
  // full depth whatever the strength, narrowing inward.
  for (const auto& [second, first] : {std::pair{100.4, 100.0}, std::pair{100.0, 100.4}}) {
    const QPainterPath wedge = painter.conjunctionPath(second, first, 0.1);
    const double mid = 100.2;
    SCOPED_TRACE(testing::Message() << first << " -> " << second);
    EXPECT_TRUE(contains(wedge, mid - 1.2, outer - 0.1 * f));
    EXPECT_TRUE(contains(wedge, mid + 1.2, outer - 0.1 * f));
    EXPECT_FALSE(contains(wedge, mid + 1.8, outer - 0.1 * f));
    EXPECT_FALSE(contains(wedge, mid - 1.8, outer - 0.1 * f));
    EXPECT_TRUE(contains(wedge, mid, outer - 0.9 * f));
    EXPECT_FALSE(contains(wedge, mid + 1.2, outer - 0.9 * f));
    EXPECT_FALSE(contains(wedge, mid, outer - 1.1 * f));
  }

  // Across 0°, in either order: a band from 359° to 2° along the inside of the circle, as thick as the
  // strength says.
  const double inner = c.aspectRadius - u / 2 - f;
  for (const auto& [second, first] : {std::pair{2.0, 359.0}, std::pair{359.0, 2.0}}) {
    const QPainterPath band = painter.conjunctionPath(second, first, 0.4);
    SCOPED_TRACE(testing::Message() << first << " -> " << second);
    for (const double inside : {359.2, 0.0, 0.5, 1.8}) EXPECT_TRUE(contains(band, inside, inner + 0.2 * f));
    for (const double outside : {358.0, 3.0, 180.0}) EXPECT_FALSE(contains(band, outside, inner + 0.2 * f));
    EXPECT_FALSE(contains(band, 0.5, inner + 0.6 * f));
  }
  // The band never gets thinner than 0.7 u.
  const QPainterPath faint = painter.conjunctionPath(20, 10, 0);
  EXPECT_TRUE(contains(faint, 15, inner + 0.3 * u));
  EXPECT_FALSE(contains(faint, 15, inner + 1.0 * u));
}

TEST(AspectPainter, EverythingStaysBetweenTheInnerAndTheAspectCircle) {
  TCanvasFixture canvas({1024, 1024});
  TChartViewOptionsRenderData options = blankViewOptions();
  options.lineColor = Qt::black;
  const TAspectPainter painter(canvas.context(), options);
  canvas.context().paint->strokeWidth = painter.getStrokeWidth(1.5);  // as the planet rings leave it
  const QList<TAspectRenderData> aspects = {
      {10, 190, Qt::red, 1, false},     // an exact opposition straight through the centre
      {80, 200, Qt::blue, 0.7, false},  // a trine
      {359, 2, Qt::green, 1, true},     // a conjunction across 0°
      {300, 300.3, Qt::green, 0.5, true},
  };
  painter.paintAspects(aspects);
  const QImage& image = canvas.finished();
  const TCanvasContext& c = canvas.context();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      const double r = std::hypot(x + 0.5 - c.center.x(), y + 0.5 - c.center.y());
      ASSERT_GE(r, c.innerCircleRadius - 1) << x << "," << y;
      ASSERT_LE(r, c.aspectRadius + 1) << x << "," << y;
    }
  }
  const auto colourAt = [&](double longitude, double radius) {
    const QPointF p = painter.point(longitude, radius);
    return QColor::fromRgba(image.pixel(int(p.x()), int(p.y())));
  };
  // The opposition shows up to the inner circle, its ends and the trine's carry their ticks in the line
  // colour, and the conjunction lies along the inside of the aspect circle.
  EXPECT_EQ(colourAt(10, 0.12 * c.outerRadius), QColor(Qt::red));
  EXPECT_EQ(colourAt(190, 0.12 * c.outerRadius), QColor(Qt::red));
  for (const double end : {10.0, 190.0, 80.0, 200.0}) {
    const QColor tick = colourAt(end, c.aspectRadius - 0.5 * c.aspectTickLength);
    EXPECT_GT(tick.alpha(), 100) << end;
    EXPECT_EQ(tick.rgb(), QColor(Qt::black).rgb()) << end;
  }
  EXPECT_EQ(colourAt(0.5, c.aspectRadius - 0.5 * c.aspectTickLength), QColor(Qt::green));
}

}  // namespace
