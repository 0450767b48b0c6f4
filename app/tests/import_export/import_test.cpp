// The horoscope import over a guest's real local database and, for an account, against the backend stand-in:
// files read and offered sorted and picked, a link's horoscope, a file that is not UTF-8, success only after
// storing, the import screen's body and button, and the AAF export's dialogs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/horoscopes/horoscopes.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/ui/list/horoscopes_app_bar.widget.h"
#include "features/import_export/import_export_pages.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "uikit/design/design.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/file_dialogs.h"
#include "uikit/widgets/ok_cancel.dialog.h"

namespace {

// A configuration source that is already loaded when constructed, with the default configuration
// as both the whole list and the current choice, so the horoscope notifier has settings without
// reading a store.
class TImportTestConfiguration : public TNotifier<THoroscopeConfigurationState> {
 public:
  TImportTestConfiguration()
      : TNotifier(THoroscopeConfigurationState::loaded({defaultHoroscopeConfiguration()}, defaultHoroscopeConfiguration())) {}
};

class TImportTestTheme : public TNotifier<THoroscopeThemeState> {
 public:
  TImportTestTheme()
      : TNotifier(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(), {defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()})) {}
};

// Starts as a guest. signIn moves it to a user state synchronously, and its id has to be the one
// the database session signed in with, because the account test uses that same id for the imported
// rows.
class TImportTestAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TImportTestAuthentication() : TNotifier(TAuthenticationState::guest()) {}
  void signIn(const QString& id) { setState(TAuthenticationState::fromUser({id, "import@example.com", "import@example.com"})); }
};

// Clicks the middle of a widget. The events go straight to that widget, without hit testing, so a
// widget lying on top would not intercept them. The press lists the left button as held and the
// release lists none, as Qt does for a real click. Handlers have run by the time this returns;
// work they start asynchronously may still be pending.
void importClick(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

QStringList importNames(const QList<THoroscope>& list) {
  QStringList names;
  for (const THoroscope& h : list) names << h.name();
  return names;
}

// The file dialogs answer as the test says, and remember what they were asked.
struct TScriptedFileDialogs {
  TScriptedFileDialogs() {
    // Both handlers capture this object, so it has to stay alive and in place for as long as a
    // dialog may be asked for. The answer is read at the call, which lets a test change it between
    // two openings.
    TFileDialogs::openFiles() = [this](QWidget*, const TFileType& type) {
      ++opened;
      asked = type.label + "|" + type.extension;
      return readyFuture(openAnswer);
    };
    TFileDialogs::saveFile() = [this](QWidget*, const QString& name, const TFileType&) {
      suggested << name;
      return readyFuture(saveAnswer);
    };
  }
  // Puts back the process-wide handlers, so that a later test does not call into a destroyed
  // object.
  ~TScriptedFileDialogs() {
    TFileDialogs::openFiles() = previousOpen;
    TFileDialogs::saveFile() = previousSave;
  }
  // Default member initializers run before the constructor body, so these two hold the handlers
  // that were in place before the constructor replaced them.
  TFileDialogs::OpenFiles previousOpen = TFileDialogs::openFiles();
  TFileDialogs::SaveFile previousSave = TFileDialogs::saveFile();
  // Left empty, this plays a user who cancels the open dialog; an unset saveAnswer does the same
  // for the save dialog.
  QStringList openAnswer;
  std::optional<QString> saveAnswer;
  int opened = 0;
  QString asked;
  QStringList suggested;
};

}  // namespace

