/*
 * Turns a dialog's answer into a plain bool; a dismissed dialog carries no bool and therefore
 * counts as false.
 */
#include "features/settings/ui/settings_dialogs.h"

TDialogAction closeDialogWith(bool answer) {
  return [answer](TDialog* dialog) { TDialog::close(dialog, answer); };
}

QFuture<bool> askToConfirm(QWidget* context, const std::function<QWidget*()>& dialog) {
  return TDialog::show(context, dialog).then([](const QVariant& answer) {
    return answer.typeId() == QMetaType::Bool && answer.toBool();
  });
}
