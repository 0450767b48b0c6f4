// The assistant chat beside the chart: the side panel's "chat" page with its title, history and new-chat
// buttons, the conversation as bubbles and system lines, the composer with the model choice, and the banner
// that tells a user whose key is missing (or whose items partly do not open) what to do.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/chat/domain/bloc/chat.notifier.h"
#include "features/chat/domain/bloc/chat_view.notifier.h"
#include "features/chart/chart.h"

class LoadingNotifier;
class NavigatorNotifier;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class TIconButton;
class TText;
class TPageLayout;

// What the chat screens read and do outside the chat: the session, the key's health, the chart and the
// panel. `fromGlobal` takes them from the service container; tests hand in their own.
struct TChatEnvironment {
  ChatNotifier* chat = nullptr;
  ChatViewNotifier* view = nullptr;
  TNotifier<TChartState>* chart = nullptr;  // the chart state holder
  NavigatorNotifier* navigator = nullptr;
  LoadingNotifier* loading = nullptr;  // the chat list's loading
  std::function<bool()> hasAccount;       // signed in with an account (not a guest)
  std::function<bool()> keyAvailable;     // the user's key is at hand
  std::function<bool()> someItemsHidden;  // some synced items did not open
  std::function<bool()> historyEnabled;   // the user's chat history switch
  std::function<bool()> isDesktop;        // the window is a desktop screen
  std::function<QFuture<void>()> fetchAndCacheKey;
  std::function<QFuture<void>()> runSanityCheck;
  std::function<QFuture<int>()> deleteInaccessibleData;
  std::function<void()> contactUs;
  std::function<void(QWidget* context)> askForAccount;  // the create-account prompt

  static TChatEnvironment fromGlobal();
  // The key counts as missing only for a user with an account.
  bool keyMissing() const { return hasAccount && hasAccount() && keyAvailable && !keyAvailable(); }
};

// An assistant answer with Markdown marks is drawn as Markdown; questions always as plain text.
bool chatShowsMarkdown(const TChatUiMessage& message);

// The model choice: Fast and Intelligent, the current one selected.
class TChatModelSelectBottomSheet : public QWidget {
  Q_OBJECT
 public:
  TChatModelSelectBottomSheet(TTranslatable title, bool useSmartModel, std::function<void(bool smart)> onSelected,
                              QWidget* parent = nullptr);
  QWidget* tile(bool smart) const { return smart ? m_smart : m_fast; }

 private:
  QWidget* m_fast = nullptr;
  QWidget* m_smart = nullptr;
};

// The text field with the model button on the left and the send button on the right. Enter sends,
// Shift+Enter breaks the line.
class TChatComposer : public QWidget {
  Q_OBJECT
 public:
  // `onSend` answers whether the text went out; a refused text stays in the field.
  TChatComposer(std::function<bool(const QString&)> onSend, QWidget* parent = nullptr);

  QPlainTextEdit* field() const { return m_field; }
  TIconButton* sendButton() const { return m_send; }
  TIconButton* modelButton() const { return m_model; }
  void setUseSmartModel(bool smart);
  void setSendingAllowed(bool allowed);
  void send();

 signals:
  void modelButtonTapped();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateSendButton();

  std::function<bool(const QString&)> m_onSend;
  QPlainTextEdit* m_field;
  TIconButton* m_model;
  TIconButton* m_send;
  bool m_sendingAllowed = true;
};

// The health banner, the message list and the composer.
class TChatWindow : public QWidget {
  Q_OBJECT
 public:
  TChatWindow(TChatEnvironment* environment, std::function<bool(const QString&)> onSend, QWidget* parent = nullptr);

  TChatComposer* composer() const { return m_composer; }
  QWidget* banner() const { return m_banner; }
  QWidget* messageList() const { return m_listBox; }
  // Redraws what depends on the view state and the key's health.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildMessages();
  void rebuildBanner();
  QWidget* buildTextMessage(const TChatUiMessage& message);
  QWidget* buildSystemLine(const TChatUiMessage& message);
  void onModelButtonTap();
  void onRetryFetchKey();

  TChatEnvironment* m_env;
  QVBoxLayout* m_bannerLayout;
  QWidget* m_banner = nullptr;
  QScrollArea* m_scroll;
  QWidget* m_listBox;
  QVBoxLayout* m_list;
  TChatComposer* m_composer;
};

class TChatView : public QWidget {
  Q_OBJECT
 public:
  explicit TChatView(TChatEnvironment environment = TChatEnvironment::fromGlobal(), QWidget* parent = nullptr);

  TChatWindow* chatWindow() const { return m_window; }  // null while no chart is shown
  TIconButton* historyButton() const { return m_history; }
  TIconButton* newChatButton() const { return m_newChat; }
  QWidget* thinkingRow() const { return m_thinking; }
  QString titleText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void onChatChanged();
  void refresh();
  bool handleSend(const QString& text);
  void openHistory();

  TChatEnvironment m_env;
  std::optional<TChatState> m_previous;
  QVBoxLayout* m_layout;
  QWidget* m_content = nullptr;
  QPointer<TText> m_title;
  TChatWindow* m_window = nullptr;
  TIconButton* m_history = nullptr;
  TIconButton* m_newChat = nullptr;
  QWidget* m_thinking = nullptr;
  bool m_initialized = false;
};

// Takes the widget out of view and deletes it once the event that asked for it is over.
void chatDiscardLater(QWidget* widget);
// A back action that pops the side panel after the current event (the popped page may be the one asking).
std::function<void()> chatPopLater(QPointer<NavigatorNotifier> navigator);

// The chat's pages on the chart's side panel ("chat", "chat_history") and its deletion from the settings.
void registerChatScreens();
