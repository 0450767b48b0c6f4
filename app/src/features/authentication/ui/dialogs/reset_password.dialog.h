// Asks before a password-reset mail is sent. With the e-mail field on (the sign-in page, where nobody is
// signed in) it closes with the trimmed address on Reset, or with false when that is blank or on Cancel;
// without it, with true on Reset and false on Cancel.
#pragma once

#include "uikit/widgets/ok_cancel.dialog.h"

class TTextField;

class TResetPasswordDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TResetPasswordDialog(bool withEmailField, QWidget* parent = nullptr);
  TTextField* emailField() const { return m_email; }

 private:
  void confirm();

  TTextField* m_email = nullptr;
};
