// Texts of the horoscope import screen, and of the question whether to add a horoscope from a link.
#pragma once

#include "core/locale/translatable.h"

#define T_IMPORT_HOROSCOPES_VIEW_STRINGS(X)                                                                     \
  X(title, "Import Horoscopes", "Horoskope importieren")                                                         \
  X(import, "Import", "Importieren")                                                                             \
  X(no_horoscopes, "No horoscopes available to import", "Keine Horoskope zum Importieren verfügbar")             \
  X(error, "Error importing horoscopes", "Fehler beim Importieren der Horoskope")                                \
  X(add_horoscope, "Add horoscope", "Horoskop hinzufügen")                                                       \
  X(add_horoscope_content, "Do you want to add this horoscope to your library?",                                 \
    "Möchtest du dieses Horoskop zu deiner Bibliothek hinzufügen?")

T_DECLARE_STRINGS(TImportHoroscopesViewStrings, T_IMPORT_HOROSCOPES_VIEW_STRINGS)