// The fixture shared by the guest and account tests. Base is the test class to build on, and the
// derived SetUp passes start() the options that decide which kind of services the database gets.
// The tests then drive importer and horoscopes directly, or through a view, and check the result
// with storedNames().
template <class Base>
class ImportInto : public Base {
 protected:
  void start(TLocalServicesOptions options) {
    // The design is global to the process, so only the first test to run creates it and the later
    // ones reuse it.
    if (!hasDesign()) {
      auto design = std::make_shared<TDesign>();
      setGlobalDesign(design);
      design->initialize();
    }
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    messages = std::make_shared<TMessageRepository>();
    // Connected before the services are built, because they get the same message repository and
    // could already post to it. The English text is recorded, so expectations do not depend on the
    // interface language.
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    // From here on each object is built from the ones before it: services, error service,
    // repository, then the two notifiers. The importer knows only the error service; the notifier
    // that does the storing is handed to it with each importHoroscopes() call.
    services = buildLocalServices(std::move(options), true, nullptr, messages);
    err = std::make_shared<TErrorService>(messages);
    repository = std::make_shared<THoroscopeRepository>(services.powerSync, TPowerSyncSession::over(services.powerSync), services.encryption);
    horoscopes = std::make_shared<HoroscopeNotifier>(repository, err, configuration, theme, authentication);
    importer = std::make_shared<ImportHoroscopesNotifier>(err);
  }
  // Releases the users before what they use: notifiers, repository, then the database. Pending
  // events are drained while crash reporting is still installed, and only then is it removed.
  void TearDown() override {
    importer.reset();
    horoscopes.reset();
    repository.reset();
    services.powerSync.reset();
    drainEvents();
    setCrashReporting(nullptr);
  }
  // The names of the stored horoscopes as the live list reads them back.
  QStringList storedNames() {
    // A new watch for each call, so the first list it delivers is read for this check and is not
    // one remembered from an earlier step.
    auto watch = repository->listenToHoroscopes();
    std::optional<QList<THoroscope>> list;
    QObject::connect(watch.get(), &THoroscopesWatch::horoscopesChanged, watch.get(),
                     [&](const QList<THoroscope>& l) { list = l; });
    // A timeout returns a marker and not an empty list, otherwise the tests that expect nothing to
    // be stored would pass when the list never arrived.
    if (!waitUntil([&] { return list.has_value(); })) return {"<no list>"};
    QStringList names = importNames(*list);
    // This sort is case-sensitive and puts capitals first, unlike the order of the import offer.
    // Bernd, Dora, Emil and anna come out in exactly that order here, while the offer starts with
    // anna.
    names.sort();
    return names;
  }
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  // Null unless the importer is in its loaded state. The pointer leads into the current state, so
  // fetch it again after anything that can change the state, and copy what is needed for longer.
  const TImportHoroscopesLoadedState* loaded() { return std::get_if<TImportHoroscopesLoadedState>(&importer->state()); }

  // Declared first, so the two directories are destroyed last, after the services and the other
  // objects below them.
  TTempDataDir dir;
  QTemporaryDir files;
  TLocalServices services;
  std::shared_ptr<TMessageRepository> messages;
  QStringList posted;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<THoroscopeRepository> repository;
  std::shared_ptr<TImportTestConfiguration> configuration = std::make_shared<TImportTestConfiguration>();
  std::shared_ptr<TImportTestTheme> theme = std::make_shared<TImportTestTheme>();
  std::shared_ptr<TImportTestAuthentication> authentication = std::make_shared<TImportTestAuthentication>();
  std::shared_ptr<HoroscopeNotifier> horoscopes;
  std::shared_ptr<ImportHoroscopesNotifier> importer;
};

class ImportForAGuest : public ImportInto<::testing::Test> {
 protected:
  void SetUp() override { start(guestLocalServices()); }
};

