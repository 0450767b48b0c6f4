/*
 * Blends two button styles and supplies the shared round and square ones; the dark square style is
 * simply the light one.
 */
#include "uikit/design/button_styles.h"

#include "uikit/design/design_math.h"

TButtonStyle TButtonStyle::lerp(const TButtonStyle& a, const TButtonStyle& b, double t) {
  // Shape and border line cannot be mixed, so they switch whole at t = 0.5, as does a background
  // that only one style has.
  TButtonStyle s = t < 0.5 ? a : b;
  if (a.backgroundColor && b.backgroundColor) s.backgroundColor = lerpColor(*a.backgroundColor, *b.backgroundColor, t);
  s.padding = a.padding + (b.padding - a.padding) * t;
  s.cornerRadius = lerpDouble(a.cornerRadius, b.cornerRadius, t);
  return s;
}

TButtonStyle TButtonStyles::roundButtonStyle() {
  return {std::nullopt, QMarginsF(20, 20, 20, 20), TButtonStyle::Shape::stadium, 0, false};
}

TButtonStyle TButtonStyles::squareButtonStyleLight() {
  return {QColor(0xFFF5F5F5), QMarginsF(20, 20, 20, 20), TButtonStyle::Shape::roundedRectangle, 10, false};
}

TButtonStyle TButtonStyles::squareButtonStyleDark() { return squareButtonStyleLight(); }
