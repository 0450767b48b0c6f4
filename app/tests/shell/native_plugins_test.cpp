// The plug-ins the start registers: every kind in its order, and what this system's plug-ins do.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include "core/secure_storage/secure_storage.data_source.h"
#include "core/secure_storage/secure_store.h"
#include "core/utils/app_urls.h"
#include "shell/native_plugins/native_plugins.h"
#include "shell/ui/update/update.pages.h"
#include "support/test_support.h"
#include "uikit/design/design.h"
#include "uikit/widgets/file_dialogs.h"

namespace {

class NativePluginsTest : public ::testing::Test {
 protected:
  // Fills a registry of the test's own, so the program-wide one from nativePlugins() keeps its
  // plug-ins.
  void SetUp() override { registerNativePlugins(registry, {}); }
  TPluginRegistry registry;
};

TEST_F(NativePluginsTest, EveryKindIsRequestedInOrderAndAllButCrashReportingRegister) {
  const QStringList order{"links",          "auto_update", "connectivity",    "file_save",
                          "file_dialogs",   "secure_storage", "time_zones",   "printing",
                          "crash_reporting", "share",       "content_uris",    "url_launcher"};
  EXPECT_EQ(registry.requested(), order);
  // Crash reporting is asked for but adds no plug-in here, so the expected list is the same order
  // with that one name taken out: 11 of the 12.
  QStringList registered = order;
  registered.removeAll("crash_reporting");
  EXPECT_EQ(registry.registered(), registered);

  // Registering again adds nothing: the registrars are kept by name.
  registerNativePlugins(registry, {});
  EXPECT_EQ(registry.requested(), order);
}

TEST_F(NativePluginsTest, ShareCopiesTheTextAndTheFilesToTheClipboard) {
  registry.plugin<TSharePlugin>()->share("Chart of Ada", {"/tmp/ada.aaf"});
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  // The file appears twice on the clipboard: as a path on its own line below the text, and as a
  // local file URL in the URL list.
  EXPECT_EQ(data->text(), "Chart of Ada\n/tmp/ada.aaf");
  EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile("/tmp/ada.aaf")});
}

TEST_F(NativePluginsTest, ContentLinksAreRefusedWithAReasonAndOnlyWebAndMailAddressesOpen) {
  // A try block instead of EXPECT_THROW, because the wording of the reason is checked too. The
  // exception has to come out of read() itself; a normal return runs into FAIL, which ends the
  // test.
  try {
    registry.plugin<TContentUriPlugin>()->read(QUrl("content://media/external/file/12"));
    FAIL() << "a content link was read";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("content links are not available"), std::string::npos) << error.what();
  }
  auto launcher = registry.plugin<TUrlLauncherPlugin>();
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "meridova://chart/1", "", "ftp://x/y"})
    EXPECT_FALSE(launcher->open(QUrl(refused))) << refused;
}

TEST_F(NativePluginsTest, SavingReplacesTheWholeFileOrKeepsTheOldOneAndSaysWhy) {
  QTemporaryDir dir;
  const QString path = dir.filePath("export.aaf");
  auto save = registry.plugin<TFileSavePlugin>();
  save->save(path, "#A93:old\n");
  save->save(path, "#A93:new\n");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Appending would give both lines here, so equality shows that the second save replaced the
  // first.
  EXPECT_EQ(file.readAll(), "#A93:new\n");
  // The parent directory does not exist: save must report that by throwing, not create the
  // directory.
  EXPECT_THROW(save->save(dir.filePath("missing/export.aaf"), "x"), std::runtime_error);
}

TEST_F(NativePluginsTest, TheLocalTimeZoneIsAmongTheListedOnesAndUpdatesNeedAnUpdater) {
  auto zones = registry.plugin<TTimeZonePlugin>();
  EXPECT_TRUE(zones->timeZones().contains(zones->localTimeZone())) << zones->localTimeZone().toStdString();
  // The error may be thrown by the call or be stored in the future, where waitForFinished rethrows
  // it; either way satisfies the check.
  EXPECT_THROW(registry.plugin<TAutoUpdatePlugin>()->checkForUpdates().waitForFinished(), std::runtime_error);
}

// ---- The application's calls go through the program's registered plug-ins

// Plug-ins that write down what they were asked.
struct TRecordingDialogs : TFileDialogPlugin {
  explicit TRecordingDialogs(QStringList& calls) : calls(calls) {}
  QFuture<QStringList> chooseFilesToOpen(QWidget*, const QString& filter) override {
    calls << "open " + filter;
    return QtFuture::makeReadyFuture(QStringList{"/tmp/a.aaf"});
  }
  QFuture<std::optional<QString>> chooseSaveLocation(QWidget*, const QString& name, const QString& filter) override {
    calls << "save " + name + " " + filter;
    // An empty optional is the answer for no location chosen, so the caller has to pass it on as
    // no result.
    return QtFuture::makeReadyFuture(std::optional<QString>());
  }
  QStringList& calls;
};

