// The staff screens: the overview's groups and diagnostics, the go-to-path and session-token dialogs, the
// debug switches, the tables' texts and the role page's grant row.
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QKeyEvent>

#include "admin/admin_fixture.h"
#include "astro/dates/date_time.extension.h"
#include "design/design_fixture.h"
#include "features/admin/admin.h"
#include "features/horoscopes/horoscopes.h"
#include "features/admin/data/app_requirements.repository.h"
#include "features/admin/data/user_roles/user_roles_admin.repository.h"
#include "features/admin/domain/bloc/user_roles_admin.notifier.h"
#include "features/admin/ui/pages/app_requirements/app_requirements_form.dialog.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/admin_table.widget.h"
#include "features/admin/ui/widgets/go_to_path.dialog.h"
#include "features/admin/ui/widgets/session_token.dialog.h"
#include "core/locale/localization.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Drives the staff pages, dialogs and notifiers and checks what they show, push, post or store.
// Some tests build a widget or notifier alone; those on AdminTest use its message bus or sign in
// against the shared backend process. Navigation is observed by putting recording functions into
// the static hooks of TAdminNavigation. These capture local variables of the test, so each is set
// back to an empty function before the test ends. Results that may come later are awaited with
// waitUntil() before they are checked.
TEST(AdminOverview, ListsItsGroupsInOrderWithTheirEntries) {
  testDesign();
  TAdminPage page;
  QStringList titles;
  QList<int> counts;
  for (TAdminGroup* group : page.findChildren<TAdminGroup*>()) {
    titles << group->titleText();
    counts << int(group->tiles().size());
  }
  EXPECT_EQ(titles, (QStringList{"Users", "Remote Messages", "Sharing", "Events", "Errors", "Navigation", "Session", "Widgets"}));
  EXPECT_EQ(counts, (QList<int>{2, 3, 1, 1, 1, 1, 2, 8}));
}

TEST_F(AdminTest, OverviewEntriesPushTheirRoutesAndPostTheirMessagesInEnglish) {
  testDesign();
  QStringList pushed;
  TAdminNavigation::pushNamed() = [&](const QString& name) { pushed << name; };
  TAdminPage page;
  QHash<QString, TAdminListTile*> tiles;
  // Keyed by title, so if two tiles shared a title only the last one found would be kept.
  for (TAdminListTile* tile : page.findChildren<TAdminListTile*>()) tiles.insert(tile->titleText(), tile);
  for (const char* entry : {"User Console", "User Roles", "Pages"}) tiles.value(QLatin1String(entry))->click();
  EXPECT_EQ(pushed, (QStringList{"admin_user_console", "admin_user_roles", "admin_pages"}));
  // The hook outlives this test while the list it writes to does not.
  TAdminNavigation::pushNamed() = {};

  QList<TMessage> messagesSeen;
  // The fixture's own list keeps only the English text; level and type are needed here too.
  QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(), [&](const TMessage& m) { messagesSeen << m; });
  tiles.value("Show long error snackbar")->click();
  tiles.value("Show info toast")->click();
  tiles.value("Show warning snackbar")->click();
  // Fatal, because the lines below index three messages. They are expected as soon as click()
  // returns, without waiting.
  ASSERT_EQ(messagesSeen.size(), 3);
  // 1032 characters in all, so the long text is posted uncut.
  EXPECT_EQ(messagesSeen[0].text.en().size(), 16 + 1000 + 16);
  EXPECT_EQ(messagesSeen[0].level, TMessageLevel::error);
  EXPECT_EQ(messagesSeen[1].text.en(), "This is an info toast");
  EXPECT_EQ(messagesSeen[1].type, TMessageType::toast);
  EXPECT_EQ(messagesSeen[2].type, TMessageType::snackbar);
}

