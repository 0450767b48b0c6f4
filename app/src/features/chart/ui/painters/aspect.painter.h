// The aspects inside the aspect circle: a lens whose thickness grows with the aspect's strength and a thin
// line along its middle, or for a conjunction a wedge along the inside of the circle; a tick marks every
// aspect end. Nothing leaves the ring between 0.1 R and 0.5 R.
#pragma once

#include <QList>

#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

class TAspectPainter : public TChartSubPainterBase {
 public:
  using TChartSubPainterBase::TChartSubPainterBase;

  void paintAspects(const QList<TAspectRenderData>& aspects) const;
  // The lens (5 x strength) and the 0.7 u centre line; the paint's width is u afterwards.
  void paintAspectStroke(const QPointF& from, const QPointF& to, const QColor& color, double strength) const;
  // The filled lens from one end to the other, half as thick as widthFactor x a / 1000 at its middle. Its
  // bulge is perpendicular to the line, so that it shows for every direction.
  void paintConicAspectStroke(const QPointF& from, const QPointF& to, double widthFactor) const;
  void paintConjunctionWedge(const QColor& color, double secondLongitude, double firstLongitude,
                             double strength) const;
  // The outline that paintConicAspectStroke fills.
  QPainterPath lensPath(const QPointF& from, const QPointF& to, double widthFactor) const;
  // The outline that paintConjunctionWedge fills.
  QPainterPath conjunctionPath(double secondLongitude, double firstLongitude, double strength) const;

  // The radius on which aspect lines end: one aspect tick inside the aspect circle.
  double lineRadius() const { return canvasContext.aspectRadius - canvasContext.aspectTickLength; }
};
