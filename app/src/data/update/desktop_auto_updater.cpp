/*
 * Finds, downloads and verifies newer builds of the application. A timer tick or a user's request
 * leads to one feed read; the feed's items are parsed, the highest build above the running one is
 * picked, and its package is fetched, checked and saved before updateReady is emitted. The feed
 * address must be set before a check can succeed, so the notifier sets it first and starts the
 * schedule afterwards. Failures travel as exceptions inside the futures, and the notifier turns
 * them into an outcome for the caller. The running check and the last offered update are kept as
 * shared state, so that calls can join a check and a saved package is not downloaded twice.
 */
#include "data/update/desktop_auto_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <stdexcept>

#include "core/config/backend_address.h"
#include "core/providers/core_providers.h"
#include "core/utils/app_paths.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"
#include "data/update/update_package.h"

namespace {

// Compared with the namespace URI the reader resolves, so the prefix a feed chooses for these
// elements does not matter.
const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
constexpr int kFeedTimeoutMs = 30 * 1000;
// Both limits go to setTransferTimeout, which aborts when no bytes move for that long; a slow but
// steady download may take longer in total.
constexpr int kPackageTimeoutMs = 10 * 60 * 1000;

// Keeps "not a number" apart from 0: " 412 " gives 412, while "4.1.2" and an empty text give
// nothing.
std::optional<qint64> wholeNumber(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

bool isWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The package's own name, reduced to characters that are safe in a file name.
QString packageFileName(const TAppcastItem& item) {
  // A space or a plus sign becomes an underscore: "App 2.1+5.dmg" is saved as "App_2.1_5.dmg".
  QString name = item.url.fileName();
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  // An address ending in a slash has no file name, and a leading dot would make a hidden file or
  // even "..", so both fall back to a name built from the build number.
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("meridova-update-%1").arg(item.build);
  return name;
}

void logCheckFailure(const std::exception_ptr& error) {
  logger().app().w(QStringLiteral("Auto-updater check failed: ") + errorText(error));
}

}  // namespace

QList<TAppcastItem> parseAppcast(const QByteArray& xml) {
  QList<TAppcastItem> items;
  QXmlStreamReader reader(xml);
  // Holds a value only between an item's start and end tags, so matching elements elsewhere in the
  // feed are ignored.
  std::optional<TAppcastItem> item;
  std::optional<qint64> itemBuild;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const QStringView name = reader.name();
      const bool sparkle = reader.namespaceUri() == kSparkleNamespace;
      if (name == QLatin1String("item")) {
        item = TAppcastItem{};
        itemBuild.reset();
      } else if (item && sparkle && name == QLatin1String("version")) {
        // The build may come from this element or from the enclosure's attribute; when both hold a
        // number, the one read last counts.
        itemBuild = wholeNumber(reader.readElementText());
      } else if (item && sparkle && name == QLatin1String("shortVersionString")) {
        item->version = reader.readElementText().trimmed();
      } else if (item && name == QLatin1String("enclosure")) {
        const QXmlStreamAttributes attributes = reader.attributes();
        item->url = QUrl(attributes.value(QLatin1String("url")).toString().trimmed());
        item->signature = attributes.value(kSparkleNamespace, QLatin1String("edSignature")).toLatin1();
        // Without a readable length the default of -1 stays, which accept takes as "not given".
        if (const auto length = wholeNumber(attributes.value(QLatin1String("length")).toString())) item->length = *length;
        if (const auto build = wholeNumber(attributes.value(kSparkleNamespace, QLatin1String("version")).toString()))
          itemBuild = build;
        const QString version = attributes.value(kSparkleNamespace, QLatin1String("shortVersionString")).toString();
        // The item's own element wins over this attribute in either order: read earlier it is kept
        // here, read later it overwrites this value.
        if (item->version.isEmpty()) item->version = version.trimmed();
      }
    } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && item) {
      if (itemBuild && item->url.isValid() && !item->url.isEmpty()) {
        item->build = *itemBuild;
        // An item without a version text still needs something to show, so build 412 is shown as
        // "412".
        if (item->version.isEmpty()) item->version = QString::number(item->build);
        items.append(*item);
      }
      item.reset();
    }
  }
  // Reading also stops at an error, so this test must follow the loop; a feed cut off halfway is
  // refused as a whole, even if complete items were read before the break.
  if (reader.hasError()) throw failure(QStringLiteral("The update feed is not readable: ") + reader.errorString());
  return items;
}

std::optional<TAppcastItem> newestAppcastItem(const QList<TAppcastItem>& items, qint64 runningBuild) {
  std::optional<TAppcastItem> newest;
  for (const TAppcastItem& item : items) {
    // Both comparisons are strict: with build 40 running and builds 40, 43 and 43 listed, the
    // first 43 is taken, and with 40 alone there is nothing to offer.
    if (item.build > runningBuild && (!newest || item.build > newest->build)) newest = item;
  }
  return newest;
}

