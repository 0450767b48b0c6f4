/*
 * Turns gradients given in relative alignments into Qt gradients for a concrete rectangle, and
 * blends two of them.
 */
#include "uikit/design/gradients.h"

#include "uikit/design/design_context.h"
#include "uikit/design/design_math.h"

namespace {
// Maps -1 … 1 to the rectangle's edges from its centre. For a 100 by 50 rectangle at the origin,
// (1, -1) gives 50 + 50 = 100 and 25 - 25 = 0, the top right corner.
QPointF at(const QRectF& rect, QPointF alignment) {
  return {rect.center().x() + alignment.x() * rect.width() / 2, rect.center().y() + alignment.y() * rect.height() / 2};
}
}  // namespace

QLinearGradient TLinearGradient::toGradient(const QRectF& rect) const {
  QLinearGradient gradient(at(rect, begin), at(rect, end));
  for (int i = 0; i < colors.size(); ++i) {
    // Spreads the stops evenly: three colours land at 0, 0.5 and 1. A single colour is handled
    // apart to avoid dividing by zero.
    gradient.setColorAt(colors.size() == 1 ? 0.0 : double(i) / (colors.size() - 1), colors[i]);
  }
  return gradient;
}

TLinearGradient TLinearGradient::lerp(const TLinearGradient& a, const TLinearGradient& b, double t) {
  // Colours are blended pair by pair, so lists of different lengths switch whole at the midpoint.
  if (a.colors.size() != b.colors.size()) return t < 0.5 ? a : b;
  TLinearGradient g;
  g.begin = a.begin + (b.begin - a.begin) * t;
  g.end = a.end + (b.end - a.end) * t;
  for (int i = 0; i < a.colors.size(); ++i) g.colors.append(lerpColor(a.colors[i], b.colors[i], t));
  return g;
}

TLinearGradient TGradients::mainLight() { return {{-1, -1}, {1, 1}, {QColor(0xFFF5F5FF), QColor(0xFFFAF6FF)}}; }
TLinearGradient TGradients::mainDark() { return {{-1, -1}, {1, 1}, {QColor(0xFF080320), QColor(0xFF191627)}}; }
TLinearGradient TGradients::main(const QWidget* context) {
  return TDesignContext::isDarkTheme(context) ? mainDark() : mainLight();
}
