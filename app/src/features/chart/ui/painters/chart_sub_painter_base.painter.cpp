/*
 * Turns longitudes into screen points, draws factor symbols with labels, and strokes or fills
 * shapes with the shared paint. A label passes through _getLabelText, _createLabelPainter and
 * _computeLabelOffset both when it is drawn and when labelBox measures it, so the reserved box
 * matches the drawing. toRadiansAdjusted and arcTo each hold the angle formula, one in radians and
 * one in degrees, and must change together. The drawing helpers read the paint at the moment of
 * the call and need a context with both canvas and paint set.
 */
#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

#include "uikit/design/fonts.h"
#include "uikit/image/image_painter.h"
#include "astro/format/position_format.h"

namespace {

// Label metrics need a device; a painter without one measures as an image would.
const QPaintDevice* chartLabelMetricsDevice(const QPainter* canvas) {
  if (canvas && canvas->device()) return canvas->device();
  // Static, so that the returned pointer stays valid after the call.
  static const QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  return &image;
}

// Laid-out label sizes by text and font: the same few dozen labels are measured on every paint, and text
// shaping is the slow part of measuring. Painting may happen off the UI thread (the PDF report).
struct TChartLabelMetrics {
  QSizeF size;
  double ascent = 0;
};

TChartLabelMetrics measureChartLabel(const QFont& font, const QPaintDevice* device, const QString& text) {
  static QMutex mutex;
  static QHash<QString, TChartLabelMetrics> cache;
  // Family and weight are not in the key because the constructor gives every label font the same
  // ones; a font that differs in either would need them here. The text comes last, so a separator
  // inside it cannot blur the other parts.
  const QString key = QString::number(font.pointSizeF(), 'g', 8) + QLatin1Char('|') +
                      QString::number(device->logicalDpiY()) + QLatin1Char('|') + text;
  // Held while measuring as well, since the table is shared by all painters and threads. Results
  // are returned by value, so a later clear cannot leave a caller with a dangling entry.
  QMutexLocker lock(&mutex);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const QFontMetricsF metrics(font, device);
  const TChartLabelMetrics measured{QSizeF(metrics.horizontalAdvance(text), metrics.height()), metrics.ascent()};
  if (cache.size() > 4096) cache.clear();  // every canvas size has its own labels; keep the table small
  cache.insert(key, measured);
  return measured;
}

QPointF chartPointAlongRay(const QPointF& center, const QPointF& point, double distance) {
  const QPointF d = point - center;
  const double length = std::hypot(d.x(), d.y());
  // The centre itself has no ray, so such a point stays where it is. A negative distance moves
  // towards the centre.
  if (length == 0) return point;
  return point + d * (distance / length);
}

}  // namespace

TChartSubPainterBase::TChartSubPainterBase(const TCanvasContext& context,
                                           const TChartViewOptionsRenderData& options)
    : canvasContext(context), viewOptions(options), m_labelFont(TFonts::body) {
  // Label sizes are logical pixels whatever the device's resolution.
  const int dpi = chartLabelMetricsDevice(context.canvas)->logicalDpiY();
  // Turns pixels into points: a font size of 13.86 at 96 dpi becomes about 10.4. Without a
  // positive size the font keeps its default, as a point size of zero is not valid.
  if (context.fontSize > 0) m_labelFont.setPointSizeF(context.fontSize * 72.0 / (dpi > 0 ? dpi : 72));
  m_labelFont.setWeight(QFont::Bold);
}

double TChartSubPainterBase::toRadiansAdjusted(double longitude) const {
  return (longitude + 180 + viewOptions.alignmentOffset) * std::numbers::pi / 180;
}

QPointF TChartSubPainterBase::getChartOffset(const QPointF& center, double radius, double longitude) const {
  const double theta = toRadiansAdjusted(longitude);
  // Subtracting the sine makes angles run counter-clockwise although y grows downward: with no
  // alignment offset, longitude 0 lies at the left and 90 at the bottom.
  return {center.x() + radius * std::cos(theta), center.y() - radius * std::sin(theta)};
}

double TChartSubPainterBase::getDistance(double a, double b) {
  // 350 and 10 differ by 340, and the smaller of 340 and 20 is 20.
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360 - d);
}

