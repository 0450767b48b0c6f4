// The sign-in form: e-mail, password with its eye button, the forgot-password link, and the sign-in and
// guest buttons, which give way to a loading indicator while a sign-in runs. The typed values live in
// LoginFormNotifier, so they survive the page.
#pragma once

#include <QPointer>
#include <QWidget>

#include "uikit/widgets/text_field.widget.h"

class LoginFormNotifier;
class QStackedWidget;
class TAuthenticationActions;
class TEmailTextField;
class TPasswordTextField;
class TForgotPasswordLink;
class TLoginButton;
class TSubmitButton;

class TLoginForm : public QWidget {
  Q_OBJECT
 public:
  explicit TLoginForm(LoginFormNotifier* form = nullptr, TAuthenticationActions* authentication = nullptr,
                      QWidget* parent = nullptr);

  // Validates every field, top to bottom; signs in when all are valid, else turns on validation as you type.
  void submit();

  TEmailTextField* emailField() const { return m_email; }
  TPasswordTextField* passwordField() const { return m_password; }
  TForgotPasswordLink* forgotPasswordLink() const { return m_forgot; }
  // Absent while a sign-in runs.
  TLoginButton* loginButton() const;
  TSubmitButton* guestButton() const;
  bool isLoading() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void followForm();
  void followAuthentication();

  LoginFormNotifier& m_formState;
  TAuthenticationActions& m_authentication;
  TEmailTextField* m_email;
  TPasswordTextField* m_password;
  TForgotPasswordLink* m_forgot;
  QStackedWidget* m_buttonArea;
  TLoginButton* m_loginButton;
  TSubmitButton* m_guestButton;
  TForm m_form;
  bool m_shownOnce = false;
};
