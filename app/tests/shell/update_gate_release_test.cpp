// The update gate follows the requirement rows both ways on the running application: a lifted block leaves the
// update-required page, and staff keep the way to the staff screens while the build is blocked.
#include <gtest/gtest.h>

#include <QUuid>

#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
#include "shell/guest_shell.h"
#include "shell/ui/update/update.pages.h"

namespace {

// A hand-driven authentication state for the page test below. It starts as a guest, and the test
// changes the roles while a page built on it is already open.
class TGateStaffAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TGateStaffAuthentication() : TNotifier(TAuthenticationState::guest()) {}
  // An empty list gives a signed-in user without roles, which is not the guest state the notifier
  // began with.
  void become(QList<TUserRoleType> types) {
    QList<TUserRole> roles;
    for (TUserRoleType type : types) roles.append({"u-1", type});
    setState(TAuthenticationState::fromUser({"u-1", "a@b.c", "a@b.c"}, roles));
  }
};

}  // namespace

TEST(UpdateGateRelease, ALiftedBlockLeavesTheUpdateRequiredPage) {
  TGuestShell guest;
  guest.window.show();
  TPowerSyncDataSource& db = readProvider(powerSyncDataSourceProvider);
  // The minimum of 99999999 puts the running build below it, and a deadline one day in the past
  // makes that a block; with the deadline ahead it would be a prompt.
  await(db.execute("INSERT INTO app_requirements (id, platform, min_required_build, required_at, updated_at) "
                   "VALUES (?, ?, 99999999, ?, ?)",
                   {QUuid::createUuid().toString(QUuid::WithoutBraces), kUpdatePlatform,
                    QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs),
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}));
  ASSERT_TRUE(waitUntil([] { return readProvider(routerProvider).currentRouteName() == "update_required"; }, "the block"));

  await(db.execute("DELETE FROM app_requirements"));
  // The gate's state is awaited before the page, so a failure tells whether the gate stayed shut
  // or the listener did not leave the page.
  ASSERT_TRUE(waitUntil([] { return readProvider(appUpdateGateProvider).state()->kind == TAppUpdateGateState::Kind::idle; },
                        "the gate open again"));
  EXPECT_TRUE(waitUntil([] { return readProvider(routerProvider).currentRouteName() != "update_required"; }, "the page left"));
  // Free to go anywhere again.
  readProvider(routerProvider).go("/horoscopes");
  // A listener that wants to send the route back gets its turn here; checked straight after go(),
  // the route name could pass too early.
  drainEvents();
  EXPECT_NE(readProvider(routerProvider).currentRouteName(), "update_required");
}

TEST(UpdateGateRelease, StaffKeepTheStaffScreensWhileTheBuildIsBlocked) {
  // The states are wrapped in std::optional so that the table can also hold std::nullopt, a gate
  // that has not decided yet.
  const auto block = std::optional(TAppUpdateGateState::block(QDateTime::currentDateTimeUtc()));
  const auto open = std::optional(TAppUpdateGateState::idle());
  const auto prompt = std::optional(TAppUpdateGateState::prompt(std::nullopt));
  const struct {
    std::optional<TAppUpdateGateState> state;
    const char* shown;
    bool staff;
    // No value means "stay where you are". Under a block, staff on "admin_app_versions" stay,
    // while staff on "horoscopes" are sent to "update_required" like everybody else. Without a
    // block, "update_required" itself leads to "root", but an undecided gate moves nobody.
    std::optional<QString> destination;
  } cases[] = {
      {block, "horoscopes", false, "update_required"}, {block, "admin", false, "update_required"},
      {block, "horoscopes", true, "update_required"},  {block, "admin_app_versions", true, std::nullopt},
      {block, "admin", true, std::nullopt},            {block, "update_required", true, std::nullopt},
      {open, "update_required", false, "root"},        {prompt, "update_required", true, "root"},
      {open, "horoscopes", false, std::nullopt},       {std::nullopt, "update_required", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TUpdateGateListener::destination(c.state, c.shown, c.staff), c.destination)
        << c.shown << (c.staff ? " staff" : "") << " kind " << (c.state ? int(c.state->kind) : -1);
  }

  // The page offers the staff screens to staff alone, also when the roles come later.
  TGuestShell guest;
  TGateStaffAuthentication authentication;
  // The page gets the hand-driven notifier, so its button follows the roles set here and not the
  // guest application's own sign-in.
  TUpdateRequiredPage page(&authentication);
  page.show();
  EXPECT_FALSE(page.staffButton()->isVisible());
  authentication.become({TUserRoleType::admin});
  EXPECT_TRUE(page.staffButton()->isVisible());
  // Losing the roles must hide the button again, so the page has to follow each change and not
  // just the first.
  authentication.become({});
  EXPECT_FALSE(page.staffButton()->isVisible());
}
