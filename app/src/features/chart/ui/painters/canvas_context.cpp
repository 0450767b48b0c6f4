/*
 * Derives the wheel's radii, tick lengths and text sizes as fixed fractions of the outer radius,
 * leaving canvas and paint null for the caller to set.
 */
#include "features/chart/ui/painters/canvas_context.h"

#include <algorithm>

TCanvasContext TCanvasContext::geometry(const QSizeF& canvasSize, bool withTransitRing, double scale,
                                        double devicePixelRatio) {
  TCanvasContext c;
  c.size = std::min(canvasSize.width() - 20, canvasSize.height() - 10);
  c.center = QPointF(canvasSize.width() / 2, c.size / 2);
  c.outerRadius = (withTransitRing ? 0.40 : 0.42) * c.size;
  const double r = c.outerRadius;
  c.zodiacInnerRadius = 0.8 * r;
  c.aspectRadius = 0.5 * r;
  c.innerCircleRadius = 0.1 * r;
  // For a = 1000 without a transit ring, R is 420, t is 12.6 and the aspect tick 18.9.
  c.tickLength = 0.15 * (r - 0.8 * r);
  c.smallTickLength = 0.5 * c.tickLength;
  c.mediumTickLength = 0.5 * c.tickLength * 1.5;
  c.largeTickLength = 0.5 * c.tickLength * 2;
  c.aspectTickLength = 1.5 * c.tickLength;
  c.fontSize = 0.033 * r;
  c.houseNumberSize = 0.04 * r;
  c.scale = scale;
  c.devicePixelRatio = devicePixelRatio;
  return c;
}
