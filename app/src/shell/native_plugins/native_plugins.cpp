/*
 * Puts Qt's desktop classes and some of the application's own services behind the plug-in
 * interfaces, and registers them by name in a plug-in registry. registerNativePlugins hands out
 * what the plug-ins depend on: the window goes to the file dialogs and to printing, the updater
 * and the secure store to one plug-in each. Failures reach the caller in different ways: saving a
 * file and reading a content link throw, an update check without an updater returns a failed
 * future, and opening a link or a package answers false.
 */
#include "shell/native_plugins/native_plugins.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkInformation>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QSaveFile>
#include <QTimeZone>
#include <stdexcept>

#include "core/secure_storage/secure_storage.data_source.h"
#include "core/secure_storage/secure_store.h"
#include "data/update/desktop_auto_updater.h"
#include "shell/data/app_link/app_link.service.h"
#include "shell/ui/update/update.pages.h"
#include "uikit/widgets/file_dialogs.h"

namespace {

class TLocalLinks : public TLinksPlugin {
 public:
  std::optional<QString> initialLink(const QStringList& arguments) override {
    return TLocalAppLinkService::linkFromArguments(arguments);
  }
  bool handOver(const QString& link) override { return TLocalAppLinkService::handOver(link); }
};

class TDesktopAutoUpdate : public TAutoUpdatePlugin {
 public:
  explicit TDesktopAutoUpdate(TDesktopUpdatePlugin* updater) : m_updater(updater) {}
  QFuture<std::optional<TDesktopUpdate>> checkForUpdates() override {
    // The missing updater is reported through the future and not thrown here, so a caller handles
    // it in the same place as a check that fails later.
    if (!m_updater)
      return QtFuture::makeExceptionalFuture<std::optional<TDesktopUpdate>>(
          std::make_exception_ptr(std::runtime_error("This installation has no updater.")));
    return m_updater->checkForUpdates();
  }
  bool showPackage(const TDesktopUpdate& update) override {
    return QDesktopServices::openUrl(desktopUpdateInstallTarget(update));
  }

 private:
  // Not owned, and null when the installation has no updater. It is used at every check, so the
  // updater has to outlive this plug-in.
  TDesktopUpdatePlugin* m_updater;
};

class TSystemConnectivity : public TConnectivityPlugin {
 public:
  bool online() override {
    // instance() stays null until a backend is loaded, so the first call loads one and later calls
    // reuse it. Where no backend can tell reachability the answer is true, so an unknown state
    // does not block network use.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
      return true;
    // Only Disconnected counts as offline. Unknown, Local and Site all answer true, so true does
    // not promise that the internet can be reached.
    return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
  }
};

class TAtomicFileSave : public TFileSavePlugin {
 public:
  void save(const QString& path, const QByteArray& content) override {
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit().
    // When an earlier step fails, the object is destroyed without a commit and the previous file
    // keeps its content.
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. A short write counts as one too,
    // since write() returns the number of bytes taken, or -1.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
      throw std::runtime_error(QStringLiteral("%1 could not be saved: %2").arg(path, file.errorString()).toStdString());
  }
};

// Over the given context's window, else over the main window.
class TQtFileDialogs : public TFileDialogPlugin {
 public:
  explicit TQtFileDialogs(QWidget* window) : m_window(window) {}
  QFuture<QStringList> chooseFilesToOpen(QWidget* context, const QString& filter) override {
    return TFileDialogs::qtOpenFiles(context ? context : m_window.data(), filter);
  }
  QFuture<std::optional<QString>> chooseSaveLocation(QWidget* context, const QString& suggestedName,
                                                     const QString& filter) override {
    return TFileDialogs::qtSaveFile(context ? context : m_window.data(), suggestedName, filter);
  }

 private:
  // A QPointer turns null when the window is destroyed, so a dialog asked for after that opens
  // without a parent instead of using a dangling pointer.
  QPointer<QWidget> m_window;
};

// The given store, else the desktop's secret service or the private file.
class TStoreOfTheSystem : public TSecureStoragePlugin {
 public:
  explicit TStoreOfTheSystem(std::shared_ptr<TSecureStore> store) : m_store(std::move(store)) {}
  QFuture<std::shared_ptr<TSecureStore>> open() override {
    // The given store is returned in a future that is already finished. Without one, every call
    // opens the system's store anew, as the result is not kept in m_store.
    return m_store ? QtFuture::makeReadyFuture(m_store) : openSystemSecureStore();
  }

