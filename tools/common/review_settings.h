// What the review programs of the account pages share: a logger, the design, preferences in a scratch folder,
// the app settings in the chosen mode and language, and the window following them as the application root does.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/design/design.h"
#include "core/locale/localization.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"

struct TReviewSettings {
  std::shared_ptr<TDesign> design;
  std::shared_ptr<TAppSettingsRepository> repository;
  std::shared_ptr<TPackageInfo> packageInfo;
  std::shared_ptr<AppSettingsNotifier> settings;
  std::shared_ptr<ScreenNotifier> screen;
};

// `prepare` writes further preferences before the settings are read.
inline TReviewSettings makeReviewSettings(const QString& folder, bool dark, const QString& language,
                                          const std::function<void(TAppSettingsRepository&)>& prepare = {}) {
  setGlobalLogger(std::make_shared<TLogger>());
  TReviewSettings made;
  made.design = std::make_shared<TDesign>();
  setGlobalDesign(made.design);
  made.design->initialize();
  auto prefs = std::make_shared<TSharedPrefsDataSource>(folder + QStringLiteral("/prefs.json"));
  prefs->initialize().waitForFinished();
  made.repository = std::make_shared<TAppSettingsRepository>(prefs);
  made.repository->setThemeMode(dark ? TThemeMode::dark : TThemeMode::light).waitForFinished();
  made.repository->setLocale(TAppLocale::canonical(language)).waitForFinished();
  if (prepare) prepare(*made.repository);
  made.packageInfo = std::make_shared<TPackageInfo>();
  made.settings = std::make_shared<AppSettingsNotifier>(made.repository, *made.packageInfo);
  made.screen = std::make_shared<ScreenNotifier>();
  auto apply = [settings = made.settings.get(), design = made.design] {
    design->setDarkMode(settings->state().themeMode == TThemeMode::dark);
    TLocalization::setCurrent(settings->state().locale.toLocale());
  };
  QObject::connect(made.settings.get(), &TNotifierBase::changed, made.settings.get(), apply);
  apply();
  return made;
}
