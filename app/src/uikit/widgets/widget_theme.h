// How the shared widgets follow the design: a widget registers the function that applies its colours, fonts
// and texts, and it runs again whenever the light/dark mode or the language changes, or the widget is moved
// under a subtree pinned to another mode. Also the small painting helpers the widgets share.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>
#include <functional>

#include "uikit/design/theme_data.h"

class QAbstractScrollArea;
class QPainter;
class QWidget;

namespace TWidgetTheme {

// Runs `apply` now, and again whenever the theme the widget shows or the language has changed.
void watch(QWidget* widget, std::function<void()> apply);

// The theme the widget is shown in (see TDesignContext).
const TThemeData& theme(const QWidget* widget);
const TColorScheme& scheme(const QWidget* widget);

// The mode pinned on `from` or an ancestor ("dark", "light" or empty); overlays that live on the window
// carry the mode of the widget that opened them.
QString pinnedMode(const QWidget* from);
void carryThemeMode(const QWidget* from, QWidget* to);

QColor withOpacity(QColor color, double opacity);
// A colour as style sheets write it: rgba(r, g, b, a).
QString css(const QColor& color);
// A font of the text style over the body font.
QFont font(const TTextStyle& style);
QColor textColor(const TTextStyle& style, const QColor& fallback);

// Lines the text takes when it wraps at the width (words, else anywhere); 0 for an empty text.
int lineCount(const QString& text, const QFont& font, int width);

// The disabled foreground of Material: on-surface at 38 %.
QColor disabledColor(const QWidget* widget);

// Hover, focus and press overlays of interactive surfaces, in the content colour.
enum class TInteraction { none, hovered, focused, pressed };
void paintStateLayer(QPainter& painter, const QPainterPath& shape, const QColor& content, TInteraction state);
// A soft shadow under a rounded rectangle, drawn inside the widget's own rectangle.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, double elevation, const QColor& color);
// The keyboard focus ring around a shape.
void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color);

// Style sheet of thin, rounded scroll bars in the theme's colours.
QString scrollBarStyleSheet(const TThemeData& theme);
// Gives the area's scroll bars that style, again whenever the widget's theme changes (the platform's own
// scroll bars are drawn in the light palette whatever the mode).
void styleScrollBars(QAbstractScrollArea* area);

}  // namespace TWidgetTheme
