// The chart shares list against the backend stand-in, and the event generator page writing a script that the
// stand-in loads.
#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "admin/admin_fixture.h"
#include "astro/chart/object.h"
#include "design/design_fixture.h"
#include "features/admin/data/chart_shares/chart_shares_admin.repository.h"
#include "features/admin/ui/pages/admin_event_generator.page.h"
#include "features/admin/ui/pages/chart_shares/chart_shares_list.page.h"
#include "features/admin/ui/widgets/admin_rows.widget.h"
#include "features/admin/ui/widgets/admin_table.widget.h"
#include "core/locale/localization.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/file_dialogs.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

// Checks the chart shares list and the event generator page. The share tests go from the static
// helpers for colours, times and links to a page filled from the backend, whose newest link is
// copied and whose rows are then reloaded under other accounts. The generator tests replace the
// save dialog with a function that answers at once, so generate() can be driven without a user;
// the written script is then fed to the backend program to prove that it loads. Tests that switch
// the language or replace the dialog put the old value back, since both outlive the test.
QStringList shownTexts(const QWidget& page) {
  QStringList texts;
  for (TText* text : page.findChildren<TText*>()) texts << text->text();
  return texts;
}

}  // namespace

TEST(ChartShareRows, StatusColoursTimesAndLinks) {
  using P = TAdminChartSharesListPage;
  EXPECT_EQ(P::statusColor("ready"), QColor(0x2e, 0x7d, 0x32));
  EXPECT_EQ(P::statusColor("pending"), P::statusColor("rendering"));
  EXPECT_NE(P::statusColor("pending"), P::statusColor("ready"));
  EXPECT_EQ(P::statusColor("failed"), QColor(0xc6, 0x28, 0x28));
  // Statuses without a colour of their own, the empty one included, fall back to grey.
  for (const char* grey : {"expired", "archived", ""}) EXPECT_EQ(P::statusColor(grey), QColor(0x75, 0x75, 0x75)) << grey;

  // Missing and empty times show a dash, while text that is no date is shown unchanged.
  EXPECT_EQ(P::formatTime(QVariant()), "–");
  EXPECT_EQ(P::formatTime(""), "–");
  EXPECT_EQ(P::formatTime("soon"), "soon");
  // A share's times read "dd.MM.yyyy HH:mm" in every language; the staff tables write the language's numeric
  // date with the hours on the 24-hour clock.
  const QLocale before = TLocalization::current();
  // Starts from 14:05 local time and stores it as UTC, so the expected texts hold in any time zone
  // the test runs in.
  const QString stored = QDateTime(QDate(2025, 3, 7), QTime(14, 5)).toUTC().toString(Qt::ISODateWithMs);
  const struct {
    QLocale locale;
    QString table;
  } languages[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "3/7/2025 14:05"},
                   {QLocale(QLocale::German, QLocale::Germany), "7.3.2025 14:05"}};
  for (const auto& language : languages) {
    TLocalization::setCurrent(language.locale);
    EXPECT_EQ(P::formatTime(stored), "07.03.2025 14:05");
    EXPECT_EQ(adminFormatDateTime(stored, "–"), language.table);
  }
  TLocalization::setCurrent(before);

  EXPECT_TRUE(P::shareLink({{"id", "abc"}}).endsWith("/share/abc"));
  EXPECT_TRUE(P::shareLink({}).endsWith("/share/"));
}

// A suite of its own, so that its backend holds no shares of other tests run in the same process.
class AdminShareList : public AdminTest {};

TEST_F(AdminShareList, ChartSharesAreListedNewestFirstAndLinksCopied) {
  testDesign();
  signIn("staff@example.com");
  // Ids as the program's: UUID texts.
  const char* older = "00000000-0000-4000-8000-0000000000a1";
  const char* newer = "00000000-0000-4000-8000-0000000000a2";
  // The older share is stored first, so the order of insertion alone would not give newest first.
  for (const auto& [id, status, created] : {std::tuple{older, "expired", "2025-01-01T10:00:00.000Z"},
                                            std::tuple{newer, "rendering", "2025-02-01T10:00:00.000Z"}}) {
    waitFor(supabase->createRow("chart_shares", {{"id", id}, {"user_id", plainId}, {"status", status}, {"created_at", created}}));
  }
  auto repository = std::make_shared<TChartSharesAdminRepository>(supabase);
  QWidget window;
  window.resize(900, 700);
  auto* page = new TAdminChartSharesListPage(repository, &window);
  page->resize(900, 700);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->findChildren<QWidget*>("chartShare").size() == 2; }));
  const QStringList texts = shownTexts(*page);
  const qsizetype newerAt = texts.indexOf(TAdminChartSharesListPage::shareLink({{"id", newer}}));
  ASSERT_GE(newerAt, 0);
  EXPECT_LT(newerAt, texts.indexOf(TAdminChartSharesListPage::shareLink({{"id", older}})));
  // The stored instant is fixed in UTC and the page writes local time, so the expected text is
  // converted the same way.
  const QString created = QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC).toLocalTime().toString("dd.MM.yyyy HH:mm");
  EXPECT_TRUE(texts.contains("Created " + created));
  EXPECT_TRUE(texts.contains("Expires –"));
  EXPECT_TRUE(texts.contains("rendering"));

  // The clipboard is cleared and the snackbar hidden in each round, so the second copy cannot pass
  // on what the first left behind.
  for (int copy = 0; copy < 2; ++copy) {
    QGuiApplication::clipboard()->clear();
    // The first copy button belongs to the top row, the newer share.
    page->findChildren<QAbstractButton*>("copy").first()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), TAdminChartSharesListPage::shareLink({{"id", newer}}));
    ASSERT_TRUE(waitUntil([&] {
      TSnackbar* shown = TMessageSnackbar::current(&window);
      return shown && shown->textArea()->text() == "Share link copied";
    }));
    TMessageSnackbar::hideCurrent(&window);
  }

  // The owner of a share reads only theirs; others see none.
  signIn("plain@example.com");
  // Both shares were stored with the plain account's id, so its reload still shows two.
  page->refresh();
  ASSERT_TRUE(waitUntil([&] { return !page->rows()->isLoading(); }));
  // Rows replaced by the reload may still await deleteLater(); their deletion is carried out now,
  // so that they are not counted with the new ones.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page->findChildren<QWidget*>("chartShare").size(), 2);
  waitFor(supabase->signOut());
  // This account owns no share, so its list ends up empty.
  createAccount("someone@example.com", {});
  signIn("someone@example.com");
  page->refresh();
  ASSERT_TRUE(waitUntil([&] { return shownTexts(*page).contains("No chart shares"); }));
}

class EventGeneratorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testDesign();
    TObject::ensureObjectsInitialized();
    // The dialog function is shared by the whole program; the replacement captures this fixture,
    // so TearDown must put the old one back before the fixture is gone.
    previousSave = TFileDialogs::saveFile();
    TFileDialogs::saveFile() = [this](QWidget*, const QString& name, const TFileType& type) {
      suggested = name + " " + type.extension;
      return readyFuture(answer);
    };
  }
  void TearDown() override { TFileDialogs::saveFile() = previousSave; }

  TFileDialogs::SaveFile previousSave;
  // Without a value it stands for a dialog closed without a choice.
  std::optional<QString> answer;
  QString suggested;
  QTemporaryDir dir;
};

TEST_F(EventGeneratorPageTest, TheRangeIsWrittenAsYearMonthDayInEveryLanguage) {
  const QLocale before = TLocalization::current();
  TLocalization::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
  TAdminEventGeneratorPage page;
  const auto labels = [&page] {
    QStringList texts;
    for (const TButton* button : page.findChildren<TButton*>()) texts << button->labelText();
    return texts;
  };
  EXPECT_TRUE(labels().contains("2025-03-01")) << labels().join(" | ").toStdString();
  EXPECT_TRUE(labels().contains("2025-05-01"));
  TLocalization::setCurrent(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_TRUE(labels().contains("2025-03-01")) << labels().join(" | ").toStdString();
  page.setEndDate(QDate(2025, 12, 24));
  EXPECT_TRUE(labels().contains("2025-12-24"));
  TLocalization::setCurrent(before);
}

TEST_F(EventGeneratorPageTest, WritesTheChosenFileThatTheStandInLoads) {
  TAdminEventGeneratorPage page;
  EXPECT_EQ(page.startDate(), QDate(2025, 3, 1));
  EXPECT_EQ(page.endDate(), QDate(2025, 5, 1));
  EXPECT_FALSE(page.sqlOutput());

  // Nowhere chosen: nothing runs.
  page.generate();
  EXPECT_FALSE(page.isRunning());

  const QString path = dir.filePath("events.sql");
  answer = path;
  // Ends after two weeks instead of the default two months, which keeps the run short.
  page.setEndDate(QDate(2025, 3, 15));
  page.setSqlOutput(true);
  page.generate();
  // The replaced dialog joins the proposed name and the file type's extension with a space.
  EXPECT_EQ(suggested, "astro_events.sql sql");
  ASSERT_TRUE(page.isRunning());
  ASSERT_TRUE(waitUntil([&] { return !page.isRunning(); }));
  EXPECT_EQ(page.statusText(), "Events written to " + QDir::toNativeSeparators(path));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QString script = QString::fromUtf8(written.readAll());
  EXPECT_TRUE(script.contains("public_events"));

  // A data directory of its own, so the load starts from an empty one.
  QTemporaryDir data;
  QProcess load;
  load.start(TBackendProcess::programPath(), {"--data-dir", data.path(), "--import-events", path});
  ASSERT_TRUE(load.waitForFinished(30000));
  EXPECT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();
  const QString out = QString::fromUtf8(load.readAllStandardOutput());
  EXPECT_TRUE(out.startsWith("imported ")) << out.toStdString();
  // The second word of the output is the number of events imported; zero would mean that the
  // script loaded but held none.
  EXPECT_GT(out.section(' ', 1, 1).toInt(), 0) << out.toStdString();
}

TEST_F(EventGeneratorPageTest, ACancelledRunWritesNothing) {
  TAdminEventGeneratorPage page;
  const QString path = dir.filePath("never.txt");
  answer = path;
  // A range of a hundred years keeps the run going long enough for cancel() to reach it.
  page.setEndDate(QDate(2125, 3, 1));
  page.generate();
  ASSERT_TRUE(page.isRunning());
  page.cancel();
  ASSERT_TRUE(waitUntil([&] { return !page.isRunning(); }));
  EXPECT_EQ(page.statusText(), "Cancelled; nothing was written.");
  EXPECT_FALSE(QFile::exists(path));
}
