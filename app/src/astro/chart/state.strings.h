// Names of the movements and dignities.
#pragma once

#include "core/locale/translatable.h"

// An entry holds the identifier, the English text and the German text. T_STATE refers to the
// identifier, so the dignity_ prefix must match in both places.
#define T_STATE_STRINGS(X)                                 \
  X(dignity_domicile, "Domicile", "Domizil")               \
  X(dignity_detriment, "Detriment", "Exil")                \
  X(dignity_exaltation, "Exaltation", "Erhöhung")          \
  X(dignity_fall, "Fall", "Fall")                          \
  X(direct, "Direct", "Direktläufig")                      \
  X(retrograde, "Retrograde", "Rückläufig")

T_DECLARE_STRINGS(TStateStrings, T_STATE_STRINGS)
