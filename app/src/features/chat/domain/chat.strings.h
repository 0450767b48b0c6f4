// Texts of the assistant chat's state holder and records.
#pragma once

#include "core/locale/translatable.h"

#define T_CHAT_STRINGS(X)                                                            \
  X(chat_deleted, "Chat deleted", "Chat gelöscht")                                   \
  X(chats_deleted, "Chats deleted", "Chats gelöscht")                                \
  X(title_unreadable, "Title cannot be read", "Titel nicht lesbar")

T_DECLARE_STRINGS(TChatStrings, T_CHAT_STRINGS)
