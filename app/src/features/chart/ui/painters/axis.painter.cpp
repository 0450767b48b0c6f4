/*
 * Draws each axis as a line, an arrow or a short rim tick, and adds its symbol when no transit
 * ring is present. Every axis sets its own colour and width in the shared paint, and the last
 * width stays in force.
 */
#include "features/chart/ui/painters/axis.painter.h"

void TAxisPainter::paintAxes(const QList<TAxisRenderData>& axes, bool withTransitRing) const {
  const TCanvasContext& c = canvasContext;
  const double r = c.outerRadius;
  const double t = c.tickLength;
  const double s = c.symbolSize();
  TChartPaint& p = paint();
  p.style = TChartPaint::Style::stroke;
  for (const TAxisRenderData& axis : axes) {
    const double l = axis.position;
    // Symbol and label are placed as one block, so a long label does not pull them off the axis.
    const QPointF anchor = adjustAxisLabelPosition(point(l, (r + 1.125 * s) * 1.02), axis);
    p.color = axis.color;
    if (viewOptions.axesVisible) {
      p.strokeWidth = getStrokeWidth(3);
      if (axis.isMain)
        drawArrow(canvas(), point(l, c.aspectRadius), point(l, r + 2 * t), p, t);
      else
        strokeLine(point(l, c.aspectRadius), point(l, r + 2 * t));
    } else {
      p.strokeWidth = getStrokeWidth(2);
      strokeLine(point(l, r - 0.5 * t), point(l, r + 1.5 * t));
    }
    // With a transit ring the axes join its symbols, so that they take part in its spreading.
    if (!withTransitRing) paintPlanetSymbol(axis, anchor, s, s);
  }
}
