// Texts of the settings screens.
#pragma once

#include "core/locale/translatable.h"

// The language names are each in their own language only, so that a user finds theirs whatever is shown.
#define T_SETTINGS_STRINGS(X)                                                                                \
  X(title, "Settings", "Einstellungen")                                                                      \
  X(app, "App", "App")                                                                                       \
  X(language, "Language", "Sprache")                                                                         \
  X(language_en, "English", "English")                                                                              \
  X(language_de, "Deutsch", "Deutsch")                                                                              \
  X(horoscopes, "Horoscopes", "Horoskope")                                                                   \
  X(theme_description, "Colors, Graphics and Symbols", "Farben, Grafiken und Symbole")                       \
  X(configuration_description, "Planets, Aspects, Houses and more", "Planeten, Aspekte, Häuser und mehr")    \
  X(account, "Account", "Konto")                                                                             \
  X(account_settings, "Account Settings", "Konto-Einstellungen")                                             \
  X(help, "Help", "Hilfe")                                                                                   \
  X(help_description, "Info and Support", "Info und Support")                                                \
  X(ai_chat, "AI Chat", "KI-Chat")                                                                           \
  X(send_feedback, "Send Feedback", "Feedback senden")                                                       \
  X(debug_group, "Debug", "Debug")                                                                           \
  X(debug_items_label, "Debug Items", "Debug-Elemente")                                                      \
  X(debug_items_visible, "Visible", "Sichtbar")                                                              \
  X(debug_items_hidden, "Hidden", "Ausgeblendet")                                                            \
  X(debug_check_for_updates, "Check for Updates", "Nach Updates suchen")                                     \
  X(debug_updater_not_supported, "Auto-updater is only supported on macOS and Windows.",                     \
    "Auto-Updater wird nur auf macOS und Windows unterstützt.")

T_DECLARE_STRINGS(TSettingsStrings, T_SETTINGS_STRINGS)
