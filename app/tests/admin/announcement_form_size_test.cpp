// The announcement form opens in one tap over the whole window, wide or phone-sized, as large as the window
// lets it be (never a small box of its own hints), no column wider than its room, with Save whole and in reach.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/ui/pages/remote_messages/remote_message_preview.widget.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_list.page.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

TAdminRemoteMessageFormPage* formSizeShownForm() {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (auto* candidate : top->findChildren<TAdminRemoteMessageFormPage*>())
      if (candidate->isVisible()) return candidate;
  return nullptr;
}

void formSizeTap(QWidget* target) {
  const QPointF at = QRectF(target->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST_F(AdminTest, TheAnnouncementFormOpensInOneTapAsLargeAsTheWindowWithSaveInReach) {
  testDesign();
  signIn("staff@example.com");
  auto repository = std::make_shared<TRemoteMessagesAdminRepository>(supabase);
  for (const QSize size : {QSize(1400, 900), QSize(420, 800)}) {
    SCOPED_TRACE(size.width());
    QWidget window;
    window.resize(size);
    auto* page = new TAdminRemoteMessagesListPage(repository, &window);
    page->resize(size);
    window.show();
    QWidget* add = page->findChild<QWidget*>("add");
    ASSERT_NE(add, nullptr);
    formSizeTap(add);
    ASSERT_TRUE(waitUntil([&] { return formSizeShownForm() != nullptr; }, "the form after one tap"));
    QPointer<TAdminRemoteMessageFormPage> form(formSizeShownForm());
    // The frame takes the window's room up to its own limit, less the dialog's inset.
    ASSERT_TRUE(waitUntil([&] { return form->width() >= qMin(1400, size.width()) - 120 && form->height() >= size.height() - 120; },
                          "the form as large as the window"))
        << form->width() << "x" << form->height();
    drainEvents();

    // Nothing makes a column wider than its room (a long unwrapped line would cut every field on a phone).
    for (auto* scroll : form->findChildren<QScrollArea*>())
      if (scroll->isVisible() && scroll->widget())
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width()) << scroll->objectName().toStdString();

    // Save is whole once scrolled to (on a phone the preview column lies below the fields).
    QWidget* save = nullptr;
    for (auto* button : form->findChildren<TDialogButton*>())
      if (button->labelText() == "Save") save = button;
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(waitUntil([&] {
      if (form->isLoadingTargetUsers()) return false;
      for (QWidget* up = save->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(save);
      return save->visibleRegion().boundingRect() == save->rect();
    }, "Save whole in view"));
    TDialog::close(form);
    ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }, "the closed form"));
  }
}

// The form opened wide follows the window when it narrows while open, and back: the layout its width takes each
// time, with what was typed, the focus and the previews kept.
class AnnouncementFormResize : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    testDesign();
    signIn("staff@example.com");
    window = std::make_unique<QWidget>();
  }
  void TearDown() override {
    window.reset();
    AdminTest::TearDown();
  }
  // As the application root does: the window takes the size and the screen class follows it.
  void resizeWindow(QSize size) {
    window->resize(size);
    list->resize(size);
    readProvider(screenProvider).setConstraints(size);
  }
  // Every field, choice, check box, text and button lies across the width of the column that shows it.
  static void expectWithinWidth(TAdminRemoteMessageFormPage* form) {
    for (auto* scroll : form->findChildren<QScrollArea*>()) {
      if (!scroll->isVisible() || !scroll->widget() || scroll->objectName() == "targetUserList") continue;
      EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width()) << "a column wider than its room";
      QList<QWidget*> shown;
      for (QWidget* w : scroll->widget()->findChildren<QWidget*>())
        if (w->isVisible() && (qobject_cast<TTextField*>(w) || qobject_cast<TText*>(w) || qobject_cast<QCheckBox*>(w) ||
                               qobject_cast<TDropdownButton*>(w) || qobject_cast<TDialogButton*>(w)))
          shown << w;
      ASSERT_FALSE(shown.isEmpty());
      for (QWidget* w : shown) {
        const int left = w->mapTo(scroll->viewport(), QPoint(0, 0)).x();
        EXPECT_TRUE(left >= 0 && left + w->width() <= scroll->viewport()->width())
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " at " << left << "+" << w->width()
            << " in " << scroll->viewport()->width();
      }
    }
  }
  // Save and Cancel come whole into view once scrolled to.
  static void expectButtonsReachable(TAdminRemoteMessageFormPage* form) {
    for (auto* button : form->findChildren<TDialogButton*>()) {
      if (button->labelText() != "Save" && button->labelText() != "Cancel") continue;
      for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(button);
      drainEvents();
      EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << button->labelText().toStdString();
    }
  }
  // The preview column beside the fields (true) or below them (false).
  static bool previewBeside(TAdminRemoteMessageFormPage* form) {
    return form->preview()->mapTo(form, QPoint(0, 0)).x() > form->width() / 2;
  }

  std::unique_ptr<QWidget> window;
  TAdminRemoteMessagesListPage* list = nullptr;
};

