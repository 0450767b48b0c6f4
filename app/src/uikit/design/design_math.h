// Interpolation of the design's values, used while a theme animates.
#pragma once

#include <QColor>

inline double lerpDouble(double a, double b, double t) { return a + (b - a) * t; }

inline QColor lerpColor(const QColor& a, const QColor& b, double t) {
  auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}
