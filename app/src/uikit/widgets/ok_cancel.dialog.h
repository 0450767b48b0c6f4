// Confirmation dialogs: Cancel (outlined) and a confirming button (filled, red when destructive). Enter
// presses the confirming button, or Cancel when the step is destructive.
#pragma once

#include <functional>

#include "uikit/widgets/dialog.widget.h"

// An action of a preset dialog; it receives the dialog, e.g. to close it with a result.
using TDialogAction = std::function<void(TDialog* dialog)>;

class TOkCancelDialog : public TDialog {
  Q_OBJECT
 public:
  // Without onCancel, Cancel closes the dialog without a result.
  TOkCancelDialog(QWidget* title, QWidget* content, TTranslatable confirmLabel, TTranslatable cancelLabel,
                  TDialogAction onOk, TDialogAction onCancel = {}, bool destructive = false, QWidget* parent = nullptr);

  QWidget* cancelButton() const { return m_cancel; }
  QWidget* confirmButton() const { return m_confirm; }

 private:
  QWidget* m_cancel = nullptr;
  QWidget* m_confirm = nullptr;
};

// Delete (red) and Cancel.
class TDeleteCancelDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  TDeleteCancelDialog(QWidget* title, QWidget* content, TDialogAction onDelete, TDialogAction onCancel,
                      QWidget* parent = nullptr);
};
