// Colour helpers: the 32-bit ARGB value and opacity.
#pragma once

#include <QColor>
#include <cstdint>

// Packs alpha, red, green, blue (each channel × 255, rounded half away from zero) from the high byte down.
uint32_t toInt(const QColor& color);
QColor fromInt(uint32_t argb);
QColor useOpacity(const QColor& color, double factor);

// Lightness in HSL moved by `amount` (darkenColor and lightenColor of the design).
QColor darken(const QColor& color, double amount);
QColor lighten(const QColor& color, double amount);
