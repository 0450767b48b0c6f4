// Texts of the visibility screens of planets, aspects and single objects.
#pragma once

#include "core/locale/translatable.h"

// Each X row holds a member name, the English text and the German text, in that order.
// Neighbouring literals are joined by the compiler with nothing between them, so a sentence split
// over two lines needs its space before the closing quote, as in "für " followed by "Transite.".
// Every row but the last ends in a backslash, which must be the final character of its line, or
// the list breaks off there. {planet} is spelled the same in both languages but may stand
// elsewhere, as in "Show {planet}" and "{planet} anzeigen", so the sentence is kept whole instead
// of being joined from a verb and a name.
#define T_PLANET_VISIBILITY_SETTINGS_STRINGS(X)                                                                    \
  X(title, "Planets", "Planeten")                                                                                  \
  X(description, "Here you can configure the visibility of planets, for both natal chart and transits.",          \
    "Hier kannst du die Sichtbarkeit von Planeten konfigurieren, sowohl für das Grundhoroskop als auch für "      \
    "Transite.")                                                                                                   \
  X(click_on_planet, "Click on a planet to configure the visibility of individual aspects to it.",                \
    "Klicke auf einen Planeten, um die Sichtbarkeit einzelner Aspekte zu ihm einzustellen.")                     \
  X(visible, "Show {planet}", "{planet} anzeigen")

// The list is passed by its bare name, without parentheses, so it is not expanded here and the
// declaring macro can supply its own X. A new text therefore needs only a new row in the list.
// Names such as title and visible occur in more than one list and stay apart because each list has
// its own type name.
T_DECLARE_STRINGS(TPlanetVisibilitySettingsStrings, T_PLANET_VISIBILITY_SETTINGS_STRINGS)

#define T_ASPECT_VISIBILITY_SETTINGS_STRINGS(X)                                                                    \
  X(title, "Aspects", "Aspekte")                                                                                   \
  X(description, "Here you can configure the visibility of aspects, for both natal chart and transits.",          \
    "Hier kannst du die Sichtbarkeit von Aspekten konfigurieren, sowohl für das Grundhoroskop als auch für "      \
    "Transite.")                                                                                                   \
  X(click_on_aspect, "Click on an aspect to configure the visibility of it for individual planets.",              \
    "Klicke auf einen Aspekt, um dessen Sichtbarkeit für einzelne Planeten einzustellen.")                       \
  X(visible, "Show {aspect}", "{aspect} anzeigen")

T_DECLARE_STRINGS(TAspectVisibilitySettingsStrings, T_ASPECT_VISIBILITY_SETTINGS_STRINGS)

#define T_OBJECT_VISIBILITY_SETTINGS_STRINGS(X)                                                                    \
  X(description_for_aspect,                                                                                        \
    "Here you can configure the visibility of {object} generally and for individual planets, for both natal "     \
    "chart and transits.",                                                                                         \
    "Hier kannst du die Sichtbarkeit von {object} allgemein und für einzelne Planeten konfigurieren, sowohl für " \
    "das Grundhoroskop als auch für Transite.")                                                                    \
  X(description_for_planet,                                                                                        \
    "Here you can configure the visibility of {object} and individual aspects to it, for both natal chart and "   \
    "transits.",                                                                                                   \
    "Hier kannst du die Sichtbarkeit von {object} sowie einzelner Aspekte zu ihm/ihr konfigurieren, sowohl für "  \
    "das Grundhoroskop als auch für Transite.")

T_DECLARE_STRINGS(TObjectVisibilitySettingsStrings, T_OBJECT_VISIBILITY_SETTINGS_STRINGS)
