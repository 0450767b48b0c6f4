// The staff functions and role grants, probed with raw requests: the server decides from the session's
// account, whatever a request claims.
#include "backend_probe/probe_fixture.h"

namespace {

using TStaffAccount = TProbeAccount;

// All tests of the suite share one server process and four accounts, so rows and grants written by
// one test are there for the next. The user list test expects exactly two horoscopes for the
// tester and an owner holding no role but owner. The grants test leaves the owner with admin as
// well, so it has to run after the list test, as the order of definition has it.
class ProbeStaff : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this function at once, so no account is requested from a server
  // that did not start.
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    owner = account(QStringLiteral("owner-s@example.com"), QStringLiteral("owner"));
    admin = account(QStringLiteral("admin-s@example.com"), QStringLiteral("admin"));
    tester = account(QStringLiteral("tester-s@example.com"), QStringLiteral("tester"));
    plain = account(QStringLiteral("plain-s@example.com"), {});
  }
  static void TearDownTestSuite() { delete backend; }

  static TStaffAccount account(const QString& email, const QString& role) { return probeAccount(*backend, email, role); }
  static TBackendReply call(const QString& function, const QJsonObject& body, const QString& token) {
    return backend->request("POST", QStringLiteral("/functions/v1/") + function, json(body), token);
  }
  // The Prefer header asks for the written rows in the reply; the announcements test takes the id
  // of its new row from there.
  static TBackendReply rest(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = {}) {
    return backend->request(method, QStringLiteral("/rest/v1/") + path, body, token, {{"Prefer", "return=representation"}});
  }
  static TBackendReply grant(const QString& token, const QString& userId, const QString& role) {
    return rest("POST", QStringLiteral("user_roles"), token,
                json(QJsonObject{{QStringLiteral("user_id"), userId}, {QStringLiteral("role"), role}}));
  }
  // Both filters are needed to name a single grant. With user_id alone the request covers all
  // roles of the account, which the grants test uses on purpose at its end.
  static TBackendReply withdraw(const QString& token, const QString& userId, const QString& role) {
    return rest("DELETE", QStringLiteral("user_roles?user_id=eq.%1&role=eq.%2").arg(userId, role), token);
  }
  // Reads with the owner's token whoever the account belongs to, so the check still works for
  // accounts without a role and for deleted ones.
  static QStringList rolesOf(const QString& userId) {
    QStringList roles;
    for (const auto& row : rest("GET", QStringLiteral("user_roles?user_id=eq.") + userId, owner.token).json().array()) {
      roles << row.toObject().value(QStringLiteral("role")).toString();
    }
    // The request names no order, so the roles are sorted here; expected lists must be written
    // alphabetically, as admin, owner, tester.
    roles.sort();
    return roles;
  }

  static inline TBackendProcess* backend = nullptr;
  static inline TStaffAccount owner, admin, tester, plain;
};

TEST_F(ProbeStaff, StaffFunctionsRefuseAnonymousCallersAndAccountsWithoutAdministrationRole) {
  for (const char* function : {"admin-list-users", "admin-delete-user", "admin-list-user-horoscopes", "admin-list-user-roles"}) {
    SCOPED_TRACE(function);
    // The body's claims change nothing.
    const QJsonObject body{{QStringLiteral("userId"), plain.id}, {QStringLiteral("role"), QStringLiteral("owner")}};
    // No session is answered 401; a valid session whose account lacks the role is answered 403.
    // The tester shows that holding some role is not enough.
    EXPECT_EQ(call(QLatin1String(function), body, {}).status, 401);
    EXPECT_EQ(call(QLatin1String(function), body, plain.token).status, 403);
    EXPECT_EQ(call(QLatin1String(function), body, tester.token).status, 403);
  }
  // The refused bodies named this account together with the role owner, so an empty list shows
  // that no call turned that claim into a grant.
  EXPECT_EQ(rolesOf(plain.id), QStringList{});
  EXPECT_FALSE(backend->createUser(QStringLiteral("plain-s@example.com")).isEmpty()) << "the account still exists";
}