TEST_F(ImportForAGuest, FilesAreOfferedSortedAndPickedAndTheImportEndsOnlyWhenStored) {
  // Neither record here has a #B93 line, and anna in the second file has * for a time. Such
  // records are still offered.
  const QString first = writeFile("a.aaf", "#A93:*,carl,*,1.1.1950,10:00,x,*\n#A93:*,Bernd,*,2.2.1960,11:00,y,*");
  const QString second = writeFile("b.aaf",
                                   "#A93:*,Dora,*,3.3.1970,12:00,z,*\n#A93:*,anna,*,4.4.1980,*,w,*\n"
                                   "#A93:*,Emil,*,5.5.1990,13:00,v,*\n#B93:*,52n31,13e24,01he00:00,*\n#ZNAM:MEZ");
  // Several paths travel in one string, separated by |||. The records of both files end up in a
  // single offer.
  await(importer->open(first + "|||" + second, std::nullopt));
  ASSERT_TRUE(loaded());
  // Sorted across both files and without regard to case: a case-sensitive sort would put Bernd,
  // Dora and Emil before anna and carl.
  EXPECT_EQ(importNames(loaded()->allHoroscopes), (QStringList{"anna", "Bernd", "carl", "Dora", "Emil"}));
  EXPECT_EQ(loaded()->selectedHoroscopes, loaded()->allHoroscopes);

  // Deselecting and reselecting moves one to the end of the pick; the offer keeps its order.
  const QList<THoroscope> all = loaded()->allHoroscopes;
  // The pick starts as all five. Removing anna and carl leaves Bernd, Dora, Emil, and toggling
  // anna again appends her. The horoscopes come from a copied list because each toggle may replace
  // the state that loaded() points into.
  importer->toggleSelectHoroscope(all[0]);
  importer->toggleSelectHoroscope(all[2]);
  importer->toggleSelectHoroscope(all[0]);
  EXPECT_EQ(importNames(loaded()->selectedHoroscopes), (QStringList{"Bernd", "Dora", "Emil", "anna"}));
  EXPECT_EQ(loaded()->allHoroscopes, all);

  // The picks are stored in one transaction; success and its message come after it.
  std::optional<QStringList> storedAtSuccess;
  // The handler runs directly at the state change, so it copies the messages as they stood at the
  // moment of success. A message posted only afterwards would be absent from the copy, and if
  // success never came the optional would stay empty.
  QObject::connect(importer.get(), &TNotifierBase::changed, importer.get(), [&] {
    if (std::holds_alternative<TImportHoroscopesSuccessState>(importer->state())) storedAtSuccess = posted;
  });
  QFuture<bool> done = importer->importHoroscopes(horoscopes.get(), QString());
  EXPECT_TRUE(await(done));
  EXPECT_TRUE(std::holds_alternative<TImportHoroscopesSuccessState>(importer->state()));
  ASSERT_TRUE(storedAtSuccess);
  EXPECT_TRUE(storedAtSuccess->contains("Horoscopes imported: 4"));
  EXPECT_EQ(storedNames(), (QStringList{"Bernd", "Dora", "Emil", "anna"}));
}

// Names are sealed wherever they are kept: reading and importing a file logs its records by number only.
TEST_F(ImportForAGuest, TheLogNamesNoBirth) {
  const QString path = writeFile("names.aaf",
                                 "#A93:Einstein,Albert,*,14.3.1879,11:30,Ulm,*\n#B93:*,48n24,9e59,01he00:00,*\n"
                                 "#A93:Curie,Marie,*,7.11.1867,12:00,Warschau,*\n#B93:*,52n14,21e01,01he24:00,*\n");
  // Capturing starts before the file is opened and lasts until the end of the test, so it covers
  // reading, storing and reading back.
  TLogCapture log;
  await(importer->open(path, std::nullopt));
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(await(importer->importHoroscopes(horoscopes.get(), QString())));
  // The first field of an #A93 record is the last name and the second the given name, so
  // Einstein,Albert is listed as Albert.
  EXPECT_EQ(storedNames(), (QStringList{"Albert", "Marie"}));
  EXPECT_TRUE(log.lines().contains("domain|DEBUG|Loaded horoscope 2"));
  EXPECT_TRUE(log.lines().contains("domain|DEBUG|Loaded 2 horoscopes"));
  // Both the message and the attached error text are searched, since a name could reach the log
  // through either.
  for (const TLogEntry& entry : log.entries())
    for (const char* name : {"Einstein", "Albert", "Curie", "Marie"})
      EXPECT_FALSE(entry.message.contains(name) || entry.error.contains(name)) << entry.message.toStdString();
}

TEST_F(ImportForAGuest, AFileThatCannotBeReadImportsNothing) {
  // One path that does not exist and one reference that is no file path at all; both have to end
  // in the same error state.
  for (const QString& reference : {files.filePath("missing.aaf"),
                                   QStringLiteral("content://provider/doc/1")}) {
    SCOPED_TRACE(reference.toStdString());
    // Cleared for each reference, so the second one has to post a message of its own.
    posted.clear();
    TLogCapture log;
    await(importer->open(reference, std::nullopt));
    EXPECT_EQ(importer->state(), TImportHoroscopesState(TImportHoroscopesErrorState{"import_parse_error"}));
    EXPECT_TRUE(log.contains("Error loading horoscopes from file: "));
    EXPECT_FALSE(posted.isEmpty());
    // With no loaded offer there is nothing to import, and the call reports false.
    EXPECT_FALSE(await(importer->importHoroscopes(horoscopes.get(), QString())));
  }
  EXPECT_EQ(storedNames(), QStringList());

  // The screen shows its one error text, and its button does nothing.
  TImportHoroscopesView view(importer.get(), [&] { importer->importHoroscopes(horoscopes.get(), QString()); }, [] {});
  view.resize(420, 800);
  view.show();
  EXPECT_EQ(view.list()->content(), TImportHoroscopeList::Content::error);
  EXPECT_EQ(view.list()->shownText(), "Error importing horoscopes");
  importClick(view.importButton());
  EXPECT_EQ(storedNames(), QStringList());
}

