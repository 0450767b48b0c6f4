/*
 * Copies each message posted on the bus into the state, where a newer one replaces the last and
 * clear() puts the empty message back. Listening starts in the constructor, so messages posted
 * before that are not seen.
 */
#include "shell/domain/bloc/message/message.notifier.h"

#include "core/message/message.repository.h"
#include "core/errors/error.service.h"
#include "core/providers/core_providers.h"
#include "core/utils/logger.h"

MessageNotifier::MessageNotifier(std::shared_ptr<TMessageRepository> bus, std::shared_ptr<TErrorService> errors,
                                 QObject* parent)
    : TNotifier(TMessageInitial(), parent), m_bus(std::move(bus)), m_errors(std::move(errors)) {
  listen();
}

void MessageNotifier::clear() { setState(TMessageInitial()); }

void MessageNotifier::listen() {
  const bool subscribed = m_errors->tryCall(
      [this] {
        if (!m_bus || m_bus->isClosed()) throw std::runtime_error("The message bus is closed");
        // The connection ends with this notifier.
        connect(m_bus.get(), &TMessageRepository::messagePosted, this,
                [this](const TMessage& message) { setState({message}); });
      },
      {.showError = false});
  // A missing or closed bus makes tryCall return false. Its own error display is off, because the
  // failure is shown through this state instead.
  if (!subscribed) setState(TMessageInternalError());
}

const TProvider<MessageNotifier> messageProvider{
    "messageProvider", [](TServiceContainer& container) {
      return std::make_shared<MessageNotifier>(container.readShared(messageRepositoryProvider),
                                               container.readShared(errorServiceProvider));
    }};
