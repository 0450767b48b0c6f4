/*
 * Shows a bug report form and sends what the user typed. The constructor builds the fields from
 * the route and picks the sender; submit checks the description, gathers the report and hands it
 * to that sender, then either leaves the page or keeps it open for another try. Cancel, the back
 * arrow and a successful report all leave through goBack. The flag m_sending keeps a second report
 * from starting while one is under way.
 */
#include "shell/ui/error_feedback.page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/errors/general_error.strings.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/supabase/backend_functions.h"
#include "shell/domain/router/router.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/fit_scroll_area.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

constexpr int kBugReportButtonsWidth = 250;

TText* bugReportLabel(TTranslatable text) {
  auto* label = new TText(std::move(text), TText::role(&TTextTheme::titleSmall));
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Uses one of two channels: the crash reporter when it sends reports, which takes the report as a
// whole, otherwise the backend function. That one accepts just a text and an attachment, so the
// remaining details are folded into the text.
QFuture<void> sendBugReport(const TUserFeedback& report) {
  return guarded<void>([&] {
    if (crashReporting().sendsReports()) return crashReporting().captureFeedback(report);
    return readProvider(backendFunctionsProvider).sendFeedback(report.textWithDetails(), report.attachment);
  });
}

// An empty sender, as the route registration passes, selects sendBugReport; a caller can pass
// another one to receive the report itself.
TErrorFeedbackPage::TErrorFeedbackPage(TErrorFeedbackRoute route, TBugReportSender send, QWidget* parent)
    : QWidget(parent), m_route(std::move(route)), m_send(send ? std::move(send) : TBugReportSender(sendBugReport)) {
  setObjectName(QStringLiteral("TErrorFeedbackPage"));
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(8);

  auto* intro = new TText(TErrorFeedbackStrings::feedback_intro, TText::role(&TTextTheme::bodyLarge));
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addSpacing(12);

  column->addWidget(bugReportLabel(TGeneralStrings::name));
  m_name = new TTextField({.label = TErrorFeedbackStrings::your_name, .border = TTextField::Border::outlined});
  column->addWidget(m_name);
  column->addSpacing(8);

  column->addWidget(bugReportLabel(TGeneralStrings::email));
  m_email = new TTextField({.label = TErrorFeedbackStrings::email_placeholder, .border = TTextField::Border::outlined});
  column->addWidget(m_email);
  column->addSpacing(8);

  auto* descriptionRow = new QHBoxLayout();
  descriptionRow->setSpacing(4);
  descriptionRow->addWidget(bugReportLabel(TGeneralStrings::description));
  descriptionRow->addWidget(new TText(TErrorFeedbackStrings::required, TText::role(&TTextTheme::bodySmall)));
  descriptionRow->addStretch(1);
  column->addLayout(descriptionRow);
  // Only the description is mandatory. It is trimmed before the test, so a text of blanks counts
  // as empty. The same validator runs again in submit.
  m_message = new TTextField({.label = TErrorFeedbackStrings::message_placeholder,
                              .border = TTextField::Border::outlined,
                              .validator = [](const QString& text) -> std::optional<TTranslatable> {
                                if (text.trimmed().isEmpty()) return TTranslatable(TErrorFeedbackStrings::please_type_in_something);
                                return std::nullopt;
                              },
                              .maxLines = 5});
  m_message->setObjectName(QStringLiteral("TErrorFeedbackDescription"));
  // Once touched, the field tells at once when it is left empty.
  connect(m_message, &TTextField::textChanged, this, [this] { m_message->validate(); });
  column->addWidget(m_message);

  // Without a screenshot the switch is never created, which is why submit tests m_attach before
  // reading it.
  if (!m_route.screenshot.isEmpty()) {
    // The picture may show private data: it stays here unless the user asks for it to go.
    column->addSpacing(8);
    auto* attachRow = new QHBoxLayout();
    attachRow->setSpacing(12);
    m_attach = new TSwitchControl(false);
    m_attach->setObjectName(QStringLiteral("TErrorFeedbackAttachScreenshot"));
    auto* attachLabel = new TText(TErrorFeedbackStrings::attach_screenshot);
    attachLabel->setWordWrap(true);
    attachRow->addWidget(attachLabel, 1);
    attachRow->addWidget(m_attach);
    column->addLayout(attachRow);
    QImage picture;
    // Data that does not decode as PNG only costs the preview; the switch above stays. The picture
    // is fitted into 240 by 160 with its proportions kept, so 1920 by 1080 becomes 240 by 135.
    if (picture.loadFromData(m_route.screenshot, "PNG")) {
      auto* preview = new QLabel();
      preview->setPixmap(QPixmap::fromImage(picture.scaled(240, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      preview->setAlignment(Qt::AlignLeft);
      column->addWidget(preview);
    }
  }

  column->addSpacing(16);
  auto* buttons = new QWidget();
  buttons->setMaximumWidth(kBugReportButtonsWidth);
  buttons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* buttonColumn = new QVBoxLayout(buttons);
  buttonColumn->setContentsMargins(0, 0, 0, 0);
  buttonColumn->setSpacing(8);
  auto* sendButton = new TButton(TErrorFeedbackStrings::send_bug_report, {.variant = TButton::Variant::filled});
  sendButton->setObjectName(QStringLiteral("TErrorFeedbackSend"));
  auto* cancelButton = new TButton(TGeneralStrings::cancel, {.variant = TButton::Variant::outlined});
  cancelButton->setObjectName(QStringLiteral("TErrorFeedbackCancel"));
  connect(sendButton, &QAbstractButton::clicked, this, &TErrorFeedbackPage::submit);
  connect(cancelButton, &QAbstractButton::clicked, this, &TErrorFeedbackPage::goBack);
  for (TButton* button : {sendButton, cancelButton}) {
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttonColumn->addWidget(button);
  }
  auto* buttonRow = new QHBoxLayout();
  buttonRow->addStretch(1);
  // The factor 100 against 1 on each side gives the buttons nearly the whole width of a narrow
  // window. Once they reach their maximum of 250, the two stretches share the rest and centre
  // them: in a row of 600, about 175 remain on either side.
  buttonRow->addWidget(buttons, 100);
  buttonRow->addStretch(1);
  column->addLayout(buttonRow);
  column->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = TErrorFeedbackStrings::report_a_bug,
                                      .body = new TFitScrollArea(content),
                                      .onBack = [this] { goBack(); }}));
}

void TErrorFeedbackPage::submit() {
  // The sending flag is tested first, so clicks during a running send change nothing. validate()
  // also shows its message at the field, so a refused click explains itself.
  if (m_sending || !m_message->validate()) return;
  // Name and address are optional and go out as empty strings when left blank; trimming makes a
  // field of spaces count as blank.
  TUserFeedback report{.message = m_message->text().trimmed(),
                       .contactEmail = m_email->text().trimmed(),
                       .name = m_name->text().trimmed(),
                       .associatedEventId = m_route.associatedEventId};
  if (m_attach && m_attach->isChecked()) {
    report.attachment = m_route.screenshot;
    report.attachmentName = QStringLiteral("screenshot.png");
  }
  // Set before the sender is called: if the continuation ran at once and the flag were set
  // afterwards, it would stay true and block every later report.
  m_sending = true;
  // The continuation is tied to this page, since it touches its members and the page may be closed
  // while the report is on its way.
  continueWhileAlive(guarded<void>([&] { return m_send(report); }), this, [this](QFuture<void> done) {
    m_sending = false;
    // Without a container there is no service to show messages; the outcome is still handled and a
    // sent report still closes the page.
    TErrorService* errors = hasGlobalContainer() ? &readProvider(errorServiceProvider) : nullptr;
    if (const std::exception_ptr error = errorOf(done)) {
      // The texts stay, so the user can try again.
      logger().app().w(QStringLiteral("Bug report not sent: ") + errorText(error));
      if (errors) errors->sendError(TErrorFeedbackStrings::bug_report_not_sent);
      return;
    }
    if (errors) errors->sendInfo(TGeneralErrorStrings::bug_report_sent);
    goBack();
  });
}

// Tries the ways out in a fixed order. A return location given by the route wins, even when there
// is a previous page. Next comes an enclosing dialog, where close() tells whether there was one to
// close. Then the app bar's way back is used, and "/" is the last resort.
void TErrorFeedbackPage::goBack() {
  if (!m_route.returnLocation.isEmpty() && hasGlobalContainer()) {
    readProvider(routerProvider).go(m_route.returnLocation);
    return;
  }
  if (TDialog::close(this)) return;
  if (TAppBar::navigation().canPop && TAppBar::navigation().canPop(this)) TAppBar::navigation().pop(this);
  else if (hasGlobalContainer()) readProvider(routerProvider).go(QStringLiteral("/"));
}
