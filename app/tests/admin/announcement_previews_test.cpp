// The announcement form's previews and moment pickers: the target-user estimate and the function's reply,
// the users the stand-in's function lists (by the devices' own rule), the live preview's pace and the date and
// time pickers.
#include <QAbstractButton>
#include <QTimeZone>

#include "admin/admin_fixture.h"
#include "core/utils/timer.h"
#include "design/design_fixture.h"
#include "support/scripted_server.h"
#include "features/admin/data/remote_messages/announcement_audience.repository.h"
#include "features/admin/ui/pages/remote_messages/remote_message_preview.widget.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"
#include "features/admin/ui/widgets/date_time_field.widget.h"
#include "shell/data/remote_message/remote_message.repository.h"
#include "shell/domain/remote_message/remote_message.notifier.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Checks that an announcement's audience leads to the same people by every route: the estimate
// worked out from role rows, the server function's reply, the form's preview and the evaluator the
// devices use. The plain tests feed fixed rows and replies to static functions. The fixture tests
// sign in as staff and work on three accounts, an admin, a tester and a plain one, which is where
// the counts of three come from. Loading users is asynchronous, so those tests wait for the form's
// loading state to end before reading its list.
QVariantMap roleRow(const QString& user, const QString& role) { return {{"user_id", user}, {"role", role}}; }

QStringList idsOf(const QList<TTargetUser>& users) {
  QStringList ids;
  for (const TTargetUser& user : users) ids << user.id;
  return ids;
}

}  // namespace

