#include "uikit/image/image_painter.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace {
// Device pixels per logical unit of the canvas (transform scale times the device's pixel ratio).
double imageDeviceScale(const QPainter& canvas) {
  const QTransform& t = canvas.worldTransform();
  const double scale = std::sqrt(std::abs(t.determinant()));
  const double ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
  return (scale > 0 ? scale : 1.0) * ratio;
}

// Finished pictures: scaled and tinted once, then drawn as they are. A chart repaints the same few dozen
// symbols at the same sizes on every frame. Painting may happen off the UI thread (the PDF report).
struct TFinishedPictureKey {
  bool vector = false;
  qint64 source = 0;  // the raster image's cache key, or the vector renderer's address
  QRgb color = 0;
  QSize size;
  bool smooth = false;
  bool operator==(const TFinishedPictureKey&) const = default;
};

size_t qHash(const TFinishedPictureKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.vector, key.source, key.color, key.size.width(), key.size.height(), key.smooth);
}

struct TFinishedPicture {
  QImage image;
  std::shared_ptr<QSvgRenderer> renderer;  // keeps the address in the key from being reused
};

class TFinishedPictureCache {
 public:
  // Cost in kilobytes.
  TFinishedPictureCache() : m_cache(32 * 1024) {}

  template <class Make>
  QImage get(const TFinishedPictureKey& key, Make make, std::shared_ptr<QSvgRenderer> renderer = {}) {
    {
      QMutexLocker lock(&m_mutex);
      if (const TFinishedPicture* hit = m_cache.object(key)) return hit->image;
    }
    QImage image = make();
    QMutexLocker lock(&m_mutex);
    const int cost = std::max(1, int(image.sizeInBytes() / 1024));
    m_cache.insert(key, new TFinishedPicture{image, std::move(renderer)}, cost);
    return image;
  }

 private:
  QMutex m_mutex;
  QCache<TFinishedPictureKey, TFinishedPicture> m_cache;
};

TFinishedPictureCache& finishedPictureCache() {
  static TFinishedPictureCache cache;
  return cache;
}

QRectF imageCentredIn(const QSizeF& size, const QRectF& rect) {
  return QRectF(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                size.width(), size.height());
}
}  // namespace

QSizeF TImagePainter::containSize(const QSizeF& size, const QSizeF& bounds) {
  if (size.isEmpty()) return {0, 0};
  return size.scaled(bounds, Qt::KeepAspectRatio);
}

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

  const QRectF target = imageCentredIn(containSize(raster->size(), rect.size()), rect);
  if (target.isEmpty()) return;
  const QSize devicePixels = (target.size() * imageDeviceScale(canvas)).toSize().expandedTo(QSize(1, 1));
  const bool smooth = filterQuality >= TFilterQuality::medium;
  const QImage source = finishedPictureCache().get(
      {false, raster->cacheKey(), color.rgba(), devicePixels, smooth}, [&] {
        QImage scaled = *raster;
        // Scale down once with area sampling: drawing a large symbol small with bilinear sampling alone
        // loses thin strokes.
        if (smooth && (devicePixels.width() < scaled.width() || devicePixels.height() < scaled.height()))
          scaled = scaled.scaled(devicePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const TColorFilter filter =
            color.alpha() == 0 ? TColorFilter{} : TColorFilter::fromMatrix(createScreenColorFilter(color));
        return filter.apply(scaled).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      });

  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, filterQuality != TFilterQuality::none);
  const double ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
  if (canvas.worldTransform().type() <= QTransform::TxTranslate && source.size() == devicePixels) {
    // Already at its drawn size: placed on whole device pixels it is copied, not resampled (sharper, and
    // much faster than a sub-pixel draw).
    const QPointF device = canvas.worldTransform().map(target.center()) * ratio -
                           QPointF(devicePixels.width(), devicePixels.height()) / 2;
    const QPointF snapped(std::round(device.x()), std::round(device.y()));
    QImage atRatio = source;
    atRatio.setDevicePixelRatio(ratio);
    canvas.resetTransform();
    canvas.drawImage(snapped / ratio, atRatio);
  } else {
    // Symbols have a transparent margin, so smoothing the edges of a turned picture shows nothing; without it
    // the raster engine fills one span per row instead of several, and small pictures stay off its thread pool.
    if (canvas.worldTransform().type() >= QTransform::TxRotate) canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.drawImage(target, source);
  }
  canvas.restore();
}

void TImagePainter::paintSvg(QPainter& canvas, const QColor& color, const TVectorPicture& picture, const QRectF& rect) {
  if (!picture.renderer || picture.size.isEmpty()) return;
  canvas.save();
  const QSizeF fitted = containSize(picture.size, rect.size());
  const QRectF area = imageCentredIn(fitted, rect);
  canvas.translate(area.topLeft());
  canvas.scale(fitted.width() / picture.size.width(), fitted.height() / picture.size.height());
  const QRectF bounds(QPointF(0, 0), picture.size);
  if (color.rgba() == qRgba(255, 255, 255, 255)) {
    picture.renderer->render(&canvas, bounds);
  } else {
    const QSize layerSize = (picture.size * imageDeviceScale(canvas)).toSize().expandedTo(QSize(1, 1));
    const QImage tinted = finishedPictureCache().get(
        {true, qint64(quintptr(picture.renderer.get())), color.rgba(), layerSize, true},
        [&] {
          QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
          layer.fill(Qt::transparent);
          {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            picture.renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(layer.size())));
          }
          return TColorFilter::blendColor(color).apply(layer).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        },
        picture.renderer);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas.drawImage(bounds, tinted);
  }
  canvas.restore();
}
