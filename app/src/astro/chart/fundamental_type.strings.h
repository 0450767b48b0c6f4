// Names of the elements, modalities, polarities and quadrants, and the family titles (singular|plural).
#pragma once

#include "core/locale/translatable.h"

// Holds the English and German texts for the fundamental types, one row per key. The keys of the
// single objects must equal the accessor names, mutable_ with its underscore included, because the
// macro that creates the objects uses one word for both. The four title rows have no accessor.
#define T_FUNDAMENTAL_TYPE_STRINGS(X)                          \
  X(element, "Element|Elements", "Element|Elemente")           \
  X(fire, "Fire", "Feuer")                                     \
  X(earth, "Earth", "Erde")                                    \
  X(air, "Air", "Luft")                                        \
  X(water, "Water", "Wasser")                                  \
  X(modality, "Modality|Modalities", "Impuls|Impulse")         \
  X(cardinal, "Cardinal", "Kardinal")                          \
  X(fixed, "Fixed", "Fix")                                     \
  X(mutable_, "Mutable", "Veränderlich")                       \
  X(polarity, "Polarity|Polarities", "Polarität|Polaritäten")  \
  X(masculine, "Masculine", "Männlich")                        \
  X(feminine, "Feminine", "Weiblich")                          \
  X(quadrant, "Quadrant|Quadrants", "Quadrant|Quadranten")     \
  X(quadrant1, "1st Quadrant", "1. Quadrant")                  \
  X(quadrant2, "2nd Quadrant", "2. Quadrant")                  \
  X(quadrant3, "3rd Quadrant", "3. Quadrant")                  \
  X(quadrant4, "4th Quadrant", "4. Quadrant")

// Makes each key reachable through this type, as in TFundamentalTypeStrings::fire, which the
// fire() accessor reads for its name.
T_DECLARE_STRINGS(TFundamentalTypeStrings, T_FUNDAMENTAL_TYPE_STRINGS)
