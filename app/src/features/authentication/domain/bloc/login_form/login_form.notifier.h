// The sign-in form's values, kept for the whole run so that they survive leaving and re-entering the page.
// It owns the focus of both fields and the e-mail field's text, which the page pre-fills. The address of an
// account the device learns is deleted goes from it.
#pragma once

#include <memory>

#include "features/authentication/domain/bloc/login_form/login_form.state.h"
#include "core/providers/service_container.h"
#include "uikit/form/focus_node.h"
#include "uikit/form/text_controller.h"
#include "core/utils/notifier.h"

class TPowerSyncDataSource;

class LoginFormNotifier : public TNotifier<TLoginFormState> {
  Q_OBJECT
 public:
  explicit LoginFormNotifier(QObject* parent = nullptr);

  TTextController& emailController() { return m_emailController; }
  TFocusNode& emailFocusNode() { return m_emailFocusNode; }
  TFocusNode& passwordFocusNode() { return m_passwordFocusNode; }

  // The field shows the text too (its controller is left alone when it already holds it).
  void emailChanged(const QString& email);
  void passwordChanged(const QString& password);
  // Forgets the typed password once it has been handed on; the field keeps what it shows.
  void clearPassword();
  // Empties the e-mail field when it holds that address (as typed: spaces and capitals aside); an account
  // that no longer exists is not offered.
  void forgetEmail(const QString& email);
  // Forgets the address of every account the local database learns is deleted (the provider's form does).
  void followDeletedAccounts(TPowerSyncDataSource& db);
  void toggleObscurePassword();
  void enableAutoValidate();
  // Each field takes the focus unless the other one has it, so a validation never pulls the focus out of
  // the field being typed in, and the first failing field wins when none had it.
  void emailFocus();
  void passwordFocus();

 private:
  TTextController m_emailController;
  TFocusNode m_emailFocusNode;
  TFocusNode m_passwordFocusNode;
};

extern const TProvider<LoginFormNotifier> loginFormProvider;
