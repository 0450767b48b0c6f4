// Names of the factors and the titles of their groups.
#pragma once

#include "core/locale/translatable.h"

// Keeps the display texts of the factors in one table, so that a name and its translation stand
// side by side. Each row passes a key, the English text and the German text to X, the macro
// supplied by whoever expands the list. Group titles such as planets and asteroids are rows like
// the names, and nothing in a row marks it as a title. Every row but the last ends in a backslash,
// since the whole list is a single macro definition.
#define T_FACTOR_STRINGS(X)                                           \
  X(sun, "Sun", "Sonne")                                              \
  X(moon, "Moon", "Mond")                                             \
  X(planets, "Planets", "Planeten")                                   \
  X(mercury, "Mercury", "Merkur")                                     \
  X(venus, "Venus", "Venus")                                          \
  X(mars, "Mars", "Mars")                                             \
  X(jupiter, "Jupiter", "Jupiter")                                    \
  X(saturn, "Saturn", "Saturn")                                       \
  X(uranus, "Uranus", "Uranus")                                       \
  X(neptune, "Neptune", "Neptun")                                     \
  X(pluto, "Pluto", "Pluto")                                          \
  X(axis_points, "Axis Points", "Achsenpunkte")                       \
  X(ascendant, "Ascendant", "Aszendent")                              \
  X(midheaven, "Medium Coeli", "Medium Coeli")                        \
  X(descendant, "Descendant", "Deszendent")                           \
  X(immumcoeli, "Imum Coeli", "Imum Coeli")                           \
  X(sensitive_points, "Astrological Points", "Astrologische Punkte")  \
  X(north_node, "North Node", "Nördl. Mondknoten")                    \
  X(south_node, "South Node", "Südl. Mondknoten")                     \
  X(moon_node, "Moon Node", "Mondknoten")                             \
  X(lilith, "Lilith", "Lilith")                                       \
  X(priapus, "Priapus", "Priapus")                                    \
  X(asteroids, "Asteroids", "Asteroiden")                             \
  X(chiron, "Chiron", "Chiron")                                       \
  X(ceres, "Ceres", "Ceres")                                          \
  X(pallas, "Pallas", "Pallas")                                       \
  X(juno, "Juno", "Juno")                                             \
  X(vesta, "Vesta", "Vesta")                                          \
  X(pholus, "Pholus", "Pholus")

// Expands the list under the name TFactorStrings. The table is written once, so a new row above
// needs no second entry here, but its key must be unique and a valid C++ identifier.
T_DECLARE_STRINGS(TFactorStrings, T_FACTOR_STRINGS)
