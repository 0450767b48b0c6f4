/*
 * Turns the events of the sign-up form into new states and decides which of its text fields may
 * take the focus. A change copies the current state with one or two fields replaced and hands the
 * copy to setState(). The focus methods leave the state alone and work on the three focus nodes.
 * The provider at the end builds the notifier from the initial state.
 */
#include "features/authentication/domain/bloc/register_form/register_form.notifier.h"

RegisterFormNotifier::RegisterFormNotifier(QObject* parent) : TNotifier(TRegisterFormState::initial(), parent) {}

void RegisterFormNotifier::emailChanged(const QString& email) { setState(state().copyWith(email)); }

// The leading std::nullopt skips the email. Passing the text first would compile as well and
// overwrite the email instead.
void RegisterFormNotifier::passwordChanged(const QString& password) {
  setState(state().copyWith(std::nullopt, password));
}

void RegisterFormNotifier::confirmPasswordChanged(const QString& confirmPassword) {
  setState(state().copyWith(std::nullopt, std::nullopt, confirmPassword));
}

// QString() fills the optional with an empty text, so both passwords are overwritten. std::nullopt
// in their place would keep them.
void RegisterFormNotifier::clearPasswords() { setState(state().copyWith(std::nullopt, QString(), QString())); }

// The new value is the opposite of the one in the current state, so two calls in a row bring back
// the first setting.
void RegisterFormNotifier::toggleObscurePassword() {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, !state().obscurePassword));
}

void RegisterFormNotifier::toggleNewsletterConsent() {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, !state().newsletterConsent));
}

// Works in one direction: no method of this class sets the mode back to disabled, and a repeated
// call builds an equal state.
void RegisterFormNotifier::enableAutoValidate() {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            TAutovalidateMode::always));
}

// Keeps a field the user is already in from losing the focus: with the password field focused,
// this call does nothing. With none of the three focused, the email field asks for it.
void RegisterFormNotifier::emailFocus() {
  if (!m_passwordFocusNode.hasFocus() && !m_confirmPasswordFocusNode.hasFocus()) m_emailFocusNode.requestFocus();
}

void RegisterFormNotifier::passwordFocus() {
  if (!m_emailFocusNode.hasFocus() && !m_confirmPasswordFocusNode.hasFocus()) m_passwordFocusNode.requestFocus();
}

void RegisterFormNotifier::confirmPasswordFocus() {
  if (!m_emailFocusNode.hasFocus() && !m_passwordFocusNode.hasFocus()) m_confirmPasswordFocusNode.requestFocus();
}

// The notifier is made without a QObject parent because the shared_ptr owns it. A parent would
// delete it a second time.
const TProvider<RegisterFormNotifier> registerFormProvider{
    "registerFormProvider", [](TServiceContainer&) { return std::make_shared<RegisterFormNotifier>(); }};
