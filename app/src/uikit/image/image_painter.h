// Draws symbol pictures into a rectangle in a colour.
#pragma once

#include <QColor>
#include <QRectF>

#include "uikit/image/color_filter.h"
#include "core/image/picture.h"

class QPainter;

enum class TFilterQuality { none, low, medium, high };

struct TImagePainter {
  // Vector picture: paintSvg. Raster image: untinted when the colour is fully transparent, otherwise the
  // screen colour filter (black becomes the colour, white stays); drawn to fit inside the rectangle with
  // its aspect ratio, centred. An empty picture draws nothing.
  static void paint(QPainter& canvas, const QColor& color, const TPicture& image, const QRectF& rect,
                    TFilterQuality filterQuality = TFilterQuality::medium);

  // The picture fitted inside the rectangle and centred; white draws it untinted, any other colour with
  // the "color" blend (hue and saturation from the colour, luminosity from the picture).
  static void paintSvg(QPainter& canvas, const QColor& color, const TVectorPicture& picture, const QRectF& rect);

  // The colour matrix that turns black into the colour and keeps white, alpha unchanged.
  static TColorMatrix createScreenColorFilter(const QColor& color);

  // The size that fits `size` inside `bounds` keeping its aspect ratio.
  static QSizeF containSize(const QSizeF& size, const QSizeF& bounds);
};
