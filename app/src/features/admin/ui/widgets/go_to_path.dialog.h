// Sends the router to a typed location (staff diagnosis); only locations of the route table are opened.
#pragma once

#include "uikit/widgets/ok_cancel.dialog.h"

class TTextField;

class TGoToPathDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TGoToPathDialog(QWidget* parent = nullptr);

  TTextField* field() const { return m_field; }
  // Goes to the path as typed; closes the dialog when a page was opened, else says so under the field.
  void submit(const QString& path);

 private:
  TTextField* m_field = nullptr;
};
