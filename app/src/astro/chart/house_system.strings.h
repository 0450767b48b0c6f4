// Names of the house systems and the titles of their four groups.
#pragma once

#include "core/locale/translatable.h"

// Holds the English and German texts for the house systems, one row per key. The first four rows
// are the titles of the kinds; the rows after them name the single systems, grouped as equal,
// other, time and space, which is not the order of the titles. Keys are not always the accessor
// names: the system made by pullenSD() uses pullen_sd, and equalAries() uses equal_Aries, so the
// macro that creates the systems is given both words.
#define T_HOUSE_SYSTEM_STRINGS(X)                                                      \
  X(time_house_systems, "Time-oriented house systems", "Zeitorientierte Häusersysteme") \
  X(space_house_systems, "Space-oriented house systems", "Raumorientierte Häusersysteme") \
  X(equal_house_systems, "Equal house systems", "Äquale Häusersysteme")                \
  X(other_house_systems, "Other house systems", "Andere Häusersysteme")                \
  X(equal_AC, "Equal (1 = AC)", "Äqual (1 = AC)")                                      \
  X(equal_MC, "Equal (10 = MC)", "Äqual (10 = MC)")                                    \
  X(whole, "Whole Sign", "Ganzzeichen")                                                \
  X(equal_Aries, "Whole Sign (1 = 0° Aries)", "Ganzzeichen (1 = 0° Widder)")           \
  X(porphyrius, "Porphyrius", "Porphyrius")                                            \
  X(vehlow, "Vehlow", "Vehlow")                                                        \
  X(apc, "APC", "APC")                                                                 \
  X(carter, "Carter", "Carter")                                                        \
  X(horizon, "Horizon / Azimuth", "Horizont / Azimuth")                                \
  X(krusinski, "Krusinski-Pisa-Goelzer", "Krusinski-Pisa-Goelzer")                     \
  X(pullen_sd, "Pullen SD", "Pullen SD")                                               \
  X(pullen_sr, "Pullen SR", "Pullen SR")                                               \
  X(sripati, "Sripati", "Sripati")                                                     \
  X(sunshine_makransky, "Sunshine (Makransky)", "Sunshine (Makransky)")                \
  X(sunshine_treindl, "Sunshine (Treindl)", "Sunshine (Treindl)")                      \
  X(alcabitius, "Alcabitius", "Alcabitius")                                            \
  X(koch, "Koch / GOH", "Koch / GOH")                                                  \
  X(placidus, "Placidus", "Placidus")                                                  \
  X(topocentric, "Topocentric / Polich-Page", "Topozentrisch / Polich-Page")           \
  X(campanus, "Campanus", "Campanus")                                                  \
  X(meridian, "Meridian / Zariel", "Meridian / Zariel")                                \
  X(morinus, "Morinus", "Morinus")                                                     \
  X(regiomontanus, "Regiomontanus", "Regiomontanus")

// Makes the keys available under THouseSystemStrings, where the accessors pick up their names. A
// key renamed above has to be renamed in the matching T_HOUSE_SYSTEM row as well, or that row no
// longer compiles.
T_DECLARE_STRINGS(THouseSystemStrings, T_HOUSE_SYSTEM_STRINGS)