// The estimate finds nobody for an audience without an include condition, while the server
// function, tested further down, answers the same audience with everyone. A change to either side
// has to keep that difference in mind.
TEST(AnnouncementAudience, EstimatesTheUsersFromTheRoleRows) {
  // User a appears twice, once per role, and must come out as one user with both. The row with an
  // empty user id must not become a user at all.
  const QList<QVariantMap> includeRows{roleRow("a", "admin"), roleRow("b", "tester"), roleRow("a", "tester"), roleRow("", "admin"),
                                       roleRow("c", "admin")};
  struct Case {
    const char* name;
    TAudienceLists audience;
    QList<QVariantMap> excludeRows;
    QStringList expected;
  };
  // Under "all", a holds admin and tester, b only tester and c only admin, so asking for both
  // roles leaves a. Asking for admin gives a and c, and the ids c and x cut that down to c.
  // Without "all" the users come in the order the rows first name them, a, b, c, and then ids not
  // yet listed: x is added, the second a is not. Exclusions are taken off last, so excluding
  // testers removes a and b although a is also an admin.
  const QList<Case> cases{
      {"all: only users holding every role", {.includeRoles = {"admin", "tester"}, .logic = "all"}, {}, {"a"}},
      {"all: roles and ids intersect", {.includeRoles = {"admin"}, .includeUserIds = {"c", "x"}, .logic = "all"}, {}, {"c"}},
      {"all: ids alone", {.includeUserIds = {"x"}, .logic = "all"}, {}, {"x"}},
      {"any: union in reading order", {.includeRoles = {"admin", "tester"}, .includeUserIds = {"x", "a"}}, {}, {"a", "b", "c", "x"}},
      {"exclude ids", {.includeRoles = {"admin", "tester"}, .excludeUserIds = {"b"}}, {}, {"a", "c"}},
      {"exclude roles", {.includeRoles = {"admin", "tester"}, .excludeRoles = {"tester"}}, {roleRow("a", "tester"), roleRow("b", "tester")}, {"c"}},
      {"no include condition: nobody", {.excludeUserIds = {"a"}}, {}, {}},
      {"no include condition under all: nobody", {.logic = "all"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idsOf(TAnnouncementAudienceRepository::estimate(c.audience, includeRows, c.excludeRows)), c.expected);
  }

  // The estimate has no email to show, so it puts a dash there. Roles are joined in the order the
  // rows gave them.
  const auto users = TAnnouncementAudienceRepository::estimate({.includeRoles = {"admin", "tester"}, .includeUserIds = {"x"}}, includeRows, {});
  ASSERT_EQ(users.size(), 4);
  EXPECT_EQ(users[0], (TTargetUser{"a", QStringLiteral("—"), QStringLiteral("admin,tester")}));
  EXPECT_EQ(users[3], (TTargetUser{"x", QStringLiteral("—"), std::nullopt}));  // holds none of the roles read

  // The estimate stops at 100 users: 150 distinct testers go in and 100 come out.
  QList<QVariantMap> many;
  for (int i = 0; i < 150; ++i) many << roleRow(QString::number(i), "tester");
  EXPECT_EQ(TAnnouncementAudienceRepository::estimate({.includeRoles = {"tester"}}, many, {}).size(), 100);
}

TEST(AnnouncementAudience, ReadsOnlyASuccessfulFunctionReplyAndListsItWhole) {
  testDesign();
  // A users array alone does not count as an answer, since the reply must also say it succeeded. A
  // successful reply without users is a valid empty list, which is different from no result.
  EXPECT_FALSE(TAnnouncementAudienceRepository::fromReply(QJsonObject{{"users", QJsonArray{}}}));
  EXPECT_FALSE(TAnnouncementAudienceRepository::fromReply(QJsonValue("ok")));
  EXPECT_EQ(TAnnouncementAudienceRepository::fromReply(QJsonObject{{"success", true}})->size(), 0);
  QJsonArray users;
  // 120 full entries and one with only an id make 121, more than the estimate's limit of 100,
  // which shows that a function reply is not cut. Fields absent from the last entry stay unset
  // instead of becoming empty texts.
  for (int i = 0; i < 120; ++i) users.append(QJsonObject{{"id", QString::number(i)}, {"email", "u@x"}, {"roles", QJsonArray{"admin", "tester"}}});
  users.append(QJsonObject{{"id", "n"}});
  const auto read = TAnnouncementAudienceRepository::fromReply(QJsonObject{{"success", true}, {"users", users}});
  ASSERT_EQ(read->size(), 121);
  EXPECT_EQ(read->first(), (TTargetUser{"0", QStringLiteral("u@x"), QStringLiteral("admin,tester")}));
  EXPECT_EQ(read->last(), (TTargetUser{"n", std::nullopt, std::nullopt}));

  // Unset emails and roles only turn into words in the preview. The reading step keeps them unset.
  TRemoteMessagePreview preview;
  preview.showTargetUsers(false, *read);
  EXPECT_EQ(preview.targetUserTexts().first(), "👥 Target Users (121)");
  EXPECT_TRUE(preview.targetUserTexts().contains("No email"));
  EXPECT_TRUE(preview.targetUserTexts().contains("ID: n • Role: No role"));
}

TEST(AnnouncementMoments, PickersStartFromTheStoredMomentAndWriteUtc) {
  // The spaces around the text are ignored and the offset is applied: 10:30 at +01:00 is 09:30
  // UTC. The result is given in local time because the pickers work in the user's own time.
  const QDateTime read = TAdminDateTimeField::startingMoment(" 2025-03-01T10:30:00+01:00 ");
  EXPECT_EQ(read.toUTC(), QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
  EXPECT_EQ(read.timeSpec(), Qt::LocalTime);
  // Text that is no moment falls back to the present. The five seconds allow for the time that
  // passes between the two clock readings.
  EXPECT_LE(qAbs(TAdminDateTimeField::startingMoment("next monday").secsTo(QDateTime::currentDateTime())), 5);
  // Berlin is one hour ahead of UTC on the first of March, so 09:30 there is written as 08:30 with
  // milliseconds and a Z.
  const QDateTime local(QDate(2025, 3, 1), QTime(9, 30), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
  EXPECT_EQ(TAdminDateTimeField::utcText(local), "2025-03-01T08:30:00.000Z");
}

class AnnouncementPreviewsTest : public AdminTest {
 protected:
  // The tester is created once for the whole suite, after the base class has done its own suite
  // setup, and its id is shared by the tests through the static member.
  static void SetUpTestSuite() {
    AdminTest::SetUpTestSuite();
    testerId = createAccount(QStringLiteral("tester@example.com"), QStringLiteral("tester"));
  }
  static inline QString testerId;
  void SetUp() override {
    AdminTest::SetUp();
    testDesign();
    signIn("staff@example.com");
  }
  // A timeout here is recorded as a fatal failure but only returns from this helper, not from the
  // calling test.
  static void waitForUsers(TAdminRemoteMessageFormPage& page) {
    ASSERT_TRUE(waitUntil([&] { return !page.isLoadingTargetUsers(); }));
  }
};

TEST_F(AnnouncementPreviewsTest, TheStandInListsTheUsersTheAudienceReaches) {
  TAnnouncementAudienceRepository audience(supabase);
  const auto reached = [&](const QVariantMap& a) { return idsOf(waitFor(audience.targetUsers(a)).result()); };
  const QVariantMap testers{{"include", QVariantMap{{"roles", QStringList{"tester"}}, {"userIds", QStringList{}}}}, {"logic", "any"}};
  EXPECT_EQ(reached(testers), QStringList{testerId});
  // Admin covers owners and admins; ids and roles under "all" must both hold; exclusions win.
  EXPECT_EQ(reached({{"include", QVariantMap{{"roles", QStringList{"admin"}}}}}), QStringList{adminId});
  // The plain account is named by id but is no tester, so "all" leaves nobody.
  EXPECT_EQ(reached({{"include", QVariantMap{{"roles", QStringList{"tester"}}, {"userIds", QStringList{plainId}}}}, {"logic", "all"}}), QStringList{});
  // Both accounts are named by id, yet the tester drops out because an excluded role outweighs an
  // included id.
  EXPECT_EQ(reached({{"include", QVariantMap{{"userIds", QStringList{plainId, testerId}}}}, {"exclude", QVariantMap{{"roles", QStringList{"tester"}}}}}),
            QStringList{plainId});
  // No include condition reaches everyone, as on the devices.
  EXPECT_EQ(reached({}).size(), 3);
  const QList<TTargetUser> users = waitFor(audience.targetUsers(testers)).result();
  EXPECT_EQ(users.first().email, "tester@example.com");
  EXPECT_EQ(users.first().roles, "tester");

  // Accounts without a staff role are refused by the function; the form then estimates from the role rows
  // the server lets them read (their own).
  EXPECT_EQ(backend->request("POST", "/functions/v1/remote-messages-target-users", "{}",
                             backend->createUser("plain@example.com").value("access_token").toString()).status,
            403);
  // Signed in as a tester, the same call no longer gets the function's list. The repository logs
  // that and returns its estimate, recognisable by the dash in place of the email. The log capture
  // has to exist before the call to see the message.
  signIn("tester@example.com");
  TLogCapture log;
  const QList<TTargetUser> estimated = waitFor(audience.targetUsers(testers)).result();
  EXPECT_EQ(estimated, (QList<TTargetUser>{{testerId, QStringLiteral("—"), QStringLiteral("tester")}}));
  EXPECT_TRUE(log.contains("remote-messages-target-users unavailable: "));
}

TEST_F(AnnouncementPreviewsTest, TheFormPreviewsContentAfterAPauseAndUsersOnRefresh) {
  TManualClock clock;
  TAdminRemoteMessageFormPage page;
  waitForUsers(page);
  EXPECT_EQ(page.targetUsers().size(), 3);  // a new form's empty audience reaches everyone
  EXPECT_EQ(page.preview()->contentTexts(), QStringList{"Preview - Add content above to see preview"});

  page.field("enTitle")->setText("Hello");
  // Each edit restarts the pause. After the second 300 the title is 600 old but the body only 300,
  // so the preview still shows its placeholder. Another 200 brings the body to 500 and both
  // languages appear together.
  clock.advance(300);
  page.field("deBody")->setText("**Hallo** Welt");
  clock.advance(300);
  EXPECT_EQ(page.preview()->contentTexts(), QStringList{"Preview - Add content above to see preview"});
  clock.advance(200);
  EXPECT_EQ(page.preview()->contentTexts(), (QStringList{"🇺🇸 Preview (English)", "Hello", "🇩🇪 Preview (German)", "Hallo Welt"}));
  page.field("enCtaLabel")->setText("Open");
  // With the title cleared, English has only a button label and a link left. That is not enough
  // for a preview, so the whole English part disappears.
  page.field("enTitle")->setText("");
  page.field("enCtaUrl")->setText("https://example.com");
  clock.advance(600);
  EXPECT_EQ(page.preview()->contentTexts(), (QStringList{"🇩🇪 Preview (German)", "Hallo Welt"}));

  // Audience edits wait for "Refresh Users".
  page.field("includeRoles")->setText("tester");
  EXPECT_EQ(page.targetUsers().size(), 3);
  // No account holds this role, so the list becomes empty. A role nobody has is still a condition
  // and is not treated like an empty audience, which would reach all three.
  page.field("includeRoles")->setText("nobody");
  page.loadTargetUsers();
  waitForUsers(page);
  EXPECT_TRUE(page.targetUsers().isEmpty());
  EXPECT_TRUE(page.preview()->targetUserTexts().contains("No users match the current audience settings."));
}

// Two runs overlap: the one the form starts by itself and the refresh. Only the newest may set the
// list and end the loading state.
TEST_F(AnnouncementPreviewsTest, AnOlderRunOfTheUserListNeverReplacesANewerOne) {
  // The form's own first run stays unanswered; the refresh after it answers. The older answer, had it come,
  // would list whom the older audience reached.
  TScriptedServer server({{.silent = true}, {200, R"({"success":true,"users":[{"id":"newer"}]})"}});
  // The form gets a data source of its own, connected to the scripted server, so that its requests
  // do not go to the fixture's backend.
  auto source = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
  waitFor(source->initialize(server.url(), QStringLiteral("public-key")));
  TAdminRemoteMessageFormPage page(std::nullopt, std::make_shared<TRemoteMessagesAdminRepository>(source));
  // The first request must have arrived before the refresh starts. Otherwise the refresh could be
  // the one to meet the silent entry, and the first run would take the answer.
  ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, "the first run's request"));
  page.loadTargetUsers();
  ASSERT_TRUE(waitUntil([&] { return !page.isLoadingTargetUsers(); }, "the refresh's answer"));
  EXPECT_EQ(idsOf(page.targetUsers()), QStringList{"newer"});
}

TEST_F(AnnouncementPreviewsTest, AnEditFormShowsTheStoredAudiencesUsersAndPickedMomentsAreSavedInUtc) {
  auto repository = std::make_shared<TRemoteMessagesAdminRepository>(supabase);
  TAnnouncementForm stored;
  stored.includeUserIds = plainId;
  stored.startAt = "2025-03-01T10:30:00+01:00";
  const QString id = waitFor(repository->create(stored.record())).result().value("id").toString();

  QWidget window;
  window.resize(1000, 800);
  auto* page = new TAdminRemoteMessageFormPage(id, repository, &window);
  page->resize(1000, 800);
  window.show();
  // The row and the user list are loaded separately, so both have to be done: saving is possible
  // only once the row is there, and the list must belong to the stored audience.
  ASSERT_TRUE(waitUntil([&] { return page->canSave() && !page->isLoadingTargetUsers(); }));
  EXPECT_EQ(idsOf(page->targetUsers()), QStringList{plainId});
  EXPECT_EQ(page->startAtField()->text(), "2025-03-01T10:30:00+01:00");  // kept as stored

  // Date, then a local time of day; cancelling the time leaves the value.
  const auto pick = [&](TAdminDateTimeField* field, const QString& time, bool confirmTime) {
    // Selecting the field opens the date picker, and confirming the date opens the question for
    // the time. The value is written only when that second step is confirmed too.
    field->select();
    TAstroDatePickerDialog* date = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (date = window.findChild<TAstroDatePickerDialog*>()) != nullptr; }));
    date->yearField()->setText("2026");
    date->setMonth(7);
    date->dayField()->setText("15");
    ASSERT_TRUE(date->confirm());
    TOkCancelDialog* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      // Only a visible dialog with a text field is the question for the time; any other
      // confirmation is passed over.
      for (auto* d : window.findChildren<TOkCancelDialog*>()) {
        if (d->isVisible() && d->findChild<TTextField*>()) ask = d;
      }
      return ask != nullptr;
    }));
    ask->findChild<TTextField*>()->setText(time);
    qobject_cast<QAbstractButton*>(confirmTime ? ask->confirmButton() : ask->cancelButton())->click();
    ASSERT_TRUE(waitUntil([&] {
      // Closed dialogs may still be waiting for their deletion, so it is delivered by hand. A
      // leftover date picker would otherwise be found by the next pick in place of the new one.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return window.findChildren<TOkCancelDialog*>().isEmpty() && !window.findChild<TAstroDatePickerDialog*>();
    }));
  };
  pick(page->endAtField(), "09:30", false);
  EXPECT_EQ(page->endAtField()->text(), "");
  pick(page->endAtField(), "09:30", true);
  // The expected text is built from the same local date and time, so the test holds in whatever
  // time zone it runs.
  const QString expected = TAdminDateTimeField::utcText(QDateTime(QDate(2026, 7, 15), QTime(9, 30)));
  EXPECT_EQ(page->endAtField()->text(), expected);
  page->save();
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
  const QVariantMap row = waitFor(repository->getById(id)).result();
  EXPECT_EQ(row.value("end_at").toString(), expected);
  EXPECT_TRUE(expected.endsWith(".000Z"));
  EXPECT_EQ(row.value("start_at").toString(), "2025-03-01T10:30:00+01:00");
  waitFor(repository->remove(id));
}

