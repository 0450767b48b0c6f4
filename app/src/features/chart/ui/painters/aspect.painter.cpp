/*
 * Draws the aspect figures in the ring between the inner circle and the aspect circle.
 * paintAspects clips to that ring, strokes two end ticks per aspect in one call, then turns each
 * aspect into a wedge (conjunction) or a lens with a centre line. lensPath and conjunctionPath
 * only build outlines; their callers fill them. Colour, width and style live in the shared
 * TChartPaint, so the ticks must come before the strokes, which change its width.
 */
#include "features/chart/ui/painters/aspect.painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

void TAspectPainter::paintAspects(const QList<TAspectRenderData>& aspects) const {
  const TCanvasContext& c = canvasContext;
  QPainter& painter = canvas();
  painter.save();
  painter.setClipPath(ringPath(c.aspectRadius, c.innerCircleRadius));

  // The end ticks keep the width the planet rings left (1.5 u).
  TChartPaint& p = paint();
  p.color = viewOptions.lineColor;
  const double r = lineRadius();
  QList<QLineF> ticks;
  ticks.reserve(2 * aspects.size());
  for (const TAspectRenderData& aspect : aspects) {
    ticks.append(QLineF(point(aspect.position1, c.aspectRadius), point(aspect.position1, r)));
    ticks.append(QLineF(point(aspect.position2, c.aspectRadius), point(aspect.position2, r)));
  }
  if (!ticks.isEmpty()) strokeLines(ticks);

  for (const TAspectRenderData& aspect : aspects) {
    if (aspect.isConjunction)
      paintConjunctionWedge(aspect.color, aspect.position2, aspect.position1, aspect.strength);
    else
      paintAspectStroke(point(aspect.position1, r), point(aspect.position2, r), aspect.color, aspect.strength);
  }
  // Undoes the clip on the canvas only; the shared paint keeps the colour, width and style the
  // last aspect gave it.
  painter.restore();
}

void TAspectPainter::paintAspectStroke(const QPointF& from, const QPointF& to, const QColor& color,
                                       double strength) const {
  TChartPaint& p = paint();
  p.color = color;
  paintConicAspectStroke(from, to, 5 * strength);
  p.strokeWidth = getStrokeWidth(0.7);
  strokeLine(from, to);
  p.strokeWidth = getStrokeWidth(1);
}

QPainterPath TAspectPainter::lensPath(const QPointF& p0, const QPointF& p1, double widthFactor) const {
  const double h = widthFactor * canvasContext.size * 0.001;
  const QPointF d = p1 - p0;
  const double length = std::hypot(d.x(), d.y());
  // Coinciding ends have no direction, and the division by length below would fail; the caller
  // skips an empty path.
  if (length == 0 || h <= 0) return {};
  const QPointF normal = QPointF(-d.y(), d.x()) * (h / length);
  const QPointF m = (p0 + p1) / 2;
  const QPointF q1 = (p0 + m) / 2;
  const QPointF q3 = (m + p1) / 2;
  // The outline passes through m - normal and m + normal, so h is half the thickness: size 1000
  // and widthFactor 5 give 10 pixels at the middle. The control points share that offset, so the
  // two curves of a side meet without a kink.
  QPainterPath path(p0);
  path.quadTo(q1 - normal, m - normal);
  path.quadTo(q3 - normal, p1);
  path.quadTo(q3 + normal, m + normal);
  path.quadTo(q1 + normal, p0);
  path.closeSubpath();
  return path;
}

void TAspectPainter::paintConicAspectStroke(const QPointF& from, const QPointF& to, double widthFactor) const {
  paint().style = TChartPaint::Style::fill;
  const QPainterPath path = lensPath(from, to, widthFactor);
  if (!path.isEmpty()) drawPath(path);
}

QPainterPath TAspectPainter::conjunctionPath(double second, double first, double strength) const {
  const TCanvasContext& c = canvasContext;
  const double f = c.aspectTickLength;
  const double u = c.strokeUnit();
  // Finds the shorter way round, also across 0°: first 350 and second 10 give -340, then 20, so
  // forward with a separation of 20.
  double d = second - first;
  if (d < 0) d += 360;
  const bool forward = d <= 180;
  const double separation = forward ? d : 360 - d;
  // Each end moves outward by half of this many degrees.
  const double widening = std::numbers::pi * f / 180;
  const double first2 = forward ? first - widening / 2 : first + widening / 2;
  const double second2 = forward ? second + widening / 2 : second - widening / 2;

  QPainterPath path;
  if (separation >= 1) {
    // Strength thickens the band from its inner edge towards the circle, from at least 0.7 u up to
    // the full tick length.
    const double thickness = std::clamp(strength * f, 0.7 * u, f);
    const double inner = c.aspectRadius - u / 2 - f;
    const double outer = inner + thickness;
    path.moveTo(point(first2, outer));
    arcTo(path, outer, first2, shorterSweep(first2, second2));
    path.lineTo(point(second2, inner));
    arcTo(path, inner, second2, shorterSweep(second2, first2));
  } else {
    // Below one degree the outer edge gets a fixed span of 3 degrees and the depth is always f,
    // whatever the strength. The widening keeps the inner edge open even for equal longitudes: f =
    // 18.9 gives about 0.33 degrees.
    const auto reduce = [](double v) { return std::fmod(std::fmod(v, 360.0) + 360.0, 360.0); };
    const double mid = reduce(forward ? first2 + separation / 2 : first2 - separation / 2);
    const double outer = c.aspectRadius - u / 2;
    const double inner = outer - f;
    // The outer corner on the first factor's side, then the one on the second's.
    const double outerFirst = reduce(forward ? mid - 1.5 : mid + 1.5);
    const double outerSecond = reduce(forward ? mid + 1.5 : mid - 1.5);
    path.moveTo(point(outerFirst, outer));
    arcTo(path, outer, outerFirst, shorterSweep(outerFirst, outerSecond));
    path.lineTo(point(second2, inner));
    arcTo(path, inner, second2, shorterSweep(second2, first2));
  }
  path.closeSubpath();
  return path;
}

void TAspectPainter::paintConjunctionWedge(const QColor& color, double second, double first, double strength) const {
  TChartPaint& p = paint();
  p.color = color;
  p.style = TChartPaint::Style::fill;
  drawPath(conjunctionPath(second, first, strength));
  p.style = TChartPaint::Style::stroke;
}
