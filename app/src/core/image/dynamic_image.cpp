#include "core/image/dynamic_image.h"

TPicture TDynamicImage::getImage(double width, double height, double devicePixelRatio) const {
  if (m_entries.empty()) return {};
  if (devicePixelRatio >= 1.5) return m_entries.front().second;
  for (const auto& [size, picture] : m_entries) {
    if (size < width || size < height) return picture;
  }
  return m_entries.front().second;
}

QString TDynamicImage::getRealPath(const QString& assetPath, double devicePixelRatio, std::optional<double> width,
                                   double height) {
  static const QString image = QStringLiteral("_image.png");
  const bool small = (width && *width < 30) || height < 30;
  if (assetPath.endsWith(image) && small && devicePixelRatio < 1.5) {
    return QString(assetPath).replace(image, QStringLiteral("_icon.png"));
  }
  return assetPath;
}
