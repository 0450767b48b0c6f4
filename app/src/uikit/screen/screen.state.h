// The screen class of the window, from the width of the application root: desktop from 800, tablet from
// 600, small (mobile) from 300; below 300, and before the first layout, none of them.
#pragma once

#include <QSize>

struct TScreenState {
  bool isDesktop = false;
  bool isTablet = false;
  bool isSmall = false;
  // The root's layout constraints (its largest size); 0 x 0 before the first layout.
  QSize constraints{0, 0};

  bool operator==(const TScreenState&) const = default;

  static TScreenState fromConstraints(QSize constraints) {
    const int width = constraints.width();
    return {width >= 800, width >= 600 && width < 800, width >= 300 && width < 600, constraints};
  }
};
