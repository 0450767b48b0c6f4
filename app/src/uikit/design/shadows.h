// Box shadows and the application's three shadows.
#pragma once

#include <QColor>
#include <QPointF>

struct TBoxShadow {
  QColor color;
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;

  bool operator==(const TBoxShadow&) const = default;

  // The same shadow pointing up, down, left or right by the larger of |x| and |y| of its own offset.
  TBoxShadow top() const;
  TBoxShadow bottom() const;
  TBoxShadow left() const;
  TBoxShadow right() const;

  static TBoxShadow lerp(const TBoxShadow& a, const TBoxShadow& b, double t);
};

struct TBoxShadows {
  static TBoxShadow sheetShadowLight();
  static TBoxShadow sheetShadowDark();
  static TBoxShadow navBarShadowLight();
  static TBoxShadow navBarShadowDark();
};
