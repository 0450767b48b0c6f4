// The image cache of the chart canvas: asset pictures loaded once per path, and text glyphs rendered anew.
#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <memory>
#include <stdexcept>

#include "uikit/uikit_providers.h"
#include "astro/chart/chart_paint_resources.h"
#include "astro/chart/object.h"
#include "core/image/dynamic_image.h"
#include "core/image/picture.h"

class TImageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TImageRepository : public TChartPaintResources {
 public:
  TImageRepository() = default;

  // The cached picture of the asset; on a miss it is loaded (".svg" as a vector picture, anything else
  // decoded as a raster image) and kept. A missing or undecodable asset fails and caches nothing.
  QFuture<TPicture> getImage(const QString& assetPath);
  // A new 96 x 96 raster image of the text; not cached.
  QFuture<TPicture> getText(const QString& text);
  // An asset source: getImage of its path; a text source: getText of its glyph. Icon sources are not
  // pictures of this cache and fail.
  QFuture<TPicture> getSymbol(const TSymbolSource& source) override;
  // Loads every canvas image of the catalogue: decoded on worker threads, cached in declaration order on the
  // calling thread; fails with the first one (in that order) that cannot be loaded.
  QFuture<void> preloadCanvasImages();

  bool isCached(const QString& assetPath) const { return m_images.contains(assetPath); }
  // The cached picture of the asset, or nullptr; loads nothing.
  const TPicture* findCached(const QString& assetPath) const {
    const auto it = m_images.constFind(assetPath);
    return it == m_images.constEnd() ? nullptr : &*it;
  }
  // A table look-up by the source's number: a chart's records take their symbols without hashing a path.
  const TDynamicImage* findCachedSymbol(const TSymbolSource& source) const override {
    if (source.type != TSymbolSourceType::asset || source.number < 0) return nullptr;
    if (source.number < m_symbols.size()) {
      const TDynamicImage& image = m_symbols.at(source.number);
      if (!image.entries().empty()) return &image;
    }
    return tableSymbol(source);
  }
  // The design's surface colour.
  QColor surfaceColor(bool isLight) const override;

 private:
  // Loading is synchronous: the symbol files are small and read from the local assets folder.
  static TPicture load(const QString& assetPath);
  TPicture cached(const QString& assetPath);
  // A cached picture joins the table on its first look-up by number.
  const TDynamicImage* tableSymbol(const TSymbolSource& source) const;

  QHash<QString, TPicture> m_images;
  // The cached symbol assets by their source's number, filled as they are looked up; an image without entries
  // where none yet.
  mutable QList<TDynamicImage> m_symbols;
  // Expires with the repository, so that a preload finishing later leaves it alone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
