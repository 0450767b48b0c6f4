// Renders a text glyph (house numbers, house-system letters) into a square raster image.
#pragma once

#include <QFuture>
#include <QImage>
#include <QString>

struct TTextPainter {
  static constexpr int kSize = 96;

  // The text in black, one line, centred, at the largest size that fits 95 % of the square.
  static QFuture<QImage> paintText(const QString& text);

  // Bisection between 1 and 192 (to half a pixel) for the largest size whose width stays within 95 %
  // of the square and whose height does too.
  static double calculateOptimalFontSize(const QString& text);
  // The laid-out width and height of the text at that size.
  static QSizeF measure(const QString& text, double fontSize);
};
