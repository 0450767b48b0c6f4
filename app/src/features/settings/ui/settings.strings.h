// Texts of the settings screens.
#pragma once

#include "core/locale/translatable.h"

// Keeps the texts of the settings screens in one table whose rows give an id, the English wording
// and the German one. The English wording is more than display text: TSettingsView::row() finds a
// row by it, so changing it also changes what callers have to pass. A long row may run over two
// lines as long as the backslash stays the last character; the table's last line has none.
#define T_SETTINGS_STRINGS(X)                                                                                \
  X(title, "Settings", "Einstellungen")                                                                      \
  X(app, "App", "App")                                                                                       \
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
    "Auto-Updater wird nur auf macOS und Windows unterstützt.")                                                \
  X(update_up_to_date, "Meridova is up to date.", "Meridova ist auf dem neuesten Stand.")                    \
  X(update_feed_not_set_up, "No update feed is set up for this app yet.",                                    \
    "Für diese App ist noch kein Update-Feed eingerichtet.")                                                  \
  X(update_check_failed, "Updates could not be checked. Please try again later.",                            \
    "Es konnte nicht nach Updates gesucht werden. Bitte versuche es später erneut.")

// Makes the ids usable as TSettingsStrings::title and so on. An id is also a plain value:
// checkForUpdates() picks one of the three update_ texts first and translates it afterwards
// through TTranslatable. A new text needs just a row in the table above.
T_DECLARE_STRINGS(TSettingsStrings, T_SETTINGS_STRINGS)
