// The staff screens follow a switch of language while they are open: the role page writes the moments at which
// roles were granted in the language, after the switch as when made in the new language.
#include "admin/admin_fixture.h"
#include "core/locale/localization.h"
#include "design/design_fixture.h"
#include "features/admin/admin.h"
#include "features/admin/data/user_roles/user_roles_admin.repository.h"
#include "features/admin/domain/bloc/user_roles_admin.notifier.h"
#include "support/language_switch.h"

TEST_F(AdminTest, TheOpenRolePageFollowsASwitchOfLanguageAtOnce) {
  testDesign();
  const QLocale before = TLocalization::current();
  signIn(QStringLiteral("staff@example.com"));
  UserRolesAdminNotifier notifier(std::make_shared<TUserRolesAdminRepository>(supabase));
  const TLanguageSwitchScreen page{
      .make = [&] { return new TAdminUserRolesPage(&notifier); },
      .settle = [&](QWidget*) {
        ASSERT_TRUE(waitUntil([&] { return notifier.state().kind == TUserRolesAdminState::Kind::loaded; }, "the roles"));
      },
      .size = {900, 700}};
  EXPECT_EQ(textsMissedBySwitches(page), "");
  TLocalization::setCurrent(before);
}