// Covers the entries of one gallery group and the viewer's way into full screen and back.
TEST(AdminPagesGallery, ListsTheAccountPagesAndShowsOneOverTheWholeWindow) {
  testDesign();
  QStringList titles;
  for (const TAdminGalleryGroup& group : adminGalleryGroups()) {
    if (group.title == "Password Reset") {
      for (const auto& entry : group.entries) titles << entry.title;
    }
  }
  // The same three titles occur twice in the group, so a title alone does not identify an entry.
  EXPECT_EQ(titles, (QStringList{"Verify Password Reset (Form)", "Verify Password Reset (Success)", "Verify Password Reset (Error)",
                                 "Verify Password Reset (Form)", "Verify Password Reset (Success)", "Verify Password Reset (Error)"}));

  QWidget window;
  window.resize(800, 600);
  auto* viewer = new TAdminPageViewerPage([](QWidget* parent) { return new QWidget(parent); }, "Sign In", &window);
  // Starts the viewer on half of the 800 pixel window, so that filling the window is a real
  // change.
  viewer->setGeometry(100, 0, 400, 600);
  window.show();
  viewer->toggleFullscreen();
  EXPECT_TRUE(viewer->isFullscreen());
  // Escape, as the system back action, returns and shows the enter icon again.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the window and not to the viewer, so full screen has to be left wherever the
  // key press lands in the window.
  QApplication::sendEvent(&window, &escape);
  EXPECT_FALSE(viewer->isFullscreen());
  drainEvents();
  // After pending events are handled there is still exactly one viewer in the window: the round
  // trip neither removed it nor left a second one.
  EXPECT_EQ(window.findChildren<TAdminPageViewerPage*>().size(), 1);
}

TEST(AdminOverview, TestErrorIsLoggedAndReportedWithoutEndingTheProgram) {
  auto reporting = std::make_shared<TCrashReportingStandIn>(QString());
  setCrashReporting(reporting);
  TLogCapture log;
  TAdminDiagnostics::throwTestError();
  // The report may come after throwTestError() has returned, so it is awaited. Getting this far
  // also shows that the error did not escape the call.
  ASSERT_TRUE(waitUntil([&] { return !reporting->events().isEmpty(); }));
  EXPECT_TRUE(log.contains("Throwing a test error"));
  setCrashReporting(nullptr);
}

TEST(GoToPathDialog, PassesTheTextAsTypedAndOpensOnlyPathsOfTheRouteTable) {
  testDesign();
  QStringList asked;
  // Stands in for the route table: it accepts one exact path and reports by its result whether the
  // location was opened.
  TAdminNavigation::goToPath() = [&](const QString& location) {
    asked << location;
    return location == QLatin1String("/admin/user-roles");
  };
  TLogCapture log;
  TGoToPathDialog dialog;
  dialog.submit(QStringLiteral("  /admin/user-roles "));
  // The surrounding spaces are passed on, the lookup says no, and the field shows the error.
  EXPECT_TRUE(dialog.field()->hasError()) << "not a route as typed";
  dialog.submit(QStringLiteral("/admin/user-roles"));
  EXPECT_EQ(asked, (QStringList{"  /admin/user-roles ", "/admin/user-roles"}));
  // Three spaces follow the colon: one belongs to the message and two were typed. The typed space
  // at the end is kept as well.
  EXPECT_TRUE(log.contains("Going to path:   /admin/user-roles "));
  TAdminNavigation::goToPath() = {};
}

