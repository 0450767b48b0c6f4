// The announcements: the record the form writes and how it reads a stored row, the field checks, and the list
// and form against the backend stand-in.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>

#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/admin.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Follows an announcement between the form's text fields and its stored row. The record tests need
// no server: they change a form value, build its record or load a row into it, and compare. The
// fixture tests then save, reload and delete through the form page and the list page, starting
// from an empty table as staff. Saves and deletions are asynchronous, so each check of the rows
// comes after a wait, and notices shown to the user are read from the fixture's collected
// messages.
QStringList texts(const QVariant& list) { return list.toStringList(); }

// The confirmation that is open over the window, once it shows.
TOkCancelDialog* openConfirmation(QWidget& window) {
  TOkCancelDialog* open = nullptr;
  // The result of the wait is not used: on a timeout the pointer stays null, and the callers
  // assert on that.
  waitUntil([&] {
    for (TOkCancelDialog* dialog : window.findChildren<TOkCancelDialog*>()) {
      if (dialog->isVisible()) open = dialog;
    }
    return open != nullptr;
  });
  return open;
}

// Posted deletions are delivered on each round, so a dialog that is closed and due for deletion
// does not linger. The result is false when a confirmation is still visible at the timeout.
bool noConfirmationOpen(QWidget& window) {
  return waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (TOkCancelDialog* dialog : window.findChildren<TOkCancelDialog*>()) {
      if (dialog->isVisible()) return false;
    }
    return true;
  });
}

}  // namespace

