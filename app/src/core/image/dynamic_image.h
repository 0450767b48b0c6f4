// One picture in several sizes, and the choice of the small raster variant of an asset. The entries are
// shared between copies: a chart's records copy the cache's images, one count each.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/image/picture.h"

class TDynamicImage {
 public:
  TDynamicImage() = default;
  // Entries keep the given order (size key, picture).
  explicit TDynamicImage(std::vector<std::pair<double, TPicture>> entries)
      : m_entries(std::make_shared<const std::vector<std::pair<double, TPicture>>>(std::move(entries))) {}
  // The single entry under key 0 that render data builds.
  static TDynamicImage single(TPicture picture) { return TDynamicImage({{0.0, std::move(picture)}}); }

  // The picture to draw at that size: the first entry whose key is below the width or the height; the
  // first entry at once when the pixel ratio is at least 1.5 or when none qualifies; empty without entries.
  TPicture getImage(double width, double height, double devicePixelRatio) const;

  // The asset to load for a raster image drawn at that size: a "_image.png" drawn small (width given and
  // below 30, or height below 30) on a screen of pixel ratio below 1.5 becomes its "_icon.png" variant.
  static QString getRealPath(const QString& assetPath, double devicePixelRatio, std::optional<double> width,
                             double height);

  const std::vector<std::pair<double, TPicture>>& entries() const { return m_entries ? *m_entries : noEntries(); }

  // Same entries in the same order.
  bool operator==(const TDynamicImage& other) const {
    return m_entries == other.m_entries || entries() == other.entries();
  }

 private:
  static const std::vector<std::pair<double, TPicture>>& noEntries();

  std::shared_ptr<const std::vector<std::pair<double, TPicture>>> m_entries;
};
