// The aspectarium: factor symbols as headers and, in each cell, the symbol of the aspect between the cell's
// column and row factors. A single chart makes the classic triangle with the factors on the diagonal; a
// transit chart a rectangle of natal columns and transit rows.
#pragma once

#include <QColor>
#include <QPen>
#include <QSizeF>

#include "astro/chart/render_data.h"

class QPainter;

class TAspectGridPainter {
 public:
  TAspectGridPainter(TAspectGridRenderData data, double devicePixelRatio, double strokeWidthMultiplier = 1);

  void paint(QPainter& canvas, const QSizeF& size);

  // maxSize / 1400 x strokeWidthMultiplier.
  double getStrokeWidth() const;
  void paintSingleRadix();
  void paintDoubleRadix();

 private:
  // The item's symbol in the cell whose top-left corner is given: 0.75 c, inset by 0.125 c.
  void paintSymbol(const TAspectGridItemRenderData& item, double left, double top, double cell) const;
  void line(double x1, double y1, double x2, double y2) const;

  TAspectGridRenderData m_data;
  double m_devicePixelRatio;
  double m_strokeWidthMultiplier;

  // Set at the start of every paint.
  double m_width = 0;
  double m_height = 0;
  double m_maxSize = 0;
  QPainter* m_thisCanvas = nullptr;
  QPen m_thisPainter;
};