TEST_F(AdminTest, SessionTokenIsShownMaskedCopiedWholeAndNeverLogged) {
  testDesign();
  // Capturing starts before the sign-in, so the check at the end covers signing in, showing and
  // copying.
  TLogCapture log;
  signIn(QStringLiteral("staff@example.com"));
  const QString token = supabase->auth().currentSession()->accessToken;
  // The masked text can only be told from the whole token if the token has some length.
  ASSERT_GT(token.size(), 40);
  QWidget host;
  host.resize(800, 600);
  host.show();
  showSessionTokenDialog(&host);
  TSessionTokenDialog* dialog = nullptr;
  // The dialog is not returned by the call that shows it, so it is looked for under the top-level
  // widgets. The assignment inside the condition keeps the pointer for the rest of the test.
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if ((dialog = top->findChild<TSessionTokenDialog*>())) return true;
    }
    return false;
  }));
  QStringList shown;
  for (QLabel* label : dialog->findChildren<QLabel*>()) shown << label->text();
  // The token must not appear whole in any label, while the account's id is shown in full.
  EXPECT_FALSE(shown.join('\n').contains(token));
  EXPECT_TRUE(shown.join('\n').contains(adminId));
  // Its end in the program's language, as every other time.
  const QDateTime expires = QDateTime::fromSecsSinceEpoch(*supabase->auth().currentSession()->expiresAt, Qt::UTC);
  // The stored expiry is in seconds since the epoch; the label shows it converted to local time.
  EXPECT_TRUE(shown.contains("Expires: " + TDateTimeExtension::toDateTimeString(TAstroDateTime::fromQDateTime(expires.toLocalTime()))))
      << shown.join(" | ").toStdString();
  dialog->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), token);
  EXPECT_TRUE(posted.contains("Session Token copied to clipboard"));
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(token));
}

TEST(AdminSettings, SwitchesReadFalseUntilSetAndEveryChangeIsANewState) {
  AdminSettingsNotifier notifier;
  EXPECT_FALSE(notifier.showSyncedKeyUnavailable());
  EXPECT_FALSE(notifier.showItemsHiddenNote());
  // Reading by name tells an unset switch, an invalid value, from one set to false. The typed
  // getters above read false for both.
  EXPECT_FALSE(notifier.get("showEmptyHoroscopeList").isValid());
  int changes = 0;
  QObject::connect(&notifier, &TNotifierBase::changed, &notifier, [&] { ++changes; });
  const TAdminSettingsState first = notifier.state();
  notifier.toggleShowEmptyHoroscopeList();
  EXPECT_TRUE(notifier.showEmptyHoroscopeList());
  notifier.toggleShowEmptyHoroscopeList();
  EXPECT_FALSE(notifier.showEmptyHoroscopeList());
  // The switch is already false, yet setting it counts as a change: two toggles and this call make
  // three.
  notifier.setShowEmptyHoroscopeList(false);
  EXPECT_EQ(changes, 3);
  // The switch reads false again, as at the start, but the state does not compare equal to the
  // first one.
  EXPECT_FALSE(notifier.state() == first);
}