QString TChartSubPainterBase::_getLabelText(const TFactorRef& record) const {
  if (record.planet) {
    const bool retro = record.planet->isRetrograde && viewOptions.retrogradationVisible;
    if (viewOptions.planetPositionsVisible)
      return formatPlanetPosition(record.planet->position, {.isRetrograde = retro, .showSeconds = false});
    // An empty text means no label: paintPlanetSymbol then draws the symbol alone and labelBox
    // returns a null rectangle.
    return retro ? QStringLiteral("R") : QString();
  }
  if (record.axis && viewOptions.planetPositionsVisible)
    return formatPlanetPosition(record.axis->position, {.isRetrograde = false, .showSeconds = false});
  return {};
}

TLabelLayout TChartSubPainterBase::_createLabelPainter(const TFactorRef& record, const QString& text) const {
  const TChartLabelMetrics metrics = measureChartLabel(m_labelFont, chartLabelMetricsDevice(canvasContext.canvas), text);
  return {text, record.data->color, metrics.size, metrics.ascent};
}

QPointF TChartSubPainterBase::_computeLabelOffset(const QPointF& point, const TLabelLayout& label,
                                                  const TFactorRef& record) const {
  const double s = canvasContext.symbolSize();
  const double below = record.planet ? 0.15 * s : 0;
  // With s = 30, a planet's label starts 15 + 4.5 = 19.5 pixels below the symbol's centre, an axis
  // label 15.
  const double top = point.y() + s / 2 + below;
  // A lone retrograde mark sits at the symbol's lower right.
  const bool onlyRetroMark = record.planet && viewOptions.retrogradationVisible &&
                             !viewOptions.planetPositionsVisible && record.planet->isRetrograde;
  const double left = onlyRetroMark ? point.x() + s / 2 - label.size.width() : point.x() - label.size.width() / 2;
  return {left, top};
}

QRectF TChartSubPainterBase::symbolBox(const QPointF& center) const {
  const double s = canvasContext.symbolSize();
  return {center.x() - s / 2, center.y() - s / 2, s, s};
}

QRectF TChartSubPainterBase::labelBox(const QPointF& center, const TFactorRef& record) const {
  const QString text = _getLabelText(record);
  if (text.isEmpty()) return {};
  const TLabelLayout label = _createLabelPainter(record, text);
  return {_computeLabelOffset(center, label, record), label.size};
}

QPointF TChartSubPainterBase::adjustSymbolCenterForText(const QPointF& point, const TFactorRef& record) const {
  const QRectF label = labelBox(point, record);
  if (label.isNull()) return point;
  const QRectF both = symbolBox(point).united(label);
  // Shifts the symbol by the opposite of the block's offset. With s = 30 and a planet label 14
  // high, the block runs from -15 to 33.5, its centre lies 9.25 too low, and the symbol moves up
  // by 9.25. The label keeps its place relative to the symbol, so one step is enough.
  return point - (both.center() - point);
}

QPointF TChartSubPainterBase::adjustPlanetLabelPosition(const QPointF& point, bool outward) const {
  return chartPointAlongRay(canvasContext.center, point, outward ? 4 : -4);
}

QPointF TChartSubPainterBase::adjustAxisLabelPosition(const QPointF& point, const TFactorRef& record) const {
  // The outward push comes after the centring and follows the ray through the shifted point.
  return chartPointAlongRay(canvasContext.center, adjustSymbolCenterForText(point, record), 8);
}

void TChartSubPainterBase::paintPlanetSymbol(const TFactorRef& record, const QPointF& point, double height,
                                             double width) const {
  const QRectF rect(point.x() - width / 2, point.y() - height / 2, width, height);
  // The scale only picks a larger picture: width 30 at scale 2 asks for 60 pixels, which are still
  // drawn into a rectangle of 30.
  const TPicture picture = record.data->image.getImage(width * canvasContext.scale, height * canvasContext.scale,
                                                       canvasContext.devicePixelRatio);
  TImagePainter::paint(canvas(), record.data->color, picture, rect, TFilterQuality::medium);

  const QString text = _getLabelText(record);
  if (text.isEmpty()) return;
  const TLabelLayout label = _createLabelPainter(record, text);
  // The label's place depends on symbolSize(), not on the height and width passed in.
  const QPointF topLeft = _computeLabelOffset(point, label, record);
  canvas().setFont(m_labelFont);
  canvas().setPen(label.color);
  canvas().drawText(QPointF(topLeft.x(), topLeft.y() + label.ascent), label.text);
}

