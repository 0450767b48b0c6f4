// The announcement form opened from the list closes once its row is saved, and the list shows the row.
#include <QApplication>
#include <QPointer>

#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_list.page.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Takes one announcement through the admin list from an empty table to one shown row. The stored
// rows are removed first, the form is opened without an id, a title is typed and saved, and the
// form must be gone before the row is looked for. The final count of one only proves the save
// because nothing was stored at the start.
TEST_F(AdminTest, ASavedAnnouncementClosesItsFormAndShowsInTheList) {
  testDesign();
  signIn("staff@example.com");
  auto repository = std::make_shared<TRemoteMessagesAdminRepository>(supabase);
  for (const QVariantMap& row : waitFor(repository->listAll()).result()) waitFor(repository->remove(row.value("id").toString()));

  QWidget window;
  window.resize(900, 700);
  auto* page = new TAdminRemoteMessagesListPage(repository, &window);
  page->resize(900, 700);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->findChildren<QWidget*>("announcement").isEmpty(); }, "the empty list"));
  page->openForm(std::nullopt);
  TAdminRemoteMessageFormPage* form = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // The search covers every top-level widget, so it finds the form whether or not it opens
    // inside the test's window.
    for (QWidget* top : QApplication::topLevelWidgets())
      for (auto* candidate : top->findChildren<TAdminRemoteMessageFormPage*>())
        if (candidate->isVisible()) form = candidate;
    return form != nullptr;
  }, "the form"));
  // The guarded pointer turns null when the form is deleted, so the wait after saving accepts a
  // deleted form as well as a hidden one.
  QPointer<TAdminRemoteMessageFormPage> shown(form);
  form->field("enTitle")->setText("Maintenance tonight");
  form->save();
  ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }, "the form to close"));
  ASSERT_TRUE(waitUntil([&] { return page->findChildren<QWidget*>("announcement").size() == 1; }, "the saved row in the list"));
}

}  // namespace
