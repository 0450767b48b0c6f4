// The desktop auto-updater: reading the appcast, and a check against the backend stand-in's public storage
// that offers a package only from an allowed source and only when its signature verifies.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/utils/async.h"
#include "data/update/desktop_auto_updater.h"
#include "shell/ui/update/update.pages.h"
#include "support/backend_process.h"
#include "support/signing_keys.h"
#include "support/test_support.h"

namespace {

// An item with the raw signature in Base64.
QByteArray appcastItem(qint64 build, const QString& url, const QByteArray& signature, qint64 length = -1) {
  // The build number serves for both versions: 120 gives the version 120 and the short version
  // 1.120.
  QByteArray item = "<item><title>Build " + QByteArray::number(build) + "</title><sparkle:version>" +
                    QByteArray::number(build) + "</sparkle:version><sparkle:shortVersionString>1." +
                    QByteArray::number(build) + "</sparkle:shortVersionString><enclosure url=\"" + url.toUtf8() + "\"";
  // An empty signature leaves the attribute out altogether, which is what the unsigned case needs.
  if (!signature.isEmpty()) item += " sparkle:edSignature=\"" + signature.toBase64() + "\"";
  // The default of -1 leaves the length out, so that a feed can also be tried without an announced
  // size; 0 would be written.
  if (length >= 0) item += " length=\"" + QByteArray::number(length) + "\"";
  return item + " type=\"application/octet-stream\"/></item>";
}

// The items use the sparkle prefix, so they become well-formed only inside this element, which
// declares its namespace.
QByteArray appcast(const QByteArray& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
         "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Meridova</title>" +
         items + "</channel></rss>";
}

TEST(DesktopUpdateFeed, ReadsTheReleasesAndPicksTheNewest) {
  const QByteArray feed = appcast(
      appcastItem(120, "https://example.com/meridova-120.deb", "sig", 42) +
      // the build as an attribute of the enclosure
      "<item><enclosure url=\"https://example.com/b.deb\" sparkle:version=\"130\" sparkle:shortVersionString=\"1.3\"/></item>"
      // left out: no whole build number, no enclosure
      "<item><sparkle:version>1.4-beta</sparkle:version><enclosure url=\"https://example.com/c.deb\"/></item>"
      "<item><sparkle:version>140</sparkle:version></item>");
  const QList<TAppcastItem> items = parseAppcast(feed);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].build, 120);
  EXPECT_EQ(items[0].version, "1.120");
  EXPECT_EQ(items[0].url, QUrl("https://example.com/meridova-120.deb"));
  // The Base64 form of "sig": the parser hands the signature on as it stands in the feed and does
  // not decode it.
  EXPECT_EQ(items[0].signature, "c2ln");
  EXPECT_EQ(items[0].length, 42);
  EXPECT_EQ(items[1].build, 130);
  EXPECT_EQ(items[1].version, "1.3");

  // The newest item must be strictly above the given build: 130 is found from 100 and from 129,
  // but not from 130 itself.
  EXPECT_EQ(newestAppcastItem(items, 100)->build, 130);
  EXPECT_EQ(newestAppcastItem(items, 129)->build, 130);
  EXPECT_FALSE(newestAppcastItem(items, 130));
  // Broken XML throws while a well-formed feed without items gives an empty list, so a caller can
  // tell a failure from having no releases.
  EXPECT_THROW(parseAppcast("<rss><channel><item>"), std::exception);
  EXPECT_TRUE(parseAppcast(appcast({})).isEmpty());
}

class DesktopUpdater : public WithBackend<::testing::Test> {
 protected:
  const QString kFeedPath = "/storage/v1/object/public/meridova_public/downloads/appcast-windows.xml";

