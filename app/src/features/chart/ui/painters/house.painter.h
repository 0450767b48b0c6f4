// The house ring: house segments, cusp lines and house numbers between the aspect and the zodiac circles.
#pragma once

#include <QList>

#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

class THousePainter : public TChartSubPainterBase {
 public:
  using TChartSubPainterBase::TChartSubPainterBase;

  // Backgrounds first, then the cusp lines, then (when shown) the numbers in the middle of each house
  // just outside the aspect circle.
  void paintHouses(const QList<THouseRenderData>& houses) const;
};
