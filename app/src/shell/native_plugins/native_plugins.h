// The operating-system services the application reaches through plug-ins: one interface per kind, with this
// system's implementation, kept by name in a registry that the start fills once, in a fixed order, before the
// application runs.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/update/desktop_auto_updater.h"

class QPrinter;
class QWidget;
class TSecureStore;

class TNativePlugin {
 public:
  virtual ~TNativePlugin() = default;
};

// Kept by the registry under a plug-in's name; a plug-in's registration puts the plug-in into it.
class TPluginRegistrar {
 public:
  explicit TPluginRegistrar(QString name) : m_name(std::move(name)) {}
  const QString& name() const { return m_name; }
  void addPlugin(std::shared_ptr<TNativePlugin> plugin) { m_plugin = std::move(plugin); }
  const std::shared_ptr<TNativePlugin>& plugin() const { return m_plugin; }

 private:
  QString m_name;
  std::shared_ptr<TNativePlugin> m_plugin;
};

class TPluginRegistry {
 public:
  // The registrar under `name`, made on its first request.
  TPluginRegistrar& registrarFor(const QString& name);
  // The registered plug-in of a kind, or null.
  template <class T>
  std::shared_ptr<T> plugin() const {
    for (const auto& registrar : m_registrars)
      if (auto plugin = std::dynamic_pointer_cast<T>(registrar->plugin())) return plugin;
    return nullptr;
  }
  // Registrar names in the order of their first request, and those that hold a plug-in.
  QStringList requested() const;
  QStringList registered() const;

 private:
  std::vector<std::unique_ptr<TPluginRegistrar>> m_registrars;
};

// Deep links and files handed to the program.
class TLinksPlugin : public TNativePlugin {
 public:
  // The first link among the program's arguments (the first argument is the program).
  virtual std::optional<QString> initialLink(const QStringList& arguments) = 0;
  // Hands a link to the running program; false when none answers.
  virtual bool handOver(const QString& link) = 0;
};

class TAutoUpdatePlugin : public TNativePlugin {
 public:
  // Fails when this installation has no updater.
  virtual QFuture<std::optional<TDesktopUpdate>> checkForUpdates() = 0;
};

class TConnectivityPlugin : public TNativePlugin {
 public:
  // False only when the system knows it is offline.
  virtual bool online() = 0;
};

class TFileSavePlugin : public TNativePlugin {
 public:
  // Replaces the file whole or leaves it as it was; throws with the reason.
  virtual void save(const QString& path, const QByteArray& content) = 0;
};

class TFileDialogPlugin : public TNativePlugin {
 public:
  // Empty when the user cancels. `filter` as Qt's file dialogs take it ("AAF files (*.aaf)").
  virtual QStringList chooseFilesToOpen(const QString& title, const QString& filter) = 0;
  virtual QString chooseSaveLocation(const QString& title, const QString& suggestedName, const QString& filter) = 0;
};

class TSecureStoragePlugin : public TNativePlugin {
 public:
  virtual std::shared_ptr<TSecureStore> store() = 0;
};

class TTimeZonePlugin : public TNativePlugin {
 public:
  virtual QString localTimeZone() = 0;
  virtual QStringList timeZones() = 0;
};

class TPrintingPlugin : public TNativePlugin {
 public:
  // Asks for a printer; false when the user cancels, else `paint` prints on it.
  virtual bool print(const QString& title, const std::function<void(QPrinter&)>& paint) = 0;
};

class TSharePlugin : public TNativePlugin {
 public:
  // Here the clipboard: the text, and the files as file links.
  virtual void share(const QString& text, const QStringList& files) = 0;
};

class TContentUriPlugin : public TNativePlugin {
 public:
  // Throws: this system has no content links.
  virtual QByteArray read(const QUrl& uri) = 0;
};

class TUrlLauncherPlugin : public TNativePlugin {
 public:
  // Opens web and mail addresses in the user's programs; false for any other address or when none opens it.
  virtual bool open(const QUrl& url) = 0;
};

// What the plug-ins of this system build on.
struct TNativeServices {
  QWidget* window = nullptr;  // the parent of dialogs
  std::shared_ptr<TSecureStore> secureStore;
  TDesktopUpdatePlugin* updater = nullptr;
};

// Every plug-in kind in its order; the crash reporting has no registration here, only its registrar.
void registerNativePlugins(TPluginRegistry& registry, const TNativeServices& services);
// The program's registry, filled at start.
TPluginRegistry& nativePlugins();
