// Titles of the add and edit pages.
#pragma once

#include "core/locale/translatable.h"

// Pairs each title key with its English text first and its German text second; T_DECLARE_STRINGS
// makes one named type per page from such a list.
#define T_ADD_HOROSCOPE_STRINGS(X) X(title_horoscope, "New Horoscope", "Neues Horoskop")
T_DECLARE_STRINGS(TAddHoroscopeStrings, T_ADD_HOROSCOPE_STRINGS)

#define T_EDIT_HOROSCOPE_STRINGS(X)                                 \
  X(title_event, "Edit Event", "Ereignis bearbeiten")               \
  X(title_horoscope, "Edit Horoscope", "Horoskop bearbeiten")       \
  X(title_transits, "Edit Transits", "Transite bearbeiten")
T_DECLARE_STRINGS(TEditHoroscopeStrings, T_EDIT_HOROSCOPE_STRINGS)