TDesktopUpdatePlugin::TDesktopUpdatePlugin(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(std::make_unique<QNetworkAccessManager>()) {
  connect(&m_schedule, &QTimer::timeout, this, [this] {
    // After the first check soon after start, one per interval.
    if (m_schedule.interval() != m_intervalMs) m_schedule.setInterval(m_intervalMs);
    // Passing false keeps the schedule from announcing the same saved package at each interval.
    // Nobody waits for this future, so its error is logged here.
    continueWhileAlive(runCheck(false), this, [](QFuture<std::optional<TDesktopUpdate>> done) {
      if (const std::exception_ptr error = errorOf(done)) logCheckFailure(error);
    });
  });
}

TDesktopUpdatePlugin::~TDesktopUpdatePlugin() = default;

QFuture<void> TDesktopUpdatePlugin::setFeedURL(const QUrl& feed) {
  // A refused address leaves the earlier feed in place.
  if (!isWebAddress(feed)) return failedFuture<void>(failure(QStringLiteral("The feed address is not an http(s) address: ") + feed.toString()));
  m_feed = feed;
  return readyFuture();
}

QFuture<void> TDesktopUpdatePlugin::setScheduledCheckInterval(int seconds) {
  if (seconds <= 0) return failedFuture<void>(failure(QStringLiteral("The check interval must be positive")));
  m_intervalMs = seconds * 1000;
  // Starts with the shorter of the two times: for 3600 seconds and the default delay the first
  // tick comes after 60000 ms, and the timeout handler then changes the interval to 3600000 ms.
  // Calling this again restarts the timer with the short delay.
  m_schedule.start(std::min(m_options.firstCheckDelayMs, m_intervalMs));
  return readyFuture();
}

QFuture<std::optional<TDesktopUpdate>> TDesktopUpdatePlugin::checkForUpdates() { return runCheck(true); }

QFuture<std::optional<TDesktopUpdate>> TDesktopUpdatePlugin::runCheck(bool announceAgain) {
  // One check at a time: later callers share the running future, so two downloads cannot write the
  // same package side by side.
  if (m_running && !m_running->isFinished()) return *m_running;
  if (!isWebAddress(m_feed)) return failedFuture<std::optional<TDesktopUpdate>>(failure(QStringLiteral("No update feed is set")));
  QFuture<std::optional<TDesktopUpdate>> check = continueWhileAlive(
      fetch(m_feed, kFeedTimeoutMs, false), this, [this, announceAgain](const QByteArray& feed) -> QFuture<std::optional<TDesktopUpdate>> {
        // Without a running build there is nothing to compare with. The feed has been fetched by
        // now, so an unreachable or absent feed is still reported as an error.
        if (!m_options.runningBuild) return readyFuture(std::optional<TDesktopUpdate>());
        const std::optional<TAppcastItem> newest = newestAppcastItem(parseAppcast(feed), *m_options.runningBuild);
        if (!newest) return readyFuture(std::optional<TDesktopUpdate>());
        // The saved package is reused while its file exists; if the file was removed, the build is
        // downloaded and verified again.
        if (m_offered && m_offered->build == newest->build && QFileInfo::exists(m_offered->packagePath)) {
          if (announceAgain) emit updateReady(*m_offered);
          return readyFuture(m_offered);
        }
        // Tested before the download starts; fetch tests the address again where redirects have
        // ended.
        if (!isAllowedUpdateSource(newest->url, m_options.backend))
          throw failure(QStringLiteral("The update package's source is not allowed: ") + newest->url.toString());
        // Copied because the continuation below runs after this function's locals are gone.
        const TAppcastItem item = *newest;
        return continueWhileAlive(fetch(item.url, kPackageTimeoutMs, true), this,
                                  [this, item](const QByteArray& package) { return accept(item, package); });
      }).unwrap();
  // Kept after it finishes too; the isFinished test above makes the next call start afresh.
  m_running = check;
  return check;
}

// The order matters: length and signature are checked on the bytes in memory, so a package that
// fails either is never written to the download folder. A throw leaves the earlier offer
// unchanged.
std::optional<TDesktopUpdate> TDesktopUpdatePlugin::accept(const TAppcastItem& item, const QByteArray& package) {
  // A length of -1 skips this test. With 1000 given and 990 received the error reads "990 of 1000
  // bytes".
  if (item.length >= 0 && package.size() != item.length)
    throw failure(QStringLiteral("The update package is incomplete: %1 of %2 bytes").arg(package.size()).arg(item.length));
  if (!verifyUpdatePackage(package, item.signature, m_options.publicKey))
    throw failure(QStringLiteral("The update package's signature does not verify: ") + item.url.toString());
  if (!QDir().mkpath(m_options.downloadDir)) throw failure(QStringLiteral("The download folder cannot be made: ") + m_options.downloadDir);
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // no half package under the final name.
  QSaveFile file(QDir(m_options.downloadDir).filePath(packageFileName(item)));
  if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit())
    throw failure(QStringLiteral("The update package cannot be saved: ") + file.errorString());
  // Set after the commit, so an offer's path names a file that was completely written.
  m_offered = TDesktopUpdate{item.build, item.version, QFileInfo(file.fileName()).absoluteFilePath()};
  logger().app().i(QStringLiteral("Auto-updater: version %1 (build %2) is ready").arg(item.version).arg(item.build));
  emit updateReady(*m_offered);
  return m_offered;
}

