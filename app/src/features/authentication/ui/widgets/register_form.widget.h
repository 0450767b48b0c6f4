// The sign-up form: e-mail, password with its eye button, the confirmation (only while the password is
// hidden), the newsletter consent, and the sign-up button, which gives way to a loading indicator while a
// registration runs. The typed values live in RegisterFormNotifier.
#pragma once

#include <QWidget>

class QStackedWidget;
class RegisterFormNotifier;
class TAuthenticationActions;
class TConfirmPasswordTextField;
class TEmailTextField;
class TNewsletterConsentRow;
class TPasswordTextField;
class TRegisterButton;

class TRegisterForm : public QWidget {
  Q_OBJECT
 public:
  explicit TRegisterForm(RegisterFormNotifier* form = nullptr, TAuthenticationActions* authentication = nullptr,
                         QWidget* parent = nullptr);

  // Validates the shown fields, top to bottom; registers when all are valid, else turns on validation as
  // you type.
  void submit();

  TEmailTextField* emailField() const { return m_email; }
  TPasswordTextField* passwordField() const { return m_password; }
  // Hidden (and not checked) while the password is shown.
  TConfirmPasswordTextField* confirmPasswordField() const { return m_confirm; }
  TNewsletterConsentRow* newsletterConsent() const { return m_consent; }
  // Absent while a registration runs.
  TRegisterButton* registerButton() const;
  bool isLoading() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool validate();
  void followForm();
  void followAuthentication();

  RegisterFormNotifier& m_formState;
  TAuthenticationActions& m_authentication;
  TEmailTextField* m_email;
  TPasswordTextField* m_password;
  QWidget* m_confirmBlock;
  TConfirmPasswordTextField* m_confirm;
  TNewsletterConsentRow* m_consent;
  QStackedWidget* m_buttonArea;
  TRegisterButton* m_registerButton;
  bool m_shownOnce = false;
};

// The newsletter consent: a dense checkbox row, checkbox first; a click anywhere on it flips the consent.
class TNewsletterConsentRow : public QWidget {
  Q_OBJECT
 public:
  TNewsletterConsentRow(bool checked, std::function<void()> onToggle, QWidget* parent = nullptr);
  void setChecked(bool checked);
  bool isChecked() const;
  QWidget* checkbox() const { return m_box; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* m_box;
  std::function<void()> m_onToggle;
};
