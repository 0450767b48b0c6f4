// The released versions: the record the dialog writes, how it shows a stored row, and the list and dialog
// against the backend stand-in.
#include <QAbstractButton>
#include <QJsonDocument>

#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/data/app_versions.repository.h"
#include "features/admin/ui/pages/app_versions/app_versions_form.dialog.h"
#include "features/admin/ui/pages/app_versions/app_versions_list.page.h"
#include "features/admin/ui/widgets/admin_rows.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

// Follows a released version from the dialog's raw text to the list. The first test covers the
// static conversions alone: text to record, stored notes back to text, and a row's title. The
// fixture test then shares one repository between dialog and list page: a version is created,
// edited and listed beside an older one, and a plain account's write is refused. Its steps build
// on each other, as the row counts and titles depend on the rows saved before.
TEST(AppVersionRecord, ReadsTheNotesAsJsonOrEnglishText) {
  struct Case {
    const char* notes;
    QVariant expected;
  };
  // Text that parses as JSON keeps its JSON type, so "42" becomes the number 42.0 and "true" a
  // bool. Text that does not parse, even "{broken", is kept whole under "en", and blank text gives
  // an invalid QVariant.
  const QList<Case> cases{
      {R"( {"en": "Fixes", "de": "Korrekturen"} )", QVariantMap{{"en", "Fixes"}, {"de", "Korrekturen"}}},
      {"Just fixes", QVariantMap{{"en", "Just fixes"}}},
      {"{broken", QVariantMap{{"en", "{broken"}}},
      {"42", 42.0},
      {"true", true},
      {"   ", QVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notes);
    const QVariant notes = TAppVersionsAdminRepository::buildRecord("ios", " 1.2.3 ", " 7 ", c.notes).value("release_notes");
    EXPECT_EQ(notes, c.expected);
  }
  const QVariantMap record = TAppVersionsAdminRepository::buildRecord("web", " 1.2.3 ", " 7 ", "");
  // QVariantMap sorts its keys, hence the alphabetical order; release_notes is there even when the
  // notes are empty.
  EXPECT_EQ(record.keys(), (QStringList{"build_number", "platform", "release_notes", "version"}));
  EXPECT_EQ(record.value("version"), "1.2.3");
  EXPECT_EQ(record.value("build_number").toLongLong(), 7);

  // Stored notes: an object (or its JSON text, as the table keeps it) shows indented by two.
  const QString indented = "{\n  \"de\": \"Korrekturen\",\n  \"en\": \"Fixes\"\n}";
  EXPECT_EQ(TAppVersionsAdminRepository::notesText(QVariantMap{{"en", "Fixes"}, {"de", "Korrekturen"}}), indented);
  EXPECT_EQ(TAppVersionsAdminRepository::notesText(R"({"en":"Fixes","de":"Korrekturen"})"), indented);
  EXPECT_EQ(TAppVersionsAdminRepository::notesText("plain"), "plain");
  EXPECT_EQ(TAppVersionsAdminRepository::notesText(QVariant()), "");
  // Without a build number the title still ends in the plus sign.
  EXPECT_EQ(TAdminAppVersionsListPage::rowTitle({{"platform", "ios"}, {"version", "1.0"}}), "ios • 1.0+");
}

class AppVersionsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    testDesign();
    signIn("staff@example.com");
    repository = std::make_shared<TAppVersionsAdminRepository>(supabase);
  }
  QList<QVariantMap> rows() { return waitFor(repository->listAll()).result(); }
  std::shared_ptr<TAppVersionsAdminRepository> repository;
};

TEST_F(AppVersionsTest, TheDialogWritesVersionsThatTheListShowsNewestFirst) {
  TAppVersionFormDialog create(std::nullopt, repository);
  create.setPlatform("windows");
  create.versionField()->setText(" 2.0.0 ");
  create.buildField()->setText("20a");
  create.notesField()->setText(R"({"en": "New", "de": "Neu"})");
  create.save();
  // The bad build is refused within save() itself, so there is nothing to wait for here.
  EXPECT_FALSE(create.isSaving());
  EXPECT_TRUE(create.buildField()->hasError());  // a build with letters is refused, not stored as none
  EXPECT_TRUE(rows().isEmpty());
  create.buildField()->setText("20");
  create.save();
  ASSERT_TRUE(waitUntil([&] { return !create.isSaving(); }));
  ASSERT_EQ(rows().size(), 1) << posted.join(" | ").toStdString();
  QVariantMap stored = rows().first();
  EXPECT_EQ(stored.value("platform"), "windows");
  EXPECT_EQ(stored.value("build_number").toLongLong(), 20);
  EXPECT_FALSE(stored.value("released_at").toString().isEmpty());  // the backend stamps the release

  // Editing shows the notes as JSON; saving unchanged writes the same object.
  stored.remove("platform");
  // With the platform removed from the row the dialog falls back to "ios", so "windows" is chosen
  // again before saving; the list check below looks for the windows title.
  TAppVersionFormDialog edit(stored, repository);
  EXPECT_EQ(edit.platform(), "ios");
  EXPECT_EQ(edit.notesField()->text(), "{\n  \"de\": \"Neu\",\n  \"en\": \"New\"\n}");
  edit.setPlatform("windows");
  edit.save();
  ASSERT_TRUE(waitUntil([&] { return !edit.isSaving(); }));
  ASSERT_EQ(rows().size(), 1);
  // Parsed before comparing, so key order and spacing in the stored text do not matter.
  EXPECT_EQ(QJsonDocument::fromJson(rows().first().value("release_notes").toString().toUtf8()).object(),
            (QJsonObject{{"en", "New"}, {"de", "Neu"}}));

  // The explicit release time of 2020 puts this row below the one stamped on saving, although it
  // is created later.
  waitFor(repository->create({{"platform", "ios"}, {"version", "0.9"}, {"build_number", 9}, {"released_at", "2020-01-01T00:00:00.000Z"}}));
  TAdminAppVersionsListPage page(repository);
  ASSERT_TRUE(waitUntil([&] { return page.findChildren<QWidget*>("appVersion").size() == 2; }));
  QStringList texts;
  for (TText* text : page.findChildren<TText*>()) texts << text->text();
  EXPECT_LT(texts.indexOf("windows • 2.0.0+20"), texts.indexOf("ios • 0.9+9"));
  EXPECT_TRUE(texts.contains("released: 2020-01-01T00:00:00.000Z"));

  // A plain account's write is refused and shown; the dialog stays open with its values.
  signIn("plain@example.com");
  // Emptied so that only a message from the refused save can satisfy the check below.
  posted.clear();
  TAppVersionFormDialog refused(std::nullopt, repository);
  refused.versionField()->setText("3.0");
  refused.buildField()->setText("30");
  refused.save();
  ASSERT_TRUE(waitUntil([&] { return !refused.isSaving(); }));
  EXPECT_FALSE(posted.isEmpty());
  EXPECT_EQ(refused.versionField()->text(), "3.0");
  signIn("staff@example.com");
  EXPECT_EQ(rows().size(), 2);
}
