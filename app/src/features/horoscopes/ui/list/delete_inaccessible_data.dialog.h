// Asks before data that can no longer be decrypted is deleted.
#pragma once

#include "uikit/widgets/ok_cancel.dialog.h"

// Asks before data that can no longer be decrypted is deleted; closes with true (Delete) or false (Cancel).
class TDeleteInaccessibleDataDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteInaccessibleDataDialog(QWidget* parent = nullptr);
};