TEST_F(ProbeStaff, UserListCarriesRolesAndHoroscopeCounts) {
  // Stored with the tester's own token, so both rows belong to the tester; the count of 2 in the
  // user list and the two rows listed further down come from here.
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(rest("POST", QStringLiteral("horoscopes"), tester.token, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("h")}})).status, 201);
  }
  const TBackendReply reply = call(QStringLiteral("admin-list-users"), {}, admin.token);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  EXPECT_TRUE(reply.object().value(QStringLiteral("success")).toBool());
  // Indexed by email because the server also lists the suite's other accounts and the test relies
  // on no order.
  QHash<QString, QJsonObject> byEmail;
  for (const auto& user : reply.object().value(QStringLiteral("users")).toArray()) {
    byEmail.insert(user.toObject().value(QStringLiteral("email")).toString(), user.toObject());
  }
  // An email that is not in the list yields an empty object here, so a missing tester shows up as
  // a failed comparison of ids.
  const QJsonObject testerRecord = byEmail.value(QStringLiteral("tester-s@example.com"));
  EXPECT_EQ(testerRecord.value(QStringLiteral("id")).toString(), tester.id);
  EXPECT_EQ(testerRecord.value(QStringLiteral("roles")).toArray(), QJsonArray{QStringLiteral("tester")});
  EXPECT_EQ(testerRecord.value(QStringLiteral("horoscopeCount")).toInt(), 2);
  EXPECT_EQ(byEmail.value(QStringLiteral("plain-s@example.com")).value(QStringLiteral("roles")).toArray(), QJsonArray{});

  const TBackendReply horoscopes = call(QStringLiteral("admin-list-user-horoscopes"), {{QStringLiteral("userId"), tester.id}}, admin.token);
  ASSERT_EQ(horoscopes.status, 200);
  EXPECT_EQ(horoscopes.object().value(QStringLiteral("horoscopes")).toArray().size(), 2);
  // An id that belongs to no account is answered 404, not 200 with an empty list.
  EXPECT_EQ(call(QStringLiteral("admin-list-user-horoscopes"), {{QStringLiteral("userId"), newId()}}, admin.token).status, 404);

  const TBackendReply roles = call(QStringLiteral("admin-list-user-roles"), {}, admin.token);
  ASSERT_EQ(roles.status, 200);
  // The checks in the loop run just for the owner's rows; without this flag a reply that lacks the
  // owner would pass unnoticed.
  bool found = false;
  for (const auto& row : roles.object().value(QStringLiteral("roles")).toArray()) {
    const QJsonObject o = row.toObject();
    if (o.value(QStringLiteral("user_id")).toString() != owner.id) continue;
    found = true;
    EXPECT_EQ(o.value(QStringLiteral("role")).toString(), QStringLiteral("owner"));
    EXPECT_EQ(o.value(QStringLiteral("email")).toString(), QStringLiteral("owner-s@example.com"));
    EXPECT_FALSE(o.value(QStringLiteral("created_at")).toString().isEmpty());
  }
  EXPECT_TRUE(found);
}

// Who may write which grant: a table of caller, change and answer, run in order against one server.
TEST_F(ProbeStaff, RoleGrantsFollowTheRulesOfTheCallersOwnRole) {
  // Starts without a role and collects tester, owner and admin, in that order, from the three
  // grants in the table that succeed for it.
  const TStaffAccount target = account(QStringLiteral("target-s@example.com"), {});
  struct Case {
    const char* what;
    std::function<TBackendReply()> request;
    int status;
  };
  // The order matters, since later cases build on earlier grants. The PATCH case needs the tester
  // row granted to the target before it. The owner's attempt to give up his last owner role comes
  // after the target has become owner, so it is refused even though another owner exists. The
  // lambdas send nothing until the loop calls them.
  const QList<Case> cases{
      {"a user without role grants himself admin", [&] { return grant(plain.token, plain.id, QStringLiteral("admin")); }, 403},
      {"a tester grants admin", [&] { return grant(tester.token, target.id, QStringLiteral("admin")); }, 403},
      {"a tester withdraws the owner's role", [&] { return withdraw(tester.token, owner.id, QStringLiteral("owner")); }, 403},
      {"an admin grants tester", [&] { return grant(admin.token, target.id, QStringLiteral("tester")); }, 201},
      {"an admin grants a role that does not exist", [&] { return grant(admin.token, target.id, QStringLiteral("root")); }, 400},
      {"an admin grants to an unknown account", [&] { return grant(admin.token, newId(), QStringLiteral("tester")); }, 409},
      {"an admin promotes to owner", [&] { return grant(admin.token, target.id, QStringLiteral("owner")); }, 403},
      {"an admin promotes himself to owner", [&] { return grant(admin.token, admin.id, QStringLiteral("owner")); }, 403},
      {"an admin withdraws the owner's role", [&] { return withdraw(admin.token, owner.id, QStringLiteral("owner")); }, 403},
      {"an admin turns a tester grant into owner",
       [&] { return rest("PATCH", QStringLiteral("user_roles?user_id=eq.") + target.id, admin.token,
                         json(QJsonObject{{QStringLiteral("role"), QStringLiteral("owner")}})); }, 403},
      {"an admin withdraws his own last admin role", [&] { return withdraw(admin.token, admin.id, QStringLiteral("admin")); }, 403},
      {"the owner grants owner", [&] { return grant(owner.token, target.id, QStringLiteral("owner")); }, 201},
      {"the owner withdraws his own last owner role", [&] { return withdraw(owner.token, owner.id, QStringLiteral("owner")); }, 403},
      {"an admin grants himself tester", [&] { return grant(admin.token, admin.id, QStringLiteral("tester")); }, 201},
      {"the owner grants admin", [&] { return grant(owner.token, target.id, QStringLiteral("admin")); }, 201},
  };
  for (const Case& c : cases) {
    const TBackendReply reply = c.request();
    // EXPECT lets the remaining cases run after a mismatch, so one wrong answer early on can also
    // change the answers to cases that depend on it.
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
  }
  // The statuses alone do not show that a refused request left the table as it was; the final
  // roles do. The target's tester row, for instance, survived the refused PATCH to owner.
  EXPECT_EQ(rolesOf(owner.id), QStringList{QStringLiteral("owner")});
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(rolesOf(admin.id), (QStringList{QStringLiteral("admin"), QStringLiteral("tester")}));
  EXPECT_EQ(rolesOf(target.id), (QStringList{QStringLiteral("admin"), QStringLiteral("owner"), QStringLiteral("tester")}));
  EXPECT_EQ(rolesOf(plain.id), QStringList{});

  // With a second administration role the admin role may go; the owner's stays his.
  ASSERT_EQ(grant(owner.token, owner.id, QStringLiteral("admin")).status, 201);
  // Answered 200 because the owner row remains, whereas withdrawing that row in the table above
  // got 403.
  EXPECT_EQ(withdraw(owner.token, owner.id, QStringLiteral("admin")).status, 200);
  // Deleting every own staff row in one request is refused as a whole.
  ASSERT_EQ(grant(owner.token, owner.id, QStringLiteral("admin")).status, 201);
  // Without a role filter the request matches both the admin and the owner row. The roles read
  // next show that neither was deleted, not even the admin row that could have gone alone.
  EXPECT_EQ(rest("DELETE", QStringLiteral("user_roles?user_id=eq.") + owner.id, owner.token).status, 403);
  EXPECT_EQ(rolesOf(owner.id), (QStringList{QStringLiteral("admin"), QStringLiteral("owner")}));
}

