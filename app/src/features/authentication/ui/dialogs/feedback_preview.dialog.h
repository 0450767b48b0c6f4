// Shows the screenshot that goes with a feedback before anything is sent: the user sees what leaves the
// device and can still stop it. Closes with true (Send) or false (Cancel).
#pragma once

#include <QByteArray>
#include <QFuture>

#include "uikit/widgets/ok_cancel.dialog.h"

class TFeedbackPreviewDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  static constexpr int kPreviewWidth = 440;
  static constexpr int kPreviewHeight = 300;

  explicit TFeedbackPreviewDialog(const QByteArray& screenshotPng, QWidget* parent = nullptr);

  // Whether the picture could be read (else the dialog says only that no picture is attached).
  bool showsScreenshot() const { return m_showsScreenshot; }

  // Opens the dialog over the window of `context`; true when the user chose to send.
  static QFuture<bool> ask(QWidget* context, const QByteArray& screenshotPng);

 private:
  bool m_showsScreenshot;
};
