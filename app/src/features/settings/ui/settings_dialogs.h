// The settings' confirmation dialogs answer true (confirm) or false (cancel), or nothing when dismissed.
#pragma once

#include <QFuture>
#include <functional>

#include "uikit/widgets/ok_cancel.dialog.h"

// A button action that closes its dialog with the answer.
TDialogAction closeDialogWith(bool answer);
// Shows the dialog over the window of `context`: true only when it closed with true.
QFuture<bool> askToConfirm(QWidget* context, const std::function<QWidget*()>& dialog);
