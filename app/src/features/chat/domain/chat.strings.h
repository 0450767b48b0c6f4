// Texts of the assistant chat: its screens, its state holder and records.
#pragma once

#include "core/locale/translatable.h"

// Holds the chat's texts as one table, a row for each text with its name, the English wording and
// the German wording. The table itself produces nothing: whoever expands it supplies X, which is
// applied to row after row, so a new text needs only a new row. Every row but the last must end in
// a backslash, and a line comment inside the table would swallow the rows after it, because lines
// are joined before comments are removed. Commas within the quoted texts are harmless, since they
// do not separate macro arguments.
#define T_CHAT_STRINGS(X)                                                                                            \
  X(history, "History", "Verlauf")                                                                                   \
  X(is_thinking, "Is thinking...", "Denkt nach...")                                                                  \
  X(chat_history, "Chat History", "Chat-Verlauf")                                                                    \
  X(start_new_chat, "Start New Chat", "Neuen Chat beginnen")                                                         \
  X(new_chat, "New Chat", "Neuer Chat")                                                                              \
  X(no_chats, "No chats available", "Keine Chats vorhanden")                                                         \
  X(delete_chat, "Delete Chat", "Chat löschen")                                                                      \
  X(delete_all_chats, "Delete all chats", "Alle Chats löschen")                                                      \
  X(delete_all_chats_for_horoscope_confirmation_message,                                                             \
    "Are you sure you want to delete all chat conversations for this horoscope? This cannot be undone.",            \
    "Möchtest du wirklich alle Chats für dieses Horoskop löschen? Dies kann nicht rückgängig gemacht werden.")       \
  X(chat_deleted, "Chat deleted", "Chat gelöscht")                                                                   \
  X(chats_deleted, "Chats deleted", "Chats gelöscht")                                                                \
  X(confirm_delete, "Are you sure you want to delete this chat?", "Bist du sicher, dass du diesen Chat löschen möchtest?") \
  X(no_messages, "No messages yet", "Noch keine Nachrichten")                                                        \
  X(ask_question, "Ask a question", "Stelle eine Frage")                                                             \
  X(horoscope_analyzed, "Horoscope analyzed", "Horoskop analysiert")                                                 \
  X(horoscope_data_changed, "Horoscope data changed", "Horoskopdaten geändert")                                      \
  X(initial_horoscope_data, "Horoscope data loaded", "Horoskopdaten geladen")                                        \
  X(temp_badge, "Temp", "Temp")                                                                                      \
  X(database_some_items_hidden, "Some items couldn't be opened and were hidden.",                                    \
    "Einige Elemente konnten nicht geöffnet werden und wurden ausgeblendet.")                                        \
  X(delete_inaccessible_data, "Delete inaccessible data", "Nicht zugängliche Daten löschen")                         \
  X(encryption_key_unavailable_description, "The AI chat is not available. Please go online to use it.",             \
    "Der KI-Chat ist nicht verfügbar. Bitte gehe online, um ihn zu nutzen.")                                         \
  X(select_model, "Select model", "Modell wählen")                                                                   \
  X(fast, "Fast", "Schnell")                                                                                         \
  X(smart, "Intelligent", "Intelligent")                                                                             \
  X(title_unreadable, "Title cannot be read", "Titel nicht lesbar")

// The table is passed by its bare name, without an argument, so it is not expanded until the
// declaring macro applies it with an X of its own. A row's name is what code writes after
// TChatStrings, for example TChatStrings::fast for the row with "Fast" and "Schnell". Renaming a
// row therefore means changing each use, while rewording a text touches only the table. The
// members are also used where a TTranslatable is expected, as in chatToolMessage.
T_DECLARE_STRINGS(TChatStrings, T_CHAT_STRINGS)

// The line shown for a tool's or a marker's code; the empty text for a code it does not know.
TTranslatable chatToolMessage(const QString& code);
