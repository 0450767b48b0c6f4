// The moon phases in event names.
#pragma once

#include "core/locale/translatable.h"

#define T_EVENT_NAME_STRINGS(X)         \
  X(full_moon, "Full Moon", "Vollmond") \
  X(new_moon, "New Moon", "Neumond")    \
  X(half_moon, "Half Moon", "Halbmond")

T_DECLARE_STRINGS(TEventNameStrings, T_EVENT_NAME_STRINGS)
