/*
 * Builds the account prompts and turns button presses into the value each dialog closes with. The
 * two yes-or-no dialogs close with true or false, and the code that opened them reads the answer
 * from the future of TDialog::show(). The account-or-login prompt closes without a value and acts
 * itself, by navigating and by ending the session through the notifier. Widgets and the notifier
 * that may vanish while a prompt is open or waiting are held through QPointer.
 */
#include "features/authentication/ui/dialogs/account_prompts.dialog.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/errors/general_error.strings.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/ui/account_settings.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/gap.widget.h"
#include "uikit/widgets/provided.h"
#include "core/utils/async.h"

namespace {

// The body has no parent yet; the layout makes both texts and the gap its children, so whoever
// takes the body takes them too.
QWidget* copyLocalDataPromptBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(TDialog::bodyText(TAccountSettingsStrings::ask_copy_local_data_confirmation));
  column->addWidget(new VGap(8));
  column->addWidget(TDialog::bodyText(TAccountSettingsStrings::notice_copy_or_delete_local_data));
  return body;
}

}  // namespace

TAskCopyLocalDataDialog::TAskCopyLocalDataDialog(QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(TAccountSettingsStrings::copy_local_data), copyLocalDataPromptBody(),
                      TGeneralStrings::yes, TGeneralStrings::no,
                      [](TDialog* dialog) { TDialog::close(dialog, true); },
                      [](TDialog* dialog) { TDialog::close(dialog, false); }, false, parent) {}

// The buttons are made in the body of the constructor, because their callbacks capture this and
// the accessors need the pointers. The base therefore starts without them.
TCreateAccountOrLoginDialog::TCreateAccountOrLoginDialog(TTranslatable message, TAccountPromptNavigate navigate,
                                                         AuthenticationNotifier* authentication, QWidget* parent)
    : TDialog(TDialog::titleText(TAuthenticationStrings::create_account_or_login),
              TDialog::bodyText(std::move(message)), {}, {}, parent) {
  AuthenticationNotifier* auth = &providedOr(authentication, authenticationProvider);
  // The callbacks run later, on a press, when the notifier may be gone. The QPointer is null by
  // then and the sign-out is skipped.
  QPointer<AuthenticationNotifier> session(auth);
  m_cancel = new TDialogButton(
      {.label = TGeneralStrings::cancel, .onPressed = [this] { TDialog::close(this); }, .outlined = true});
  m_signIn = new TDialogButton({.label = TAuthenticationStrings::sign_in, .onPressed = [this, session] {
                                  // The callback still reads its captured session after this call,
                                  // so closing must not delete the dialog, and the button with it,
                                  // on the spot.
                                  TDialog::close(this);
                                  if (session) session->logout();
                                }});
  m_signUp = new TDialogButton({.label = TAuthenticationStrings::sign_up,
                                .onPressed = [this, session, navigate = std::move(navigate)] {
                                  // The sign-up page first: the application leaves a user there alone, so the
                                  // sign-out that follows does not pull the user to the sign-in page.
                                  QWidget* context = window();
                                  // The window is fetched before closing, because navigate needs
                                  // it as its context afterwards.
                                  TDialog::close(this);
                                  // An empty navigate skips the page change, but the sign-out
                                  // below still happens.
                                  if (navigate) navigate(context, QStringLiteral("register"));
                                  if (session) session->logout();
                                }});
  setActions({m_cancel, m_signIn, m_signUp});
}

// No title widget is passed; the question alone makes up the content. The number of pending
// changes goes into the text under the name "count", which the translated text has to use for its
// placeholder.
TDiscardPendingChangesDialog::TDiscardPendingChangesDialog(int count, QWidget* parent)
    : TOkCancelDialog(nullptr,
                      TDialog::bodyText(TTranslatable(TGeneralErrorStrings::sync_pending_changes_question)
                                            .applyArgs({{QStringLiteral("count"), count}})),
                      TGeneralStrings::yes, TGeneralStrings::no, [](TDialog* dialog) { TDialog::close(dialog, true); },
                      [](TDialog* dialog) { TDialog::close(dialog, false); }, true, parent) {}

// The count is known when the returned function is called, not when it is made, so one function
// serves several questions with different numbers.
std::function<QFuture<bool>(int count)> TDiscardPendingChangesDialog::promptOver(QWidget* context) {
  QPointer<QWidget> where(context);
  return [where](int count) -> QFuture<bool> {
    // With its window gone the question can't be shown. False is the answer that keeps the
    // changes.
    if (!where) return readyFuture(false);
    return TDialog::show(where, [count] { return new TDiscardPendingChangesDialog(count); })
        .then([](const QVariant& answer) { return answer.isValid() && answer.toBool(); });
  };
}
