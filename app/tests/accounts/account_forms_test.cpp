/*
 * Exercises the input checks, the state holders and the sign-in, sign-up and password reset
 * widgets of the account pages. Form tests type into real fields, submit by click or Enter, then
 * compare three things: the error shown at each field, the state kept in the holder, and the calls
 * recorded by the fixture's authentication object as strings joined with "|". Publishing a state
 * on that object drives the opposite direction, from the session back to the buttons.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "account_pages_fixture.h"
#include "features/authentication/ui/widgets/auth_buttons.widget.h"
#include "features/authentication/ui/widgets/auth_text_fields.widget.h"
#include "features/authentication/ui/widgets/login_form.widget.h"
#include "features/authentication/ui/widgets/register_form.widget.h"
#include "features/authentication/ui/dialogs/reset_password.dialog.h"
#include "core/locale/localization.h"
#include "uikit/widgets/icon_button.widget.h"

namespace {

// Translates at the moment of the call, so the locale has to be set beforehand. A missing message
// stays nullopt, which keeps "no error" distinct from an error with empty text.
std::optional<QString> formsText(const std::optional<TTranslatable>& message) {
  if (!message) return std::nullopt;
  return message->tr();
}

TEST(AccountFieldChecks, MessagesOfThePasswordEmailAndConfirmationChecks) {
  // The current locale is shared static state. It is set before the English texts are compared and
  // put back at the end; the checks in between are EXPECTs, so a failing one still reaches the
  // restore.
  TLocalization::setCurrent(QLocale(QLocale::English));
  const QString seven = QStringLiteral("abcdefg");
  struct Case {
    const char* what;
    std::optional<TTranslatable> message;
    std::optional<QString> expected;
  } cases[] = {
      {"empty password", TAuthFieldChecks::password({}), QStringLiteral("Please enter your password")},
      {"7 characters", TAuthFieldChecks::password(seven), QStringLiteral("Password must be at least 8 characters long")},
      {"8 characters", TAuthFieldChecks::password(seven + QLatin1Char('h')), std::nullopt},
      {"7 accented letters", TAuthFieldChecks::password(QStringLiteral("ééééééé")),
       QStringLiteral("Password must be at least 8 characters long")},
      // Counted in UTF-16 code units: four emoji are eight.
      {"4 emoji", TAuthFieldChecks::password(QStringLiteral("😀😀😀😀")), std::nullopt},
      {"only blanks", TAuthFieldChecks::password(QStringLiteral("        ")), std::nullopt},
      {"empty e-mail", TAuthFieldChecks::email({}), QStringLiteral("Please enter your email")},
      {"no domain", TAuthFieldChecks::email(QStringLiteral("anna@")), QStringLiteral("Please enter a valid email")},
      {"trailing blank", TAuthFieldChecks::email(QStringLiteral("anna@example.com ")),
       QStringLiteral("Please enter a valid email")},
      {"digit in the domain", TAuthFieldChecks::email(QStringLiteral("anna@mail2.example.org")), std::nullopt},
      {"four labels", TAuthFieldChecks::email(QStringLiteral("anna@a.b.example.de")), std::nullopt},
      {"empty confirmation", TAuthFieldChecks::confirmPassword({}, QStringLiteral("Secret123")),
       QStringLiteral("Please confirm your password")},
      {"differs in case", TAuthFieldChecks::confirmPassword(QStringLiteral("secret123"), QStringLiteral("Secret123")),
       QStringLiteral("Passwords do not match")},
      {"equal", TAuthFieldChecks::confirmPassword(QStringLiteral("Secret123"), QStringLiteral("Secret123")), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(formsText(c.message), c.expected) << c.what;

  // The same checks under another locale: "abcdefg" has 7 characters, one short of the minimum, so
  // only the language of the message differs.
  TLocalization::setCurrent(QLocale(QLocale::German));
  EXPECT_EQ(formsText(TAuthFieldChecks::password(seven)), QStringLiteral("Passwort muss mindestens 8 Zeichen lang sein"));
  EXPECT_EQ(formsText(TAuthFieldChecks::confirmPassword(QStringLiteral("a"), QStringLiteral("b"))),
            QStringLiteral("Passwörter stimmen nicht überein"));
  TLocalization::setCurrent(QLocale(QLocale::English));
}

TEST(LoginFormNotifier, EmailGoesToTheFieldOnlyWhenItDiffers) {
  LoginFormNotifier form;
  int controllerChanges = 0;
  QObject::connect(&form.emailController(), &TTextController::textChanged, [&] { ++controllerChanges; });
  form.emailChanged(QStringLiteral("anna@example.com"));
  EXPECT_EQ(form.emailController().text(), QStringLiteral("anna@example.com"));
  EXPECT_EQ(form.state().email, QStringLiteral("anna@example.com"));
  // Repeating the text the controller already holds must not signal a change, so the count stays
  // at 1 after two calls.
  form.emailChanged(QStringLiteral("anna@example.com"));
  EXPECT_EQ(controllerChanges, 1);

  form.toggleObscurePassword();
  form.enableAutoValidate();
  form.passwordChanged(QStringLiteral("Secret123"));
  // Compares the state as a whole. The third value is false because the password starts hidden and
  // was toggled once.
  EXPECT_EQ(form.state(), (TLoginFormState{QStringLiteral("anna@example.com"), QStringLiteral("Secret123"), false,
                                           TAutovalidateMode::always}));
  form.clearPassword();
  EXPECT_TRUE(form.state().password.isEmpty());
}

// GoogleTest constructs a new fixture object for each test, so every test below builds its own
// form on it.
class AccountForms : public TAccountPagesFixture {};

TEST_F(AccountForms, FailedSignInSubmitChecksAllFieldsAndThenRevalidatesWithoutStealingFocus) {
  auto* form = new TLoginForm(&m_loginForm, &m_authentication);
  show(form);
  // Both fields are still empty, so the submit is refused before any call is recorded, and this
  // refusal switches on validation while typing.
  form->loginButton()->click();
  EXPECT_TRUE(m_authentication.calls.isEmpty());
  EXPECT_EQ(form->emailField()->errorText(), QStringLiteral("Please enter your email"));
  EXPECT_EQ(form->passwordField()->errorText(), QStringLiteral("Please enter your password"));
  EXPECT_EQ(m_loginForm.state().autovalidateMode, TAutovalidateMode::always);
  EXPECT_TRUE(form->emailField()->lineEdit()->hasFocus()) << "the first failing field takes the focus";

  // Typing in the password revalidates every field; the still invalid e-mail does not take the focus.
  type(form->passwordField(), QStringLiteral("short"));
  // "short" has 5 characters, below the 8 required. The e-mail keeps its error although only the
  // password was edited, because one edit checks the whole form.
  EXPECT_EQ(form->passwordField()->errorText(), QStringLiteral("Password must be at least 8 characters long"));
  EXPECT_EQ(form->emailField()->errorText(), QStringLiteral("Please enter your email"));
  EXPECT_TRUE(form->passwordField()->lineEdit()->hasFocus());
  type(form->passwordField(), QStringLiteral("Secret123"));
  EXPECT_FALSE(form->passwordField()->errorText().has_value());
  type(form->emailField(), QStringLiteral("anna@example.com"));
  EXPECT_FALSE(form->emailField()->errorText().has_value());
}

TEST_F(AccountForms, SignInSendsTheTypedValuesForgetsThePasswordAndARetryStillWorks) {
  auto* form = new TLoginForm(&m_loginForm, &m_authentication);
  show(form);
  type(form->emailField(), QStringLiteral("anna@example.com"));
  type(form->passwordField(), QStringLiteral("Secret123"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key before it returns and does not take ownership, so the event can
  // live on the stack and the recorded call can be checked directly afterwards.
  QApplication::sendEvent(form->passwordField()->lineEdit(), &enter);
  EXPECT_EQ(m_authentication.calls, QStringList{QStringLiteral("login|anna@example.com|Secret123")});
  EXPECT_TRUE(m_loginForm.state().password.isEmpty()) << "the holder forgets the password once it was used";

  // While the sign-in runs the buttons give way to the loading indicator; a failure brings them back.
  m_authentication.publish(TAuthenticationState::loading());
  // The accessors return null while loading. Button pointers must therefore be fetched again after
  // each published state, not kept across it.
  EXPECT_EQ(form->loginButton(), nullptr);
  EXPECT_EQ(form->guestButton(), nullptr);
  m_authentication.publish(TAuthenticationState::signedOut());
  ASSERT_NE(form->loginButton(), nullptr);
  form->loginButton()->click();
  // Nothing was typed since the holder dropped the password, yet the retry sends the same one, so
  // clearing the holder must not cost the user the entry.
  EXPECT_EQ(m_authentication.calls.last(), QStringLiteral("login|anna@example.com|Secret123"));

  form->guestButton()->click();
  EXPECT_EQ(m_authentication.calls.last(), QStringLiteral("guest"));
}

TEST_F(AccountForms, EyeButtonShowsThePasswordAndIsSkippedByTheKeyboard) {
  auto* form = new TLoginForm(&m_loginForm, &m_authentication);
  show(form);
  TIconButton* eye = form->passwordField()->visibilityButton();
  ASSERT_NE(eye, nullptr);
  // NoFocus keeps the button out of the Tab order and also stops a click from taking the focus out
  // of the field.
  EXPECT_EQ(eye->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(form->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
  eye->click();
  EXPECT_FALSE(m_loginForm.state().obscurePassword);
  EXPECT_EQ(form->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
}

TEST_F(AccountForms, SignUpConfirmationIsCheckedOnlyWhileThePasswordIsHidden) {
  auto* form = new TRegisterForm(&m_registerForm, &m_authentication);
  show(form);
  type(form->emailField(), QStringLiteral("ben@example.org"));
  type(form->passwordField(), QStringLiteral("Secret123"));
  // Differs from the password only in its first letter's case. The other two fields are valid,
  // which makes this the first failing field and the one to get the focus.
  type(form->confirmPasswordField(), QStringLiteral("secret123"));
  form->registerButton()->click();
  EXPECT_TRUE(m_authentication.calls.isEmpty());
  EXPECT_EQ(form->confirmPasswordField()->errorText(), QStringLiteral("Passwords do not match"));
  EXPECT_TRUE(form->confirmPasswordField()->lineEdit()->hasFocus());

  // Shown, the password needs no confirmation: the field goes (its text stays) and Enter submits.
  form->passwordField()->visibilityButton()->click();
  EXPECT_FALSE(form->confirmPasswordField()->isVisible());
  EXPECT_EQ(m_registerForm.state().confirmPassword, QStringLiteral("secret123"));
  QWidget* consentBox = form->newsletterConsent()->checkbox();
  // click() belongs to QAbstractButton while the pointer is a plain QWidget, hence the cast.
  static_cast<QAbstractButton*>(consentBox)->click();
  EXPECT_TRUE(m_registerForm.state().newsletterConsent);
  EXPECT_TRUE(form->newsletterConsent()->isChecked());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(form->passwordField()->lineEdit(), &enter);
  // The mismatching confirmation is still stored but no longer blocks the submit. The list holds a
  // single entry because the earlier refused attempt recorded none, and "yes" is the consent
  // ticked above.
  EXPECT_EQ(m_authentication.calls, QStringList{QStringLiteral("register|ben@example.org|Secret123|yes")});
  EXPECT_TRUE(m_registerForm.state().password.isEmpty());
  EXPECT_TRUE(m_registerForm.state().confirmPassword.isEmpty());

  m_authentication.publish(TAuthenticationState::loading());
  EXPECT_EQ(form->registerButton(), nullptr);
}

TEST_F(AccountForms, SignUpFocusRulesKeepTheFieldBeingTypedIn) {
  auto* form = new TRegisterForm(&m_registerForm, &m_authentication);
  show(form);
  EXPECT_TRUE(form->emailField()->lineEdit()->hasFocus()) << "the e-mail field takes the focus when first shown";
  // Turns validation on without a submit, so the first typed character already checks all fields.
  // The empty e-mail fails first, yet only a submit may move the focus.
  m_registerForm.enableAutoValidate();
  type(form->confirmPasswordField(), QStringLiteral("x"));
  EXPECT_TRUE(form->confirmPasswordField()->lineEdit()->hasFocus());
  EXPECT_EQ(form->emailField()->errorText(), QStringLiteral("Please enter your email"));
  // "x" is compared with a password that is still empty.
  EXPECT_EQ(form->confirmPasswordField()->errorText(), QStringLiteral("Passwords do not match"));
}

TEST_F(AccountForms, ForgotPasswordSendsOnlyATrimmedNonBlankAddress) {
  auto* link = new TForgotPasswordLink(&m_authentication);
  QWidget* window = show(link)->window();
  struct Case {
    QString typed;
    QString expectedCall;
  } cases[] = {{QStringLiteral("   "), QString()}, {QStringLiteral("  anna@example.com "), QStringLiteral("resetPassword|anna@example.com")}};
  for (const Case& c : cases) {
    m_authentication.calls.clear();
    link->tapped();
    // Waits for the dialog to appear under the window; the ASSERT ends the test before a null
    // dialog could be used.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<TResetPasswordDialog*>() != nullptr; }));
    auto* dialog = window->findChild<TResetPasswordDialog*>();
    type(dialog->emailField(), c.typed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog->emailField()->lineEdit(), &enter);
    // The dialog has to be gone before the next round, or findChild could return the old one.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<TResetPasswordDialog*>() == nullptr; }));
    // An empty expectation means no call at all, so it becomes an empty list and not a list with
    // one empty string.
    const QStringList expected = c.expectedCall.isEmpty() ? QStringList{} : QStringList{c.expectedCall};
    // For the blank address this holds immediately, so the pending events are drained afterwards
    // to let an unwanted late call show up before the comparison.
    waitUntil([&] { return m_authentication.calls == expected; }, "the reset's call");
    drainEvents();
    EXPECT_EQ(m_authentication.calls, expected) << c.typed.toStdString();
  }
}

}  // namespace
