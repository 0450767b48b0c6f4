// Texts of the assistant chat settings; the chat window shows the notice about disabled history.
#pragma once

#include "core/locale/translatable.h"

// Entries run name, English, German, and the order alone tells the languages apart.
// delete_all_chats and delete_all_chats_confirmation_title carry the same words but serve
// different places, the row and the title of its dialog, so a new wording has to be entered twice
// if both are to match. The 24 hours named in two entries are plain text that nothing here ties to
// the actual deletion, so they have to be kept in step by hand.
#define T_AI_CHAT_SETTINGS_STRINGS(X)                                                                            \
  X(title, "AI Chat", "KI-Chat")                                                                                 \
  X(chat_history_disabled_notice,                                                                                \
    "Chat history is disabled. New chats are temporary and kept for 24 hours after last activity.",              \
    "Chat-Verlauf ist deaktiviert. Neue Chats sind temporär und werden 24 Stunden nach deiner letzten "          \
    "Aktivität gelöscht.")                                                                                       \
  X(enable_chat_history, "Enable chat history", "Chat-Verlauf aktivieren")                                       \
  X(enable_chat_history_description, "Store your chats so you can revisit conversations later.",                 \
    "Speichere Deine Chats, um sie später erneut anzusehen.")                                                    \
  X(disable_chat_history_confirmation_title, "Disable chat history", "Chat-Verlauf deaktivieren")                \
  X(disable_chat_history_confirmation_message,                                                                   \
    "By disabling chat history, new chats will be saved only temporarily to keep the functionality. Temporary "  \
    "chats will be deleted automatically after 24 hours.",                                                       \
    "Wenn du den Chat-Verlauf deaktivierst, werden neue Chats nur noch temporär gespeichert, um die "            \
    "Funktionalität zu erhalten. Temporäre Chats werden nach 24 Stunden automatisch gelöscht.")                  \
  X(delete_all_chats, "Delete all chats", "Alle Chats löschen")                                                  \
  X(delete_all_chats_description, "This removes all your chat conversations across all horoscopes.",             \
    "Entfernt alle Chatverläufe über alle Horoskope hinweg.")                                                    \
  X(delete_all_chats_confirmation_title, "Delete all chats", "Alle Chats löschen")                               \
  X(delete_all_chats_confirmation_message,                                                                       \
    "Are you sure you want to delete all chat conversations? This cannot be undone.",                            \
    "Möchtest Du wirklich alle Chatverläufe löschen? Dies kann nicht rückgängig gemacht werden.")

// Turns the list into TAiChatSettingsStrings, whose names the settings page uses for its rows and
// both dialogs. The list is handed over by name and expanded only inside T_DECLARE_STRINGS, so its
// define has to stand above this line and keep its one parameter X.
T_DECLARE_STRINGS(TAiChatSettingsStrings, T_AI_CHAT_SETTINGS_STRINGS)
