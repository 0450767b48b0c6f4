/*
 * Paints the houses in three passes over one list: filled segments, cusp lines, then number
 * images. Fills come first so that they cannot cover lines or numbers. The first two passes set up
 * the same paint object before drawing.
 */
#include "features/chart/ui/painters/house.painter.h"

#include <QPainterPath>

#include "uikit/image/image_painter.h"

namespace {
// Counter-clockwise span from a cusp to the next one, 0 … 360.
double houseSpan(const THouseRenderData& house) {
  double span = house.nextCusp - house.cusp;
  // Across 0° the difference is negative: cusps 350 and 20 give -330, then 30. Equal cusps give 0.
  if (span < 0) span += 360;
  return span;
}
}  // namespace

void THousePainter::paintHouses(const QList<THouseRenderData>& houses) const {
  const TCanvasContext& c = canvasContext;
  const double outer = c.zodiacInnerRadius;
  const double inner = c.aspectRadius;
  TChartPaint& p = paint();

  p.style = TChartPaint::Style::fill;
  for (const THouseRenderData& house : houses) {
    if (house.backgroundColor.alpha() == 0) continue;
    // Counter-clockwise from cusp to cusp, which is the shorter arc for any real house.
    const double span = houseSpan(house);
    QPainterPath segment(point(house.cusp, inner + 1));
    segment.lineTo(point(house.cusp, outer - 1));
    arcTo(segment, outer, house.cusp, span);
    segment.lineTo(point(house.nextCusp, inner + 1));
    // The negative span leads back to the first cusp, so closing the path encloses the segment.
    arcTo(segment, inner, house.nextCusp, -span);
    segment.closeSubpath();
    p.color = house.backgroundColor;
    drawPath(segment);
  }

  p.style = TChartPaint::Style::stroke;
  p.color = viewOptions.lineColor;
  p.strokeWidth = layoutLineThickness();
  QList<QLineF> cusps;
  for (const THouseRenderData& house : houses) cusps.append(QLineF(point(house.cusp, inner), point(house.cusp, outer)));
  strokeLines(cusps);

  if (!viewOptions.houseNumbersVisible) return;
  const double side = c.houseNumberSize;
  for (const THouseRenderData& house : houses) {
    // Half the span is added because averaging the cusps fails across 0°: 350 and 20 give 365, the
    // direction of 5, not 185.
    const QPointF centre = point(house.cusp + houseSpan(house) / 2, inner * 1.07);
    const TPicture picture = house.image.getImage(side * c.scale, side * c.scale, c.devicePixelRatio);
    TImagePainter::paint(canvas(), house.color, picture,
                         QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), TFilterQuality::high);
  }
}
