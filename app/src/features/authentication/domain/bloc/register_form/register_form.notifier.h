// The sign-up form's values, kept for the whole run. It owns the focus of the three text fields.
#pragma once

#include "features/authentication/domain/bloc/register_form/register_form.state.h"
#include "core/providers/service_container.h"
#include "uikit/form/focus_node.h"
#include "core/utils/notifier.h"

class RegisterFormNotifier : public TNotifier<TRegisterFormState> {
  Q_OBJECT
 public:
  explicit RegisterFormNotifier(QObject* parent = nullptr);

  TFocusNode& emailFocusNode() { return m_emailFocusNode; }
  TFocusNode& passwordFocusNode() { return m_passwordFocusNode; }
  TFocusNode& confirmPasswordFocusNode() { return m_confirmPasswordFocusNode; }

  void emailChanged(const QString& email);
  void passwordChanged(const QString& password);
  void confirmPasswordChanged(const QString& confirmPassword);
  // Forgets both typed passwords once they have been handed on; the fields keep what they show.
  void clearPasswords();
  void toggleObscurePassword();
  void toggleNewsletterConsent();
  void enableAutoValidate();
  // Each field takes the focus unless one of the other two has it.
  void emailFocus();
  void passwordFocus();
  void confirmPasswordFocus();

 private:
  TFocusNode m_emailFocusNode;
  TFocusNode m_passwordFocusNode;
  TFocusNode m_confirmPasswordFocusNode;
};

extern const TProvider<RegisterFormNotifier> registerFormProvider;
