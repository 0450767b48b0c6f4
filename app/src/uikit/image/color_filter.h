// Colour filters for tinting pictures. QPainter has no "colour" blend mode nor colour matrices, so the
// filters work on the pixels of an image (non-premultiplied), once per drawing.
#pragma once

#include <QColor>
#include <QImage>
#include <array>

// A 4 x 5 colour matrix: rows red, green, blue, alpha; columns red, green, blue, alpha (factors) and an
// offset in 0 … 255.
using TColorMatrix = std::array<std::array<double, 5>, 4>;

struct TColorFilter {
  enum class Kind { none, matrix, blendColor, maskColor };

  Kind kind = Kind::none;
  TColorMatrix matrix{};
  QColor color;

  // Applies the matrix to every pixel.
  static TColorFilter fromMatrix(const TColorMatrix& matrix) { return {Kind::matrix, matrix, {}}; }
  // Blend mode "color": hue and saturation from the colour, luminosity from the picture; the colour's
  // alpha mixes the result with the picture, and the picture keeps its own alpha.
  static TColorFilter blendColor(const QColor& color) { return {Kind::blendColor, {}, color}; }
  // Every pixel takes the colour, with the picture's alpha times the colour's (a monochrome icon).
  static TColorFilter mask(const QColor& color) { return {Kind::maskColor, {}, color}; }

  // The filtered copy of the image (ARGB32, not premultiplied).
  QImage apply(const QImage& image) const;
};
