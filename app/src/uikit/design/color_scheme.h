// The Material 3 colour roles of one scheme, and the light and dark brightness.
#pragma once

#include <QColor>
#include <optional>

enum class TBrightness { light, dark };

// A colour that nobody assigns is a default-constructed, invalid QColor, so a scheme has to fill
// in each role that will be painted. Equality also covers the brightness and the optional role, so
// two schemes with the same colours but different brightness are unequal.
struct TColorScheme {
  TBrightness brightness = TBrightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, surfaceDim, surfaceBright;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QColor onSurfaceVariant, outline, outlineVariant, shadow, scrim;
  QColor inverseSurface, inversePrimary, surfaceTint;
  // Left unset in our schemes; reading it answers the surface colour.
  std::optional<QColor> onInverseSurfaceRole;

  // The fallback is taken on each call, so while the role is unset a later change of surface shows
  // up here too.
  QColor onInverseSurface() const { return onInverseSurfaceRole.value_or(surface); }
  bool isDark() const { return brightness == TBrightness::dark; }
  bool operator==(const TColorScheme&) const = default;
};
