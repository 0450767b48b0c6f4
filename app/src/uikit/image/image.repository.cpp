/*
 * Keeps asset pictures in a hash by path, with a second table that finds symbols by number. load
 * decodes and throws on failure, cached stores what it returns, and the public getters turn
 * exceptions into failed futures. The preload decodes raster files on worker threads but touches
 * the hash only in its continuation, because the hash has no lock.
 */
#include "uikit/image/image.repository.h"

#include "uikit/design/imported/meridova.theme.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentMap>

#include "uikit/image/image_path.enum.h"
#include "core/utils/app_paths.h"
#include "core/utils/async.h"
#include "uikit/image/text_painter.h"

// Uses no member of the repository, which is what lets the preload call it from worker threads.
TPicture TImageRepository::load(const QString& assetPath) {
  const QString file = TAppPaths::assetFile(assetPath);
  if (assetPath.endsWith(QLatin1String(".svg"))) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) throw TImageLoadError("Unable to load asset: " + assetPath.toStdString());
    auto renderer = std::make_shared<QSvgRenderer>(source.readAll());
    if (!renderer->isValid()) throw TImageLoadError("Unable to decode asset: " + assetPath.toStdString());
    return TVectorPicture{renderer, QSizeF(renderer->defaultSize())};
  }
  // Checked apart from decoding so that a missing file and an undecodable one give different
  // messages.
  if (!QFile::exists(file)) throw TImageLoadError("Unable to load asset: " + assetPath.toStdString());
  QImageReader reader(file);
  const QImage image = reader.read();  // the first frame
  if (image.isNull()) throw TImageLoadError("Unable to decode asset: " + assetPath.toStdString());
  return image;
}

TPicture TImageRepository::cached(const QString& assetPath) {
  // When load throws, nothing has been inserted, so the next request for the path tries again.
  if (auto it = m_images.constFind(assetPath); it != m_images.constEnd()) return *it;
  TPicture picture = load(assetPath);
  m_images.insert(assetPath, picture);
  return picture;
}

const TDynamicImage* TImageRepository::tableSymbol(const TSymbolSource& source) const {
  const TPicture* picture = findCached(source.value);
  if (!picture) return nullptr;
  // Number 7 in a table of 3 grows it to 8 and leaves 3 to 6 without entries, which
  // findCachedSymbol reads as not filled yet. It also turns away negative numbers before calling.
  // Growing can move the images, so a pointer returned earlier must not be kept across look-ups.
  if (source.number >= m_symbols.size()) m_symbols.resize(source.number + 1);
  m_symbols[source.number] = TDynamicImage::single(*picture);
  return &m_symbols[source.number];
}

QFuture<TPicture> TImageRepository::getImage(const QString& assetPath) {
  try {
    // A failure while loading travels in the future, so callers handle it in one place and
    // getImage itself does not throw it.
    return readyFuture(cached(assetPath));
  } catch (...) {
    return failedFuture<TPicture>(std::current_exception());
  }
}

QFuture<TPicture> TImageRepository::getText(const QString& text) {
  return TTextPainter::paintText(text).then([](const QImage& image) { return TPicture(image); });
}

QFuture<TPicture> TImageRepository::getSymbol(const TSymbolSource& source) {
  switch (source.type) {
    case TSymbolSourceType::asset: return getImage(source.value);
    case TSymbolSourceType::text: return getText(source.value);
    // Leaves the switch to reach the failed future below.
    case TSymbolSourceType::icon: break;
  }
  return failedFuture<TPicture>(TImageLoadError("Icon symbols are not supported by the image cache: " +
                                                source.value.toStdString()));
}

QFuture<void> TImageRepository::preloadCanvasImages() {
  QStringList paths;
  for (TImagePath value : TImagePaths::values()) {
    // Paths already cached are left out, so a repeated preload loads only what is still absent.
    if (TImagePaths::isCanvasImage(value) && !m_images.contains(TImagePaths::path(value))) paths << TImagePaths::path(value);
  }
  // The raster images decode side by side on the worker threads while this thread goes on; they join the
  // cache in declaration order, here, and the first one that fails ends the preload with its error, as
  // loading them one by one would. Vector pictures are objects of this thread: made below.
  struct TDecodedImage {
    TPicture picture;
    // The error is carried as a value, so one bad file does not stop the mapping, and the
    // continuation can pick the first failure in path order instead of the first in time.
    std::exception_ptr error;
  };
  // mapped keeps the results in the order of its input whichever file finishes first, so
  // decoded[i] belongs to paths[i].
  QFuture<TDecodedImage> decoding = finishedOnUiThread(QtConcurrent::mapped(paths, [](const QString& path) -> TDecodedImage {
    // The empty result holds the place of the vector picture and keeps the two lists aligned.
    if (path.endsWith(QLatin1String(".svg"))) return {};
    try {
      return {load(path), nullptr};
    } catch (...) {
      return {{}, std::current_exception()};
    }
  }));
  // The application may go before the decoding ends (a close during the start): then nothing runs.
  return continueWhileAlive(decoding, QCoreApplication::instance(), [this, alive = std::weak_ptr<int>(m_alive), paths](QFuture<TDecodedImage> done) {
    const QList<TDecodedImage> decoded = done.results();
    // Must come before any use of m_images: the captured this may dangle, and the weak pointer
    // expires together with the repository.
    if (alive.expired()) return;
    for (qsizetype i = 0; i < paths.size(); ++i) {
      // Pictures earlier in the list stay cached when this throws; later ones are dropped, even if
      // they decoded well.
      if (decoded[i].error) std::rethrow_exception(decoded[i].error);
      // A picture asked for meanwhile is already there.
      if (paths[i].endsWith(QLatin1String(".svg"))) cached(paths[i]);
      else if (!m_images.contains(paths[i])) m_images.insert(paths[i], decoded[i].picture);
    }
  });
}

QColor TImageRepository::surfaceColor(bool isLight) const {
  // Each scheme is asked for its surface once, on the first call, and the colour is reused from
  // then on.
  static const QColor light = MaterialTheme::lightScheme().surface;
  static const QColor dark = MaterialTheme::darkScheme().surface;
  return isLight ? light : dark;
}
