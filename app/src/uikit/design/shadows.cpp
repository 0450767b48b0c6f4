/*
 * Builds the application's shadows and derives turned or blended copies of a shadow. Dark mode
 * uses a translucent white instead of black.
 */
#include "uikit/design/shadows.h"

#include <cmath>

#include "uikit/design/design_math.h"

namespace {
// The fourth number is the alpha out of 255: 40 is about 16 % opaque, and 80 about 31 %.
const QColor kLightShadow(0, 0, 0, 40);
const QColor kDarkShadow(255, 255, 255, 80);

TBoxShadow shadow(const QColor& color, QPointF offset) { return {color, offset, 2, 0}; }
// Drops the sign, so the direction comes only from the caller. The sheet shadow's offset (0, -2)
// gives 2, and left() then yields (-2, 0) with colour, blur and spread kept.
double amount(const TBoxShadow& s) { return std::max(std::abs(s.offset.x()), std::abs(s.offset.y())); }
TBoxShadow withOffset(TBoxShadow s, QPointF offset) {
  s.offset = offset;
  return s;
}
}  // namespace

TBoxShadow TBoxShadow::top() const { return withOffset(*this, {0, -amount(*this)}); }
TBoxShadow TBoxShadow::bottom() const { return withOffset(*this, {0, amount(*this)}); }
TBoxShadow TBoxShadow::left() const { return withOffset(*this, {-amount(*this), 0}); }
TBoxShadow TBoxShadow::right() const { return withOffset(*this, {amount(*this), 0}); }

TBoxShadow TBoxShadow::lerp(const TBoxShadow& a, const TBoxShadow& b, double t) {
  return {lerpColor(a.color, b.color, t), a.offset + (b.offset - a.offset) * t, lerpDouble(a.blurRadius, b.blurRadius, t),
          lerpDouble(a.spreadRadius, b.spreadRadius, t)};
}

TBoxShadow TBoxShadows::sheetShadowLight() { return shadow(kLightShadow, {0, -2}); }
TBoxShadow TBoxShadows::sheetShadowDark() { return shadow(kDarkShadow, {0, -2}); }
// Half a pixel upwards, against two for the sheet shadow, with the same blur of 2.
TBoxShadow TBoxShadows::navBarShadowLight() { return shadow(kLightShadow, {0, -0.5}); }
TBoxShadow TBoxShadows::navBarShadowDark() { return shadow(kDarkShadow, {0, -0.5}); }
