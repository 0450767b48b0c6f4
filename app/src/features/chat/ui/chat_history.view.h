// The open horoscope's chats: reopen one, start a new one, delete one or all; the two delete confirmations.
#pragma once

#include <QWidget>
#include <functional>

#include "features/chat/ui/chat.view.h"
#include "uikit/widgets/navigatable_page.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"

class TButton;

class TChatListItem : public QWidget {
  Q_OBJECT
 public:
  TChatListItem(const TChat& chat, bool isCurrent, std::function<void()> onTap, std::function<void()> onDelete,
                QWidget* parent = nullptr);

  TIconButton* deleteButton() const { return m_delete; }
  QString titleText() const;
  QString subtitleText() const;
  bool hasTemporaryBadge() const { return m_badge != nullptr; }
  bool isCurrent() const { return m_isCurrent; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> m_onTap;
  bool m_isCurrent;
  TText* m_title;
  TText* m_subtitle;
  QWidget* m_badge = nullptr;
  TIconButton* m_delete;
};

// Delete deletes the chat (with its notice) and closes; Cancel closes.
class TDeleteConversationDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  TDeleteConversationDialog(const TChat& chat, ChatNotifier* chatNotifier = nullptr, QWidget* parent = nullptr);
};

// Closes with true (Delete) or false (Cancel).
class TDeleteAllHoroscopeChatsDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteAllHoroscopeChatsDialog(QWidget* parent = nullptr);
};

class TChatHistoryView : public TNavigatablePage {
  Q_OBJECT
 public:
  TChatHistoryView(TChatEnvironment environment, QString horoscopeId, NavigatorNotifier* navigator = nullptr,
                   std::function<void()> onBack = {}, QWidget* parent = nullptr);

  QWidget* body() const { return m_body; }
  QList<TChatListItem*> items() const;
  // "Delete all chats" of the menu: asks, then deletes this horoscope's chats and reloads the list.
  void deleteAll();
  // Leaves the page (after the current event), then runs `then`.
  void leave(std::function<void()> then = {});

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  TChatEnvironment m_env;
  QString m_horoscopeId;
  QWidget* m_body;
  QVBoxLayout* m_bodyLayout;
  QWidget* m_content = nullptr;
};

class TChatHistoryPage : public TNavigatablePage {
  Q_OBJECT
 public:
  TChatHistoryPage(TChatEnvironment environment, const QString& horoscopeId, NavigatorNotifier* navigator = nullptr,
                   std::function<void()> onBack = {}, QWidget* parent = nullptr);
  TChatHistoryView* view() const { return m_view; }

 private:
  TChatHistoryView* m_view;
};
