// The App Requirements form shows the rows already stored, each with its platform, builds and deadline.
#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/data/app_requirements.repository.h"
#include "features/admin/ui/pages/app_requirements/app_requirements_form.dialog.h"
#include "uikit/widgets/text.widget.h"

namespace {

// Stores one macos requirement, opens the form on the same repository and reads the row back from
// a label whose object name is "requirement".
TEST_F(AdminTest, TheRequirementsFormListsTheStoredRows) {
  testDesign();
  signIn(QStringLiteral("staff@example.com"));
  auto repository = std::make_shared<TAppRequirementsAdminRepository>(supabase);
  await(repository->create(TAppRequirementsAdminRepository::buildRecord("macos", "77", "2025-03-01T09:30:00.000Z", "")));
  TAppRequirementsFormDialog dialog(repository);
  QString shown;
  // The labels are looked up anew on each poll, since the row may appear only after the
  // constructor has returned.
  ASSERT_TRUE(waitUntil([&] {
    for (TText* text : dialog.findChildren<TText*>("requirement"))
      if (text->text().startsWith("macos")) shown = text->text();
    return !shown.isEmpty();
  }, "the stored row"));
  // The recommended date was passed as empty text and shows as a dash.
  EXPECT_EQ(shown, QString::fromUtf8("macos · min build 77 · required at 2025-03-01T09:30:00.000Z · recommended –"));
}

}  // namespace
