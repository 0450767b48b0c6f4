/*
 * Turns the chat state's conversation into the rows the chat list draws and keeps the choice
 * between the two models. Messages are mapped, then handed to the shared controller, whose signal
 * makes the list redraw; the model choice travels separately, as a newly published state. The same
 * controller is carried through each published state, so listeners that connected to it once stay
 * connected. Without a settings repository the choice still works, but it is not stored.
 */
#include "features/chat/domain/bloc/chat_view.notifier.h"

#include "core/app_settings/app_settings.repository.h"
#include "core/locale/general.strings.h"
#include "features/chat/domain/chat.strings.h"
#include "core/providers/core_providers.h"
#include "core/utils/logger.h"
#include "core/utils/timer.h"

TTranslatable chatToolMessage(const QString& code) {
  if (code == QLatin1String(kChartDataToolName)) return TChatStrings::horoscope_analyzed;
  if (code == QLatin1String(kChartOpenedCode)) return TChatStrings::initial_horoscope_data;
  return TGeneralStrings::empty;
}

void TChatUiController::setMessages(QList<TChatUiMessage> messages) {
  m_messages = std::move(messages);
  emit messagesChanged();
}

ChatViewNotifier::ChatViewNotifier(std::shared_ptr<TAppSettingsRepository> settings, QObject* parent)
    : TNotifier(TChatViewState{std::make_shared<TChatUiController>(), false, 0}, parent), m_settings(std::move(settings)) {}

// System messages pass only for the three codes tested here, while a tool message passes whatever
// its code. System lines get no time, and their text stays a code that the list translates when it
// draws.
QList<TChatUiMessage> ChatViewNotifier::mapMessages(const QList<TChatMessage>& messages) {
  QList<TChatUiMessage> out;
  for (const TChatMessage& message : messages) {
    const QString ai = QString::fromLatin1(kChatAssistantAuthor);
    switch (message.role) {
      case TChatMessageRole::system:
        if (message.content == QLatin1String(kChartChangedCode) || message.content == QLatin1String(kChatFailureCode) ||
            message.content == QLatin1String(kChartOpenedCode)) {
          out << TChatUiMessage{TChatUiMessage::Kind::system, message.id, ai, {}, message.content};
        }
        break;
      case TChatMessageRole::tool:
        out << TChatUiMessage{TChatUiMessage::Kind::system, message.id, ai, {}, message.content};
        break;
      case TChatMessageRole::user:
      case TChatMessageRole::assistant:
        // An empty question or answer would give an empty bubble, so it is logged by role and id
        // and left out.
        if (message.content.isEmpty()) {
          logger().data().w(QStringLiteral("Filtering out ") + chatMessageRoleName(message.role) +
                            QStringLiteral(" message with empty content: id=") + message.id);
          break;
        }
        out << TChatUiMessage{TChatUiMessage::Kind::text, message.id,
                              message.role == TChatMessageRole::user ? QString::fromLatin1(kChatUserAuthor) : ai,
                              message.createdAt.toLocalTime(), message.content};
        break;
    }
  }
  return out;
}

void ChatViewNotifier::updateMessagesFromChatState(const TChatState& chat) {
  logger().data().d(QStringLiteral("Updating chat view with %1 messages").arg(chat.messages.size()));
  const QList<TChatUiMessage> mapped = mapMessages(chat.messages);
  logger().data().d(QStringLiteral("Converted %1 messages for chat controller").arg(mapped.size()));
  state().controller->setMessages(mapped);
}

void ChatViewNotifier::resetChatView(const TChatState& chat) {
  // Clearing first announces an empty list and then the filled one, so listeners redraw twice.
  state().controller->clear();
  updateMessagesFromChatState(chat);
  publish(state().useSmartModel);
}

void ChatViewNotifier::initializeChatView(const TChatState& chat) {
  updateMessagesFromChatState(chat);
  publish(state().useSmartModel);
}

void ChatViewNotifier::initializeModelChoiceFromSettings() {
  // Only the stored word "smart" selects the smart model; a missing repository or another value
  // gives the fast one.
  publish(m_settings && m_settings->getAiChatModelChoice() == QLatin1String("smart"));
}

void ChatViewNotifier::setUseSmartModel(bool smart) {
  publish(smart);
  if (m_settings) m_settings->setAiChatModelChoice(smart ? QStringLiteral("smart") : QStringLiteral("fast"));
}

void ChatViewNotifier::requestTextInputFocus() {
  // The weak pointer lets the controller go during the 100 ms wait; the request is then dropped.
  std::weak_ptr<TChatUiController> controller = state().controller;
  TTimer::singleShot(100, this, [controller] {
    if (auto c = controller.lock()) emit c->focusRequested();
  });
}

void ChatViewNotifier::publish(bool useSmartModel) {
  // The higher revision makes this state differ from the last one even when the model choice is
  // the same.
  setState({state().controller, useSmartModel, state().revision + 1});
}

const TProvider<ChatViewNotifier> chatViewProvider{"chatViewProvider", [](TServiceContainer& c) {
  return std::make_shared<ChatViewNotifier>(c.readShared(appSettingsRepositoryProvider));
}};