TEST_F(ImportForAGuest, TheOpenDialogAsksWhenNoFileIsGivenAndCancellingOffersNothing) {
  TScriptedFileDialogs dialogs;
  // The view exists before the file is opened and follows the importer's state by itself, so the
  // text it shows can be checked as soon as open() has finished.
  TImportHoroscopesView view(importer.get(), [] {}, [] {});
  view.show();
  await(importer->open(std::nullopt, std::nullopt));
  EXPECT_EQ(dialogs.opened, 1);
  EXPECT_EQ(dialogs.asked, "AAF files|aaf");
  // Cancelling the dialog leads to a loaded state with an empty offer, not to an error.
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(loaded()->allHoroscopes.isEmpty());
  EXPECT_EQ(view.list()->shownText(), "No horoscopes available to import");

  dialogs.openAnswer = {QStringLiteral(MERIDOVA_TEST_DATA_DIR "/handwritten.aaf")};
  await(importer->open(std::nullopt, std::nullopt));
  EXPECT_EQ(dialogs.opened, 2);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(importNames(loaded()->allHoroscopes),
            (QStringList{"Albert", "Bad", QString::fromUtf8("J\xc3\xbcrgen"), "Marie", "Moment"}));
  EXPECT_EQ(view.list()->tiles().size(), 5);
}

TEST_F(ImportForAGuest, ALinkHoroscopeIsOfferedAloneAndTheScreenClosesAfterStoring) {
  const THoroscope linked({.name = "Linked", .timeStamp = TAstroDateTime(1985, 5, 5, 5, 5), .timezone = "Europe/Berlin",
                           .location = "Berlin", .latitude = 52.52, .longitude = 13.405});
  int closed = 0;
  // The first callback is what the import button runs, the second is called when the import has
  // succeeded. Counting the second shows how often the screen would close.
  TImportHoroscopesView view(importer.get(), [&] { importer->importHoroscopes(horoscopes.get(), QString()); },
                             [&] { ++closed; });
  view.resize(1400, 900);
  view.show();
  await(importer->open(std::nullopt, linked));
  ASSERT_EQ(view.list()->tiles().size(), 1);
  EXPECT_TRUE(view.list()->tiles()[0]->isSelected());
  // The button stays 16 from the right and bottom edges.
  const QRect button(view.importButton()->mapTo(&view, QPoint(0, 0)), view.importButton()->size());
  // The button's corner is mapped into the view's coordinates first. At 1400 by 900 its right edge
  // is expected at 1384 and its bottom edge at 884.
  EXPECT_EQ(view.width() - (button.x() + button.width()), 16);
  EXPECT_EQ(view.height() - (button.y() + button.height()), 16);

  // Unticked and imported: nothing stored, still done.
  importClick(view.list()->tiles()[0]);
  ASSERT_EQ(view.list()->tiles().size(), 1);
  EXPECT_FALSE(view.list()->tiles()[0]->isSelected());
  importClick(view.importButton());
  // The button gives the test no future to await, so the close callback marks the end of the
  // import.
  ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
  EXPECT_EQ(storedNames(), QStringList());

  await(importer->open(std::nullopt, linked));
  importClick(view.importButton());
  ASSERT_TRUE(waitUntil([&] { return closed == 2; }));
  EXPECT_EQ(storedNames(), QStringList{"Linked"});

  // The same horoscope again cannot be stored a second time: an error, not success.
  await(importer->open(std::nullopt, linked));
  // The link is the same object as before and so carries the same id as the stored row. The import
  // fails as a whole, and the close count stays at 2.
  EXPECT_FALSE(await(importer->importHoroscopes(horoscopes.get(), QString())));
  EXPECT_EQ(importer->state(), TImportHoroscopesState(TImportHoroscopesErrorState{"import_error"}));
  EXPECT_EQ(closed, 2);
}