QFuture<QByteArray> TDesktopUpdatePlugin::fetch(const QUrl& url, int timeoutMs, bool checkSource) {
  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs);
  // Redirects are followed only to addresses as safe as the first; a package's last address is checked again.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // Shared because QPromise cannot be copied and must live until the reply finishes, long after
  // this function has returned.
  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  QNetworkReply* reply = m_network->get(request);
  // The handler's context is the reply, so it takes a copy of the address and reads nothing from
  // this object.
  const QUrl backend = m_options.backend;
  connect(reply, &QNetworkReply::finished, reply, [reply, promise, checkSource, backend] {
    // The reply is still emitting its signal here, so it must not be deleted directly.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Anything but 200 is a failure, other success codes included; without an HTTP answer the
    // status is 0.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
      const QString text = QStringLiteral("%1 answered %2: %3").arg(reply->url().toString()).arg(status).arg(reply->errorString());
      // A 404 has its own type for the feed alone, which the notifier reports as notSetUp; a
      // package answering 404 is an ordinary failure.
      if (!checkSource && status == 404)
        promise->setException(std::make_exception_ptr(TUpdateFeedMissing(text.toStdString())));
      else
        promise->setException(std::make_exception_ptr(failure(text)));
    } else if (checkSource && !isAllowedUpdateSource(reply->url(), backend)) {
      promise->setException(std::make_exception_ptr(
          failure(QStringLiteral("The update package's source is not allowed: ") + reply->url().toString())));
    } else {
      promise->addResult(reply->readAll());
    }
    // Needed after a result and after an exception alike, since waiting continuations run once the
    // future is finished.
    promise->finish();
  });
  return promise->future();
}

TDesktopAutoUpdaterNotifier::TDesktopAutoUpdaterNotifier(std::shared_ptr<TDesktopUpdatePlugin> plugin,
                                                         const QString& backendAddress, QObject* parent)
    : TNotifier(TDesktopAutoUpdaterState{true, desktopUpdateFeedUrl(backendAddress).toString()}, parent),
      m_plugin(std::move(plugin)) {
  QTimer::singleShot(0, this, &TDesktopAutoUpdaterNotifier::initializeAsync);
}

void TDesktopAutoUpdaterNotifier::initializeAsync() {
  const QString feed = state().feedUrl;
  const QFuture<void> steps = continueWhileAlive(m_plugin->setFeedURL(QUrl(feed)), this, [this] {
    return m_plugin->setScheduledCheckInterval(kCheckIntervalSeconds);
  }).unwrap();
  // Takes the future rather than its value, so that a failed step arrives here and can be logged.
  continueWhileAlive(steps, this, [this, feed](QFuture<void> done) {
    if (const std::exception_ptr error = errorOf(done)) {
      logger().app().w(QStringLiteral("Auto-updater init failed: ") + errorText(error));
      return;
    }
    m_initialized = true;
    logger().app().i(QStringLiteral("Auto-updater initialized: feed=%1, interval=%2s").arg(feed).arg(kCheckIntervalSeconds));
  });
}

QFuture<TUpdateCheckOutcome> TDesktopAutoUpdaterNotifier::checkForUpdates() {
  if (!m_initialized) return readyFuture(TUpdateCheckOutcome::notSetUp);
  return continueWhileAlive(m_plugin->checkForUpdates(), this, [](QFuture<std::optional<TDesktopUpdate>> done) {
    if (const std::exception_ptr error = errorOf(done)) {
      logCheckFailure(error);
      // Rethrown because the exception's type, hidden inside the pointer, decides between a
      // missing feed and a failed check.
      try {
        std::rethrow_exception(error);
      } catch (const TUpdateFeedMissing&) {
        return TUpdateCheckOutcome::notSetUp;
      } catch (...) {
        return TUpdateCheckOutcome::failed;
      }
    }
    // An empty result also comes from an application whose own build number is unknown, so
    // upToDate covers that case.
    return done.result() ? TUpdateCheckOutcome::offered : TUpdateCheckOutcome::upToDate;
  });
}

const TProvider<TDesktopAutoUpdaterNotifier> desktopAutoUpdaterProvider{
    "desktopAutoUpdaterProvider", [](TServiceContainer& c) {
      const QUrl backend = backendUrl();
      // A build number that is not whole leaves runningBuild empty, and then nothing is offered.
      // The first check's delay keeps its default.
      TDesktopUpdatePlugin::Options options{
          .runningBuild = wholeNumber(c.read(packageInfoProvider).buildNumber()),
          .backend = backend,
          .publicKey = builtInUpdatePublicKey(),
          .downloadDir = QDir(TAppPaths::supportDir()).filePath(QStringLiteral("updates")),
      };
      return std::make_shared<TDesktopAutoUpdaterNotifier>(std::make_shared<TDesktopUpdatePlugin>(options),
                                                           backend.toString());
    }};
