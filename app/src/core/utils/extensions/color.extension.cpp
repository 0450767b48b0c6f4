/*
 * Converts colours to and from packed 32-bit values and adjusts opacity and lightness. Darkening
 * and lightening are one HSL shift with opposite signs.
 */
#include "core/utils/extensions/color.extension.h"

#include <algorithm>
#include <cmath>


namespace {
QColor shiftLightness(const QColor& color, double delta) {
  const QColor hsl = color.toHsl();
  // Clamped because QColor rejects components outside 0..1: 0.9 + 0.3 gives 1.0, plain white.
  const float lightness = float(std::clamp(double(hsl.lightnessF()) + delta, 0.0, 1.0));
  // A grey has hue -1, which fromHslF accepts, so greys stay grey.
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF()).toRgb();
}

// Rounds rather than truncates: 0.5 × 255 = 127.5 gives 128.
uint32_t channel(double fraction) { return uint32_t(std::lround(fraction * 255.0)) & 0xFFu; }
}  // namespace

uint32_t toInt(const QColor& color) {
  const QColor c = color.toRgb();
  return channel(c.alphaF()) << 24 | channel(c.redF()) << 16 | channel(c.greenF()) << 8 | channel(c.blueF());
}

QColor fromInt(uint32_t argb) { return QColor::fromRgba(argb); }

QColor useOpacity(const QColor& color, double factor) {
  QColor c = color;
  // Scales the alpha already there instead of replacing it: 0.5 with factor 0.5 gives 0.25.
  c.setAlphaF(float(c.alphaF() * factor));
  return c;
}

QColor darken(const QColor& color, double amount) { return darkenColor(color, amount); }
QColor lighten(const QColor& color, double amount) { return lightenColor(color, amount); }

QColor darkenColor(const QColor& color, double amount) { return shiftLightness(color, -amount); }
QColor lightenColor(const QColor& color, double amount) { return shiftLightness(color, amount); }
