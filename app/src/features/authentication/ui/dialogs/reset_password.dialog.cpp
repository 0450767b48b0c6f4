/*
 * Asks for confirmation of a password reset and, on request, for the email address as well. The
 * constructor builds the content with or without the field and then looks the field up by its
 * object name. Whether it was found decides how confirm() answers: true without a field, the typed
 * address with one. Cancel and a blank address both close with false, so the caller has to tell a
 * bool from a string.
 */
#include "features/authentication/ui/dialogs/reset_password.dialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "features/authentication/ui/account_settings.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/text_field.widget.h"

namespace {
QWidget* resetPasswordContent(bool withEmailField) {
  QWidget* text = TDialog::bodyText(TAuthenticationStrings::reset_password_confirmation);
  if (!withEmailField) return text;
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(text);
  auto* email = new TTextField({.label = TAuthenticationStrings::email, .border = TInputDecorator::Border::outlined});
  // The constructor finds the field by this name. If the two texts differ, m_email stays null and
  // confirm() answers true without an address.
  email->setObjectName(QStringLiteral("resetPasswordEmailField"));
  // These are hints for on-screen keyboards and check nothing, so the text can still be something
  // other than an address.
  email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  column->addWidget(email);
  return box;
}
}  // namespace

// The callback passed to the base captures this before the dialog is fully built. That works
// because it runs on a press, after m_email has been set.
TResetPasswordDialog::TResetPasswordDialog(bool withEmailField, QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(TAccountSettingsStrings::reset_password),
                      resetPasswordContent(withEmailField), TGeneralStrings::reset, TGeneralStrings::cancel,
                      [this](TDialog*) { confirm(); }, [](TDialog* dialog) { TDialog::close(dialog, false); }, false,
                      parent) {
  // The base must already have made the content a descendant of this dialog, as findChild()
  // searches from here down. Without an email field it gives null.
  m_email = findChild<TTextField*>(QStringLiteral("resetPasswordEmailField"));
  if (m_email) {
    // Submitting from the field takes the same path as the reset button, so both give the same
    // result.
    connect(m_email, &TTextField::submitted, this, [this] { confirm(); });
    // Focus given to the dialog lands in the field, so the user can type at once.
    setFocusProxy(m_email);
  }
}

void TResetPasswordDialog::confirm() {
  if (!m_email) {
    TDialog::close(this, true);
    return;
  }
  // Spaces around the address are cut before the test, so an entry of blanks alone counts as
  // empty.
  const QString email = m_email->text().trimmed();
  // An empty entry closes the dialog like Cancel does; it does not stay open for another try.
  TDialog::close(this, email.isEmpty() ? QVariant(false) : QVariant(email));
}