 private:
  std::shared_ptr<TSecureStore> m_store;
};

class TSystemTimeZones : public TTimeZonePlugin {
 public:
  QString localTimeZone() override { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); }
  QStringList timeZones() override {
    QStringList zones;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) zones.append(QString::fromUtf8(id));
    // Some systems leave their own zone ("Etc/UTC") out of the list; the form offers it all the same.
    if (const QString local = localTimeZone(); !local.isEmpty() && !zones.contains(local)) {
      // Appending puts the zone at the end, so the list is sorted again. When the local zone is
      // already listed, Qt's order is left as it is.
      zones.append(local);
      zones.sort();
    }
    return zones;
  }
};

class TQtPrinting : public TPrintingPlugin {
 public:
  explicit TQtPrinting(QWidget* window) : m_window(window) {}
  bool choosePrinter(QWidget* context, QPrinter& printer) override {
    // The dialog works directly on the caller's printer, which carries the chosen settings
    // afterwards. exec() runs its own event loop, so this call returns only once the dialog is
    // closed, and false means it was cancelled.
    QPrintDialog dialog(&printer, context ? context : m_window.data());
    return dialog.exec() == QDialog::Accepted;
  }

 private:
  QPointer<QWidget> m_window;
};

class TClipboardShare : public TSharePlugin {
 public:
  void share(const QString& text, const QStringList& files) override {
    // Not deleted here: the clipboard takes ownership in setMimeData().
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
    if (!urls.isEmpty()) data->setUrls(urls);
    // The text form holds the message and then one path per line: "Hi" with /tmp/a.png gives "Hi",
    // a line break and "/tmp/a.png". An empty message adds no entry, so the paths do not start
    // after a blank line.
    QStringList lines = text.isEmpty() ? QStringList() : QStringList{text};
    lines += files;
    data->setText(lines.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
  }
};

class TNoContentUris : public TContentUriPlugin {
 public:
  QByteArray read(const QUrl& uri) override {
    throw std::runtime_error(
        QStringLiteral("%1 cannot be read: content links are not available on this system.")
            .arg(uri.toDisplayString())
            .toStdString());
  }
};

class TDesktopUrlLauncher : public TUrlLauncherPlugin {
 public:
  bool open(const QUrl& url) override {
    static const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")};
    // Only web and mail links go to the desktop. A file: URL, or a relative one, whose scheme is
    // empty, answers false without anything being opened.
    if (!url.isValid() || !schemes.contains(url.scheme().toLower())) return false;
    return QDesktopServices::openUrl(url);
  }
};

}  // namespace

// The plug-ins copy the pointers out of `services`, so the struct itself is needed only during
// this call.
void registerNativePlugins(TPluginRegistry& registry, const TNativeServices& services) {
  registry.registrarFor(QStringLiteral("links")).addPlugin(std::make_shared<TLocalLinks>());
  registry.registrarFor(QStringLiteral("auto_update")).addPlugin(std::make_shared<TDesktopAutoUpdate>(services.updater));
  registry.registrarFor(QStringLiteral("connectivity")).addPlugin(std::make_shared<TSystemConnectivity>());
  registry.registrarFor(QStringLiteral("file_save")).addPlugin(std::make_shared<TAtomicFileSave>());
  registry.registrarFor(QStringLiteral("file_dialogs")).addPlugin(std::make_shared<TQtFileDialogs>(services.window));
  registry.registrarFor(QStringLiteral("secure_storage"))
      .addPlugin(std::make_shared<TStoreOfTheSystem>(services.secureStore));
  registry.registrarFor(QStringLiteral("time_zones")).addPlugin(std::make_shared<TSystemTimeZones>());
  registry.registrarFor(QStringLiteral("printing")).addPlugin(std::make_shared<TQtPrinting>(services.window));
  // Crash reports are written by the module itself here.
  registry.registrarFor(QStringLiteral("crash_reporting"));
  registry.registrarFor(QStringLiteral("share")).addPlugin(std::make_shared<TClipboardShare>());
  registry.registrarFor(QStringLiteral("content_uris")).addPlugin(std::make_shared<TNoContentUris>());
  registry.registrarFor(QStringLiteral("url_launcher")).addPlugin(std::make_shared<TDesktopUrlLauncher>());
}
