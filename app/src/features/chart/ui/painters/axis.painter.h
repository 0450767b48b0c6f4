// The four axes: lines from the aspect circle out past the rim (arrows for the ascendant and the midheaven)
// or, when hidden, a tick across the rim; and their symbols outside the wheel unless a transit ring takes
// them.
#pragma once

#include <QList>

#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

class TAxisPainter : public TChartSubPainterBase {
 public:
  using TChartSubPainterBase::TChartSubPainterBase;

  void paintAxes(const QList<TAxisRenderData>& axes, bool withTransitRing) const;
};
