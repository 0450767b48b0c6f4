// The desktop auto-updater: our auto-update plug-in reads the appcast feed in the backend's public storage on a
// schedule or on demand, downloads a newer package only from the backend or over https, and offers it only when
// its signature verifies against the release key. The state holder points the plug-in at the feed.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class QNetworkAccessManager;

// One release of the feed (a Sparkle appcast item).
struct TAppcastItem {
  qint64 build = 0;     // sparkle:version, the build number
  QString version;      // sparkle:shortVersionString, for people
  QUrl url;             // the enclosure
  QByteArray signature; // sparkle:edSignature, Base64
  qint64 length = -1;   // the enclosure's length, when given
};

// The items of an appcast; items without a whole build number or an enclosure address are left out.
// Throws on a document that is not XML.
QList<TAppcastItem> parseAppcast(const QByteArray& xml);
// The item with the highest build above the running one.
std::optional<TAppcastItem> newestAppcastItem(const QList<TAppcastItem>& items, qint64 runningBuild);

// What a check asked for by the user found: a package offered, nothing newer, no feed set up at the backend
// (or none asked for: the updater did not start), or a feed that could not be read.
enum class TUpdateCheckOutcome { offered, upToDate, notSetUp, failed };

// The feed's address answered that there is no feed.
struct TUpdateFeedMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A package downloaded and verified, ready to install.
struct TDesktopUpdate {
  qint64 build = 0;
  QString version;
  QString packagePath;
  bool operator==(const TDesktopUpdate&) const = default;
};

class TDesktopUpdatePlugin : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::optional<qint64> runningBuild;  // none: nothing is offered
    QUrl backend;                        // packages from here may come over plain http
    QByteArray publicKey;                // the release key
    QString downloadDir;
    int firstCheckDelayMs = 60 * 1000;   // the first scheduled check, after start
  };
  explicit TDesktopUpdatePlugin(Options options, QObject* parent = nullptr);
  ~TDesktopUpdatePlugin() override;

  // Fails for an address that is not http(s) with a host.
  QFuture<void> setFeedURL(const QUrl& feed);
  // Fails for an interval that is not positive. Starts the schedule.
  QFuture<void> setScheduledCheckInterval(int seconds);
  // Reads the feed now; completes with the update it offers, if any. A check already under way is joined.
  QFuture<std::optional<TDesktopUpdate>> checkForUpdates();

  QUrl feedURL() const { return m_feed; }
  bool isScheduled() const { return m_schedule.isActive(); }
  const std::optional<TDesktopUpdate>& offered() const { return m_offered; }

 signals:
  // A verified package: on every check that finds one asked for on demand, once per build on the schedule.
  void updateReady(const TDesktopUpdate& update);

 private:
  QFuture<std::optional<TDesktopUpdate>> runCheck(bool announceAgain);
  QFuture<QByteArray> fetch(const QUrl& url, int timeoutMs, bool checkSource);
  std::optional<TDesktopUpdate> accept(const TAppcastItem& item, const QByteArray& package);

  Options m_options;
  QUrl m_feed;
  QTimer m_schedule;
  int m_intervalMs = 0;
  std::unique_ptr<QNetworkAccessManager> m_network;
  std::optional<QFuture<std::optional<TDesktopUpdate>>> m_running;
  std::optional<TDesktopUpdate> m_offered;
};

struct TDesktopAutoUpdaterState {
  bool enabled = true;
  QString feedUrl;
  bool operator==(const TDesktopAutoUpdaterState&) const = default;
};

class TDesktopAutoUpdaterNotifier : public TNotifier<TDesktopAutoUpdaterState> {
  Q_OBJECT
 public:
  static constexpr int kCheckIntervalSeconds = 3600;

  // Computes the feed address and starts the initialisation on the next turn of the event loop.
  TDesktopAutoUpdaterNotifier(std::shared_ptr<TDesktopUpdatePlugin> plugin, const QString& backendAddress,
                              QObject* parent = nullptr);

  // Asks the plug-in to check now once it is initialised; before that, and after a failed initialisation,
  // answers notSetUp. A failed check is logged; its outcome lets the caller say so.
  QFuture<TUpdateCheckOutcome> checkForUpdates();

  bool isInitialized() const { return m_initialized; }
  TDesktopUpdatePlugin& plugin() const { return *m_plugin; }

 private:
  void initializeAsync();

  std::shared_ptr<TDesktopUpdatePlugin> m_plugin;
  bool m_initialized = false;
};

extern const TProvider<TDesktopAutoUpdaterNotifier> desktopAutoUpdaterProvider;
