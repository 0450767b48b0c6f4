// A message with one OK button that closes it.
#pragma once

#include "uikit/widgets/dialog.widget.h"

class TInfoDialog : public TDialog {
  Q_OBJECT
 public:
  TInfoDialog(TTranslatable title, TTranslatable body, QWidget* parent = nullptr);
};
