// Texts of the colour lists and of the colour picker.
#pragma once

#include "core/locale/translatable.h"

// Each row gives X an identifier, the English text and the German text, in that order. The
// identifier is what the code uses, as in TColorsSettingsStrings::planets. The English text is
// also a lookup key: TColorsSettingsView::row("Planets") finds the menu's row by it, so a change
// of wording or case affects such callers. Every row but the last ends in a backslash; when adding
// one after polarities, give that row a backslash too. Do not put a line comment inside the list,
// since the joined lines would all become part of it.
#define T_COLORS_SETTINGS_STRINGS(X)                                 \
  X(title, "Colors", "Farben")                                       \
  X(planets, "Planets", "Planeten")                                  \
  X(signs, "Signs", "Zeichen")                                       \
  X(aspects, "Aspects", "Aspekte")                                   \
  X(houses, "Houses", "Häuser")                                      \
  X(lines_and_circles, "Lines and Circles", "Linien und Kreise")     \
  X(fundamental_types, "Fundamental Types", "Fundamentaltypen")      \
  X(elements, "Elements", "Elemente")                                \
  X(modalities, "Modalities", "Impulse")                             \
  X(quadrants, "Quadrants", "Quadranten")                            \
  X(polarities, "Polarities", "Polaritäten")
// Turns the list into the named type. Each list gets a type of its own, which is why title can
// appear in several of them without a clash. The type also keeps the sets apart in code: a
// TGraphicsSwitch, for example, holds a TGraphicsSettingsStrings value and not just any text.
T_DECLARE_STRINGS(TColorsSettingsStrings, T_COLORS_SETTINGS_STRINGS)

#define T_LINES_AND_CIRCLES_COLORS_SETTINGS_STRINGS(X)                                       \
  X(title, "Lines and Circles", "Linien und Kreise")                                         \
  X(sign_circle_background, "Sign Circle Background", "Zeichenkreis-Hintergrund")            \
  X(planet_circle_background, "Planet Circle Background", "Planetenkreis-Hintergrund")       \
  X(aspect_circle_background, "Aspect Circle Background", "Aspektkreis-Hintergrund")         \
  X(inner_circle_background, "Inner Circle Background", "Innerer Kreis-Hintergrund")         \
  X(line_color, "Line Color", "Linienfarbe")
T_DECLARE_STRINGS(TLinesAndCirclesColorsSettingsStrings, T_LINES_AND_CIRCLES_COLORS_SETTINGS_STRINGS)

#define T_COLOR_PICKER_STRINGS(X)                                   \
  X(sub_title, "Choose Color", "Farbe auswählen")                   \
  X(preview, "Preview", "Vorschau")                                 \
  X(used_colors, "Used Colors", "Verwendete Farben")                \
  X(color, "Color", "Farbe")                                        \
  X(background_color, "Background Color", "Hintergrundfarbe")       \
  X(opacity, "Opacity", "Deckkraft")
T_DECLARE_STRINGS(TColorPickerStrings, T_COLOR_PICKER_STRINGS)

#define T_GRAPHICS_SETTINGS_STRINGS(X)                                  \
  X(title, "Graphics", "Grafiken")                                      \
  X(axes, "Axes", "Achsen")                                             \
  X(planet_positions, "Planet Positions", "Planetenpositionen")         \
  X(retrogradation, "Retrogradation", "Rückläufigkeit")                 \
  X(house_numbers, "House Numbers", "Häuserzahlen")                     \
  X(inner_circle, "Inner Circle", "Innerer Kreis")
T_DECLARE_STRINGS(TGraphicsSettingsStrings, T_GRAPHICS_SETTINGS_STRINGS)

#define T_SYMBOLS_SETTINGS_STRINGS(X) X(title, "Symbols", "Symbole")
T_DECLARE_STRINGS(TSymbolsSettingsStrings, T_SYMBOLS_SETTINGS_STRINGS)
