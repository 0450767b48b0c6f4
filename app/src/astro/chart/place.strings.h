// Names of the signs and houses.
#pragma once

#include "core/locale/translatable.h"

// Each entry gives X an identifier, the English text and the German text. The T_SIGN and T_HOUSE
// macros in place.cpp paste the same identifiers into TPlaceStrings members and object ids, so an
// entry renamed here alone no longer compiles there.
#define T_PLACE_STRINGS(X)                         \
  X(aries, "Aries", "Widder")                      \
  X(taurus, "Taurus", "Stier")                     \
  X(gemini, "Gemini", "Zwillinge")                 \
  X(cancer, "Cancer", "Krebs")                     \
  X(leo, "Leo", "Löwe")                            \
  X(virgo, "Virgo", "Jungfrau")                    \
  X(libra, "Libra", "Waage")                       \
  X(scorpio, "Scorpio", "Skorpion")                \
  X(sagittarius, "Sagittarius", "Schütze")         \
  X(capricorn, "Capricorn", "Steinbock")           \
  X(aquarius, "Aquarius", "Wassermann")            \
  X(pisces, "Pisces", "Fische")                    \
  X(house1, "1st house", "1. Haus")                \
  X(house2, "2nd house", "2. Haus")                \
  X(house3, "3rd house", "3. Haus")                \
  X(house4, "4th house", "4. Haus")                \
  X(house5, "5th house", "5. Haus")                \
  X(house6, "6th house", "6. Haus")                \
  X(house7, "7th house", "7. Haus")                \
  X(house8, "8th house", "8. Haus")                \
  X(house9, "9th house", "9. Haus")                \
  X(house10, "10th house", "10. Haus")             \
  X(house11, "11th house", "11. Haus")             \
  X(house12, "12th house", "12. Haus")

// The constructors' callers in place.cpp take their names from TPlaceStrings, so the list above
// has to be complete before this expansion.
T_DECLARE_STRINGS(TPlaceStrings, T_PLACE_STRINGS)
