// Button styles and the application's two shared button styles.
#pragma once

#include <QColor>
#include <QMarginsF>
#include <optional>

struct TButtonStyle {
  enum class Shape { stadium, roundedRectangle };

  std::optional<QColor> backgroundColor;
  QMarginsF padding;
  Shape shape = Shape::stadium;
  double cornerRadius = 0;     // for a rounded rectangle
  bool borderLine = false;

  bool operator==(const TButtonStyle&) const = default;

  static TButtonStyle lerp(const TButtonStyle& a, const TButtonStyle& b, double t);
};

struct TButtonStyles {
  static TButtonStyle roundButtonStyle();
  static TButtonStyle squareButtonStyleLight();
  static TButtonStyle squareButtonStyleDark();
};
