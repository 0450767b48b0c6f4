// Texts of the configuration and theme share pages.
#pragma once

#include "core/locale/translatable.h"

// One text per X row: the identifier code uses, the English text, then the German one. The list
// does nothing by itself; whatever macro is passed in as X decides what a row turns into, so every
// row must keep these three arguments in this order. Neighbouring string literals are joined by
// the compiler without a gap, which is why a piece ends in a space where the sentence goes on:
// "changes you make " and "afterwards." give "changes you make afterwards." Each line but the last
// must end in a backslash, and a // comment inside would swallow the rows after it.
#define T_CONFIGURATION_SHARE_EXPORT_STRINGS(X)                                                                   \
  X(title, "Share Configuration", "Konfiguration teilen")                                                       \
  X(description_1, "You can create an import link to share your current configuration.",                       \
    "Du kannst einen Import-Link erstellen, um deine aktuelle Konfiguration zu teilen.")                        \
  X(description_2,                                                                                              \
    "Note: This link is a direct reference to this configuration and it will include all changes you make "     \
    "afterwards. Your changes will not affect an already imported configuration, though.",                      \
    "Hinweis: Dieser Link ist eine direkte Referenz auf diese Konfiguration und er wird alle Änderungen "       \
    "berücksichtigen, die du danach vornimmst. Deine Änderungen haben jedoch keinen Einfluss auf eine bereits "  \
    "importierte Konfiguration.")                                                                               \
  X(cannot_share_default_title, "Cannot Share Default Configuration",                                          \
    "Standardkonfiguration kann nicht geteilt werden")                                                          \
  X(cannot_share_default_message,                                                                               \
    "The default configuration (Meridova) cannot be shared. Create a new configuration to share.",              \
    "Die Standardkonfiguration (Meridova) kann nicht geteilt werden. Erstelle eine neue Konfiguration zum "     \
    "Teilen.")                                                                                                  \
  X(unsaved_changes_share_warning_title, "Unsaved Changes", "Ungespeicherte Änderungen")                        \
  X(unsaved_changes_share_warning_message,                                                                      \
    "You have unsaved changes in this configuration. Import links only include saved changes, but you can as "  \
    "well save them afterwards. Continue?",                                                                     \
    "Du hast ungespeicherte Änderungen in dieser Konfiguration. Import-Links berücksichtigen nur gespeicherte " \
    "Änderungen, aber du kannst sie auch nachträglich speichern. Fortfahren?")

// Hands the list over by name, without arguments, so that the declaring macro can expand it with
// an X of its own. The texts then belong to TConfigurationShareExportStrings, and the theme list
// below can use the same seven identifiers without a clash because it is declared under another
// type. Renaming an identifier in one list leaves the other as it is, so a text that both pages
// need has to be added to each list, with wording that fits a configuration or a theme. A row
// added to the list above needs no further change at this line.
T_DECLARE_STRINGS(TConfigurationShareExportStrings, T_CONFIGURATION_SHARE_EXPORT_STRINGS)

#define T_THEME_SHARE_EXPORT_STRINGS(X)                                                                           \
  X(title, "Share Theme", "Design teilen")                                                                      \
  X(description_1, "You can create an import link to share your current theme.",                               \
    "Du kannst einen Import-Link erstellen, um dein aktuelles Design zu teilen.")                               \
  X(description_2,                                                                                              \
    "Note: This link is a direct reference to this theme and it will include all changes you make afterwards. " \
    "Your changes will not affect an already imported theme, though.",                                          \
    "Hinweis: Dieser Link ist eine direkte Referenz auf dieses Design und er wird alle Änderungen "             \
    "berücksichtigen, die du danach vornimmst. Deine Änderungen haben jedoch keinen Einfluss auf ein bereits "   \
    "importiertes Design.")                                                                                     \
  X(cannot_share_default_title, "Cannot Share Default Theme", "Standarddesign kann nicht geteilt werden")      \
  X(cannot_share_default_message, "The default theme (Meridova) cannot be shared. Create a new theme to share.", \
    "Das Standarddesign (Meridova) kann nicht geteilt werden. Erstelle ein neues Design zum Teilen.")           \
  X(unsaved_changes_share_warning_title, "Unsaved Changes", "Ungespeicherte Änderungen")                        \
  X(unsaved_changes_share_warning_message,                                                                      \
    "You have unsaved changes in this theme. Import links only include saved changes, but you can as well "     \
    "save them afterwards. Continue?",                                                                          \
    "Du hast ungespeicherte Änderungen in diesem Design. Import-Links berücksichtigen nur gespeicherte "        \
    "Änderungen, aber du kannst sie auch nachträglich speichern. Fortfahren?")

T_DECLARE_STRINGS(TThemeShareExportStrings, T_THEME_SHARE_EXPORT_STRINGS)
