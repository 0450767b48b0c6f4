// Free feedback from the feedback entries: the text is required, the contact details are optional, and the
// screenshot is shown before anything is sent.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "accounts/accounts_fixture.h"
#include "design/design_fixture.h"
#include "features/authentication/ui/dialogs/feedback_preview.dialog.h"
#include "features/authentication/ui/feedback/feedback.flow.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Drives the feedback flow with real clicks and records what it would send. The flow goes from the
// form to the contact sheet, then to the preview, and calls the sender only after the preview is
// confirmed. The fixture's window is the parent under which the tests find each dialog by type, so
// a null result means that step is not open. Tests therefore wait for a step to appear before
// using it and for it to vanish before starting another round.
struct TSent {
  QString email, text, name;
  QByteArray png;
};

class FeedbackFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testDesign();
    window.resize(800, 600);
    window.show();
  }

  void open(QWidget* context = nullptr) {
    // The sender stores its arguments and returns a finished future, so the flow sees an immediate
    // success. It writes to the fixture, which must outlive the flow.
    showFeedbackFlow(context ? context : &window, [this](const QString& email, const QString& text, const QString& name, const QByteArray& png) {
      sent.append({email, text, name, png});
      return QtFuture::makeReadyFuture();
    });
    ASSERT_TRUE(waitUntil([&] { return form() != nullptr; }, "the feedback form"));
  }
  TFeedbackPreviewDialog* preview() const { return window.findChild<TFeedbackPreviewDialog*>(); }

  TFeedbackForm* form() const { return window.findChild<TFeedbackForm*>(); }
  TFeedbackContactBottomSheet* sheet() const { return window.findChild<TFeedbackContactBottomSheet*>(); }

  // Types the text and presses Send.
  void submit(const QString& text) {
    form()->field()->setText(text);
    TOkCancelDialog* owner = nullptr;
    // The form is only the content of its dialog and does not hold the Send button, so the search
    // climbs the parents to the dialog that does.
    for (QWidget* w = form(); w && !owner; w = w->parentWidget()) owner = qobject_cast<TOkCancelDialog*>(w);
    ASSERT_NE(owner, nullptr);
    clickCentre(owner->confirmButton());
  }

  QWidget window;
  QList<TSent> sent;
};

TEST_F(FeedbackFlowTest, AnEmptyTextKeepsTheFormOpenAndSendsNothing) {
  open();
  // A failed assertion inside open leaves only open itself, so the test checks the form again
  // before using it.
  ASSERT_NE(form(), nullptr);
  // Three spaces stand for the empty text: a text of blanks alone must count as empty.
  submit(QStringLiteral("   "));
  ASSERT_TRUE(waitUntil([&] { return form() && form()->field()->errorText().has_value(); }, "the form's error"));
  // Lets a contact sheet that was wrongly opened appear before its absence is checked.
  drainEvents();
  ASSERT_NE(form(), nullptr);
  EXPECT_EQ(form()->field()->errorText(), std::optional<QString>(QStringLiteral("Please type in something")));
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(FeedbackFlowTest, ContactDetailsAreSentOnlyWhenTheUserSaysYes) {
  // Both rounds type the same name and address, so the button alone decides whether they are sent.
  for (const bool yes : {false, true}) {
    sent.clear();
    open();
    submit(QStringLiteral("The wheel is too small"));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; })) << yes;
    sheet()->nameField()->setText(QStringLiteral("Ann"));
    sheet()->emailField()->setText(QStringLiteral("ann@example.com"));
    clickCentre(yes ? sheet()->yesButton() : sheet()->noButton());
    // The screenshot of the window waits for the user's go-ahead.
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }, "the preview")) << yes;
    EXPECT_TRUE(preview()->showsScreenshot());
    EXPECT_TRUE(sent.isEmpty());
    clickCentre(preview()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); })) << yes;
    EXPECT_EQ(sent[0].text, "The wheel is too small");
    // After No the typed details are dropped and empty strings are sent in their place, while the
    // text and the screenshot still go out.
    EXPECT_EQ(sent[0].name, yes ? "Ann" : "");
    EXPECT_EQ(sent[0].email, yes ? "ann@example.com" : "");
    EXPECT_FALSE(sent[0].png.isEmpty());
    // The sheet and the dialogs are gone before the next round.
    ASSERT_TRUE(waitUntil([&] { return !sheet() && !form() && !preview(); }, "the sheet and the dialogs gone"));
  }
}

TEST_F(FeedbackFlowTest, StoppingAtThePreviewSendsNothing) {
  open();
  submit(QStringLiteral("Hello"));
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  clickCentre(sheet()->noButton());
  ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }, "the preview"));
  clickCentre(preview()->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return preview() == nullptr; }, "the preview gone"));
  // A send started by closing the preview would be recorded by now.
  drainEvents();
  EXPECT_TRUE(sent.isEmpty());
}

// A route change may replace the page that opened the flow while one of its dialogs is open: the flow ends
// there and sends nothing.
TEST_F(FeedbackFlowTest, ThePageThatOpenedTheFlowMayGoWhileItsDialogsAreOpen) {
  // Covers both ends of the flow: the page goes while the form is open, or later while the preview
  // is.
  for (const bool atThePreview : {false, true}) {
    SCOPED_TRACE(atThePreview);
    auto* page = new QWidget(&window);
    page->show();
    open(page);
    if (atThePreview) {
      submit(QStringLiteral("Hello"));
      ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }, "the contact sheet"));
      clickCentre(sheet()->noButton());
      ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }, "the preview"));
      // The preview must outlive the page, because the next line clicks its button. That click
      // would normally send, so the empty list at the end shows that the flow noticed the page was
      // gone.
      delete page;
      clickCentre(preview()->confirmButton());
      ASSERT_TRUE(waitUntil([&] { return !preview() && !sheet(); }, "the preview and the sheet gone"));
    } else {
      delete page;
      // The form may close together with the page or stay until the user acts. Both are accepted,
      // so Send is pressed only if there is still a form.
      if (form()) submit(QStringLiteral("Hello"));
      ASSERT_TRUE(waitUntil([&] { return form() == nullptr; }, "the form gone"));
    }
    drainEvents();
    // Checked in both rounds: pressing Send on the orphaned form must not lead on to the contact
    // sheet.
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(sent.isEmpty());
  }
}

}  // namespace
