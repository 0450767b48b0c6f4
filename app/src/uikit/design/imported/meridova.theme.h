// The imported Material 3 theme definition: the light and dark colour schemes and the theme built on them.
#pragma once

#include "uikit/design/theme_data.h"

class MaterialTheme {
 public:
  explicit MaterialTheme(TTextTheme textTheme) : m_textTheme(std::move(textTheme)) {}

  static TColorScheme lightScheme();
  static TColorScheme darkScheme();

  TThemeData light() const { return theme(lightScheme()); }
  TThemeData dark() const { return theme(darkScheme()); }
  // Material 3 on, the scheme's brightness, the held text theme in the scheme's on-surface colour,
  // scaffold and canvas in the surface colour, icons in the on-surface colour.
  TThemeData theme(const TColorScheme& scheme) const;

  const TTextTheme& textTheme() const { return m_textTheme; }

 private:
  TTextTheme m_textTheme;
};