struct TRecordingLauncher : TUrlLauncherPlugin {
  explicit TRecordingLauncher(QStringList& calls) : calls(calls) {}
  bool open(const QUrl& url) override {
    calls << "launch " + url.toString();
    // Reports success without opening anything, so a true result at the caller means the address
    // got this far.
    return true;
  }
  QStringList& calls;
};

struct TGivenStore : TSecureStoragePlugin {
  explicit TGivenStore(QStringList& calls) : calls(calls) {}
  QFuture<std::shared_ptr<TSecureStore>> open() override {
    calls << "secure store";
    // Hands out whatever the store holds at the time of the call. It starts as null, so a test
    // sets it before the storage is initialised.
    return QtFuture::makeReadyFuture(store);
  }
  QStringList& calls;
  std::shared_ptr<TSecureStore> store;
};

struct TRecordingUpdates : TAutoUpdatePlugin {
  explicit TRecordingUpdates(QStringList& calls) : calls(calls) {}
  QFuture<std::optional<TDesktopUpdate>> checkForUpdates() override {
    // Finds no update and writes nothing down; only showPackage leaves an entry in the list.
    return QtFuture::makeReadyFuture(std::optional<TDesktopUpdate>());
  }
  bool showPackage(const TDesktopUpdate& update) override {
    calls << "show " + update.packagePath;
    return true;
  }
  QStringList& calls;
};

// Puts the recording plug-ins into the program-wide registry, where the application's own
// functions look them up, and takes them out again after each test.
class ThroughThePlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    nativePlugins().registrarFor("file_dialogs").addPlugin(std::make_shared<TRecordingDialogs>(calls));
    nativePlugins().registrarFor("url_launcher").addPlugin(std::make_shared<TRecordingLauncher>(calls));
    nativePlugins().registrarFor("secure_storage").addPlugin(secure);
    nativePlugins().registrarFor("auto_update").addPlugin(std::make_shared<TRecordingUpdates>(calls));
  }
  void TearDown() override {
    // The registry outlives the fixture while the plug-ins refer to its list of calls. Left
    // registered, they would write into a destroyed list when a later test used them.
    for (const char* name : {"file_dialogs", "url_launcher", "secure_storage", "auto_update"}) nativePlugins().registrarFor(name).addPlugin(nullptr);
  }
  // Declared before the store plug-in, whose initialiser takes a reference to it.
  QStringList calls;
  std::shared_ptr<TGivenStore> secure = std::make_shared<TGivenStore>(calls);
};

TEST_F(ThroughThePlugins, FileDialogsLinksAndTheSecureStoreAskThePlugins) {
  // The name and extension pair reaches the plug-in as one filter string: "AAF files" and "aaf"
  // become "AAF files (*.aaf)".
  EXPECT_EQ(waitFor(TFileDialogs::openFiles()(nullptr, {"AAF files", "aaf"})).result(), QStringList{"/tmp/a.aaf"});
  EXPECT_EQ(waitFor(TFileDialogs::saveFile()(nullptr, "Ada.pdf", {"PDF", "pdf"})).result(), std::nullopt);
  EXPECT_TRUE(launchExternalURL(QUrl("https://meridova.example/help")));
  // An address that is no web page never reaches the plug-in.
  EXPECT_FALSE(launchExternalURL(QUrl("file:///bin/sh")));

  QTemporaryDir dir;
  // Set before initialize(), which opens the store through the plug-in; the name compared below
  // shows that the storage took this very store.
  secure->store = std::make_shared<TFileSecureStore>(dir.filePath("secrets.json"));
  TSecureStorageDataSource storage;
  waitFor(storage.initialize()).waitForFinished();
  EXPECT_EQ(storage.storeName(), secure->store->name());
  EXPECT_EQ(calls, QStringList({"open AAF files (*.aaf)", "save Ada.pdf PDF (*.pdf)",
                                         "launch https://meridova.example/help", "secure store"}));

  // The update dialog's button shows the downloaded package through the updater's plug-in.
  calls.clear();
  // Another test in the same process may have installed a design already. One is made only if none
  // is there, and only that one is removed afterwards.
  const bool ownDesign = !hasDesign();
  if (ownDesign) {
    auto design = std::make_shared<TDesign>();
    setGlobalDesign(design);
    design->initialize();
  }
  {
    // The inner block destroys the dialog before the design it was built under is taken away.
    TDesktopUpdateReadyDialog ready({2, "2.0", "/tmp/updates/Meridova-2.0.AppImage"});
    qobject_cast<QAbstractButton*>(ready.confirmButton())->click();
  }
  if (ownDesign) setGlobalDesign(nullptr);
  EXPECT_EQ(calls, QStringList{"show /tmp/updates/Meridova-2.0.AppImage"});

  // A plug-in without a store fails the start of the secure storage instead of leaving it without one.
  secure->store = nullptr;
  // A fresh data source, because the first one has already been initialised with a store.
  TSecureStorageDataSource none;
  EXPECT_THROW(waitFor(none.initialize()).waitForFinished(), std::runtime_error);
}

}  // namespace
