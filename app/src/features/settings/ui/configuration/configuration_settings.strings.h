// Texts of the configuration settings screens and of the configuration store's messages.
#pragma once

#include "core/locale/translatable.h"

// Feeds one X-macro with the wording in two languages: an entry holds an identifier, the English
// text and the German text, in that order. The list declares nothing by itself; T_DECLARE_STRINGS
// further down receives it and turns it into a class. Long texts are split into adjacent literals,
// which the compiler joins into a single argument, so each piece has to carry its own space at the
// seam, as in "create a " followed by "new configuration". A line needs its trailing backslash
// except for the last one, and a // comment inside the list would swallow the entries after it.
#define T_CONFIGURATION_SETTINGS_STRINGS(X)                                                                             \
  X(title, "Configuration", "Konfiguration")                                                                            \
  X(description_1, "Here you can adjust planets, aspects, house systems, orbs, astrological points and weights.",       \
    "Hier kannst du Planeten, Aspekte, Häusersysteme, Orbs, Astrologische Punkte und Gewichtungen anpassen.")           \
  X(description_2,                                                                                                      \
    "To use these settings on other devices or share them with others, or switch between different settings, create a " \
    "new configuration. The default configuration (Meridova) cannot be changed or shared.",                            \
    "Um diese Einstellungen auf anderen Geräten zu verwenden oder mit anderen zu teilen, oder um zwischen "             \
    "verschiedenen Einstellungen zu wechseln, erstelle eine neue Konfiguration. Die Standardkonfiguration (Meridova) " \
    "kann nicht geändert oder geteilt werden.")                                                                         \
  X(description_3,                                                                                                      \
    "Be aware that changes are not automatically saved to the current configuration. This allows you to revert any "    \
    "changes you made.",                                                                                                \
    "Beachte, dass Änderungen nicht automatisch in der aktuellen Konfiguration gespeichert werden. Dadurch kannst du "  \
    "jedoch Änderungen jederzeit Rückgängig machen.")                                                                   \
  X(create_configuration, "Create Configuration", "Konfiguration erstellen")                                           \
  X(new_configuration, "New Configuration", "Neue Konfiguration")                                                       \
  X(name, "Name", "Name")                                                                                               \
  X(manage_configuration, "Manage Configuration", "Konfiguration verwalten")                                           \
  X(create_description, "Create a new configuration based on your current settings",                                  \
    "Erstelle eine neue Konfiguration basierend auf deinen aktuellen Einstellungen")                                   \
  X(save_description, "Save the changes to the current configuration",                                                 \
    "Speichere die Änderungen in der aktuellen Konfiguration")                                                         \
  X(reset_description, "Revert changes to the current configuration",                                                  \
    "Mache Änderungen in der aktuellen Konfiguration rückgängig")                                                      \
  X(delete_configuration, "Delete Configuration", "Konfiguration löschen")                                             \
  X(delete_configuration_confirmation, "Are you sure you want to delete this configuration?",                          \
    "Bist du sicher, dass du diese Konfiguration löschen möchtest?")                                                   \
  X(delete_description, "Delete the current configuration", "Lösche die aktuelle Konfiguration")                       \
  X(name_already_exists, "A configuration with this name already exists.",                                            \
    "Eine Konfiguration mit diesem Namen existiert bereits.")                                                          \
  X(configuration_updated, "Configuration updated", "Konfiguration aktualisiert")                                      \
  X(configuration_created, "Configuration created", "Konfiguration erstellt")                                          \
  X(configuration_reset, "Configuration reset", "Konfiguration zurückgesetzt")                                         \
  X(select_configuration, "Select Configuration", "Konfiguration auswählen")                                           \
  X(adjust_configuration, "Adjust Configuration", "Konfiguration anpassen")                                            \
  X(visibility, "Visibility", "Sichtbarkeit")                                                                          \
  X(planets, "Planets", "Planeten")                                                                                    \
  X(aspects, "Aspects", "Aspekte")                                                                                     \
  X(house_system, "House System", "Häusersystem")                                                                      \
  X(orbs, "Orbs", "Orbs")                                                                                              \
  X(position_calculation, "Position Calculation", "Positions-Berechnung")                                             \
  X(weights, "Weights", "Gewichtungen")                                                                                \
  X(visibility_click_on_advanced_settings,                                                                             \
    "Click on Advanced Settings to configure the visibility even more precisely.",                                     \
    "Klicke auf Erweiterte Einstellungen, um die Sichtbarkeit noch genauer zu konfigurieren.")                         \
  X(visibility_click_on_simple_settings, "Click on Simple Settings to configure the visibility more easily.",          \
    "Klicke auf Einfache Einstellungen, um die Sichtbarkeit schneller anpassen zu können.")                            \
  X(legend, "Legend:", "Legende:")                                                                                     \
  X(visible_in_chart, "Visible in Chart", "In Zeichnung anzeigen")                                                     \
  X(visible_in_position_list, "Visible in Position List", "In Positionsliste anzeigen")                                \
  X(visible_in_aspect_list, "Visible in Aspect List", "In Aspektliste anzeigen")                                       \
  X(visible_in_aspect_grid, "Visible in Aspect Grid", "Im Aspektarium anzeigen")                                       \
  X(switch_to_transits, "Switch to Transits", "Zu Transiten wechseln")                                                 \
  X(switch_to_natal_chart, "Switch to Natal Chart", "Zu Grundhoroskop wechseln")                                       \
  X(switch_to_advanced, "Advanced Settings", "Erweiterte Einstellungen")                                               \
  X(switch_to_simple, "Simple Settings", "Einfache Einstellungen")                                                     \
  X(import_link_description, "Create a link for import in Meridova", "Erstelle einen Link für den Import in Meridova")

// Passes the list by name to the declaring macro, which yields TConfigurationSettingsStrings. The
// orbs, weights and visibility screens then refer to an entry by its identifier, for example
// TConfigurationSettingsStrings::title as the subtitle of a screen. Renaming or removing an entry
// therefore breaks the build at its uses, while changing a text needs no other edit. Identifiers
// must be unique within the list, since they become names in one class. An entry with swapped
// languages would still compile, because both texts are plain string literals, so keep English
// before German when adding one.
T_DECLARE_STRINGS(TConfigurationSettingsStrings, T_CONFIGURATION_SETTINGS_STRINGS)