TEST(AnnouncementRecord, ReadsTheFormsTextsWithTheirDefaults) {
  // Each case changes one thing in a fresh form and looks at one key of the record. An expected
  // value that is invalid means the key must be null.
  struct Case {
    const char* name;
    std::function<void(TAnnouncementForm&)> edit;
    const char* key;
    QVariant expected;
  };
  const QStringList allPlatforms{"ios", "android", "web", "macos", "windows", "linux"};
  // Lists are split at commas and blank parts are dropped, so "ios, ,windows," gives two
  // platforms. Number fields differ when nothing usable is typed: priority becomes 0 and revision
  // 1, but a build limit becomes null, since 0 is a build number of its own. Optional texts that
  // are blank also become null instead of an empty text.
  const QList<Case> cases{
      {"empty platforms: every platform", [](auto& f) { f.platforms = " "; }, "platforms", allPlatforms},
      {"blank and trailing parts dropped", [](auto& f) { f.platforms = "ios, ,windows,"; }, "platforms", QStringList{"ios", "windows"}},
      {"priority of letters", [](auto& f) { f.priority = "abc"; }, "priority", qint64(0)},
      {"empty revision", [](auto& f) { f.revision = ""; }, "revision", qint64(1)},
      {"build trimmed", [](auto& f) { f.minBuild = " 42 "; }, "min_build", qint64(42)},
      {"empty build", [](auto& f) { f.maxBuild = ""; }, "max_build", QVariant()},
      {"empty start", [](auto& f) { f.startAt = "  "; }, "start_at", QVariant()},
      {"picked start", [](auto& f) { f.startAt = "2025-03-01T09:30:00.000Z"; }, "start_at", "2025-03-01T09:30:00.000Z"},
      {"empty dedup key", [](auto& f) { f.dedupKey = ""; }, "dedup_key", QVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnnouncementForm form;
    c.edit(form);
    const QVariant value = form.record().value(QLatin1String(c.key));
    // Lists are compared item by item. Other values are compared as text, which makes the integer
    // type behind a number irrelevant.
    if (c.expected.typeId() == QMetaType::QStringList) {
      EXPECT_EQ(texts(value), c.expected.toStringList());
    } else if (!c.expected.isValid()) {
      EXPECT_TRUE(value.isNull()) << value.toString().toStdString();
    } else {
      EXPECT_EQ(value.toString(), c.expected.toString());
    }
  }

  TAnnouncementForm form;
  form.includeRoles = "admin, ,tester";
  form.enTitle = "  Hello ";
  const QVariantMap record = form.record();
  // The record carries no id even for a form that has one to edit; the id travels separately. The
  // fixed count makes a key that is added or lost fail here.
  EXPECT_EQ(record.size(), 18);
  EXPECT_FALSE(record.contains("id"));
  const QVariantMap audience = record.value("audience").toMap();
  EXPECT_EQ(texts(audience.value("include").toMap().value("roles")), (QStringList{"admin", "tester"}));
  // Empty fields are empty arrays, never missing keys.
  ASSERT_TRUE(audience.value("exclude").toMap().contains("userIds"));
  EXPECT_TRUE(texts(audience.value("exclude").toMap().value("userIds")).isEmpty());
  EXPECT_EQ(audience.value("logic").toString(), "any");
  const QVariantMap de = record.value("content").toMap().value("de").toMap();
  EXPECT_EQ(de.value("cta").toMap().value("url").toString(), "");
  EXPECT_EQ(record.value("content").toMap().value("en").toMap().value("title").toString(), "Hello");
  EXPECT_EQ(record.value("presentation").toString(), "dialog");
  EXPECT_TRUE(record.value("is_active").toBool());
}

TEST(AnnouncementRecord, ReadsStoredRowsAndWritesThemBackUnchanged) {
  TAnnouncementForm form;
  form.enTitle = "kept";
  // The row mixes what can be met in storage: a real list, unreadable content, an audience held as
  // JSON text and several absent keys. Each key is read on its own, so the bad content does not
  // stop the audience after it from loading.
  form.load({{"id", "a"}, {"platforms", QStringList{"windows", "linux"}}, {"content", "not json"}, {"audience", R"({"include":{"roles":["admin"]}})"},
             {"is_active", false}, {"blocking", true}, {"min_build", 12}, {"level", "critical"}});
  EXPECT_EQ(form.platforms, "windows,linux");
  EXPECT_EQ(form.presentation, "snackbar");  // missing: what the devices read
  EXPECT_EQ(form.enTitle, "kept");           // unreadable content leaves the fields
  EXPECT_EQ(form.includeRoles, "admin");
  EXPECT_EQ(form.includeUserIds, "");
  EXPECT_EQ(form.logic, "any");
  EXPECT_FALSE(form.active);
  EXPECT_TRUE(form.blocking);
  // Absent keys fall back to values here: show immediately is on, priority is 0 and revision is 1.
  EXPECT_TRUE(form.showImmediately);
  EXPECT_EQ(form.minBuild, "12");
  EXPECT_EQ(form.priority, "0");
  EXPECT_EQ(form.revision, "1");
  const QVariantMap record = form.record();
  EXPECT_EQ(texts(record.value("platforms")), (QStringList{"windows", "linux"}));
  EXPECT_EQ(record.value("level").toString(), "critical");

  TAnnouncementForm fromText;
  // Platforms and content may also arrive as JSON text. A part the content lacks, here the German
  // body, reads as empty.
  fromText.load({{"platforms", R"(["ios","web"])"}, {"content", R"({"de":{"title":"Hallo","cta":{"url":"https://x.de"}}})"}});
  EXPECT_EQ(fromText.platforms, "ios,web");
  EXPECT_EQ(fromText.deTitle, "Hallo");
  EXPECT_EQ(fromText.deBody, "");
  EXPECT_EQ(fromText.deCtaUrl, "https://x.de");
  // Text that is not a JSON array is taken over exactly as it is, including the space after the
  // comma, and is only split when the record is built.
  fromText.load({{"platforms", "ios, web"}});
  EXPECT_EQ(fromText.platforms, "ios, web");
}

// The checks return a value for bad input and nothing for good input, so false means accepted.
// Empty input passes both because the fields are optional.
TEST(AnnouncementRecord, ChecksBuildsAndLinks) {
  using namespace TAnnouncementChecks;
  for (const char* good : {"", " 12 ", "0"}) EXPECT_FALSE(buildNumber(good)) << good;
  for (const char* bad : {"12a", "abc", "1.5"}) EXPECT_TRUE(buildNumber(bad)) << bad;
  for (const char* good : {"", "https://example.com/a?b=1", "http://example.com"}) EXPECT_FALSE(link(good)) << good;
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "example.com", "https://"}) EXPECT_TRUE(link(bad)) << bad;
  TAnnouncementForm form;
  form.blocking = true;
  EXPECT_TRUE(form.blocksWithoutLink());
  // A link in one language is enough to lift the warning; the English one is still empty.
  form.deCtaUrl = "https://example.com";
  EXPECT_FALSE(form.blocksWithoutLink());
}

class AnnouncementsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    testDesign();
    signIn("staff@example.com");
    repository = std::make_shared<TRemoteMessagesAdminRepository>(supabase);
    // Rows left by an earlier test are removed, so the row counts below start from zero.
    for (const QVariantMap& row : waitFor(repository->listAll()).result()) waitFor(repository->remove(row.value("id").toString()));
  }
  QList<QVariantMap> rows() { return waitFor(repository->listAll()).result(); }
  // The busy state ends after a refused write as well as after a good one, so callers still have
  // to check what came of the save.
  static void saveAndWait(TAdminRemoteMessageFormPage& page) {
    page.save();
    ASSERT_TRUE(waitUntil([&] { return !page.isBusy(); }));
  }
  std::shared_ptr<TRemoteMessagesAdminRepository> repository;
};