TEST_F(ImportForAGuest, ExportAsksAboutDatesBeforeTheCommonEraAndWritesTheRest) {
  TScriptedFileDialogs dialogs;
  QWidget window;
  window.resize(800, 600);
  window.show();
  const THoroscope anna({.name = "Anna Maria", .timeStamp = TAstroDateTime(1980, 1, 1, 10), .timezone = "Europe/Berlin",
                         .location = "Berlin, Germany", .latitude = 52.52, .longitude = 13.405, .lastName = "Berg"});
  const THoroscope caesar({.name = "Caesar", .timeStamp = TAstroDateTime(-43, 3, 15), .timezone = "Europe/Rome"});
  // Astronomical years include a year 0, which is 1 BCE, and -43 is 44 BCE. Nero covers the
  // boundary: a check for negative years alone would let him through.
  const THoroscope nero({.name = "Nero", .timeStamp = TAstroDateTime(0, 12, 15), .timezone = "Europe/Rome"});

  // The dialog is a child widget inside a window and not a window of its own, so the children of
  // the top-level widgets are searched. Null means that none is visible yet, which lets waitUntil
  // poll it.
  const auto shownDialog = []() -> TDialog* {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (TDialog* dialog : top->findChildren<TDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
  };
  const auto dialogText = [](QWidget* dialog) {
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    return texts.join("\n");
  };

  // Only BCE: refused, no save dialog.
  QFuture<void> refused = exportHoroscopesAsAaf(&window, {caesar, nero});
  // A QPointer turns null when the dialog is deleted, where a plain pointer would dangle after
  // closing.
  QPointer<TDialog> dialog;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog()) != nullptr; }));
  EXPECT_TRUE(dialogText(dialog).contains("All selected entries have BCE dates"));
  TDialog::close(dialog);
  waitFor(refused);
  EXPECT_TRUE(dialogs.suggested.isEmpty());

  // One BCE among others: warned with its name; Continue saves the rest.
  dialogs.saveAnswer = files.filePath("chosen");
  QFuture<void> warned = exportHoroscopesAsAaf(&window, {anna, caesar});
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog()) != nullptr; }));
  EXPECT_TRUE(dialogText(dialog).contains(QString::fromUtf8("\xe2\x80\xa2 Caesar")));
  TDialog::close(dialog, true);
  waitFor(warned);
  // With Caesar left out a single horoscope remains, and the suggested name comes from it, with
  // the space turned into an underscore. The chosen path has no extension, and the export adds
  // .aaf to it.
  EXPECT_EQ(dialogs.suggested, QStringList{"Anna_Maria.aaf"});
  QFile written(files.filePath("chosen.aaf"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  EXPECT_FALSE(bytes.startsWith("\xef\xbb\xbf"));
  // Comparing the complete bytes also shows that Caesar was left out and that nothing was added
  // around the text.
  EXPECT_EQ(bytes, aafExportText({anna}).toUtf8());
  // Commas separate the fields of a record, so the one in "Berlin, Germany" would split the place
  // in two. U+201A, which looks similar, is written for it.
  EXPECT_TRUE(bytes.contains("Berlin\xe2\x80\x9a Germany")) << "the comma in the place is written as a stand-in";

  // Cancel writes nothing.
  QFile::remove(files.filePath("chosen.aaf"));
  QFuture<void> cancelled = exportHoroscopesAsAaf(&window, {anna, caesar});
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog()) != nullptr; }));
  TDialog::close(dialog, false);
  waitFor(cancelled);
  EXPECT_FALSE(QFile::exists(files.filePath("chosen.aaf")));
}

// WithBackend supplies the running backend that the services are pointed at, and start() then
// builds the same objects as for a guest.
class ImportForAnAccount : public ImportInto<WithBackend<::testing::Test>> {
 protected:
  void SetUp() override { start(standInLocalServices(*backend)); }
};

