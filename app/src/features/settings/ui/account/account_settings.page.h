// The account settings: the account's e-mail, password and deletion, the newsletter, and the data kept on
// this device. Every action asks in a dialog of its own first; the session and the user settings do the
// work and report the outcome.
#pragma once

#include <QWidget>

#include "uikit/widgets/ok_cancel.dialog.h"

class TSettingsListView;
class TSettingsSession;
class TSwitchBuilder;
class UserSettingsNotifier;

class TChangeEmailDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TChangeEmailDialog(QWidget* parent = nullptr);
};

class TDeleteAccountDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteAccountDialog(QWidget* parent = nullptr);
};

class TCopyLocalDataDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TCopyLocalDataDialog(QWidget* parent = nullptr);
};

class TDeleteLocalDataDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteLocalDataDialog(QWidget* parent = nullptr);
};

class TAccountSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit TAccountSettingsView(TSettingsSession* session = nullptr, UserSettingsNotifier* userSettings = nullptr,
                                QWidget* parent = nullptr);

  TSettingsListView* list() const { return m_list; }
  // Null for a guest.
  TSwitchBuilder* newsletterSwitch() const { return m_newsletter; }

 private:
  // Shows the dialog and runs the action when it answers true while this screen is still shown.
  void confirmThen(std::function<QWidget*()> dialog, std::function<void()> action);
  bool newsletterValue() const;

  TSettingsSession& m_session;
  UserSettingsNotifier& m_userSettings;
  TSettingsListView* m_list;
  TSwitchBuilder* m_newsletter = nullptr;
};

class TAccountSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAccountSettingsPage(TSettingsSession* session = nullptr, UserSettingsNotifier* userSettings = nullptr,
                                QWidget* parent = nullptr);
  TAccountSettingsView* view() const { return m_view; }

 private:
  TAccountSettingsView* m_view;
};
