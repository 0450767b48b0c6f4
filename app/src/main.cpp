/*
 * Start-up builds the services one after another on the calling thread, waits for each
 * asynchronous step, and only then publishes them together in the global container. The logger and
 * the design are also set as globals on the way, before the steps that follow them. Font licences
 * are registered as a callback that reads its files when it is run, and the root widget is a plain
 * column with the application name.
 */
#include "main.h"

#include "features/app/data/image/image.repository.h"
#include "features/app/data/message/message.repository.h"
#include "providers/data_providers.h"
#include "ui/design/design.h"
#include "ui/locale/general.strings.h"
#include "utils/app_paths.h"
#include "utils/async.h"
#include "utils/connection.h"
#include "utils/license_registry.h"
#include "utils/logger.h"
#include "utils/package_info.h"
#include "utils/timezone/timezone.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

QFuture<void> initialize() {
  // Logger, package information, connection and message bus; the remaining services join as they land.
  auto log = std::make_shared<TLogger>();
  setGlobalLogger(log);
  auto packageInfo = std::make_shared<TPackageInfo>();
  packageInfo->initialize().waitForFinished();
  auto design = std::make_shared<TDesign>();
  setGlobalDesign(design);
  design->initialize().waitForFinished();
  auto connection = std::make_shared<TConnection>();
  // Time zones before the local database opens (the HTTP data source joins this step when it lands).
  initializeTimeZones().waitForFinished();
  auto messages = std::make_shared<TMessageRepository>();
  auto images = std::make_shared<TImageRepository>();
  images->preloadCanvasImages().waitForFinished();

  // The overrides hand out the very instances prepared above, so code that goes through the
  // providers shares them and does not get a second, uninitialised set.
  setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
      loggerProvider.overrideWith(log),
      packageInfoProvider.overrideWith(packageInfo),
      designProvider.overrideWith(design),
      connectionProvider.overrideWith(connection),
      messageRepositoryProvider.overrideWith(messages),
      imageRepositoryProvider.overrideWith(images),
  }));
  registerLicenses();
  log->app().i(QStringLiteral("Start-up finished"));
  // The work is already done here, so the future is returned finished.
  return readyFuture();
}

void registerLicenses() {
  TLicenseRegistry::addLicense([](const TLicenseSink& sink) {
    const std::pair<const char*, const char*> fonts[] = {
        {"Montserrat", "assets/fonts/Montserrat/OFL.txt"},
        {"Playfair Display", "assets/fonts/Playfair_Display/OFL.txt"},
    };
    for (const auto& [package, key] : fonts) {
      QFile file(TAppPaths::assetFile(QString::fromLatin1(key)));
      // A font licence that cannot be read raises an error naming its path, so it is not silently
      // left out of the list.
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("Unable to load asset: ") + key);
      sink({{QString::fromLatin1(package)}, QString::fromUtf8(file.readAll())});
    }
  });
}

QWidget* buildRootWidget(QWidget* parent) {
  auto* root = new QWidget(parent);
  auto* layout = new QVBoxLayout(root);
  auto* title = new QLabel(TTranslatable(TGeneralStrings::app_name).tr(), root);
  title->setAlignment(Qt::AlignCenter);
  QFont font = title->font();
  font.setPointSize(28);
  title->setFont(font);
  layout->addWidget(title);
  return root;
}
