// The user console and the role administration against the backend stand-in: a staff account lists, deletes
// and grants; an account without an administration role gets the server's refusals, shown as errors.
#include "admin/admin_fixture.h"

#include "features/admin/data/user_console/user_console_admin.repository.h"
#include "features/admin/data/user_roles/user_roles_admin.repository.h"
#include "features/admin/domain/bloc/user_console_admin.notifier.h"
#include "features/admin/domain/bloc/user_roles_admin.notifier.h"
#include "support/scripted_server.h"

namespace {

// Matches on either key, because the console rows are asked by "id" and the grouped role records
// carry "user_id". The first match wins and comes back as a copy, so it outlives later changes of
// the list. No match yields an empty map, which is why the tests read isEmpty() as "not listed".
// The id must not be empty: a missing key also reads as an empty string and would match.
QVariantMap userById(const QList<QVariantMap>& users, const QString& id) {
  for (const auto& u : users) {
    if (u.value(QStringLiteral("id")).toString() == id || u.value(QStringLiteral("user_id")).toString() == id) return u;
  }
  return {};
}

using Kind = TUserConsoleAdminState::Kind;

TEST_F(AdminTest, StaffListsAccountsAndDeletesOneWhichLeavesTheKeptList) {
  const QString doomedId = createAccount(QStringLiteral("doomed@example.com"), QStringLiteral("tester"));
  signIn(QStringLiteral("staff@example.com"));
  UserConsoleAdminNotifier notifier(std::make_shared<TUserConsoleAdminRepository>(supabase));
  // The first load starts by itself.
  ASSERT_TRUE(waitUntil([&] { return notifier.state().kind == Kind::loaded; }));
  // Taken by value before the deletion, so the checks on the fields do not depend on what happens
  // to the list afterwards.
  const QVariantMap doomed = userById(notifier.state().users, doomedId);
  EXPECT_EQ(doomed.value(QStringLiteral("email")).toString(), QStringLiteral("doomed@example.com"));
  EXPECT_EQ(doomed.value(QStringLiteral("roles")).toStringList(), QStringList{QStringLiteral("tester")});
  EXPECT_EQ(doomed.value(QStringLiteral("horoscopeCount")).toInt(), 0);
  // The count is compared relatively, as the list also holds accounts other than the one created
  // here.
  const qsizetype before = notifier.state().users.size();

  // The state is checked twice: right after the deletion, for the notifier's own list, and again
  // after loadUsers(), for what the server still returns. Without the reload, a row dropped only
  // on the client would pass.
  await(notifier.deleteUser(doomedId));
  EXPECT_EQ(notifier.state().users.size(), before - 1);
  EXPECT_TRUE(userById(notifier.state().users, doomedId).isEmpty());
  await(notifier.loadUsers());
  EXPECT_TRUE(userById(notifier.state().users, doomedId).isEmpty()) << "gone on the server too";
  // A successful run posts no message. If one does appear, its text is printed with the failure.
  EXPECT_TRUE(posted.isEmpty()) << posted.join(", ").toStdString();
}

TEST_F(AdminTest, AnAccountWithoutAdministrationRoleGetsRefusalsAndKeepsWhatItShowed) {
  signIn(QStringLiteral("plain@example.com"));
  UserConsoleAdminNotifier console(std::make_shared<TUserConsoleAdminRepository>(supabase));
  ASSERT_TRUE(waitUntil([&] { return console.state().kind == Kind::error; }));
  EXPECT_TRUE(console.state().users.isEmpty());
  EXPECT_FALSE(console.state().error.isEmpty());
  // The refused first load posts exactly one message. This has to be counted before the deletion
  // below, which is a further refused call.
  EXPECT_EQ(posted.size(), 1);

  // The state is already an error from the load, so the kind alone says little about this call.
  // The roles still stored for the admin account show that the server kept it.
  await(console.deleteUser(adminId));
  EXPECT_EQ(console.state().kind, Kind::error) << "a refused deletion changes nothing";
  EXPECT_EQ(storedRoles(adminId), QStringList{QStringLiteral("admin")});

  UserRolesAdminNotifier roles(std::make_shared<TUserRolesAdminRepository>(supabase));
  ASSERT_TRUE(waitUntil([&] { return roles.state().kind == TUserRolesAdminState::Kind::error; }));
  // The stored roles prove the refusal on the server side, and the unchanged error kind shows that
  // the notifier did not go on to a successful load.
  await(roles.addRole(TUserRoleType::admin, plainId));
  EXPECT_EQ(storedRoles(plainId), QStringList{});
  EXPECT_EQ(roles.state().kind, TUserRolesAdminState::Kind::error) << "no reload after a refused grant";
}

TEST_F(AdminTest, RolesAreGrantedWithdrawnAndFilteredThroughTheServer) {
  const QString targetId = createAccount(QStringLiteral("target@example.com"), {});
  signIn(QStringLiteral("staff@example.com"));
  UserRolesAdminNotifier notifier(std::make_shared<TUserRolesAdminRepository>(supabase));
  ASSERT_TRUE(waitUntil([&] { return notifier.state().kind == TUserRolesAdminState::Kind::loaded; }));

  // Sets the filter before the grants. The target has no role yet, so it can enter this list only
  // through the reload that follows a successful grant.
  await(notifier.loadRoles(TUserRoleType::tester));
  await(notifier.addRole(TUserRoleType::tester, targetId));
  await(notifier.addRole(TUserRoleType::tester, targetId));  // a duplicate grant
  EXPECT_EQ(notifier.state().filter, TUserRoleType::tester) << "the reload keeps the filter";
  const QVariantMap target = userById(notifier.state().users, targetId);
  EXPECT_EQ(target.value(QStringLiteral("roles")).toStringList(), QStringList{QStringLiteral("tester")});
  // Two grants of the same role make two entries but one name: "roles" is free of duplicates,
  // while "role_entries" keeps a record per stored row.
  EXPECT_EQ(target.value(QStringLiteral("role_entries")).toList().size(), 2);
  EXPECT_TRUE(userById(notifier.state().users, adminId).isEmpty()) << "the admin holds no tester grant";

  // An administrator may not promote to owner: the server refuses, the user is told, nothing reloads.
  posted.clear();
  // The messages were cleared just before, so a size of 1 belongs to this call. The stored roles
  // still read tester twice, with no owner added.
  await(notifier.addRole(TUserRoleType::owner, targetId));
  EXPECT_EQ(posted.size(), 1);
  EXPECT_EQ(storedRoles(targetId), (QStringList{QStringLiteral("tester"), QStringLiteral("tester")}));

  // Withdrawal takes the role as text, unlike addRole(), which takes a TUserRoleType. With the
  // tester filter still set and both rows gone, the account drops out of the shown list.
  await(notifier.removeRole(QStringLiteral("tester"), targetId));
  EXPECT_EQ(storedRoles(targetId), QStringList{}) << "every duplicate goes";
  EXPECT_TRUE(userById(notifier.state().users, targetId).isEmpty());

  // Nobody withdraws their own last administration role.
  posted.clear();
  await(notifier.removeRole(QStringLiteral("admin"), adminId));
  EXPECT_EQ(storedRoles(adminId), QStringList{QStringLiteral("admin")});
  EXPECT_EQ(posted.size(), 1);

  // "All" loads every account and ends without filter.
  await(notifier.loadRoles());
  EXPECT_EQ(notifier.state().filter, std::nullopt);
  // The admin was absent under the tester filter, so finding it here shows that the wider list
  // really arrived.
  EXPECT_FALSE(userById(notifier.state().users, adminId).isEmpty());
}

// A failed load keeps the filter and rows shown before.
TEST_F(AdminTest, AFailedRoleLoadKeepsTheFilterAndRowsItHad) {
  signIn(QStringLiteral("staff@example.com"));
  UserRolesAdminNotifier notifier(std::make_shared<TUserRolesAdminRepository>(supabase));
  ASSERT_TRUE(waitUntil([&] { return notifier.state().kind == TUserRolesAdminState::Kind::loaded; }));
  await(notifier.loadRoles(TUserRoleType::admin));
  ASSERT_EQ(notifier.state().kind, TUserRolesAdminState::Kind::loaded);
  // Kept as a copy for the comparison after the failure. It must not be empty, or the last check
  // would hold even if the rows had been lost.
  const auto rows = notifier.state().users;
  ASSERT_FALSE(rows.isEmpty());
  // Signing out is what makes the next load fail.
  await(supabase->signOut());
  QList<TUserRolesAdminState> seen;
  // Connected only now, so the earlier loads are not recorded. Each change stores a copy of the
  // state, which keeps the short loading step visible after the error has replaced it.
  QObject::connect(&notifier, &TNotifierBase::changed, &notifier, [&] { seen << notifier.state(); });
  await(notifier.loadRoles());
  // Must be an ASSERT, since the lines below index both elements.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].kind, TUserRolesAdminState::Kind::loading);
  // The load asked for no filter, yet the state still names admin: a requested filter does not
  // show before the load has succeeded.
  EXPECT_EQ(seen[0].filter, TUserRoleType::admin);
  EXPECT_EQ(seen[1].kind, TUserRolesAdminState::Kind::error);
  EXPECT_EQ(seen[1].filter, TUserRoleType::admin);
  EXPECT_EQ(seen[1].users, rows);
}

TEST(UserRolesGrouping, GroupsRowsPerAccountFiltersAndSortsByNameOrEmail) {
  const auto row = [](const char* id, const char* role, const char* name, const char* email, const char* at = "2024-06-15T12:30:00Z") {
    QVariantMap r{{"role", QString::fromLatin1(role)}, {"created_at", QString::fromLatin1(at)},
                  {"display_name", QString::fromLatin1(name)}, {"email", QString::fromLatin1(email)}};
    // A null id leaves the key out altogether, which differs from an empty value and stands for a
    // row without an account.
    if (id) r.insert("user_id", QString::fromLatin1(id));
    return r;
  };
  // The rows cover a repeated grant (u1), a missing name (u2), a row without account (ghost), an
  // account with an empty role (u3) and a capital initial (u4).
  const QList<QVariantMap> rows{
      row("u1", "tester", "bea", "b@x.org"),   row("u2", "admin", "", "carl@x.org"), row("u1", "tester", "bea", "b@x.org"),
      row(nullptr, "admin", "ghost", "g@x.org"), row("u3", "", "", ""),               row("u2", "tester", "", "carl@x.org"),
      row("u4", "owner", "Zed", "z@x.org"),
  };
  const auto ids = [](const QList<QVariantMap>& records) {
    QStringList out;
    for (const auto& r : records) out << r.value("user_id").toString();
    return out;
  };
  const QList<QVariantMap> all = TUserRolesAdminRepository::groupRolesByUser(rows, std::nullopt);
  // Empty key first, then by character code: "Zed" before "bea" before "carl@…".
  EXPECT_EQ(ids(all), (QStringList{"u3", "u4", "u1", "u2"}));
  // Index 2 relies on the order checked above: u3, u4, u1, u2.
  const QVariantMap bea = all[2];
  EXPECT_EQ(bea.value("roles").toStringList(), QStringList{"tester"});
  EXPECT_EQ(bea.value("role_entries").toList().size(), 2);
  // The empty role of u3 adds no name to "roles", but its row stays in "role_entries", so an
  // account without grants is still listed.
  EXPECT_EQ(all[0].value("roles").toStringList(), QStringList{});
  EXPECT_EQ(all[0].value("role_entries").toList().first().toMap().value("role"), QString());

  // The filter selects accounts, not grants: u2 is listed for its tester row and keeps admin as
  // well, while u3 and u4 drop out.
  const QList<QVariantMap> testers = TUserRolesAdminRepository::groupRolesByUser(rows, QStringLiteral("tester"));
  EXPECT_EQ(ids(testers), (QStringList{"u1", "u2"}));
  EXPECT_EQ(testers[1].value("roles").toStringList(), (QStringList{"admin", "tester"})) << "all grants of a listed account";
}

TEST(AdminRepositories, RepliesOfAnotherFormFailWithTheirFunctionsText) {
  // Each call wraps the source in a shared_ptr with an empty deleter, because the source lives on
  // the loop's stack and must not be deleted by the repository. The then() step discards the list
  // so that every call fits QFuture<void>.
  const struct {
    const char* what;
    QByteArray body;
    std::function<QFuture<void>(TSupabaseDataSource&)> call;
    QString failure;
  } cases[] = {
      {"a list instead of a map", "[1,2]",
       [](TSupabaseDataSource& s) { return TUserConsoleAdminRepository(std::shared_ptr<TSupabaseDataSource>(&s, [](auto*) {})).listUsers().then([](auto) {}); },
       QStringLiteral("admin-list-users: unexpected response")},
      {"a user that is no map", R"({"success":true,"users":[{"id":"a"},3]})",
       [](TSupabaseDataSource& s) { return TUserConsoleAdminRepository(std::shared_ptr<TSupabaseDataSource>(&s, [](auto*) {})).listUsers().then([](auto) {}); },
       QStringLiteral("admin-list-users: unexpected response")},
      {"a deletion answered with a list", "[]",
       [](TSupabaseDataSource& s) { return TUserConsoleAdminRepository(std::shared_ptr<TSupabaseDataSource>(&s, [](auto*) {})).deleteUser("a"); },
       QStringLiteral("admin-delete-user: unexpected response")},
      {"a role row that is no map", R"({"success":true,"roles":["admin"]})",
       [](TSupabaseDataSource& s) { return TUserRolesAdminRepository(std::shared_ptr<TSupabaseDataSource>(&s, [](auto*) {})).listRoles().then([](auto) {}); },
       QStringLiteral("admin-list-user-roles: unexpected response")},
  };
  for (const auto& c : cases) {
    // Status 200 is deliberate to the case: the failure must come from the form of the body, not
    // from an HTTP error. Every case gets its own server and source, so no reply carries over.
    TScriptedServer server({{200, c.body, "application/json", false}});
    TSupabaseDataSource source(nullptr, std::make_shared<TConnection>());
    // The source has to be initialized with the server's address before a repository uses it.
    waitFor(source.initialize(server.url(), QStringLiteral("public-key")));
    EXPECT_EQ(failureOf(c.call(source)), c.failure) << c.what;
  }
}

}  // namespace
