#include "features/chart/ui/painters/sign.painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "uikit/image/image_painter.h"

namespace {
// The colour of `top` drawn over an opaque `bottom`.
QColor signColorOver(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)));
}
}  // namespace

void TSignPainter::paintSignBackgrounds(const QList<TSignRenderData>& signs) const {
  const TCanvasContext& c = canvasContext;
  const double inner = c.zodiacInnerRadius;
  TChartPaint& p = paint();
  p.style = TChartPaint::Style::fill;
  // The segments tile the ring. Over an opaque surface each segment ends up in one solid colour, so it is
  // filled once in that colour; segments of one colour are filled together (a large fill costs per call,
  // and no two segments overlap).
  const bool opaqueSurface = viewOptions.surfaceColor.alpha() == 255;
  QList<std::pair<QColor, QPainterPath>> byColor;
  const auto add = [&byColor](const QColor& color, const QPainterPath& segment) {
    if (color.alpha() == 0) return;
    auto it = std::find_if(byColor.begin(), byColor.end(), [&color](const auto& entry) { return entry.first == color; });
    if (it == byColor.end())
      byColor.append({color, segment});
    else
      it->second.addPath(segment);
  };
  QPainterPath surface;
  for (const TSignRenderData& sign : signs) {
    const double a = sign.range.lower;
    const double b = sign.range.upper;
    QPainterPath segment(point(a, inner + 0.25));
    segment.lineTo(point(a, c.outerRadius));
    arcTo(segment, c.outerRadius, a, shorterSweep(a, b));
    segment.lineTo(point(b, inner + 0.25));
    arcTo(segment, inner, b, shorterSweep(b, a));
    segment.closeSubpath();
    if (opaqueSurface) {
      add(signColorOver(sign.backgroundColor, viewOptions.surfaceColor), segment);
    } else {
      surface.addPath(segment);
      add(sign.backgroundColor, segment);
    }
  }
  if (!opaqueSurface) {
    p.color = viewOptions.surfaceColor;
    drawPath(surface);
  }
  for (const auto& [color, path] : byColor) {
    p.color = color;
    drawPath(path);
  }
}

void TSignPainter::paintSignSymbols(const QList<TSignRenderData>& signs) const {
  const TCanvasContext& c = canvasContext;
  const double width = c.size / 20;
  const double height = c.size / 25;
  for (qsizetype i = 0; i < signs.size(); ++i) {
    const TSignRenderData& sign = signs[i];
    const QPointF centre =
        point(sign.range.lower + 15, c.zodiacInnerRadius + (c.outerRadius - c.zodiacInnerRadius) / 2);
    QPainter& painter = canvas();
    painter.save();
    painter.translate(centre);
    // Counter-clockwise on screen by the sign middle's screen angle less 90°: the symbol's top points outward.
    painter.rotate(-(30.0 * double(i) + 105 + viewOptions.alignmentOffset));
    painter.translate(-centre);
    const TPicture picture = sign.image.getImage(width * c.scale, height * c.scale, c.devicePixelRatio);
    TImagePainter::paint(painter, sign.color, picture,
                         QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height),
                         TFilterQuality::high);
    painter.restore();
  }
}
