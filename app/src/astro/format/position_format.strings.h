// The hemisphere letters that mark every coordinate text.
#pragma once

#include "core/locale/translatable.h"

#define T_POSITION_FORMAT_STRINGS(X) \
  X(latitude_short_north, "N", "N")  \
  X(latitude_short_south, "S", "S")  \
  X(longitude_short_east, "E", "O")  \
  X(longitude_short_west, "W", "W")

T_DECLARE_STRINGS(TPositionFormatStrings, T_POSITION_FORMAT_STRINGS)