void TChartSubPainterBase::drawArrow(QPainter& canvas, const QPointF& from, const QPointF& to, TChartPaint& paint,
                                     double headLength) {
  const double phi = std::atan2(to.y() - from.y(), to.x() - from.x());
  const double spread = std::numbers::pi / 6;
  QPainterPath path(from);
  path.lineTo(to);
  // Each wing runs back from the tip at 30 degrees to the shaft. Wing, tip and wing form one
  // connected line, so the round join applies at the point.
  path.moveTo(to - headLength * QPointF(std::cos(phi + spread), std::sin(phi + spread)));
  path.lineTo(to);
  path.lineTo(to - headLength * QPointF(std::cos(phi - spread), std::sin(phi - spread)));

  const Qt::PenCapStyle cap = paint.strokeCap;
  const Qt::PenJoinStyle join = paint.strokeJoin;
  paint.strokeCap = Qt::RoundCap;
  paint.strokeJoin = Qt::RoundJoin;
  QPen pen(paint.color, paint.strokeWidth, Qt::SolidLine, paint.strokeCap, paint.strokeJoin);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPath(path);
  // Puts the shared cap and join back, or every later line would get round ends.
  paint.strokeCap = cap;
  paint.strokeJoin = join;
}

void TChartSubPainterBase::applyPaint() const {
  const TChartPaint& p = paint();
  if (p.style == TChartPaint::Style::fill) {
    // Without an outline the filled shape keeps its exact size instead of growing by half a pen
    // width.
    canvas().setPen(Qt::NoPen);
    canvas().setBrush(p.color);
  } else {
    canvas().setPen(QPen(p.color, p.strokeWidth, Qt::SolidLine, p.strokeCap, p.strokeJoin));
    canvas().setBrush(Qt::NoBrush);
  }
}

void TChartSubPainterBase::strokeLine(const QPointF& from, const QPointF& to) const {
  const TChartPaint& p = paint();
  canvas().setPen(QPen(p.color, p.strokeWidth, Qt::SolidLine, p.strokeCap, p.strokeJoin));
  canvas().drawLine(from, to);
}

void TChartSubPainterBase::strokeLines(const QList<QLineF>& lines) const {
  const TChartPaint& p = paint();
  canvas().setPen(QPen(p.color, p.strokeWidth, Qt::SolidLine, p.strokeCap, p.strokeJoin));
  canvas().drawLines(lines);
}

void TChartSubPainterBase::drawPath(const QPainterPath& path) const {
  if (paint().color.alpha() == 0) return;  // nothing to see
  applyPaint();
  canvas().drawPath(path);
}

void TChartSubPainterBase::drawCircle(const QPointF& center, double radius) const {
  if (paint().color.alpha() == 0) return;
  applyPaint();
  canvas().drawEllipse(center, radius, radius);
}

QPainterPath TChartSubPainterBase::ringPath(double outerRadius, double innerRadius) const {
  QPainterPath path;
  // A point inside both ellipses is counted twice and so falls outside, which makes the hole.
  path.setFillRule(Qt::OddEvenFill);
  path.addEllipse(canvasContext.center, outerRadius, outerRadius);
  path.addEllipse(canvasContext.center, innerRadius, innerRadius);
  return path;
}

// Callers first move or draw a line to the arc's start, so the connecting line that Qt adds has no
// length.
void TChartSubPainterBase::arcTo(QPainterPath& path, double radius, double fromLongitude, double sweepDegrees) const {
  const QPointF c = canvasContext.center;
  const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
  // Qt's arc angles run counter-clockwise on screen from 3 o'clock, like the screen angle of a longitude.
  path.arcTo(box, fromLongitude + 180 + viewOptions.alignmentOffset, sweepDegrees);
}

double TChartSubPainterBase::shorterSweep(double fromLongitude, double toLongitude) {
  // fmod keeps the sign, so d lies between -360 and 360 before the corrections: 350 to 10 gives
  // -340, then 20, and 10 to 350 gives -20. A half turn comes out as +180 in both directions.
  double d = std::fmod(toLongitude - fromLongitude, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}
