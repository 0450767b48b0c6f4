// The plug-ins the start registers: every kind in its order, and what this system's plug-ins do.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include "shell/native_plugins/native_plugins.h"

namespace {

class NativePluginsTest : public ::testing::Test {
 protected:
  void SetUp() override { registerNativePlugins(registry, {}); }
  TPluginRegistry registry;
};

TEST_F(NativePluginsTest, EveryKindIsRequestedInOrderAndAllButCrashReportingRegister) {
  const QStringList order{"links",          "auto_update", "connectivity",    "file_save",
                          "file_dialogs",   "secure_storage", "time_zones",   "printing",
                          "crash_reporting", "share",       "content_uris",    "url_launcher"};
  EXPECT_EQ(registry.requested(), order);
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
  EXPECT_EQ(data->text(), "Chart of Ada\n/tmp/ada.aaf");
  EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile("/tmp/ada.aaf")});
}

TEST_F(NativePluginsTest, ContentLinksAreRefusedWithAReasonAndOnlyWebAndMailAddressesOpen) {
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
  EXPECT_EQ(file.readAll(), "#A93:new\n");
  EXPECT_THROW(save->save(dir.filePath("missing/export.aaf"), "x"), std::runtime_error);
}

TEST_F(NativePluginsTest, TheLocalTimeZoneIsAmongTheListedOnesAndUpdatesNeedAnUpdater) {
  auto zones = registry.plugin<TTimeZonePlugin>();
  EXPECT_TRUE(zones->timeZones().contains(zones->localTimeZone())) << zones->localTimeZone().toStdString();
  EXPECT_THROW(registry.plugin<TAutoUpdatePlugin>()->checkForUpdates().waitForFinished(), std::runtime_error);
  EXPECT_EQ(registry.plugin<TSecureStoragePlugin>()->store(), nullptr);
}

}  // namespace
