// The message bus: user messages travel one way from producers to the shell's display.
#pragma once

#include "core/message/message.model.h"

#include <QObject>

class TMessageRepository : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Posts to every current listener; nothing is replayed to later listeners.
  void sendMessage(const TMessage& message);
  void close() { m_closed = true; }
  bool isClosed() const { return m_closed; }

 signals:
  void messagePosted(const TMessage& message);

 private:
  bool m_closed = false;
};
