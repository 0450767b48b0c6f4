// How a widget reads the design: the theme of the mode it is shown in. The application root sets the mode
// on the global design; a widget subtree may pin a mode with the property `kThemeModeProperty`
// ("dark" or "light") on one of its ancestors (previews, tests).
#pragma once

#include "uikit/design/theme_data.h"

class QWidget;

namespace TDesignContext {
inline constexpr const char* kThemeModeProperty = "meridovaThemeMode";

const TThemeData& theme(const QWidget* context);
const TColorsExtension& colors(const QWidget* context);
const TTextTheme& textTheme(const QWidget* context);
bool isDarkTheme(const QWidget* context);
}  // namespace TDesignContext
