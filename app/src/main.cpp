#include "main.h"

#include "features/app/data/message/message.repository.h"
#include "providers/data_providers.h"
#include "ui/locale/general.strings.h"
#include "utils/async.h"
#include "utils/connection.h"
#include "utils/logger.h"
#include "utils/package_info.h"
#include "utils/timezone/timezone.h"

#include <QLabel>
#include <QVBoxLayout>

QFuture<void> initialize() {
  // Logger, package information, connection and message bus; the remaining services join as they land.
  auto log = std::make_shared<TLogger>();
  setGlobalLogger(log);
  auto packageInfo = std::make_shared<TPackageInfo>();
  packageInfo->initialize().waitForFinished();
  auto connection = std::make_shared<TConnection>();
  // Time zones before the local database opens (the HTTP data source joins this step when it lands).
  initializeTimeZones().waitForFinished();
  auto messages = std::make_shared<TMessageRepository>();

  setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
      loggerProvider.overrideWith(log),
      packageInfoProvider.overrideWith(packageInfo),
      connectionProvider.overrideWith(connection),
      messageRepositoryProvider.overrideWith(messages),
  }));
  log->app().i(QStringLiteral("Start-up finished"));
  return readyFuture();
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
