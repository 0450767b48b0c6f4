/*
 * Picks which of several sizes of a picture to draw and which asset file to load for a small
 * raster image. Both choices treat a pixel ratio of 1.5 or more as a sharp screen and then skip
 * the small variants.
 */
#include "core/image/dynamic_image.h"

// One shared empty list, so entries() can return a reference even for a default-constructed image
// that owns no list.
const std::vector<std::pair<double, TPicture>>& TDynamicImage::noEntries() {
  static const std::vector<std::pair<double, TPicture>> none;
  return none;
}

TPicture TDynamicImage::getImage(double width, double height, double devicePixelRatio) const {
  const auto& list = entries();
  if (list.empty()) return {};
  if (devicePixelRatio >= 1.5) return list.front().second;
  for (const auto& [size, picture] : list) {
    // The list is not sorted here, so its order decides. With keys 64, 32, 0 a 40 by 20 drawing
    // takes 32, because 32 is below the width; at 20 by 20 it takes 0.
    if (size < width || size < height) return picture;
  }
  return list.front().second;
}

QString TDynamicImage::getRealPath(const QString& assetPath, double devicePixelRatio, std::optional<double> width,
                                   double height) {
  static const QString image = QStringLiteral("_image.png");
  // A missing width does not count as small, but the height can still decide alone. Exactly 30 is
  // not small.
  const bool small = (width && *width < 30) || height < 30;
  if (assetPath.endsWith(image) && small && devicePixelRatio < 1.5) {
    return QString(assetPath).replace(image, QStringLiteral("_icon.png"));
  }
  return assetPath;
}