// A new form has no id until its first save succeeds. It then keeps the id of the inserted row,
// and the next save updates that row, which is why the count stays at one after two saves.
TEST_F(AnnouncementsTest, ACreationFormEditsTheRowItInsertedOnLaterSaves) {
  TAdminRemoteMessageFormPage page(std::nullopt, repository);
  EXPECT_EQ(page.titleText(), "Create Announcement");
  page.field("enTitle")->setText("First");
  page.field("minBuild")->setText("7");
  saveAndWait(page);
  ASSERT_EQ(rows().size(), 1) << posted.join(" | ").toStdString();
  ASSERT_TRUE(page.id());
  EXPECT_EQ(page.titleText(), "Edit Announcement");
  EXPECT_TRUE(posted.contains("Remote message saved successfully"));

  page.field("enTitle")->setText("Second");
  saveAndWait(page);
  const QList<QVariantMap> stored = rows();
  ASSERT_EQ(stored.size(), 1);
  // The stored row is read through the form's own loading, which also shows that writing and
  // reading fit together: the build 7 comes back as the text "7".
  TAnnouncementForm read;
  read.load(stored.first());
  EXPECT_EQ(read.enTitle, "Second");
  EXPECT_EQ(read.minBuild, "7");

  // An edit form shows the stored row.
  TAdminRemoteMessageFormPage edit(*page.id(), repository);
  ASSERT_TRUE(waitUntil([&] { return !edit.isBusy(); }));
  EXPECT_TRUE(edit.canSave());
  EXPECT_EQ(edit.field("enTitle")->text(), "Second");
  EXPECT_EQ(edit.field("platforms")->text(), "ios,android,web,macos,windows,linux");
}

TEST_F(AnnouncementsTest, RefusedInputAndFailedWritesKeepTheStoredRows) {
  TAdminRemoteMessageFormPage page(std::nullopt, repository);
  page.field("maxBuild")->setText("12b");
  page.field("enCtaUrl")->setText("javascript:alert(1)");
  page.save();
  // Refused input is caught before a write begins, so the form is not busy even directly after the
  // call and no wait is needed.
  EXPECT_FALSE(page.isBusy());
  EXPECT_TRUE(page.field("maxBuild")->hasError());
  EXPECT_TRUE(page.field("enCtaUrl")->hasError());
  EXPECT_TRUE(rows().isEmpty());

  // Blocking without a link warns.
  page.field("enCtaUrl")->setText("");
  for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
    if (box->text() == "Blocking") box->setChecked(true);
  }
  EXPECT_TRUE(page.blockingWarningShown());

  // A plain account's save is refused by the server and shown; the form keeps its values.
  page.field("maxBuild")->setText("12");
  page.field("enCtaUrl")->setText("https://example.com");
  EXPECT_FALSE(page.blockingWarningShown());
  // The account changes while the form stays open, so the save goes out with valid fields but
  // without the rights to write. Old messages are cleared first, so what is posted afterwards
  // comes from this save.
  signIn("plain@example.com");
  posted.clear();
  saveAndWait(page);
  EXPECT_FALSE(page.id());
  EXPECT_FALSE(posted.isEmpty());
  EXPECT_FALSE(posted.contains("Remote message saved successfully"));
  EXPECT_EQ(page.field("maxBuild")->text(), "12");
  // The rows are read as staff again, so that an empty list shows that nothing was stored.
  signIn("staff@example.com");
  EXPECT_TRUE(rows().isEmpty());
}