TEST_F(AnnouncementFormResize, AFormNarrowedWhileOpenTakesTheNarrowLayoutAndWideAgainTheWideOneKeepingWhatWasTyped) {
  auto repository = std::make_shared<TRemoteMessagesAdminRepository>(supabase);
  list = new TAdminRemoteMessagesListPage(repository, window.get());
  resizeWindow({1280, 720});
  window->show();
  window->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, "the active window"));
  list->openForm(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return formSizeShownForm() != nullptr; }, "the form"));
  QPointer<TAdminRemoteMessageFormPage> form(formSizeShownForm());
  ASSERT_TRUE(waitUntil([&] { return !form->isLoadingTargetUsers(); }, "the target users"));
  const QStringList users = form->preview()->targetUserTexts();

  // Typed into the German body, which keeps the focus.
  form->field("enTitle")->setText("Maintenance tonight");
  QWidget* body = form->field("deBody")->editor();
  body->setFocus();
  ASSERT_TRUE(waitUntil([&] { return body->hasFocus(); }, "the body's focus"));
  for (const QString& letter : {"W", "a", "r", "t", "u", "n", "g"}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
    QApplication::sendEvent(body, &press);
  }
  ASSERT_EQ(form->field("deBody")->text(), "Wartung");
  ASSERT_TRUE(waitUntil([&] { return form->preview()->contentTexts().contains("Wartung"); }, "the preview of the typing"));
  const QStringList previewed = form->preview()->contentTexts();
  EXPECT_TRUE(previewBeside(form));
  // Its long warning line shows too.
  for (auto* box : form->findChildren<QCheckBox*>())
    if (box->text() == "Blocking") box->setChecked(true);
  ASSERT_TRUE(form->blockingWarningShown());

  QWidget* refresh = nullptr;
  for (auto* button : form->findChildren<TDialogButton*>())
    if (button->labelText() == "Refresh Users") refresh = button;
  ASSERT_NE(refresh, nullptr);

  // Between a phone and a wide window, whichever layout fits; then with the focus on a button of the previews.
  const struct {
    QSize size;
    std::optional<bool> beside;
    bool focusOnButton;
  } steps[] = {{{420, 800}, false, false}, {{900, 700}, std::nullopt, false}, {{1280, 720}, true, false},
               {{420, 800}, false, true},  {{1280, 720}, true, true}};
  for (const auto& [size, beside, focusOnButton] : steps) {
    SCOPED_TRACE(size.width());
    QWidget* focused = focusOnButton ? refresh : body;
    focused->setFocus();
    ASSERT_TRUE(waitUntil([&] { return focused->hasFocus(); }, "the focus"));
    resizeWindow(size);
    ASSERT_TRUE(waitUntil([&] { return form->width() <= size.width() && (!beside || previewBeside(form) == *beside); },
                          "the layout of the new width"))
        << form->width();
    drainEvents();
    EXPECT_TRUE(focused->hasFocus()) << "the focus went elsewhere";
    EXPECT_TRUE(waitUntil([&] { return !focused->visibleRegion().isEmpty(); }, "the focused widget in view"));
    expectWithinWidth(form);
    expectButtonsReachable(form);
    EXPECT_EQ(form->field("enTitle")->text(), "Maintenance tonight");
    EXPECT_EQ(form->field("deBody")->text(), "Wartung");
    EXPECT_EQ(form->preview()->contentTexts(), previewed);
    EXPECT_EQ(form->preview()->targetUserTexts(), users);
    EXPECT_FALSE(form->isLoadingTargetUsers());
  }
  TDialog::close(form);
  ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }, "the closed form"));
}

}  // namespace
