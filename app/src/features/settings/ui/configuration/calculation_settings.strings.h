// Texts of the house system and weight screens.
#pragma once

#include "core/locale/translatable.h"

// Keeps the screen texts as lists: each X(...) entry holds a key, the English text and the German
// text, in that order. A list macro has no meaning of its own until T_DECLARE_STRINGS is given its
// name and turns the entries into a strings type. A new text is one more X(...) entry in the list,
// and in a list of several lines each line but the last must end in a backslash.
#define T_HOUSE_SYSTEM_SETTINGS_STRINGS(X) X(title, "House System", "Häusersystem")

// The list is passed by its bare name. A function-like macro without parentheses after it is not
// expanded here, so T_DECLARE_STRINGS can apply it with an X of its own.
T_DECLARE_STRINGS(THouseSystemSettingsStrings, T_HOUSE_SYSTEM_SETTINGS_STRINGS)

#define T_WEIGHTS_SETTINGS_STRINGS(X)                                                                               \
  X(title, "Weights", "Gewichtungen")                                                                               \
  X(description, "Here you can configure the weights for every planet, in both sign and house.",                   \
    "Hier kannst du die Gewichtungen für alle Planeten konfigurieren, sowohl im Zeichen als auch im Haus.")         \
  X(explanation,                                                                                                    \
    "These values define the importance of a planet compared to other planets. The higher the value, the more "    \
    "important the planet is.",                                                                                     \
    "Diese Werte definieren die Wichtigkeit eines Planeten im Vergleich zu anderen Planeten. Je höher der Wert, "   \
    "desto wichtiger ist der Planet.")                                                                              \
  X(description_impact,                                                                                             \
    "These settings are used to calculate the diagrams for modalities, elements, quadrants and polarities.",        \
    "Diese Einstellungen werden verwendet, um die Diagramme für Impulse, Elemente, Quadranten und Polaritäten zu "  \
    "berechnen.")                                                                                                   \
  X(in_sign, "In Sign", "Im Zeichen")                                                                               \
  X(in_house, "In House", "Im Haus")

T_DECLARE_STRINGS(TWeightsSettingsStrings, T_WEIGHTS_SETTINGS_STRINGS)
