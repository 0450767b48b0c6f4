// Texts of the events screen.
#pragma once

#include "core/locale/translatable.h"

#define T_EVENTS_VIEW_STRINGS(X)   \
  X(title, "Events", "Ereignisse") \
  X(astro_clock, "Astro-Clock", "Astro-Uhr")

T_DECLARE_STRINGS(TEventsViewStrings, T_EVENTS_VIEW_STRINGS)