  // Writes straight into the backend's data directory, from where storageUrl with the same name
  // addresses the file. Opening for writing truncates, so publishing a name again replaces its
  // content, and the file is flushed and closed when it goes out of scope.
  void publish(const QString& name, const QByteArray& content) const {
    const QDir downloads(backend->dataDir() + "/storage/meridova_public/downloads");
    ASSERT_TRUE(QDir().mkpath(downloads.path()));
    QFile file(downloads.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QString storageUrl(const QString& name) const {
    return backend->url().toString() + "/storage/v1/object/public/meridova_public/downloads/" + name;
  }
  // The running build defaults to 100, which makes 101 an update and 100 none. The feed is set and
  // awaited here, so the returned plugin can be checked at once.
  std::shared_ptr<TDesktopUpdatePlugin> plugin(const QString& downloadDir, qint64 build = 100) const {
    auto made = std::make_shared<TDesktopUpdatePlugin>(TDesktopUpdatePlugin::Options{
        .runningBuild = build, .backend = backend->url(), .publicKey = keys.publicKey, .downloadDir = downloadDir});
    await(made->setFeedURL(backend->url().toString() + kFeedPath));
    return made;
  }

  // The plugin is given the public half of the first pair; the second signs correctly too, but
  // with a key that the plugin does not know.
  TSigningKeys keys, other;
  QTemporaryDir downloads;
};

TEST_F(DesktopUpdater, OffersOnlyASignedPackageFromAnAllowedSource) {
  const QByteArray package = QByteArray("meridova package ") + QByteArray(200000, 'p');
  QByteArray tampered = package;
  // One byte changes and the size stays the same, so the signature has to reveal it, not the
  // length.
  tampered[5000] = 'q';
  publish("meridova-101.deb", package);
  publish("tampered.deb", tampered);
  struct Case {
    const char* name;
    QByteArray feed;
    bool offered;
  };
  // Each refused package differs from the accepted one in a single respect. In "shorter than
  // announced", for instance, the source and the signature are right and the length is one byte
  // too many. In "newest of several", build 99 lies below the running build, so its missing file
  // and meaningless signature do not matter.
  const Case cases[] = {
      {"signed by the release key", appcast(appcastItem(101, storageUrl("meridova-101.deb"), keys.sign(package), package.size())), true},
      {"newest of several", appcast(appcastItem(99, storageUrl("old.deb"), "x") +
                                    appcastItem(101, storageUrl("meridova-101.deb"), keys.sign(package))), true},
      {"tampered", appcast(appcastItem(101, storageUrl("tampered.deb"), keys.sign(package))), false},
      {"unsigned", appcast(appcastItem(101, storageUrl("meridova-101.deb"), {})), false},
      {"another key", appcast(appcastItem(101, storageUrl("meridova-101.deb"), other.sign(package))), false},
      {"shorter than announced", appcast(appcastItem(101, storageUrl("meridova-101.deb"), keys.sign(package), package.size() + 1)), false},
      {"plain http elsewhere", appcast(appcastItem(101, "http://127.0.0.2:9/meridova-101.deb", keys.sign(package))), false},
      {"missing on the backend", appcast(appcastItem(101, storageUrl("gone.deb"), keys.sign(package))), false},
      {"nothing newer", appcast(appcastItem(100, storageUrl("meridova-101.deb"), keys.sign(package))), false},
      {"not a feed", "<rss><channel><item>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish("appcast-windows.xml", c.feed);
    // A directory for each case, so that a package saved by an accepted case cannot be mistaken
    // for a leftover of a refused one.
    QTemporaryDir dir;
    const auto updater = plugin(dir.path() + "/updates");
    int ready = 0;
    QObject::connect(updater.get(), &TDesktopUpdatePlugin::updateReady, updater.get(), [&ready] { ++ready; });
    QFuture<std::optional<TDesktopUpdate>> check = waitFor(updater->checkForUpdates());
    // A refusal may come as a failed future or as an empty result. The error is looked at first
    // because result() would throw it again.
    const bool failed = errorOf(check) != nullptr;
    const std::optional<TDesktopUpdate> update = failed ? std::nullopt : check.result();
    EXPECT_EQ(update.has_value(), c.offered);
    EXPECT_EQ(ready, c.offered ? 1 : 0);
    if (c.offered) {
      EXPECT_EQ(update->build, 101);
      EXPECT_EQ(update->version, "1.101");
      QFile saved(update->packagePath);
      ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
      EXPECT_EQ(saved.readAll(), package);
      EXPECT_EQ(QFileInfo(update->packagePath).absolutePath(), QDir(dir.path() + "/updates").absolutePath());
      // The target is the folder that holds the package, not the package itself.
      EXPECT_EQ(desktopUpdateInstallTarget(*update), QUrl::fromLocalFile(QFileInfo(update->packagePath).absolutePath()));
    } else {
      // Nothing refused is left on disk.
      EXPECT_TRUE(QDir(dir.path() + "/updates").isEmpty());
    }
  }
}

TEST_F(DesktopUpdater, StateHolderStartsTheScheduleAndChecksOnDemand) {
  const QByteArray package = "a small package";
  publish("meridova-101.deb", package);
  publish("appcast-windows.xml", appcast(appcastItem(101, storageUrl("meridova-101.deb"), keys.sign(package))));
  TLogCapture log;
  // Built without the fixture's helper, which would set the feed; here the notifier has to do that
  // itself.
  auto updater = std::make_shared<TDesktopUpdatePlugin>(TDesktopUpdatePlugin::Options{
      .runningBuild = 100, .backend = backend->url(), .publicKey = keys.publicKey, .downloadDir = downloads.path()});
  // The trailing slash must not double: the feed's path begins with one, and the address expected
  // below has just one between them.
  TDesktopAutoUpdaterNotifier notifier(updater, backend->url().toString() + "/");
  EXPECT_TRUE(notifier.state().enabled);
  EXPECT_EQ(notifier.state().feedUrl, backend->url().toString() + kFeedPath);

  // Before the initialisation has run, a check does nothing.
  EXPECT_EQ(await(notifier.checkForUpdates()), TUpdateCheckOutcome::notSetUp);
  EXPECT_FALSE(notifier.isInitialized());
  // Nothing is offered although a correctly signed build 101 is already published, so the check
  // really was passed over.
  EXPECT_FALSE(updater->offered());
  EXPECT_FALSE(log.contains("Auto-updater check failed"));

  ASSERT_TRUE(waitUntil([&] { return notifier.isInitialized(); }));
  EXPECT_TRUE(updater->isScheduled());
  EXPECT_EQ(updater->feedURL().toString(), notifier.state().feedUrl);
  EXPECT_TRUE(log.contains("Auto-updater initialized: feed=" + notifier.state().feedUrl + ", interval=3600s"));

  EXPECT_EQ(await(notifier.checkForUpdates()), TUpdateCheckOutcome::offered);
  ASSERT_TRUE(updater->offered());
  EXPECT_EQ(updater->offered()->build, 101);
  // A feed that does not exist in the storage counts as not set up, unlike one that exists but
  // cannot be read, which counts as failed below.
  updater->setFeedURL(QUrl(QString(notifier.state().feedUrl).replace("appcast-windows.xml", "appcast-none.xml")));
  EXPECT_EQ(await(notifier.checkForUpdates()), TUpdateCheckOutcome::notSetUp);
  // Back to the published feed, otherwise the broken content below would never be fetched.
  updater->setFeedURL(QUrl(notifier.state().feedUrl));

  // A failed check is logged, and the caller is told.
  publish("appcast-windows.xml", "<rss>");
  EXPECT_EQ(await(notifier.checkForUpdates()), TUpdateCheckOutcome::failed);
  EXPECT_TRUE(log.contains("Auto-updater check failed: "));
}

TEST(DesktopUpdaterStart, AFailedInitialisationLeavesChecksIgnored) {
  TLogCapture log;
  QTemporaryDir dir;
  auto updater = std::make_shared<TDesktopUpdatePlugin>(TDesktopUpdatePlugin::Options{.downloadDir = dir.path()});
  TDesktopAutoUpdaterNotifier notifier(updater, "not an address");
  // Waits for the logged failure first; before that, an uninitialised notifier would only mean
  // that the start had not run yet.
  ASSERT_TRUE(waitUntil([&] { return log.contains("Auto-updater init failed: "); }));
  EXPECT_FALSE(notifier.isInitialized());
  EXPECT_FALSE(updater->isScheduled());
  await(notifier.checkForUpdates());
  EXPECT_FALSE(log.contains("Auto-updater check failed"));
}

}  // namespace
