// The chat screen's state: the messages of the chat list (the chat state's conversation as the screen shows
// it) and the user's choice of model, which is kept in the app settings.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/chat/domain/bloc/chat.state.h"

class TAppSettingsRepository;

// The authors of the chat list: "user" is the one who types, every other author is the assistant.
inline constexpr auto kChatUserAuthor = "user";
inline constexpr auto kChatAssistantAuthor = "ai";

inline constexpr auto kChatFastModel = "gemini-3-flash-preview";
inline constexpr auto kChatSmartModel = "gemini-3.1-pro-preview";

struct TChatUiMessage {
  enum class Kind { text, system };
  Kind kind = Kind::text;
  QString id;
  QString authorId;
  QDateTime createdAt;  // local time; text messages only
  QString text;         // a system message's text is its code
  bool operator==(const TChatUiMessage&) const = default;
};

// The chat list's messages; the list shows what it holds and redraws on each change.
class TChatUiController : public QObject {
  Q_OBJECT
 public:
  const QList<TChatUiMessage>& messages() const { return m_messages; }
  void setMessages(QList<TChatUiMessage> messages);
  void clear() { setMessages({}); }

 signals:
  void messagesChanged();
  // The composer should take the keyboard focus.
  void focusRequested();

 private:
  QList<TChatUiMessage> m_messages;
};

struct TChatViewState {
  std::shared_ptr<TChatUiController> controller;
  bool useSmartModel = false;
  quint64 revision = 0;  // every publish is a new state
  bool operator==(const TChatViewState&) const = default;
};

class ChatViewNotifier : public TNotifier<TChatViewState> {
  Q_OBJECT
 public:
  explicit ChatViewNotifier(std::shared_ptr<TAppSettingsRepository> settings, QObject* parent = nullptr);

  // The chat state's conversation as the chat list shows it, in order: markers and tool calls as system
  // lines, questions and answers with text as bubbles; the rest is left out.
  static QList<TChatUiMessage> mapMessages(const QList<TChatMessage>& messages);

  void updateMessagesFromChatState(const TChatState& chat);
  void resetChatView(const TChatState& chat);
  void initializeChatView(const TChatState& chat);
  void initializeModelChoiceFromSettings();
  void setUseSmartModel(bool smart);
  void requestTextInputFocus();
  // The identifier sent with a question.
  QString model() const { return QString::fromLatin1(state().useSmartModel ? kChatSmartModel : kChatFastModel); }

 private:
  void publish(bool useSmartModel);

  std::shared_ptr<TAppSettingsRepository> m_settings;
};

extern const TProvider<ChatViewNotifier> chatViewProvider;
