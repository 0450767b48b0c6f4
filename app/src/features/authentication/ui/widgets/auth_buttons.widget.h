// The submit buttons of the sign-in and sign-up forms, and the forgot-password link.
#pragma once

#include <functional>

#include "uikit/widgets/submit_button.widget.h"

class TAuthenticationActions;

// The form buttons take the width of the column, at most this much, centred.
inline constexpr int kAuthFormButtonMaximumWidth = 320;
// A row that holds the button as wide as the column allows, up to the maximum, centred.
QWidget* authFormButtonRow(QWidget* button);
// What stands in place of a form's buttons while its operation runs: a centred loading indicator.
QWidget* authFormLoadingIndicator();

class TLoginButton : public TSubmitButton {
  Q_OBJECT
 public:
  explicit TLoginButton(std::function<void()> onPressed, QWidget* parent = nullptr);
};

class TRegisterButton : public TSubmitButton {
  Q_OBJECT
 public:
  explicit TRegisterButton(std::function<void()> onPressed, QWidget* parent = nullptr);
};

// Opens the reset-password dialog with its e-mail field; a confirmed address is handed to the session's
// password reset, which reports the outcome itself. A cancel or a blank address does nothing.
class TForgotPasswordLink : public THyperLink {
  Q_OBJECT
 public:
  explicit TForgotPasswordLink(TAuthenticationActions* authentication = nullptr, QWidget* parent = nullptr);

 private:
  void open();
  TAuthenticationActions* m_authentication;
};
