// The staff screens follow a switch of language, and of light and dark, while they are open: the moments they write (a role granted, a
// horoscope's time and creation, a share's creation and end, a session's end, the generator's dates) read after
// the switch as when the screen is made in the new language.
#include "admin/admin_fixture.h"
#include "core/locale/localization.h"
#include "design/design_fixture.h"
#include "features/admin/admin.h"
#include "features/admin/data/chart_shares/chart_shares_admin.repository.h"
#include "features/admin/data/user_console/user_console_admin.repository.h"
#include "features/admin/data/user_roles/user_roles_admin.repository.h"
#include "features/admin/domain/bloc/user_roles_admin.notifier.h"
#include "features/admin/ui/pages/admin_event_generator.page.h"
#include "features/admin/ui/pages/chart_shares/chart_shares_list.page.h"
#include "features/admin/ui/pages/user_horoscopes/user_horoscopes.page.h"
#include "features/admin/ui/widgets/session_token.dialog.h"
#include "support/language_switch.h"

// A suite of its own: the share it stores is seen by no other test's list.
class AdminLanguageSwitch : public AdminTest {
 protected:
  struct TAdminScreen {
    const char* name;
    TLanguageSwitchScreen screen;
  };

  // Signed in as staff, with a share and a horoscope to show: the open staff screens.
  std::vector<TAdminScreen> screens() {
    testDesign();
    signIn(QStringLiteral("staff@example.com"));
    waitFor(supabase->createRow("chart_shares", {{"id", "5c1e2a3b-0000-4000-8000-000000000001"},
                                                 {"user_id", plainId},
                                                 {"status", "ready"},
                                                 {"created_at", "2025-01-01T10:00:00.000Z"},
                                                 {"expires_at", "2099-02-01T10:00:00.000Z"}}));
    waitFor(supabase->createRow("horoscopes", {{"id", "9d0c6a56-4c4e-4a55-9a55-2f0d8a3c1b01"},
                                               {"user_id", adminId},
                                               {"name", "Ada"},
                                               {"time_stamp", "1815-12-10T12:00:00.000Z"},
                                               {"created_at", "2025-01-01T10:00:00.000Z"}}));
    roles = std::make_unique<UserRolesAdminNotifier>(std::make_shared<TUserRolesAdminRepository>(supabase));
    shares = std::make_shared<TChartSharesAdminRepository>(supabase);
    console = std::make_shared<TUserConsoleAdminRepository>(supabase);
    const auto until = [](const char* name, auto shown) {
      return [name, shown](QWidget* page) { ASSERT_TRUE(waitUntil([&] { return shown(page); }, name)); };
    };
    return {
        {"roles",
         {[this] { return new TAdminUserRolesPage(roles.get()); },
          until("the roles", [this](QWidget*) { return roles->state().kind == TUserRolesAdminState::Kind::loaded; }),
          {900, 700}}},
        {"an account's horoscopes",
         {[this] { return new TAdminUserHoroscopesPage(adminId, QStringLiteral("staff"), console); },
          until("the table", [](QWidget* page) { return page->findChild<QWidget*>(QStringLiteral("horoscopesTable")); }),
          {900, 700}}},
        {"shares",
         {[this] { return new TAdminChartSharesListPage(shares); },
          until("the share", [](QWidget* page) { return page->findChild<QWidget*>(QStringLiteral("chartShare")); }),
          {900, 700}}},
        {"session token",
         {[] {
            return new TSessionTokenDialog(QStringLiteral("token"), QStringLiteral("id"),
                                           QDateTime(QDate(2026, 12, 16), QTime(13, 16)));
          },
          {},
          {500, 400}}},
        {"event generator", {[] { return new TAdminEventGeneratorPage(); }, {}, {900, 700}}},
    };
  }

  std::unique_ptr<UserRolesAdminNotifier> roles;
  std::shared_ptr<TChartSharesAdminRepository> shares;
  std::shared_ptr<TUserConsoleAdminRepository> console;
};

TEST_F(AdminLanguageSwitch, TheOpenStaffScreensFollowASwitchOfLanguageAtOnce) {
  const QLocale before = TLocalization::current();
  for (const auto& screen : screens()) EXPECT_EQ(textsMissedBySwitches(screen.screen), "") << screen.name;
  TLocalization::setCurrent(before);
}

TEST_F(AdminLanguageSwitch, TheOpenStaffScreensFollowASwitchOfLightAndDarkAtOnce) {
  for (const auto& screen : screens()) EXPECT_EQ(looksMissedByThemeSwitches(screen.screen), "") << screen.name;
}
