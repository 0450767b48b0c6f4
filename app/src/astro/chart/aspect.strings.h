// Names of the aspects and the titles of their groups.
#pragma once

#include "core/locale/translatable.h"

// Each row holds a name, the English text and the German text. For an aspect the name must equal
// its accessor in aspect.cpp, because T_ASPECT looks it up in TAspectStrings; renaming only one of
// them breaks the build. The two group titles have no such tie.
#define T_ASPECT_STRINGS(X)                                      \
  X(major_aspects, "Major Aspects", "Hauptaspekte")              \
  X(conjunction, "Conjunction", "Konjunktion")                   \
  X(opposition, "Opposition", "Opposition")                      \
  X(square, "Square", "Quadrat")                                 \
  X(trine, "Trine", "Trigon")                                    \
  X(sextile, "Sextile", "Sextil")                                \
  X(minor_aspects, "Minor Aspects", "Nebenaspekte")              \
  X(semi_sextile, "Semi Sextile", "Halb-Sextil")                 \
  X(quincunx, "Quincunx", "Quinkunx")                            \
  X(semi_square, "Semi Square", "Halb-Quadrat")                  \
  X(sesqui_square, "Sesqui Square", "Anderthalb-Quadrat")        \
  X(quintile, "Quintile", "Quintil")                             \
  X(bi_quintile, "Bi Quintile", "Bi-Quintil")

T_DECLARE_STRINGS(TAspectStrings, T_ASPECT_STRINGS)