// The accounts to be deleted are made here, because the shared ones are needed by other tests.
TEST_F(ProbeStaff, DeletingAnAccountTakesItsRowsAndSparesOwnersAndTheCaller) {
  const TStaffAccount doomed = account(QStringLiteral("doomed-s@example.com"), QStringLiteral("tester"));
  const TStaffAccount otherOwner = account(QStringLiteral("owner2-s@example.com"), QStringLiteral("owner"));
  ASSERT_EQ(rest("POST", QStringLiteral("horoscopes"), doomed.token, json(QJsonObject{{QStringLiteral("name"), QStringLiteral("h")}})).status, 201);

  const auto remove = [](const QString& token, const QString& id) {
    return call(QStringLiteral("admin-delete-user"), {{QStringLiteral("userId"), id}}, token).status;
  };
  EXPECT_EQ(remove(admin.token, admin.id), 400);
  // An admin may not delete an owner, but the last check of this test shows that another owner
  // may.
  EXPECT_EQ(remove(admin.token, otherOwner.id), 403);
  // An empty id counts as a bad request, 400, while a well-formed id without an account gets 404.
  EXPECT_EQ(remove(admin.token, QString()), 400);
  EXPECT_EQ(remove(admin.token, newId()), 404);
  EXPECT_EQ(remove(admin.token, doomed.id), 200);
  // The same request now gets the answer for an unknown id, which shows that the first one really
  // removed the account.
  EXPECT_EQ(remove(admin.token, doomed.id), 404);
  EXPECT_EQ(rolesOf(doomed.id), QStringList{});
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes"), doomed.token).status, 401) << "the session ended with the account";
  EXPECT_EQ(remove(owner.token, otherOwner.id), 200);
}

}  // namespace

TEST_F(ProbeStaff, OnlyAdministratorsWriteAnnouncementsWhichEveryoneReads) {
  const QByteArray record = json(QJsonObject{{QStringLiteral("level"), QStringLiteral("info")}, {QStringLiteral("priority"), 1}});
  const TBackendReply created = rest("POST", QStringLiteral("remote_messages"), admin.token, record);
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  // The reply holds the written rows as an array even for a single one, hence first().
  const QString id = created.json().array().first().toObject().value(QStringLiteral("id")).toString();
  const QString row = QStringLiteral("remote_messages?id=eq.") + id;
  // Differs from the stored priority of 1, so that a refused PATCH that was carried out all the
  // same would show as 9 when the row is read back.
  const QByteArray change = json(QJsonObject{{QStringLiteral("priority"), 9}});
  // The braced list needs three tuples of one type, so the anonymous caller's token is spelled
  // QString() and not {}, from which no type could be deduced.
  for (const auto& [name, token, status] : {std::tuple{"anonymous", QString(), 401}, std::tuple{"plain", plain.token, 403},
                                            std::tuple{"tester", tester.token, 403}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rest("POST", QStringLiteral("remote_messages"), token, record).status, status);
    EXPECT_EQ(rest("PATCH", row, token, change).status, status);
    EXPECT_EQ(rest("DELETE", row, token).status, status);
  }
  // Read with the token of the account without a role, so this also covers reading by those who
  // may not write. One row left with priority 1 means that none of the refused changes or
  // deletions took effect.
  const QJsonArray stored = rest("GET", row, plain.token).json().array();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().toObject().value(QStringLiteral("priority")).toInt(), 1);
  EXPECT_EQ(rest("PATCH", row, owner.token, change).status, 200);
  EXPECT_LT(rest("DELETE", row, admin.token).status, 300);
}
