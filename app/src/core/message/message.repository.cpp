#include "core/message/message.repository.h"

void TMessageRepository::sendMessage(const TMessage& message) {
  if (m_closed) return;
  try {
    emit messagePosted(message);
  } catch (...) {
    // A failing listener must not reach the producer.
  }
}
