// Texts of the configuration and theme import screens.
#pragma once

#include "core/locale/translatable.h"

// Rows hold a key, the English and the German text. The configuration and theme lists carry the
// same keys, so a text added for one screen usually needs its counterpart in the other. `title`
// heads both the screen and its name sheet, and `import` labels the sheet's submit button.
#define T_IMPORT_CONFIGURATION_VIEW_STRINGS(X)                                                                   \
  X(title, "Import Configuration", "Konfiguration importieren")                                                \
  X(import, "Import", "Importieren")                                                                           \
  X(error, "Error importing configuration", "Fehler beim Importieren der Konfiguration")                       \
  X(error_invalid_link, "Invalid link.", "Ungültiger Link.")                                                    \
  X(error_not_found, "Configuration not found.", "Konfiguration nicht gefunden.")

// Makes the keys members of TImportConfigurationViewStrings. The button on the screen itself is
// labelled from TImportHoroscopesViewStrings instead.
T_DECLARE_STRINGS(TImportConfigurationViewStrings, T_IMPORT_CONFIGURATION_VIEW_STRINGS)

#define T_IMPORT_THEME_VIEW_STRINGS(X)                                                                           \
  X(title, "Import Theme", "Design importieren")                                                               \
  X(import, "Import", "Importieren")                                                                           \
  X(error, "Error importing theme", "Fehler beim Importieren des Designs")                                      \
  X(error_invalid_link, "Invalid link.", "Ungültiger Link.")                                                    \
  X(error_not_found, "Theme not found.", "Design nicht gefunden.")

T_DECLARE_STRINGS(TImportThemeViewStrings, T_IMPORT_THEME_VIEW_STRINGS)