// Writes one announcement with the form's record, reads it back with the devices' parser and
// compares two judgements of its audience: the list the function returns and each device's own
// decision.
TEST_F(AnnouncementPreviewsTest, DevicesReadTheWrittenAnnouncementAndReachWhomThePreviewLists) {
  auto repository = std::make_shared<TRemoteMessagesAdminRepository>(supabase);
  TAnnouncementForm form;
  form.enTitle = "Hello testers";
  form.enBody = "**New** build";
  form.platforms = "windows, linux";
  form.startAt = "2025-03-01T09:30:00.000Z";
  form.includeRoles = "tester";
  form.includeUserIds = plainId;
  form.excludeUserIds = adminId;
  const QVariantMap stored = waitFor(repository->create(form.record())).result();

  const TRemoteMessage message = TRemoteMessage::fromJson(stored);
  EXPECT_EQ(message.content.value("en").toObject().value("title").toString(), "Hello testers");
  EXPECT_EQ(message.platforms, (QStringList{"windows", "linux"}));
  EXPECT_EQ(message.startAt, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
  ASSERT_TRUE(message.audience);

  TAnnouncementAudienceRepository audience(supabase);
  const QStringList listed = idsOf(waitFor(audience.targetUsers(form.record().value("audience").toMap())).result());
  // Compared as sets because the order does not matter here. The tester is reached by role and the
  // plain account by id.
  EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), (QSet<QString>{testerId, plainId}));
  // Each entry gives the id and whether that account counts as admin and as tester. The excluded
  // admin is included so that a wrong match shows up as well as a missed one.
  for (const auto& [id, admin, tester] : {std::tuple{adminId, true, false}, std::tuple{plainId, false, false}, std::tuple{testerId, false, true}}) {
    const TAudienceEvaluator device{admin, tester, id};
    EXPECT_EQ(device.matches(message.audience), listed.contains(id)) << id.toStdString();
  }
  waitFor(repository->remove(stored.value("id").toString()));
}
