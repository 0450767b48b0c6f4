// Follows the message bus and holds the latest message until the shell has shown it (clear()).
#pragma once

#include <QPointer>
#include <memory>

#include "shell/domain/bloc/message/message.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class TMessageRepository;
class TErrorService;

class MessageNotifier : public TNotifier<TMessageState> {
  Q_OBJECT
 public:
  MessageNotifier(std::shared_ptr<TMessageRepository> bus, std::shared_ptr<TErrorService> errors,
                  QObject* parent = nullptr);

  void clear();

 private:
  void listen();

  std::shared_ptr<TMessageRepository> m_bus;
  std::shared_ptr<TErrorService> m_errors;
};

extern const TProvider<MessageNotifier> messageProvider;
