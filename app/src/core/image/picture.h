// A loaded picture: a vector picture with its natural size, or a decoded raster image.
#pragma once

#include <QImage>
#include <QSizeF>
#include <memory>
#include <variant>

class QSvgRenderer;

struct TVectorPicture {
  std::shared_ptr<QSvgRenderer> renderer;
  QSizeF size;  // the picture's natural size

  // The same renderer (pictures come from one cache).
  bool operator==(const TVectorPicture&) const = default;
};

// Empty (no picture), vector or raster.
using TPicture = std::variant<std::monostate, TVectorPicture, QImage>;

inline bool isEmptyPicture(const TPicture& picture) { return std::holds_alternative<std::monostate>(picture); }
