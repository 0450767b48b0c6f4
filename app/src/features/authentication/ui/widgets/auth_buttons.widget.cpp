/*
 * Supplies the submit buttons of the account forms, the row that limits their width, the loading
 * placeholder and the link that starts a password reset. The link opens a dialog and passes a
 * confirmed address on to the authentication actions.
 */
#include "features/authentication/ui/widgets/auth_buttons.widget.h"

#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/ui/dialogs/reset_password.dialog.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include "uikit/widgets/provided.h"
#include "core/utils/async.h"

TLoginButton::TLoginButton(std::function<void()> onPressed, QWidget* parent)
    : TSubmitButton(TAuthenticationStrings::sign_in, std::move(onPressed), true, parent) {}

TRegisterButton::TRegisterButton(std::function<void()> onPressed, QWidget* parent)
    : TSubmitButton(TAuthenticationStrings::sign_up, std::move(onPressed), true, parent) {}

TForgotPasswordLink::TForgotPasswordLink(TAuthenticationActions* authentication, QWidget* parent)
    : THyperLink(TAuthenticationStrings::forgot_password, {}, parent), m_authentication(authentication) {
  connect(this, &THyperLink::tapped, this, &TForgotPasswordLink::open);
}

void TForgotPasswordLink::open() {
  TAuthenticationActions& authentication = providedOr(m_authentication, authenticationActionsProvider);
  // The actions are captured by reference and used after the dialog closes, so they must live at
  // least that long.
  continueWhileAlive(TDialog::show(this, [] { return new TResetPasswordDialog(true); }), this, [&authentication](const QVariant& result) {
        // Only a string result counts as a confirmation. It is trimmed before the blank test, so a
        // result of three spaces starts no reset.
        if (result.typeId() != QMetaType::QString) return;
        const QString email = result.toString().trimmed();
        if (!email.isEmpty()) authentication.resetPassword(email);
      });
}

QWidget* authFormButtonRow(QWidget* button) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  button->setMaximumWidth(kAuthFormButtonMaximumWidth);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addStretch(0);
  // The button alone has a stretch factor, so it grows first, and the side stretches share what
  // its maximum leaves. A row of 500 gives 320 to the button and 90 to each side; a row of 280
  // gives it all 280.
  layout->addWidget(button, 1);
  layout->addStretch(0);
  return row;
}

QWidget* authFormLoadingIndicator() {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new TLoadingIndicator(), 0, Qt::AlignCenter);
  return box;
}
