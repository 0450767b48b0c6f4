/*
 * Chains three prompts, text dialog, contact sheet and screenshot preview, into one call of the
 * sender. The window is captured before the first prompt opens, and the picture then travels by
 * value through the callbacks together with the text. Nothing waits in between: each step starts
 * the next from its answer. Since the page may be gone by then, the context widget is held as a
 * QPointer or passed to continueWhileAlive.
 */
#include "features/authentication/ui/feedback/feedback.flow.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "features/authentication/ui/dialogs/feedback_preview.dialog.h"
#include "uikit/image/window_screenshot.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/feedback_button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// A validator answers nullopt for valid input. Blanks alone count as empty: "   " trims to "" and
// gets the message.
std::optional<TTranslatable> notEmpty(const QString& text) {
  if (text.trimmed().isEmpty()) return TTranslatable(TUserFeedbackStrings::please_type_in_something);
  return std::nullopt;
}

// The context may have been destroyed while the text dialog was open; then there is no place for
// the sheet and the flow ends unsent.
void askContactThenSend(QPointer<QWidget> context, const QString& text, const QByteArray& png, TFeedbackSender send) {
  if (!context) return;
  TBottomSheet::show(context, [context, text, png, send] {
    auto* sheet = new TFeedbackContactBottomSheet([context, text, png, send](const QString& name, const QString& email) {
      // The user sees the screenshot before it leaves the machine and can still stop.
      if (png.isEmpty() || !context) {
        // Without a picture there is nothing to preview, and without a context nowhere to show it,
        // so the text goes out with an empty picture. Mind the order: the sheet hands over name
        // before e-mail, the sender takes e-mail, text, name. All are QString, so the compiler
        // would not notice a swap.
        send(email, text, name, {});
        return;
      }
      // The dialogs live on the window: the page that opened them may go first, and the flow with it.
      continueWhileAlive(TFeedbackPreviewDialog::ask(context, png), context.data(), [send, email, text, name, png](bool yes) {
        // Declining the preview drops the whole feedback, text included, not just the picture.
        if (yes) send(email, text, name, png);
      });
    });
    return new TBottomSheet(TUserFeedbackStrings::contact, sheet, new TIconWidget(TIcon::feedback, std::nullopt, 24));
  });
}

}  // namespace

TFeedbackForm::TFeedbackForm(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* question = new TText(TUserFeedbackStrings::what_should_be_improved, TText::role(&TTextTheme::titleMedium));
  question->setWordWrap(true);
  column->addWidget(question);
  m_field = new TTextField({.border = TTextField::Border::outlined,
                            .validator = notEmpty,
                            .maxLines = 3,
                            .autofocus = true});
  column->addWidget(m_field);
}

bool TFeedbackForm::validate() { return m_field->validate(); }
// Trims as the validator does, so a text that passed validate() is not empty here.
QString TFeedbackForm::text() const { return m_field->text().trimmed(); }

TFeedbackContactBottomSheet::TFeedbackContactBottomSheet(Submit onSubmit, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(12);
  auto* question = new TText(TUserFeedbackStrings::may_we_contact_you);
  question->setWordWrap(true);
  column->addWidget(question);
  m_name = new TTextField({.label = TGeneralStrings::name, .border = TTextField::Border::outlined});
  m_email = new TTextField({.label = TGeneralStrings::email, .border = TTextField::Border::outlined});
  column->addWidget(m_name);
  column->addWidget(m_email);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  row->addStretch(1);
  // Shared by both buttons. "No" ignores what was typed: with "Ann" in the name field it still
  // hands on two empty strings. The fields are read before the sheet closes, because they belong
  // to it.
  auto finish = [this, onSubmit](bool withContact) {
    const QString name = withContact ? m_name->text().trimmed() : QString();
    const QString email = withContact ? m_email->text().trimmed() : QString();
    // Closing may free this lambda: everything it needs afterwards is copied first.
    const Submit submit = onSubmit;
    TBottomSheet::close(this);
    if (submit) submit(name, email);
  };
  m_no = new TDialogButton({.label = TGeneralStrings::no, .onPressed = [finish] { finish(false); }, .outlined = true});
  auto* yes = new TDialogButton({.label = TGeneralStrings::yes, .onPressed = [finish] { finish(true); }});
  TModalRoute::setDefaultButton(yes);  // Enter in a field answers with the contact
  m_yes = yes;
  row->addWidget(m_no);
  row->addWidget(m_yes);
  column->addLayout(row);
}

void showFeedbackFlow(QWidget* context, TFeedbackSender send) {
  if (!context) return;
  QPointer<QWidget> where = context;
  // Must come before TDialog::show, or the dialog could end up in the picture.
  const QByteArray png = windowScreenshotPng(context);
  continueWhileAlive(TDialog::show(context, [] {
    auto* form = new TFeedbackForm();
    return new TOkCancelDialog(TDialog::titleText(TUserFeedbackStrings::feedback), form, TUserFeedbackStrings::send,
                               TGeneralStrings::cancel, [form](TDialog* dialog) {
                                 // With an invalid text the dialog stays open and the field shows
                                 // the message.
                                 if (form->validate()) TDialog::close(dialog, form->text());
                               });
  }), context, [where, png, send](const QVariant& answer) {
    // An answer without a value converts to an empty string and ends the flow.
    const QString text = answer.toString();
    if (text.isEmpty()) return;
    // The text itself is the user's and stays out of the log.
    logger().app().i(QStringLiteral("Feedback: %1 characters").arg(text.size()));
    askContactThenSend(where, text, png, send);
  });
}
