/*
 * Hands the two texts to the base dialog, then sets its single action in the constructor body, a
 * button whose handler closes this dialog.
 */
#include "uikit/widgets/info.dialog.h"

#include "core/locale/general.strings.h"
#include "uikit/widgets/dialog_button.widget.h"

TInfoDialog::TInfoDialog(TTranslatable title, TTranslatable body, QWidget* parent)
    : TDialog(TDialog::titleText(std::move(title)), TDialog::bodyText(std::move(body)), {}, {}, parent) {
  setActions({new TDialogButton({.label = TGeneralStrings::ok, .onPressed = [this] { TDialog::close(this); }})});
}
