/*
 * Shows a screenshot in a dialog and reports whether the user agreed to send it. ask() opens the
 * dialog with a copy of the PNG bytes, the constructor decodes them into a picture that fits the
 * preview box, and the buttons close with true or false. Nothing is sent here; the caller acts on
 * the answer.
 */
#include "features/authentication/ui/dialogs/feedback_preview.dialog.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "features/authentication/domain/authentication.strings.h"
#include "core/locale/general.strings.h"

namespace {

// Builds the text and, below it, the picture. It is a free function because the result is needed
// as an argument for the base class, before the dialog's own members exist.
QWidget* feedbackPreviewBody(const QByteArray& png) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(TDialog::bodyText(TAuthenticationStrings::feedback_preview_text));
  // Empty or unreadable bytes give a null image. The label is then left out and the text stands
  // alone.
  const QImage picture = QImage::fromData(png, "PNG");
  if (!picture.isNull()) {
    auto* view = new QLabel;
    const QSize box(TFeedbackPreviewDialog::kPreviewWidth, TFeedbackPreviewDialog::kPreviewHeight);
    // A picture that fits is shown at its own size and never enlarged: 300 x 200 stays as it is.
    // If either side is too long, both shrink by the same factor: 880 x 400 becomes 440 x 200, and
    // 400 x 600 becomes 200 x 300.
    view->setPixmap(QPixmap::fromImage(picture.size().boundedTo(box) == picture.size()
                                           ? picture
                                           : picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    view->setAlignment(Qt::AlignCenter);
    column->addWidget(view);
  }
  return body;
}

}  // namespace

// The bytes are decoded a second time for m_showsScreenshot, since the body builder returns just
// the widget. Both places must use the same test, or the flag would disagree with what is on view.
TFeedbackPreviewDialog::TFeedbackPreviewDialog(const QByteArray& screenshotPng, QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(TAuthenticationStrings::feedback_preview_title),
                      feedbackPreviewBody(screenshotPng), TAuthenticationStrings::feedback_send,
                      TGeneralStrings::cancel, [](TDialog* dialog) { TDialog::close(dialog, true); },
                      [](TDialog* dialog) { TDialog::close(dialog, false); }, false, parent),
      m_showsScreenshot(!QImage::fromData(screenshotPng, "PNG").isNull()) {}

// The bytes are captured by value, so the builder does not depend on the caller's array. Closing
// without a value counts as not sending.
QFuture<bool> TFeedbackPreviewDialog::ask(QWidget* context, const QByteArray& screenshotPng) {
  return TDialog::show(context, [screenshotPng] { return new TFeedbackPreviewDialog(screenshotPng); })
      .then([](const QVariant& answer) { return answer.isValid() && answer.toBool(); });
}
