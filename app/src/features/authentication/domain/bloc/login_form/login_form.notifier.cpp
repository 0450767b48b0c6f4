/*
 * Holds the sign-in form's values, replacing the whole state with a changed copy on each edit. The
 * e-mail lives both in the state and in the text controller; emailChanged updates the two
 * together, so clearing an address goes through it as well.
 */
#include "features/authentication/domain/bloc/login_form/login_form.notifier.h"

#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"

LoginFormNotifier::LoginFormNotifier(QObject* parent) : TNotifier(TLoginFormState::initial(), parent) {}

void LoginFormNotifier::emailChanged(const QString& email) {
  if (m_emailController.text() != email) m_emailController.setText(email);
  setState(state().copyWith(email));
}

void LoginFormNotifier::passwordChanged(const QString& password) { setState(state().copyWith(std::nullopt, password)); }

void LoginFormNotifier::clearPassword() { passwordChanged(QString()); }

void LoginFormNotifier::forgetEmail(const QString& email) {
  // A blank address is turned away first, as it would otherwise equal an empty field. With "
  // Ann@Site " typed, "ann@site" matches and empties the field.
  if (!email.trimmed().isEmpty() && state().email.trimmed().compare(email.trimmed(), Qt::CaseInsensitive) == 0)
    emailChanged(QString());
}

void LoginFormNotifier::followDeletedAccounts(TPowerSyncDataSource& db) {
  // With the form as receiver, Qt drops the connection when either object is destroyed.
  connect(&db, &TPowerSyncDataSource::deletedAccountForgotten, this, &LoginFormNotifier::forgetEmail);
}

void LoginFormNotifier::toggleObscurePassword() {
  setState(state().copyWith(std::nullopt, std::nullopt, !state().obscurePassword));
}

void LoginFormNotifier::enableAutoValidate() {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, TAutovalidateMode::always));
}

void LoginFormNotifier::emailFocus() {
  if (!m_passwordFocusNode.hasFocus()) m_emailFocusNode.requestFocus();
}

void LoginFormNotifier::passwordFocus() {
  if (!m_emailFocusNode.hasFocus()) m_passwordFocusNode.requestFocus();
}

const TProvider<LoginFormNotifier> loginFormProvider{"loginFormProvider", [](TServiceContainer& c) {
  auto form = std::make_shared<LoginFormNotifier>();
  // Without a registered database the form still works, but follows no deletions.
  if (c.has(powerSyncDataSourceProvider)) form->followDeletedAccounts(c.read(powerSyncDataSourceProvider));
  return form;
}};
