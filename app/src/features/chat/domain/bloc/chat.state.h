// The assistant chat's state: the shown conversation (its chat and messages) and the open horoscope's chats.
#pragma once

#include <QList>
#include <optional>

#include "features/chat/data/chat.model.h"

struct TChatState {
  TChatStatus status = TChatStatus::initial;
  QList<TChatMessage> messages;
  std::optional<TChat> currentChat;  // none for a conversation not yet started
  QList<TChat> chats;

  TChatState copyWithChats(QList<TChat> next) const {
    TChatState copy = *this;
    copy.chats = std::move(next);
    return copy;
  }
  bool operator==(const TChatState&) const = default;
};