// A failed load leaves the form in edit mode but locked. Saving then does nothing, which keeps
// default texts from being written over a row the form never read.
TEST_F(AnnouncementsTest, AnEditFormWhoseRowFailedToLoadCannotSave) {
  TAdminRemoteMessageFormPage page(QStringLiteral("00000000-0000-0000-0000-000000000000"), repository);
  ASSERT_TRUE(waitUntil([&] { return !page.isBusy(); }));
  EXPECT_FALSE(posted.isEmpty());
  EXPECT_FALSE(page.canSave());
  page.save();
  EXPECT_FALSE(page.isBusy());
  EXPECT_EQ(page.titleText(), "Edit Announcement");
}

TEST_F(AnnouncementsTest, TheListShowsTheRowsAndDeletesOnlyAfterConfirmation) {
  TAnnouncementForm form;
  form.startAt = "2025-01-01T00:00:00.000Z";
  waitFor(repository->create(form.record()));
  // This row carries only one key, so the list has to fill in the rest. Its title says snackbar,
  // while the row written by the form says dialog.
  waitFor(repository->create({{"is_active", false}}));

  QWidget window;
  window.resize(900, 700);
  auto* page = new TAdminRemoteMessagesListPage(repository, &window);
  page->resize(900, 700);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->findChildren<QWidget*>("announcement").size() == 2; }));
  QStringList titles;
  for (TText* text : page->findChildren<TText*>()) titles << text->text();
  EXPECT_TRUE(titles.contains("info • dialog • prio 0"));
  EXPECT_TRUE(titles.contains("info • snackbar • prio 0"));
  const QString id = rows().first().value("id").toString();
  EXPECT_TRUE(titles.contains("start: 2025-01-01T00:00:00.000Z  ·  active: true  ·  id: " + id));

  // The buttons are looked up once and used for both rounds, which relies on the page keeping its
  // row widgets after a cancelled deletion.
  auto removeButtons = page->findChildren<QAbstractButton*>("delete");
  removeButtons.first()->click();
  auto* confirm = openConfirmation(window);
  ASSERT_NE(confirm, nullptr);
  qobject_cast<QAbstractButton*>(confirm->cancelButton())->click();
  ASSERT_TRUE(noConfirmationOpen(window));
  EXPECT_EQ(rows().size(), 2);

  removeButtons.first()->click();
  confirm = openConfirmation(window);
  ASSERT_NE(confirm, nullptr);
  qobject_cast<QAbstractButton*>(confirm->confirmButton())->click();
  // The stored row goes first and the list follows, so the two are awaited one after the other.
  ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return page->findChildren<QWidget*>("announcement").size() == 1; }));
}

TEST(AnnouncementList, RowTextsFillMissingValues) {
  EXPECT_EQ(TAdminRemoteMessagesListPage::rowTitle({}), "info • snackbar • prio 0");
  // A missing start is left out of the line altogether, while a missing id leaves its label with
  // nothing after it.
  EXPECT_EQ(TAdminRemoteMessagesListPage::rowSubtitle({{"is_active", false}, {"end_at", "e"}}), "end: e  ·  active: false  ·  id: ");
}
