/*
 * Builds a two-button confirmation dialog on top of the base dialog, which gets no actions at
 * first because the buttons' handlers capture the dialog itself; the delete variant only fixes
 * labels and the destructive flag.
 */
#include "uikit/widgets/ok_cancel.dialog.h"

#include "core/locale/general.strings.h"
#include "uikit/widgets/dialog_button.widget.h"

TOkCancelDialog::TOkCancelDialog(QWidget* title, QWidget* content, TTranslatable confirmLabel, TTranslatable cancelLabel,
                                 TDialogAction onOk, TDialogAction onCancel, bool destructive, QWidget* parent)
    : TDialog(title, content, {}, {}, parent) {
  m_cancel = new TDialogButton({.label = std::move(cancelLabel),
                                .onPressed =
                                    [this, onCancel = std::move(onCancel)] {
                                      // A given onCancel replaces the closing, so it has to close
                                      // the dialog itself.
                                      if (onCancel) onCancel(this);
                                      else TDialog::close(this);
                                    },
                                .outlined = true});
  m_confirm = new TDialogButton({.label = std::move(confirmLabel),
                                 .onPressed = [this, onOk = std::move(onOk)] {
                                   // Confirming never closes the dialog here: that is left to
                                   // onOk, and without one the press does nothing.
                                   if (onOk) onOk(this);
                                 },
                                 .destructive = destructive});
  setActions({m_cancel, m_confirm});
  // Enter confirms, but never a destructive step: there it cancels.
  if (destructive) setDefaultAction(m_cancel);
}

// The fixed true makes this destructive, so Enter lands on Cancel.
TDeleteCancelDialog::TDeleteCancelDialog(QWidget* title, QWidget* content, TDialogAction onDelete,
                                         TDialogAction onCancel, QWidget* parent)
    : TOkCancelDialog(title, content, TGeneralStrings::delete_, TGeneralStrings::cancel, std::move(onDelete),
                      std::move(onCancel), true, parent) {}