TEST_F(ImportForAnAccount, ImportedHoroscopesReachTheBackend) {
  // The token in this reply is used below to read the table directly over REST, apart from the
  // session the database signs in with.
  const QJsonObject session = backend->createUser("import@example.com");
  await(TPowerSyncSession(*services.powerSync).signIn("import@example.com", "password1"));
  const QString userId = services.powerSync->getUserId();
  // Signed in after the database session, with the id that session reports, so the notifier, the
  // import call and the uploaded rows agree on one user.
  authentication->signIn(userId);

  await(importer->open(QStringLiteral(MERIDOVA_TEST_DATA_DIR "/handwritten.aaf"), std::nullopt));
  ASSERT_TRUE(loaded());
  // Collected before importing, because success replaces the loaded state and loaded() would then
  // be null.
  QStringList ids;
  for (const THoroscope& h : loaded()->allHoroscopes) ids << h.id();
  ASSERT_TRUE(await(importer->importHoroscopes(horoscopes.get(), userId))) << posted.join(" | ").toStdString();

  const QString token = session.value("access_token").toString();
  QStringList remote;
  // The import is finished once the rows are stored locally, and the upload follows on its own, so
  // the backend is asked repeatedly. The list is cleared on each try, otherwise rows from earlier
  // replies would be counted again.
  ASSERT_TRUE(waitUntil([&] {
    const TBackendReply reply = backend->request("GET", "/rest/v1/horoscopes?select=id,user_id", {}, token);
    remote.clear();
    for (const QJsonValue& row : reply.json().array())
      if (row["user_id"].toString() == userId) remote << row["id"].toString();
    return remote.size() == ids.size();
  })) << remote.join(",").toStdString();
  // The backend's row order need not match the offer's, so both lists are sorted and compared as
  // sets of ids.
  remote.sort();
  ids.sort();
  EXPECT_EQ(remote, ids);
}

