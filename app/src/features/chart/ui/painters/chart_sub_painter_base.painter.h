// What the parts of the chart wheel share: the angle convention, points on circles, stroke widths, the
// symbol of a factor with its label, the placement corrections and the arrow.
#pragma once

#include <QFont>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "astro/chart/render_data.h"
#include "features/chart/ui/painters/canvas_context.h"

class QPainterPath;

// A factor drawn with its symbol. Planets and axes label themselves differently; any other factor carries
// no label.
struct TFactorRef {
  const TFactorRenderData* data = nullptr;
  const TPlanetRenderData* planet = nullptr;
  const TAxisRenderData* axis = nullptr;

  TFactorRef(const TPlanetRenderData& record) : data(&record), planet(&record) {}
  TFactorRef(const TAxisRenderData& record) : data(&record), axis(&record) {}
  explicit TFactorRef(const TFactorRenderData& record) : data(&record) {}

  double position() const { return data->position; }
};

// A label laid out for drawing.
struct TLabelLayout {
  QString text;
  QColor color;
  QSizeF size;
  double ascent = 0;
};

class TChartSubPainterBase {
 public:
  TChartSubPainterBase(const TCanvasContext& canvasContext, const TChartViewOptionsRenderData& viewOptions);
  virtual ~TChartSubPainterBase() = default;

  const TCanvasContext canvasContext;
  const TChartViewOptionsRenderData viewOptions;

  // multiplier x u, u being 1/1400 of the wheel's size.
  double getStrokeWidth(double multiplier) const { return multiplier * canvasContext.strokeUnit(); }
  double layoutLineThickness() const { return getStrokeWidth(1); }
  double innerCircleThickness() const { return getStrokeWidth(2); }

  // The screen angle of a longitude: 0° Aries sits at 180° + the alignment offset, counter-clockwise.
  double toRadiansAdjusted(double longitude) const;
  // The point of the longitude on the circle of that radius (y grows downward).
  QPointF getChartOffset(const QPointF& center, double radius, double longitude) const;
  // point(L, r) about the wheel's centre.
  QPointF point(double longitude, double radius) const {
    return getChartOffset(canvasContext.center, radius, longitude);
  }
  // Circular distance of two longitudes, 0 … 180.
  static double getDistance(double a, double b);

  // The symbol in a rectangle of that size centred on the point, tinted with the record's colour, and the
  // record's label below it.
  void paintPlanetSymbol(const TFactorRef& record, const QPointF& point, double height, double width) const;

  // The centre to draw the symbol at so that symbol and label together are centred on the point.
  QPointF adjustSymbolCenterForText(const QPointF& point, const TFactorRef& record) const;
  // 4 pixels along the ray from the wheel's centre, outward or inward.
  QPointF adjustPlanetLabelPosition(const QPointF& point, bool outward) const;
  // Symbol and label centred on the point, then 8 pixels outward.
  QPointF adjustAxisLabelPosition(const QPointF& point, const TFactorRef& record) const;

  // A line with an open arrow head at `to`, drawn with rounded caps and joins.
  static void drawArrow(QPainter& canvas, const QPointF& from, const QPointF& to, TChartPaint& paint,
                        double headLength);

  // Where the symbol drawn at `center` and its label lie (the label box is empty without a label).
  QRectF symbolBox(const QPointF& center) const;
  QRectF labelBox(const QPointF& center, const TFactorRef& record) const;

  QString _getLabelText(const TFactorRef& record) const;
  TLabelLayout _createLabelPainter(const TFactorRef& record, const QString& text) const;
  // Top-left corner of the laid-out label under a symbol centred on the point.
  QPointF _computeLabelOffset(const QPointF& point, const TLabelLayout& label, const TFactorRef& record) const;

 protected:
  TChartPaint& paint() const { return *canvasContext.paint; }
  QPainter& canvas() const { return *canvasContext.canvas; }

  // Drawing with the shared paint: a line is always stroked; paths and circles follow the paint's style.
  void strokeLine(const QPointF& from, const QPointF& to) const;
  // Many lines in one call, as strokeLine would draw them one by one.
  void strokeLines(const QList<QLineF>& lines) const;
  void drawPath(const QPainterPath& path) const;
  void drawCircle(const QPointF& center, double radius) const;
  // The area between two circles about the wheel's centre (even-odd).
  QPainterPath ringPath(double outerRadius, double innerRadius) const;
  // Continues the path (with a line to the arc's start) along the circle of that radius from the
  // longitude, counter-clockwise on screen for a positive sweep.
  void arcTo(QPainterPath& path, double radius, double fromLongitude, double sweepDegrees) const;
  // The sweep of the shorter arc from one longitude to the other, in (-180, 180].
  static double shorterSweep(double fromLongitude, double toLongitude);
  // The canvas's pen and brush set from the shared paint.
  void applyPaint() const;

 private:
  QFont m_labelFont;
};
