// Colour helpers: the 32-bit ARGB value and opacity.
#pragma once

#include <QColor>
#include <cstdint>

// Packs alpha, red, green, blue (each channel × 255, rounded half away from zero) from the high byte down.
uint32_t toInt(const QColor& color);
QColor fromInt(uint32_t argb);
QColor useOpacity(const QColor& color, double factor);

// The same as darkenColor and lightenColor below.
QColor darken(const QColor& color, double amount);
QColor lighten(const QColor& color, double amount);

// Lightness in HSL moved by `amount` (clamped to 0..1); hue, saturation and alpha stay.
QColor darkenColor(const QColor& color, double amount);
QColor lightenColor(const QColor& color, double amount);