TEST_F(ImportForAGuest, ExportAllTakesEveryStoredHoroscopeWhateverTheSearchShows) {
  TScriptedFileDialogs dialogs;
  dialogs.saveAnswer = files.filePath("all");
  for (const char* name : {"Ada", "Bea"})
    await(repository->createHoroscope(THoroscope({.name = name, .timeStamp = TAstroDateTime(1990, 1, 1, 10), .timezone = "Europe/Berlin"})));
  // The stored rows reach the notifier through its live list. Searching before both have arrived
  // could make the single result below come from an incomplete list.
  ASSERT_TRUE(waitUntil([&] { return horoscopes->allHoroscopes().size() == 2; }));
  horoscopes->updateIsSearching(true);
  horoscopes->updateSearchQuery("Ada");
  // The visible list is now down to Ada, while the export has to use the full list of two.
  ASSERT_TRUE(waitUntil([&] { return horoscopes->state().horoscopes.size() == 1; }));

  // The shell hands the list its export.
  THoroscopeNavigation::exportAaf() = exportHoroscopesAsAaf;
  THoroscopesAppBar bar(horoscopes.get());
  bar.show();
  waitFor(bar.onExportAllHoroscopesPressed());
  // The hook is process-wide and is cleared so that later tests start without it.
  THoroscopeNavigation::exportAaf() = {};
  // With more than one horoscope the suggestion is a general name; a single one lends the file its
  // own name.
  EXPECT_EQ(dialogs.suggested, QStringList{"horoscopes_export.aaf"});
  QFile written(files.filePath("all.aaf"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(TAAFData::fromAAF(QString::fromUtf8(written.readAll())).size(), 2);
}

namespace {

// Records as other programs write them, two real births among them, and two that cannot be read.
const char* const kImportOtherWriters =
    "#A93:Einstein,Albert,m,14.3.1879g,11:30,Ulm,D\n#B93:2407332.95139,48n24,10e00,0h40e,0\n#ZNAM:LMT\n"
    "#A93:Poe,Edgar Allan,m,19.01.1809g,01:48,Boston MA,USA\n#B93:2381801.78333,42n21,71w03,05hw00,0\n"
    "#A93:Nobody,Bad,*,31.2.1900,10:00,x,*\n"
    "#A93:Short,Record\n"
    "#A93:Curie,Marie,f,7.11.1867j,*,Warschau,PL\n";

// Builds count two-line records that differ only in the given name, N0, N1 and so on, which keeps
// them apart in the offer and in the store.
QByteArray importManyRecords(int count) {
  QByteArray text;
  for (int i = 0; i < count; ++i)
    text += "#A93:Person,N" + QByteArray::number(i) + ",*,1.1.1950,10:00,Berlin,*\n#B93:*,52n31,13e24,01he00:00,*\n";
  return text;
}

}  // namespace

TEST_F(ImportForAGuest, TheScreenSaysWhatWasReadOfferedAndSkippedAndWhy) {
  TImportHoroscopesView view(importer.get(), [] {}, [] {});
  view.resize(420, 800);
  view.show();
  await(importer->open(writeFile("others.aaf", kImportOtherWriters), std::nullopt));
  ASSERT_TRUE(loaded());
  // Marie is offered although her time is * and she has no #B93 line. The letters g and j after
  // the dates do not stop a record from being read.
  EXPECT_EQ(importNames(loaded()->allHoroscopes), (QStringList{"Albert", "Edgar Allan", "Marie"}));
  const TAAFReadSummary& summary = loaded()->summary;
  // The counts add up: five #A93 records read, three offered, two skipped.
  EXPECT_EQ(summary.read, 5);
  EXPECT_EQ(summary.skipped, 2);
  EXPECT_EQ(summary.fileOffsets, 1);  // Poe at the file's -5:00
  ASSERT_EQ(summary.firstSkipped.size(), 2);
  EXPECT_EQ(summary.firstSkipped[0].line, 6);
  EXPECT_EQ(summary.firstSkipped[0].text, "#A93:Nobody,Bad,*,31.2.1900,10:00,x,*");
  // February has no 31st day, and the reason quotes the date as it stood in the file.
  EXPECT_TRUE(summary.firstSkipped[0].reason.contains("31.2.1900")) << summary.firstSkipped[0].reason.toStdString();
  EXPECT_EQ(summary.firstSkipped[1].line, 7);
  EXPECT_TRUE(summary.firstSkipped[1].reason.contains("fewer than six fields"));

  const QStringList lines = view.list()->summaryLines();
  // One line of totals, one for each of the two skipped records and one for the kept offset.
  ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
  EXPECT_EQ(lines[0], QString::fromUtf8("Records read: 5 \xc2\xb7 to import: 3 \xc2\xb7 skipped: 2"));
  EXPECT_TRUE(lines[1].startsWith("Skipped, line 6 of others.aaf: #A93:Nobody,Bad,*,31.2.1900,10:00,x,* ("));
  EXPECT_TRUE(lines[2].startsWith("Skipped, line 7 of others.aaf: #A93:Short,Record ("));
  EXPECT_EQ(lines[3], "Kept at the file's own time-zone offset: 1");
}

TEST_F(ImportForAGuest, AWindows1252FileIsReadInThatEncodingAndSaysSo) {
  // Single bytes for the umlauts, and one (0x9A, š) that only Windows-1252 defines.
  const QString other = writeFile("cp1252.aaf", "#A93:Ku\x9an\xedr,Ren\xe9,*,1.1.1950,10:00,Br\xfcnn,*\n"
                                                "#B93:*,49n12,16e37,01he00:00,*");
  await(importer->open(QStringLiteral(MERIDOVA_TEST_DATA_DIR "/latin1.aaf") + "|||" + other, std::nullopt));
  ASSERT_TRUE(loaded());
  ASSERT_EQ(loaded()->allHoroscopes.size(), 2);
  // These references point into the loaded state and are used only until the import below replaces
  // it.
  const THoroscope& juergen = loaded()->allHoroscopes[0];
  const THoroscope& rene = loaded()->allHoroscopes[1];
  EXPECT_EQ(juergen.name(), QString::fromUtf8("J\xc3\xbcrgen"));
  EXPECT_EQ(juergen.lastName(), QString::fromUtf8("M\xc3\xbcller"));
  EXPECT_EQ(juergen.location(), QString::fromUtf8("K\xc3\xb6ln"));
  EXPECT_EQ(rene.name(), QString::fromUtf8("Ren\xc3\xa9"));
  // The byte 0x9A has to become U+0161. Read as ISO 8859-1 it would be an invisible control
  // character, so this name tells the two encodings apart.
  EXPECT_EQ(rene.lastName(), QString::fromUtf8("Ku\xc5\xa1n\xc3\xadr"));
  // Listed by file name without the directory, in the order the files were given.
  EXPECT_EQ(loaded()->summary.windows1252Files, (QStringList{"latin1.aaf", "cp1252.aaf"}));

  ASSERT_TRUE(await(importer->importHoroscopes(horoscopes.get(), QString())));
  EXPECT_EQ(storedNames(), (QStringList{QString::fromUtf8("J\xc3\xbcrgen"), QString::fromUtf8("Ren\xc3\xa9")}));
}

TEST_F(ImportForAGuest, ALargeFileStreamsWithProgressAndCancellingLeavesTheStoreAsItWas) {
  constexpr int count = 6000;  // over half a megabyte
  const QString path = writeFile("many.aaf", importManyRecords(count));
  TImportHoroscopesView view(importer.get(), [] {}, [] {});
  view.resize(420, 800);
  view.show();

  // Cancelled while reading: nothing is offered.
  QFuture<void> opening = importer->open(path, std::nullopt);
  EXPECT_EQ(view.list()->content(), TImportHoroscopeList::Content::loading);
  EXPECT_EQ(view.list()->progressText(), QString::fromUtf8("Reading the files\xe2\x80\xa6 0 %"));
  ASSERT_TRUE(view.list()->cancelButton()->isVisible());
  importClick(view.list()->cancelButton());
  // The future finishes after cancelling too, and the result is an empty offer like that of a
  // cancelled dialog, not an error.
  await(opening);
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(loaded()->allHoroscopes.isEmpty());

  // Read whole: the rows are made as the list is scrolled, not all at once.
  await(importer->open(path, std::nullopt));
  ASSERT_TRUE(loaded());
  ASSERT_EQ(loaded()->allHoroscopes.size(), count);
  const qsizetype firstRows = view.list()->tiles().size();
  EXPECT_LT(firstRows, 1000);
  QScrollBar* bar = view.list()->findChild<QScrollArea*>()->verticalScrollBar();
  // The scroll range exists only after the layout has run. Before that the maximum is 0, and
  // moving the bar to it would not scroll or add rows.
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, "the list's scroll range"));
  bar->setValue(bar->maximum());
  EXPECT_GT(view.list()->tiles().size(), firstRows);

  // Cancelled while storing: the offer comes back and nothing is stored.
  QList<double> storing;
  // Records only the progress reported while storing; the loading state also serves for reading,
  // and its progress may be unset.
  QObject::connect(importer.get(), &TNotifierBase::changed, importer.get(), [&] {
    if (const auto* s = std::get_if<TImportHoroscopesLoadingState>(&importer->state()); s && s->storing && s->progress)
      storing << *s->progress;
  });
  QFuture<bool> cancelled = importer->importHoroscopes(horoscopes.get(), QString());
  // Progress above 0 means that the work is under way, so the cancel arrives in the middle of it
  // and not before the first step.
  ASSERT_TRUE(waitUntil([&] { return !storing.isEmpty() && storing.last() > 0; }, "the first rows sealed"));
  EXPECT_TRUE(view.list()->progressText().startsWith(QString::fromUtf8("Storing the horoscopes\xe2\x80\xa6 ")));
  importClick(view.list()->cancelButton());
  EXPECT_FALSE(await(cancelled));
  ASSERT_TRUE(loaded());
  // The whole offer is back after cancelling, so the same import can be started again without
  // reading the file.
  EXPECT_EQ(loaded()->allHoroscopes.size(), count);
  EXPECT_EQ(storedNames(), QStringList());

  // Stored whole, in steps the window answers between.
  storing.clear();
  ASSERT_TRUE(await(importer->importHoroscopes(horoscopes.get(), QString()))) << posted.join(" | ").toStdString();
  // More than three reports show that the storing was split into steps; a single long step could
  // not report progress along the way.
  EXPECT_GT(storing.size(), 3);
  EXPECT_EQ(storedNames().size(), count);
  EXPECT_TRUE(posted.contains("Horoscopes imported: 6000"));
}

TEST_F(ImportForAGuest, AFailureInALaterPartOfTheStoringStoresNothing) {
  // More records than one part holds; the last one is stored beforehand, so the part that holds it fails.
  await(importer->open(writeFile("parts.aaf", importManyRecords(1500)), std::nullopt));
  ASSERT_TRUE(loaded());
  // Stores the very object that is in the offer, so its id collides when the import reaches the
  // last of the 1500 records.
  ASSERT_TRUE(await(repository->createHoroscopes({loaded()->allHoroscopes.last()})));
  EXPECT_FALSE(await(importer->importHoroscopes(horoscopes.get(), QString())));
  EXPECT_TRUE(std::holds_alternative<TImportHoroscopesErrorState>(importer->state()));
  // The one row left is the one stored beforehand. Had the earlier parts been kept, their records
  // would be counted here too.
  EXPECT_EQ(storedNames().size(), 1);
}
