// The wheel's geometry and the one line paint that every part of the wheel draws with, made at the start of
// each paint of the chart painter.
#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <Qt>

class QPainter;

// The settings of the shared line paint. Each sub-painter changes what it needs as it goes, and a setting
// stays in force for the next drawing until it is changed again (the aspect end ticks rely on the width the
// planet ring leaves behind).
struct TChartPaint {
  enum class Style { stroke, fill };

  QColor color;
  double strokeWidth = 1;
  Style style = Style::stroke;
  Qt::PenCapStyle strokeCap = Qt::FlatCap;
  Qt::PenJoinStyle strokeJoin = Qt::MiterJoin;
};

struct TCanvasContext {
  double size = 0;  // a: the side of the square the wheel is laid out in
  QPointF center;
  double outerRadius = 0;        // R
  double zodiacInnerRadius = 0;  // 0.8 R
  double aspectRadius = 0;       // 0.5 R
  double innerCircleRadius = 0;  // 0.1 R
  double tickLength = 0;         // t = 0.03 R
  double smallTickLength = 0;
  double mediumTickLength = 0;
  double largeTickLength = 0;
  double aspectTickLength = 0;
  double fontSize = 0;
  double houseNumberSize = 0;
  QPainter* canvas = nullptr;
  TChartPaint* paint = nullptr;
  double scale = 1;
  double devicePixelRatio = 1;

  // The geometry for a canvas of that size, without canvas and paint. The wheel hangs from the top of the
  // canvas: its centre is (width / 2, a / 2) with a = min(width - 20, height - 10); a transit ring outside
  // the wheel shrinks it from 0.42 a to 0.40 a.
  static TCanvasContext geometry(const QSizeF& canvasSize, bool withTransitRing, double scale = 1,
                                 double devicePixelRatio = 1);

  double strokeUnit() const { return size / 1400; }  // u
  double symbolSize() const { return size / 30; }    // s
};
