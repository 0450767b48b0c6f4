// The operating-system services the application reaches through plug-ins: one interface per kind, kept by name
// in a registry that the start fills once, in a fixed order, before the application runs. Code of every layer
// asks the registry for a kind; where none is registered (a module run without its host, tests) it falls back
// to what the plug-in of this system would do.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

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

// The program's registry, filled at start.
TPluginRegistry& nativePlugins();

// Deep links and files handed to the program.
class TLinksPlugin : public TNativePlugin {
 public:
  // The first link among the program's arguments (the first argument is the program).
  virtual std::optional<QString> initialLink(const QStringList& arguments) = 0;
  // Hands a link to the running program; false when none answers.
  virtual bool handOver(const QString& link) = 0;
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

// Window-modal dialogs over `context`'s window that answer through a future. `filter` as Qt's file dialogs take
// it ("AAF files (*.aaf)").
class TFileDialogPlugin : public TNativePlugin {
 public:
  // Empty when the user cancels.
  virtual QFuture<QStringList> chooseFilesToOpen(QWidget* context, const QString& filter) = 0;
  // Absent when the user cancels.
  virtual QFuture<std::optional<QString>> chooseSaveLocation(QWidget* context, const QString& suggestedName,
                                                             const QString& filter) = 0;
};

class TSecureStoragePlugin : public TNativePlugin {
 public:
  // The store of this system's secrets.
  virtual QFuture<std::shared_ptr<TSecureStore>> open() = 0;
};

class TTimeZonePlugin : public TNativePlugin {
 public:
  virtual QString localTimeZone() = 0;
  virtual QStringList timeZones() = 0;
};

class TPrintingPlugin : public TNativePlugin {
 public:
  // Lets the user choose and set up a printer for `printer`; false when the user cancels.
  virtual bool choosePrinter(QWidget* context, QPrinter& printer) = 0;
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