TEST(AdminTables, TextsOfHoroscopeRowsAndMoments) {
  // Texts are trimmed, and blank or absent ones become a dash. A date that cannot be read is shown
  // as it stands, as with "yesterday". Only a real boolean counts for is_public, so the string
  // "true" gives "false".
  const struct {
    QVariantMap record;
    QStringList texts;
  } cases[] = {
      {{{"name", "  Ada "}}, {"Ada", "–", "–", "–", "false"}},
      {{{"name", " "}, {"last_name", ""}, {"location", " Paris "}, {"is_public", true}}, {"–", "Paris", "–", "–", "true"}},
      {{{"name", "Ada"}, {"last_name", "Lovelace"}, {"created_at", "yesterday"}, {"is_public", "true"}},
       {"Ada Lovelace", "–", "–", "yesterday", "false"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TAdminUserHoroscopesPage::rowTexts(c.record), c.texts);

  // The language's numeric date, the hours on the 24-hour clock in every language.
  const QString local = QDateTime(QDate(2024, 6, 15), QTime(14, 30)).toString(Qt::ISODate);
  // The input carries no offset and is read as local time, so 14:30 comes back in whatever time
  // zone the test runs. The locale changes only the date part.
  EXPECT_EQ(adminFormatDateTime(local, "–", QLocale(QLocale::English, QLocale::UnitedStates)), "6/15/2024 14:30");
  EXPECT_EQ(adminFormatDateTime(local, "–", QLocale(QLocale::German, QLocale::Germany)), "15.6.2024 14:30");
  // Empty input gives the placeholder, while unreadable input is returned unchanged.
  EXPECT_EQ(adminFormatDateTime({}, "–"), "–");
  EXPECT_EQ(adminFormatDateTime("not a date", "–"), "not a date");

  EXPECT_EQ(TAdminUserRolesPage::labelForRole("tester"), "Tester");
  EXPECT_EQ(TAdminUserRolesPage::labelForRole(""), "Unknown");
  // The title falls back from the first text to the email and then to the id.
  EXPECT_EQ(TAdminUserRolesPage::userRoleTitle("", "", "id-1"), "id-1");
  EXPECT_EQ(TAdminUserRolesPage::userRoleTitle("", "e@x.org", "id-1"), "e@x.org");
}

TEST_F(AdminTest, RolePageGrantsToTheTrimmedIdAndIgnoresABlankOne) {
  testDesign();
  const QString targetId = createAccount(QStringLiteral("granted@example.com"), {});
  signIn(QStringLiteral("staff@example.com"));
  UserRolesAdminNotifier notifier(std::make_shared<TUserRolesAdminRepository>(supabase));
  TAdminUserRolesPage page(&notifier);
  page.resize(900, 700);
  page.show();
  // The page's first load has to be over, or the state could not show below that a blank id
  // started nothing.
  ASSERT_TRUE(waitUntil([&] { return notifier.state().kind == TUserRolesAdminState::Kind::loaded; }));
  page.userIdField()->setText("   ");
  page.addRole();
  drainEvents();
  EXPECT_EQ(notifier.state().kind, TUserRolesAdminState::Kind::loaded) << "nothing started";

  page.userIdField()->setText("  " + targetId + " ");
  page.addRole();
  // The field is emptied before the grant is known to have succeeded.
  EXPECT_EQ(page.userIdField()->text(), QString()) << "cleared at once";
  // The test picks no role, so tester is what the page grants by default. This looks at the
  // backend's rows; the wait after it looks at the page, which must come to show the new account's
  // email.
  ASSERT_TRUE(waitUntil([&] { return storedRoles(targetId) == QStringList{"tester"}; }));
  ASSERT_TRUE(waitUntil([&] {
    for (QLabel* label : page.findChildren<QLabel*>()) {
      if (label->text() == "granted@example.com") return true;
    }
    return false;
  }));
}

TEST_F(AdminTest, AppRequirementRecordsAreStoredByStaffOnly) {
  // A blank platform becomes an empty text, while blank or non-numeric builds and a blank date
  // become null. In the full record " 42 " is trimmed and read as the number 42.
  const QVariantMap record = TAppRequirementsAdminRepository::buildRecord("  ", "abc", "", " ");
  EXPECT_EQ(record.value("platform"), QString());
  EXPECT_TRUE(record.value("min_required_build").isNull());
  EXPECT_TRUE(record.value("required_at").isNull());
  EXPECT_TRUE(record.value("recommended_build").isNull());
  const QVariantMap full = TAppRequirementsAdminRepository::buildRecord(" linux ", " 42 ", "2025-03-01T09:30:00.000Z", "43");
  EXPECT_EQ(full.value("platform"), "linux");
  EXPECT_EQ(full.value("min_required_build").toLongLong(), 42);
  EXPECT_EQ(full.value("recommended_build").toLongLong(), 43);

  TAppRequirementsAdminRepository repository(supabase);
  signIn(QStringLiteral("plain@example.com"));
  // The same record is stored by the staff account just below, so the account alone causes this
  // refusal.
  EXPECT_NE(failureOf(repository.create(full)), QString());
  signIn(QStringLiteral("staff@example.com"));
  const QVariantMap stored = await(repository.create(full));
  EXPECT_EQ(stored.value("min_required_build").toLongLong(), 42);
  // No update time was passed to buildRecord(), yet the stored record comes back with one.
  EXPECT_FALSE(stored.value("updated_at").toString().isEmpty());
}

}  // namespace
