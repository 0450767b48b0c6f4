// The sign-up page ("/register"): the logo, the welcome title, then either the sign-up form or, once a
// registration waits for its confirmation, the notice that the mail is on its way; and the way back to the
// sign-in page.
#pragma once

#include <QWidget>

#include "features/authentication/ui/pages/sign_in.page.h"

class TPendingVerificationText;
class TRegisterForm;

class TSignUpView : public QWidget {
  Q_OBJECT
 public:
  explicit TSignUpView(TAuthenticationPageDeps deps = {}, QWidget* parent = nullptr);
  TAuthenticationScaffold* scaffold() const { return m_scaffold; }
  TAuthenticationColumn* column() const { return m_column; }
  TRegisterForm* form() const { return m_form; }
  // Shown in place of the welcome text and the form while the registration waits for its confirmation.
  TPendingVerificationText* pendingText() const { return m_pending; }
  bool isPending() const;

 private:
  void followAuthentication();

  TAuthenticationActions& m_authentication;
  TAuthenticationScaffold* m_scaffold;
  TAuthenticationColumn* m_column;
  QWidget* m_registering;
  QWidget* m_pendingBlock;
  TRegisterForm* m_form;
  TPendingVerificationText* m_pending;
};

class TSignUpPage : public QWidget {
  Q_OBJECT
 public:
  explicit TSignUpPage(TAuthenticationPageDeps deps = {}, QWidget* parent = nullptr);
  TSignUpView* view() const { return m_view; }

 private:
  TSignUpView* m_view;
};
