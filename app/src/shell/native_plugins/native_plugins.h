// This system's plug-ins for the services of core/native_plugins, and the start's registration of them.
#pragma once

#include "core/native_plugins/native_plugins.h"
#include "data/update/desktop_auto_updater.h"

class TAutoUpdatePlugin : public TNativePlugin {
 public:
  // Fails when this installation has no updater.
  virtual QFuture<std::optional<TDesktopUpdate>> checkForUpdates() = 0;
  // Shows a downloaded update where the user installs it from (here its folder); false when nothing opens.
  virtual bool showPackage(const TDesktopUpdate& update) = 0;
};

// What the plug-ins of this system build on.
struct TNativeServices {
  QWidget* window = nullptr;  // the parent of dialogs
  std::shared_ptr<TSecureStore> secureStore;
  TDesktopUpdatePlugin* updater = nullptr;
};

// Every plug-in kind in its order; the crash reporting has no registration here, only its registrar.
void registerNativePlugins(TPluginRegistry& registry, const TNativeServices& services);
