// Texts of the place field.
#pragma once

#include "core/locale/translatable.h"

// Each X entry gives an identifier, then its English and German text; T_DECLARE_STRINGS below
// receives the whole list.
#define T_GOOGLE_PLACES_STRINGS(X)                                                               \
  X(place_search_unavailable, "Place search is not available; enter coordinates",                \
    "Die Ortssuche ist nicht verfügbar; gib Koordinaten ein")

T_DECLARE_STRINGS(TGooglePlacesStrings, T_GOOGLE_PLACES_STRINGS)
