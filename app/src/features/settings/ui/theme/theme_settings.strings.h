// Texts of the theme settings screens and of the theme store's messages.
#pragma once

#include "core/locale/translatable.h"

// A table of texts in which each X entry holds a key, the English text and the German text, in
// that order. T_DECLARE_STRINGS expands it into TThemeSettingsStrings, where the screens read a
// text by its key. Each line except the last must end with a backslash, and no line comment may
// stand inside, because the joined lines would become part of it. Neighbouring literals are joined
// without a separator, so a split text needs its space inside the quotes: "create " and "a new
// theme" give "create a new theme".
#define T_THEME_SETTINGS_STRINGS(X)                                                                                    \
  X(title, "Theme", "Design")                                                                                          \
  X(description_1, "Here you can adjust the colors, graphics and symbols of charts and diagrams.",                     \
    "Hier kannst du die Farben, Grafiken und Symbole von Zeichnungen und Diagrammen anpassen.")                        \
  X(description_2,                                                                                                     \
    "To use these settings on other devices or share them with others, or switch between different settings, create " \
    "a new theme. The default theme (Meridova) cannot be changed or shared.",                                          \
    "Um diese Einstellungen auf anderen Geräten zu verwenden oder mit anderen zu teilen, oder um zwischen "            \
    "verschiedenen Einstellungen zu wechseln, erstelle ein neues Design. Das Standarddesign (Meridova) kann nicht "    \
    "geändert oder geteilt werden.")                                                                                   \
  X(description_3,                                                                                                     \
    "A newly created theme will inherit the theme mode (light or dark) of the theme you are currently using.",         \
    "Ein neu erstelltes Design wird den Modus (hell oder dunkel) des Designs übernehmen, das du momentan verwendest.") \
  X(description_4,                                                                                                     \
    "Be aware that changes are not automatically saved to the current theme. This allows you to revert any changes "   \
    "you made.",                                                                                                       \
    "Beachte, dass Änderungen nicht automatisch im aktuellen Design gespeichert werden. Dadurch kannst du jedoch "     \
    "Änderungen jederzeit Rückgängig machen.")                                                                         \
  X(create_theme, "Create Theme", "Design erstellen")                                                                  \
  X(new_theme, "New Theme", "Neues Design")                                                                            \
  X(name, "Name", "Name")                                                                                              \
  X(manage_theme, "Manage Theme", "Design verwalten")                                                                  \
  X(create_description, "Create a new theme based on your current settings",                                          \
    "Erstelle ein neues Design basierend auf deinen aktuellen Einstellungen")                                          \
  X(save_description, "Save the changes to the current theme", "Speichere die Änderungen im aktuellen Design")         \
  X(reset_description, "Revert changes to the current theme", "Mache Änderungen im aktuellen Design rückgängig")       \
  X(delete_theme, "Delete Theme", "Design löschen")                                                                    \
  X(delete_theme_confirmation, "Are you sure you want to delete this theme?",                                          \
    "Bist du sicher, dass du dieses Design löschen möchtest?")                                                         \
  X(delete_description, "Delete the current theme", "Lösche das aktuelle Design")                                      \
  X(theme_reset, "Theme reset", "Design zurückgesetzt")                                                                \
  X(theme_updated, "Theme updated", "Design aktualisiert")                                                             \
  X(theme_created, "Theme created", "Design erstellt")                                                                 \
  X(name_already_exists, "A theme with this name already exists.", "Ein Design mit diesem Namen existiert bereits.")   \
  X(light_theme, "Light Theme", "Helles Design")                                                                       \
  X(dark_theme, "Dark Theme", "Dunkles Design")                                                                        \
  X(light_themes, "Light Themes", "Helle Designs")                                                                     \
  X(dark_themes, "Dark Themes", "Dunkle Designs")                                                                      \
  X(adjust_theme, "Adjust Theme", "Design anpassen")                                                                   \
  X(colors, "Colors", "Farben")                                                                                        \
  X(symbols, "Symbols", "Symbole")                                                                                     \
  X(graphics, "Graphics", "Grafiken")                                                                                  \
  X(share_description, "Create a link for import in Meridova", "Erstelle einen Link für den Import in Meridova")

// The keys become names in TThemeSettingsStrings, so each must be a unique, valid identifier, and
// renaming one means changing the code that uses it. The English texts also serve for lookup:
// TThemeSettingsView::row() finds a tile by its English title, so changing "Colors" to "Colours"
// in the table also changes the argument that finds that tile. The German text can change without
// affecting this. The four description texts are shown together in numerical order, so a new
// paragraph must also be added to the list in rebuild().
T_DECLARE_STRINGS(TThemeSettingsStrings, T_THEME_SETTINGS_STRINGS)
