/*
 * Checks the numbers that the chart's sub-painters share: the wheel's radii for a canvas size, the
 * mapping from longitude to screen point, and the text and position of symbol labels.
 * TCanvasFixture supplies the geometry, and a TChartSubPainterBase built on it with adjusted view
 * options answers the questions. Nothing is painted here; the expectations compare returned
 * points, boxes and strings. Most inputs sit in tables of cases, so a new case is usually one more
 * row.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "chart_view_support.h"
#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

namespace {

TEST(CanvasGeometry, SizeToRadiiAndLengths) {
  // The side a is the smaller of width - 20 and height - 10: 1200 x 300 gives min(1180, 290) =
  // 290. The centre lies at half the canvas width and a / 2 down, here (600, 145). The outer
  // radius is 0.42 a, or 0.4 a when a transit ring needs room: 380 gives 159.6 or 152.
  const struct {
    QSizeF canvas;
    bool transit;
    double a;
    QPointF center;
    double outer;
  } cases[] = {
      {{400, 400}, false, 380, {200, 190}, 159.6},
      {{400, 400}, true, 380, {200, 190}, 152},
      {{1024, 1024}, true, 1004, {512, 502}, 401.6},
      {{1200, 300}, false, 290, {600, 145}, 121.8},  // the height limits: the wheel hangs from the top
      {{300, 1200}, false, 280, {150, 140}, 117.6},
  };
  for (const auto& c : cases) {
    const TCanvasContext g = TCanvasContext::geometry(c.canvas, c.transit);
    // Names the case in a failure message, which the expectations below do not do themselves.
    SCOPED_TRACE(testing::Message() << c.canvas.width() << "x" << c.canvas.height() << " transit " << c.transit);
    EXPECT_DOUBLE_EQ(g.size, c.a);
    EXPECT_EQ(g.center, c.center);
    EXPECT_NEAR(g.outerRadius, c.outer, 1e-9);
    // The ratios are taken from the computed radius, so they hold with and without a transit ring.
    const double r = g.outerRadius;
    EXPECT_NEAR(g.zodiacInnerRadius, 0.8 * r, 1e-9);
    EXPECT_NEAR(g.aspectRadius, 0.5 * r, 1e-9);
    EXPECT_NEAR(g.innerCircleRadius, 0.1 * r, 1e-9);
    EXPECT_NEAR(g.tickLength, 0.03 * r, 1e-9);
    EXPECT_NEAR(g.smallTickLength, 0.015 * r, 1e-9);
    EXPECT_NEAR(g.mediumTickLength, 0.0225 * r, 1e-9);
    EXPECT_NEAR(g.largeTickLength, 0.03 * r, 1e-9);
    EXPECT_NEAR(g.aspectTickLength, 0.045 * r, 1e-9);
    EXPECT_NEAR(g.fontSize, 0.033 * r, 1e-9);
    EXPECT_NEAR(g.houseNumberSize, 0.04 * r, 1e-9);
    // Stroke and symbol size follow the side a, not the radius, so a transit ring shrinks the
    // wheel but leaves them unchanged: a side of 380 gives a symbol of about 12.67 in both cases.
    EXPECT_NEAR(g.strokeUnit(), c.a / 1400, 1e-12);
    EXPECT_NEAR(g.symbolSize(), c.a / 30, 1e-12);
  }
}

TEST(ChartAngles, LongitudesRunCounterClockwiseFromTheAlignment) {
  TCanvasFixture canvas;
  const QPointF c = canvas.context().center;
  const double r = 100;
  // The screen angle is alignmentOffset + longitude, with 0° at the left and 90° at the bottom,
  // because y grows downwards. Ascendant 123° gives 237 + 123 = 360, the left; midheaven 33° gives
  // 237 + 33 = 270, the top. In the last row -30 - 60 = -90 also lands at the top.
  const struct {
    double alignmentOffset;
    double longitude;
    QPointF expected;
  } cases[] = {
      // No houses or Aries alignment: 0° Aries at the left, Cancer at the bottom.
      {360, 0, c + QPointF(-r, 0)},
      {360, 90, c + QPointF(0, r)},
      {360, 180, c + QPointF(r, 0)},
      {360, 270, c + QPointF(0, -r)},
      // Ascendant 123°: it lies at the left; midheaven 33° with the midheaven alignment: it lies at the top.
      {360 - 123, 123, c + QPointF(-r, 0)},
      {360 - (33 + 90), 33, c + QPointF(0, -r)},
      {-30, 300 - 360, c + QPointF(0, -r)},  // offsets and longitudes are not reduced first
  };
  for (const auto& e : cases) {
    TChartViewOptionsRenderData options = blankViewOptions();
    options.alignmentOffset = e.alignmentOffset;
    const TChartSubPainterBase base(canvas.context(), options);
    const QPointF p = base.getChartOffset(c, r, e.longitude);
    // A tolerance is needed because sine and cosine do not give exact zeros at the quarter turns.
    EXPECT_NEAR(p.x(), e.expected.x(), 1e-9) << e.alignmentOffset << " " << e.longitude;
    EXPECT_NEAR(p.y(), e.expected.y(), 1e-9) << e.alignmentOffset << " " << e.longitude;
  }

  // The distance is the shorter way round, from 0 to 180, whatever the order of the arguments or
  // the number of full turns: 10 and 350 are 20 apart across 0°, and 725 is 5 after two turns.
  const struct {
    double a, b, distance;
  } distances[] = {{10, 350, 20}, {359, 2, 3}, {0, 180, 180}, {-5, 5, 10}, {725, 5, 0}, {40, 10, 30}};
  for (const auto& d : distances)
    EXPECT_NEAR(TChartSubPainterBase::getDistance(d.a, d.b), d.distance, 1e-12) << d.a << " " << d.b;
}

TEST(ChartLabels, TextFollowsTheSwitches) {
  TCanvasFixture canvas;
  // Taurus starts at 30°, so 42° and 5/60 reads as 12° 05' within the sign. The next record
  // differs in the retrograde flag alone, which isolates the mark.
  const TPlanetRenderData retrograde = planetAt(42.0 + 5.0 / 60, true);  // 12° 05' in Taurus
  const TPlanetRenderData direct = planetAt(42.0 + 5.0 / 60, false);
  const TAxisRenderData axis = axisAt(42.0 + 5.0 / 60);
  // The mark needs both its switch and a retrograde planet, and a space precedes it when a
  // position is shown. Axis text depends on the position switch alone.
  const struct {
    bool positions;
    bool retrogradation;
    QString retrogradeText, directText, axisText;
  } cases[] = {
      {true, true, "12° 05' R", "12° 05'", "12° 05'"},
      {true, false, "12° 05'", "12° 05'", "12° 05'"},
      {false, true, "R", "", ""},
      {false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    TChartViewOptionsRenderData options = blankViewOptions();
    options.planetPositionsVisible = c.positions;
    options.retrogradationVisible = c.retrogradation;
    const TChartSubPainterBase base(canvas.context(), options);
    EXPECT_EQ(base._getLabelText(retrograde), c.retrogradeText) << c.positions << c.retrogradation;
    EXPECT_EQ(base._getLabelText(direct), c.directText) << c.positions << c.retrogradation;
    EXPECT_EQ(base._getLabelText(axis), c.axisText) << c.positions << c.retrogradation;
  }
}

TEST(ChartLabels, PlacedUnderTheSymbolAndCentredWithIt) {
  TCanvasFixture canvas;
  // The fixture's side of 380 gives s = 380 / 30, about 12.67.
  const double s = canvas.context().symbolSize();
  const QPointF at(150, 120);
  const TPlanetRenderData retrograde = planetAt(42, true);
  const TAxisRenderData axis = axisAt(42);

  TChartViewOptionsRenderData positions = blankViewOptions();
  positions.planetPositionsVisible = true;
  positions.retrogradationVisible = true;
  const TChartSubPainterBase withPositions(canvas.context(), positions);
  const QRectF planetLabel = withPositions.labelBox(at, retrograde);
  EXPECT_NEAR(planetLabel.center().x(), at.x(), 1e-9);
  // A planet's label leaves a gap of 0.15 s below the symbol, an axis label none: with y = 120
  // their tops lie near 128.23 and 126.33.
  EXPECT_NEAR(planetLabel.top(), at.y() + s / 2 + 0.15 * s, 1e-9);
  EXPECT_NEAR(withPositions.labelBox(at, axis).top(), at.y() + s / 2, 1e-9);

  // Symbol and label together are centred on the asked point.
  for (const TFactorRef& record : {TFactorRef(retrograde), TFactorRef(axis)}) {
    // The label box must be asked for at the moved symbol centre, since the label hangs from the
    // symbol. The symbol rises to make room for the text below it.
    const QPointF symbol = withPositions.adjustSymbolCenterForText(at, record);
    const QRectF both = withPositions.symbolBox(symbol).united(withPositions.labelBox(symbol, record));
    EXPECT_NEAR(both.center().x(), at.x(), 1e-9);
    EXPECT_NEAR(both.center().y(), at.y(), 1e-9);
    EXPECT_LT(symbol.y(), at.y());
  }

  // A lone retrograde mark ends at the symbol's right edge.
  TChartViewOptionsRenderData markOnly = blankViewOptions();
  markOnly.retrogradationVisible = true;
  const TChartSubPainterBase mark(canvas.context(), markOnly);
  // Unlike the position text above, which is centred under the symbol, the mark is aligned right:
  // 150 + 6.33 gives about 156.33.
  EXPECT_NEAR(mark.labelBox(at, retrograde).right(), at.x() + s / 2, 1e-9);
  // Without a label nothing moves.
  EXPECT_EQ(mark.adjustSymbolCenterForText(at, planetAt(42, false)), at);

  // The nudges along the ray from the centre; the centre itself stays.
  const QPointF c = canvas.context().center;
  const QPointF right = c + QPointF(100, 0);
  // From 100 to the right of the centre, true moves a planet 4 outwards, false 4 inwards, and an
  // axis moves 8 outwards.
  EXPECT_EQ(mark.adjustPlanetLabelPosition(right, true), c + QPointF(104, 0));
  EXPECT_EQ(mark.adjustPlanetLabelPosition(right, false), c + QPointF(96, 0));
  // The centre has no direction to move in, so it has to come back unchanged rather than as the
  // result of dividing by a zero length.
  EXPECT_EQ(mark.adjustPlanetLabelPosition(c, true), c);
  EXPECT_EQ(mark.adjustAxisLabelPosition(right, axis), c + QPointF(108, 0));
}

}  // namespace
