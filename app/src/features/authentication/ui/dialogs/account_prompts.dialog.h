// The two prompts between guest work and an account: whether the guest data of this device goes into the
// account that just signed in, and, for a guest, that a feature needs an account.
#pragma once

#include <QFuture>
#include <QString>
#include <functional>

#include "uikit/widgets/ok_cancel.dialog.h"

class AuthenticationNotifier;

// Closes with true (Yes) or false (No).
class TAskCopyLocalDataDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TAskCopyLocalDataDialog(QWidget* parent = nullptr);
};

// Where the prompt leads: replaces the current page by the named route.
using TAccountPromptNavigate = std::function<void(QWidget* context, const QString& routeName)>;

// Cancel keeps the guest session; Sign in ends it (the application then shows the sign-in page); Sign up
// goes to the sign-up page first and then ends the guest session, which leaves the user there.
class TCreateAccountOrLoginDialog : public TDialog {
  Q_OBJECT
 public:
  TCreateAccountOrLoginDialog(TTranslatable message, TAccountPromptNavigate navigate,
                              AuthenticationNotifier* authentication = nullptr, QWidget* parent = nullptr);

  QWidget* cancelButton() const { return m_cancel; }
  QWidget* signInButton() const { return m_signIn; }
  QWidget* signUpButton() const { return m_signUp; }

 private:
  QWidget* m_cancel = nullptr;
  QWidget* m_signIn = nullptr;
  QWidget* m_signUp = nullptr;
};

// Before sign-out or clearing the synced data throws away changes that could not be uploaded: closes with
// true (Yes, discard) or false (No).
class TDiscardPendingChangesDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TDiscardPendingChangesDialog(int count, QWidget* parent = nullptr);

  // The question as a modal dialog over the window of `context`; anything but Yes keeps the changes.
  static std::function<QFuture<bool>(int count)> promptOver(QWidget* context);
};
