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

  void open() {
    showFeedbackFlow(&window, [this](const QString& email, const QString& text, const QString& name, const QByteArray& png) {
      sent.append({email, text, name, png});
      return QtFuture::makeReadyFuture();
    });
    spin(20);
  }

  TFeedbackForm* form() const { return window.findChild<TFeedbackForm*>(); }
  TFeedbackContactBottomSheet* sheet() const { return window.findChild<TFeedbackContactBottomSheet*>(); }

  // Types the text and presses Send.
  void submit(const QString& text) {
    form()->field()->setText(text);
    TOkCancelDialog* owner = nullptr;
    for (QWidget* w = form(); w && !owner; w = w->parentWidget()) owner = qobject_cast<TOkCancelDialog*>(w);
    ASSERT_NE(owner, nullptr);
    clickCentre(owner->confirmButton());
    spin(20);
  }

  QWidget window;
  QList<TSent> sent;
};

TEST_F(FeedbackFlowTest, AnEmptyTextKeepsTheFormOpenAndSendsNothing) {
  open();
  ASSERT_NE(form(), nullptr);
  submit(QStringLiteral("   "));
  ASSERT_NE(form(), nullptr);
  EXPECT_EQ(form()->field()->errorText(), std::optional<QString>(QStringLiteral("Please type in something")));
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(FeedbackFlowTest, ContactDetailsAreSentOnlyWhenTheUserSaysYes) {
  for (const bool yes : {false, true}) {
    sent.clear();
    open();
    submit(QStringLiteral("The wheel is too small"));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; })) << yes;
    sheet()->nameField()->setText(QStringLiteral("Ann"));
    sheet()->emailField()->setText(QStringLiteral("ann@example.com"));
    clickCentre(yes ? sheet()->yesButton() : sheet()->noButton());
    spin(20);
    // The screenshot of the window waits for the user's go-ahead.
    auto* preview = window.findChild<TFeedbackPreviewDialog*>();
    ASSERT_NE(preview, nullptr) << yes;
    EXPECT_TRUE(preview->showsScreenshot());
    EXPECT_TRUE(sent.isEmpty());
    clickCentre(preview->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); })) << yes;
    EXPECT_EQ(sent[0].text, "The wheel is too small");
    EXPECT_EQ(sent[0].name, yes ? "Ann" : "");
    EXPECT_EQ(sent[0].email, yes ? "ann@example.com" : "");
    EXPECT_FALSE(sent[0].png.isEmpty());
    spin(600);  // the sheet and the dialogs are gone before the next round
  }
}

TEST_F(FeedbackFlowTest, StoppingAtThePreviewSendsNothing) {
  open();
  submit(QStringLiteral("Hello"));
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  clickCentre(sheet()->noButton());
  spin(20);
  auto* preview = window.findChild<TFeedbackPreviewDialog*>();
  ASSERT_NE(preview, nullptr);
  clickCentre(preview->cancelButton());
  spin(50);
  EXPECT_TRUE(sent.isEmpty());
}

}  // namespace
