// The sign ring: a coloured segment per sign and each sign's symbol, turned to face outward.
#pragma once

#include <QList>

#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

class TSignPainter : public TChartSubPainterBase {
 public:
  using TChartSubPainterBase::TChartSubPainterBase;

  // Each segment on the surface colour, then in the sign's background colour.
  void paintSignBackgrounds(const QList<TSignRenderData>& signs) const;
  // The symbol in the middle of its sign on 0.9 R, its top away from the centre. The list is in zodiac
  // order, Aries first.
  void paintSignSymbols(const QList<TSignRenderData>& signs) const;
};
