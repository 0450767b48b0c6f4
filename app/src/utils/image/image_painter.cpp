/*
 * Draws a picture, raster or vector, centred in a rectangle at its own aspect ratio and tinted
 * with a colour. paint() picks the route: a raster image is shrunk to device pixels, filtered and
 * drawn, while a vector goes to paintSvg(), which renders straight to the canvas or through a
 * tinted layer. Both routes use deviceScale() to work in real pixels, so the canvas transform must
 * be set before the call.
 */
#include "utils/image/image_painter.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace {
// Device pixels per logical unit of the canvas (transform scale times the device's pixel ratio).
double deviceScale(const QPainter& canvas) {
  const QTransform& t = canvas.worldTransform();
  // The root of the determinant is the mean scale of both axes and ignores rotation: a canvas
  // scaled by 2 on a device of ratio 1.5 gives 3. A collapsed transform counts as scale 1.
  const double scale = std::sqrt(std::abs(t.determinant()));
  const double ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
  return (scale > 0 ? scale : 1.0) * ratio;
}

QRectF centred(const QSizeF& size, const QRectF& rect) {
  return QRectF(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                size.width(), size.height());
}
}  // namespace

QSizeF TImagePainter::containSize(const QSizeF& size, const QSizeF& bounds) {
  if (size.isEmpty()) return {0, 0};
  return size.scaled(bounds, Qt::KeepAspectRatio);
}

// Each channel becomes c * (1 - k) + 255 * k, with k the colour's channel from 0 to 1. Black turns
// into the colour, white stays white, and 100 with k = 0.5 becomes 177.5. Alpha passes through
// unchanged.
TColorMatrix TImagePainter::createScreenColorFilter(const QColor& color) {
  const double r = color.redF(), g = color.greenF(), b = color.blueF();
  return {{{1 - r, 0, 0, 0, 255 * r}, {0, 1 - g, 0, 0, 255 * g}, {0, 0, 1 - b, 0, 255 * b}, {0, 0, 0, 1, 0}}};
}

void TImagePainter::paint(QPainter& canvas, const QColor& color, const TPicture& image, const QRectF& rect,
                          TFilterQuality filterQuality) {
  if (const auto* vector = std::get_if<TVectorPicture>(&image)) {
    paintSvg(canvas, color, *vector, rect);
    return;
  }
  const auto* raster = std::get_if<QImage>(&image);
  if (!raster || raster->isNull()) return;

  const QRectF target = centred(containSize(raster->size(), rect.size()), rect);
  if (target.isEmpty()) return;
  QImage source = *raster;
  // Scale down once with area sampling: drawing a large symbol small with bilinear sampling alone
  // loses thin strokes.
  const QSize devicePixels = (target.size() * deviceScale(canvas)).toSize().expandedTo(QSize(1, 1));
  // Only shrinking is done here; enlarging is left to drawImage.
  if (filterQuality >= TFilterQuality::medium &&
      (devicePixels.width() < source.width() || devicePixels.height() < source.height())) {
    source = source.scaled(devicePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // A fully transparent colour means no tint. Filtering after the shrink touches fewer pixels.
  const TColorFilter filter =
      color.alpha() == 0 ? TColorFilter{} : TColorFilter::fromMatrix(createScreenColorFilter(color));
  source = filter.apply(source);

  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, filterQuality != TFilterQuality::none);
  canvas.drawImage(target, source);
  canvas.restore();
}

void TImagePainter::paintSvg(QPainter& canvas, const QColor& color, const TVectorPicture& picture, const QRectF& rect) {
  if (!picture.renderer || picture.size.isEmpty()) return;
  canvas.save();
  const QSizeF fitted = containSize(picture.size, rect.size());
  const QRectF area = centred(fitted, rect);
  canvas.translate(area.topLeft());
  canvas.scale(fitted.width() / picture.size.width(), fitted.height() / picture.size.height());
  const QRectF bounds(QPointF(0, 0), picture.size);
  // Opaque white means untinted, so the vector is drawn directly. A tint needs pixels to work on,
  // hence the layer below.
  if (color.rgba() == qRgba(255, 255, 255, 255)) {
    picture.renderer->render(&canvas, bounds);
  } else {
    // Read after the scaling above, so it includes the fit: a picture 100 units wide fitted into
    // 24 on a device of ratio 2 gives 0.48 and a layer of 48 pixels.
    const double scale = deviceScale(canvas);
    QImage layer((picture.size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      // The block ends this painter before the layer is filtered and drawn.
      QPainter p(&layer);
      p.setRenderHint(QPainter::Antialiasing);
      picture.renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(layer.size())));
    }
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas.drawImage(bounds, TColorFilter::blendColor(color).apply(layer));
  }
  canvas.restore();
}
