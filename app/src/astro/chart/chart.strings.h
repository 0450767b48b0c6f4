// Texts of the chart screens, the chart types and the place types.
#pragma once

#include "core/locale/translatable.h"

// Each row holds a name, the English text and the German text, in that order. The name is the key
// that code uses, so it must be a valid identifier and occur once, while the texts may repeat:
// "Info" and "Orbs" are the same in both languages. Each row but the last must end in a backslash
// with the next row directly below. Do not put a // comment between the rows: lines are joined
// before comments are removed, so it would swallow the rest of the list. The umlauts need the file
// to stay in UTF-8.
#define T_CHART_STRINGS(X)                                                                    \
  X(natal_chart, "Natal Chart", "Grundhoroskop")                                              \
  X(transits, "Transits", "Transite")                                                         \
  X(event, "Event", "Ereignis")                                                               \
  X(solar, "Solar", "Solar")                                                                  \
  X(in_house, "In House", "Im Haus")                                                          \
  X(in_sign, "In Sign", "Im Zeichen")                                                         \
  X(chart, "Chart", "Zeichnung")                                                              \
  X(aspects, "Aspects", "Aspekte")                                                            \
  X(positions, "Positions", "Positionen")                                                     \
  X(weights, "Weights", "Gewichtungen")                                                       \
  X(info, "Info", "Info")                                                                     \
  X(assistant, "Assistant", "Assistent")                                                      \
  X(new_chat, "New Chat", "Neuer Chat")                                                       \
  X(houses, "Houses", "Häuser")                                                               \
  X(ruler_in, "Ruler in", "Herrscher in")                                                     \
  X(outside_ephemeris_range, "Outside the ephemeris range", "Außerhalb des Ephemeridenbereichs") \
  X(aspect_list, "Aspect List", "Aspektliste")                                                \
  X(aspectarium, "Aspectarium", "Aspektarium")                                                \
  X(house_system, "House System", "Häusersystem")                                             \
  X(house_system_undefined_here, "{used} ({wanted} is undefined at this latitude)",             \
    "{used} ({wanted} ist auf dieser Breite nicht definiert)")                                 \
  X(houses_undefined_at_pole, "undefined at a pole", "an einem Pol nicht definiert")         \
  X(show_hide_planets, "Show/Hide Planets", "Planeten anzeigen/verstecken")                   \
  X(show_hide_aspects, "Show/Hide Aspects", "Aspekte anzeigen/verstecken")                    \
  X(adjust_orbs, "Adjust Orbs", "Orbs anpassen")                                              \
  X(increase_decrease_orbs, "Increase/Decrease Orbs", "Orbs vergrößern/verkleinern")          \
  X(show_planet_positions, "Show Planet Positions", "Planetenpositionen anzeigen")            \
  X(hide_planet_positions, "Hide Planet Positions", "Planetenpositionen ausblenden")          \
  X(select_theme, "Select Theme", "Design auswählen")                                         \
  X(select_configuration, "Select Configuration", "Konfiguration auswählen")                  \
  X(chart_alignment, "Chart Alignment", "Horoskop-Ausrichtung")                               \
  X(orbs, "Orbs", "Orbs")                                                                     \
  X(sort_by_planet, "Sort by planets", "Nach Planeten sortieren")                             \
  X(sort_by_aspect, "Sort by aspects", "Nach Aspekten sortieren")                             \
  X(select_horoscope_from_list, "Select a horoscope from the list", "Wähle ein Horoskop aus der Liste")

// Expands the list above, so a new text needs only a new row there. In house_system_undefined_here
// the words in braces are placeholders and must be spelled alike in both languages, though their
// place in the sentence may differ. With "Porphyrius" for used and "Placidus" for wanted, the
// English text reads "Porphyrius (Placidus is undefined at this latitude)".
T_DECLARE_STRINGS(TChartStrings, T_CHART_STRINGS)
