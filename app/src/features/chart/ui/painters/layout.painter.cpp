/*
 * Draws the wheel's frame from the radii in the canvas context and the colours in the view
 * options. Each method sets style, colour and width on the paint object before it draws, so none
 * relies on what another left there. Fills go before the outlines they touch.
 */
#include "features/chart/ui/painters/layout.painter.h"

#include <QPainterPath>

void TLayoutPainter::paintCircles() const {
  const TCanvasContext& c = canvasContext;
  TChartPaint& p = paint();
  const auto fillRing = [&](double outer, double inner, const QColor& color) {
    p.style = TChartPaint::Style::fill;
    p.color = color;
    drawPath(ringPath(outer, inner));
  };
  const auto strokeCircle = [&](double radius) {
    p.style = TChartPaint::Style::stroke;
    p.color = viewOptions.lineColor;
    p.strokeWidth = layoutLineThickness();
    drawCircle(c.center, radius);
  };

  // A circle is stroked only after the rings on both its sides are filled; a later fill would
  // cover half the line's width.
  fillRing(c.outerRadius, c.zodiacInnerRadius, viewOptions.signCircleColor);
  strokeCircle(c.outerRadius);
  // The surface colour lies under the planet colour and shows through where that one is
  // translucent.
  fillRing(c.zodiacInnerRadius, c.aspectRadius, viewOptions.surfaceColor);
  fillRing(c.zodiacInnerRadius, c.aspectRadius, viewOptions.planetCircleColor);
  strokeCircle(c.zodiacInnerRadius);
  fillRing(c.aspectRadius, c.innerCircleRadius, viewOptions.aspectCircleColor);
  strokeCircle(c.aspectRadius);
}

void TLayoutPainter::paintSeparators() const {
  const TCanvasContext& c = canvasContext;
  const double outer = c.outerRadius;
  const double inner = c.zodiacInnerRadius;
  const double t = c.tickLength;
  TChartPaint& p = paint();
  p.style = TChartPaint::Style::stroke;
  p.color = viewOptions.lineColor;
  p.strokeWidth = layoutLineThickness();

  QList<QLineF> lines;
  lines.reserve(12 + 2 * 360);
  // Separators stop short of both edges by t, leaving room for the degree ticks at 0, 30, 60 and
  // so on.
  for (int k = 0; k < 12; ++k) lines.append(QLineF(point(30 * k, outer - t), point(30 * k, inner + t)));
  for (int d = 0; d < 360; ++d) {
    // Tens are tested first because they are also multiples of five: 20 gets the large tick, 15
    // the medium, 7 the small.
    const double length = d % 10 == 0 ? c.largeTickLength : d % 5 == 0 ? c.mediumTickLength : c.smallTickLength;
    lines.append(QLineF(point(d, inner + length), point(d, inner)));
    lines.append(QLineF(point(d, outer - length), point(d, outer)));
  }
  strokeLines(lines);
}

void TLayoutPainter::paintInnerCircle() const {
  const TCanvasContext& c = canvasContext;
  TChartPaint& p = paint();
  p.style = TChartPaint::Style::fill;
  p.color = viewOptions.innerCircleColor;
  drawCircle(c.center, c.innerCircleRadius);
  p.style = TChartPaint::Style::stroke;
  p.color = viewOptions.lineColor;
  p.strokeWidth = innerCircleThickness();
  drawCircle(c.center, c.innerCircleRadius);
}
