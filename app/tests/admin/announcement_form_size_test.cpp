// The announcement form opens in one tap over the whole window, wide or phone-sized, as large as the window
// lets it be (never a small box of its own hints), no column wider than its room, with Save whole and in reach.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_list.page.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"
#include "uikit/widgets/dialog_button.widget.h"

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

}  // namespace
