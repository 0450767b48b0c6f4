// The assistant chat settings: whether chats are kept as history (turning it off asks first), and the
// deletion of every chat.
#pragma once

#include <QWidget>

#include "uikit/widgets/ok_cancel.dialog.h"

class TSettingsListTile;
class TSettingsListView;
class TSwitchBuilder;
class UserSettingsNotifier;

class TDisableChatHistoryDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TDisableChatHistoryDialog(QWidget* parent = nullptr);
};

class TDeleteAllChatsDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteAllChatsDialog(QWidget* parent = nullptr);
};

class TAiChatSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit TAiChatSettingsView(UserSettingsNotifier* userSettings = nullptr, QWidget* parent = nullptr);

  TSwitchBuilder* historySwitch() const { return m_history; }
  // Null while no chat deletion is installed.
  TSettingsListTile* deleteAllRow() const { return m_deleteAll; }

 private:
  bool historyValue() const;

  UserSettingsNotifier& m_userSettings;
  TSettingsListView* m_list;
  TSwitchBuilder* m_history;
  TSettingsListTile* m_deleteAll = nullptr;
};

class TAiChatSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAiChatSettingsPage(UserSettingsNotifier* userSettings = nullptr, QWidget* parent = nullptr);
  TAiChatSettingsView* view() const { return m_view; }

 private:
  TAiChatSettingsView* m_view;
};
