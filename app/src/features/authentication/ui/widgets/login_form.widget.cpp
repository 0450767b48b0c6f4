/*
 * Builds the sign-in form and keeps it in step with two holders: the form state and the
 * authentication state. Typing flows from the fields into the form holder, and its change signal
 * comes back through followForm. A submit validates the fields, hands e-mail and password to the
 * authentication actions and then clears the holder's password. The authentication status picks
 * the page of the button stack, and that page is in turn what isLoading reads, so the buttons
 * shown and the guard in submit cannot disagree.
 */
#include "features/authentication/ui/widgets/login_form.widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/domain/bloc/login_form/login_form.notifier.h"
#include "features/authentication/ui/widgets/auth_buttons.widget.h"
#include "features/authentication/ui/widgets/auth_text_fields.widget.h"
#include "uikit/widgets/provided.h"

TLoginForm::TLoginForm(LoginFormNotifier* form, TAuthenticationActions* authentication, QWidget* parent)
    : QWidget(parent),
      m_formState(providedOr(form, loginFormProvider)),
      m_authentication(providedOr(authentication, authenticationActionsProvider)) {
  // The callbacks hold this reference and the fields get pointers to focus nodes inside the
  // holder, so the holder has to outlive the form.
  LoginFormNotifier& state = m_formState;
  m_email = new TEmailTextField({.onChanged = [&state](const QString& t) { state.emailChanged(t); },
                                 .focusNode = &state.emailFocusNode(),
                                 .onValidationFailed = [&state] { state.emailFocus(); },
                                 .controller = &state.emailController()});
  // Unlike the e-mail field, this one gets no controller from the holder: its text stays in the
  // widget, which is where submit reads it.
  m_password = new TPasswordTextField({.obscure = state.state().obscurePassword,
                                       .onChanged = [&state](const QString& t) { state.passwordChanged(t); },
                                       .onToggleVisibility = [&state] { state.toggleObscurePassword(); },
                                       .inputAction = TInputAction::done,
                                       .onSubmitted = [this](const QString&) { submit(); },
                                       .autofillHints = {QStringLiteral("password")},
                                       .focusNode = &state.passwordFocusNode(),
                                       .onValidationFailed = [&state] { state.passwordFocus(); }});
  m_form = TForm{m_email, m_password};

  m_forgot = new TForgotPasswordLink(&m_authentication);
  m_loginButton = new TLoginButton([this] { submit(); });
  m_guestButton = new TSubmitButton(TAuthenticationStrings::guest_login, [this] { m_authentication.loginAsGuest(); }, false);

  auto* buttons = new QWidget();
  auto* buttonColumn = new QVBoxLayout(buttons);
  buttonColumn->setContentsMargins(0, 0, 0, 0);
  buttonColumn->setSpacing(8);
  buttonColumn->addWidget(authFormButtonRow(m_loginButton));
  buttonColumn->addWidget(authFormButtonRow(m_guestButton));
  // Both pages in one stack, so the page keeps its height while a sign-in runs.
  m_buttonArea = new QStackedWidget();
  // The order of adding fixes the indexes: page 0 is the buttons, page 1 the indicator.
  // followAuthentication and isLoading rely on it.
  m_buttonArea->addWidget(buttons);
  m_buttonArea->addWidget(authFormLoadingIndicator());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_email);
  column->addSpacing(20);
  column->addWidget(m_password);
  column->addSpacing(10);
  column->addWidget(m_forgot, 0, Qt::AlignRight);
  column->addSpacing(20);
  column->addWidget(m_buttonArea);

  // Once switched on, every change revalidates every field.
  for (TTextField* field : {static_cast<TTextField*>(m_email), static_cast<TTextField*>(m_password)}) {
    connect(field, &TTextField::textChanged, this, [this] {
      if (m_formState.state().autovalidateMode == TAutovalidateMode::always) m_form.validate();
    });
  }
  connect(&m_formState, &TNotifierBase::changed, this, &TLoginForm::followForm);
  connect(&m_authentication.holder(), &TNotifierBase::changed, this, &TLoginForm::followAuthentication);
  // The signals report only later changes, so both are applied once by hand. A form built while a
  // sign-in is running thus starts on the indicator.
  followForm();
  followAuthentication();
}

void TLoginForm::followForm() { m_password->setObscure(m_formState.state().obscurePassword); }

void TLoginForm::followAuthentication() {
  // Every status other than loading brings the buttons back, so a failed sign-in can be tried
  // again.
  const bool loading = m_authentication.state().status == TAuthenticationStatus::loading;
  m_buttonArea->setCurrentIndex(loading ? 1 : 0);
}

bool TLoginForm::isLoading() const { return m_buttonArea->currentIndex() == 1; }
// The button still exists while hidden, but callers get null during a sign-in and must check for
// it.
TLoginButton* TLoginForm::loginButton() const { return isLoading() ? nullptr : m_loginButton; }
TSubmitButton* TLoginForm::guestButton() const { return isLoading() ? nullptr : m_guestButton; }

void TLoginForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show event comes each time the page is shown again; only the first may move the focus.
  if (m_shownOnce) return;
  m_shownOnce = true;
  // The e-mail field takes the focus only when it is empty; a pre-filled page focuses the password.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop after the show event, and reads the e-mail at that moment. With the
    // form as context object, the call is dropped if the form is destroyed first.
    if (m_formState.state().email.isEmpty()) m_formState.emailFocusNode().requestFocus();
  });
}

void TLoginForm::submit() {
  // Enter in the password field arrives here without the button, so hiding the button alone would
  // not stop a second sign-in.
  if (isLoading()) return;
  // A copy, so the e-mail stays as it was at the start of the submit whatever the holder changes
  // later.
  const TLoginFormState state = m_formState.state();
  if (!m_form.validate()) {
    m_formState.enableAutoValidate();
    return;
  }
  // The field's own text, so a retry after a failed sign-in works although the holder forgot the password.
  const QString password = m_password->text();
  m_authentication.login(state.email, password);
  m_formState.clearPassword();
}
