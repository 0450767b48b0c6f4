// The latest user message the shell shows; the empty message when nothing is waiting.
#pragma once

#include "core/message/message.model.h"

struct TMessageState {
  TMessage message = TMessage::empty();
  bool operator==(const TMessageState&) const = default;
};

inline TMessageState TMessageInitial() { return {TMessage::empty()}; }
inline TMessageState TMessageInternalError() { return {TMessage::internalError()}; }
