/*
 * Finds the theme for a widget: the nearest pinned mode on the widget or its ancestors decides,
 * otherwise the global design's mode. The other accessors go through theme(), so they agree on the
 * mode.
 */
#include "uikit/design/design_context.h"

#include <QWidget>

#include "uikit/design/design.h"

namespace TDesignContext {

namespace {
std::optional<bool> pinnedDark(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QVariant mode = w->property(kThemeModeProperty);
    // A valid value other than "dark" pins light, and the search ends there.
    if (mode.isValid()) return mode.toString() == QLatin1String("dark");
  }
  return std::nullopt;
}
}  // namespace

const TThemeData& theme(const QWidget* context) {
  const TDesign& d = design();
  const bool dark = pinnedDark(context).value_or(d.isDarkMode());
  return dark ? d.darkTheme() : d.lightTheme();
}

const TColorsExtension& colors(const QWidget* context) { return theme(context).colors(); }
const TTextTheme& textTheme(const QWidget* context) { return theme(context).textTheme; }
bool isDarkTheme(const QWidget* context) { return theme(context).colorScheme.isDark(); }

}  // namespace TDesignContext
