// The wheel's fixed frame: ring fills and circles, sign separators with the degree scale, the inner circle.
#pragma once

#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

class TLayoutPainter : public TChartSubPainterBase {
 public:
  using TChartSubPainterBase::TChartSubPainterBase;

  // Sign, planet and aspect rings filled and their outer circles (R, 0.8 R, 0.5 R) stroked.
  void paintCircles() const;
  // Twelve separators across the sign ring and a degree tick on both of its edges for every degree.
  void paintSeparators() const;
  // The circle of 0.1 R, filled and outlined.
  void paintInnerCircle() const;
};
