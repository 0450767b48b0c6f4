// Linear gradients and the application's main gradient.
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>

class QWidget;

struct TLinearGradient {
  // Alignments in -1 … 1 of the painted rectangle: (-1, -1) is the top left corner.
  QPointF begin{-1, 0};
  QPointF end{1, 0};
  QList<QColor> colors;

  bool operator==(const TLinearGradient&) const = default;

  QLinearGradient toGradient(const QRectF& rect) const;
  static TLinearGradient lerp(const TLinearGradient& a, const TLinearGradient& b, double t);
};

struct TGradients {
  static TLinearGradient mainLight();
  static TLinearGradient mainDark();
  // The gradient of the mode the widget is shown in.
  static TLinearGradient main(const QWidget* context);
};
