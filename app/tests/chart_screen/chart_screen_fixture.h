// Shared by the chart screen tests: a guest's local database with the configuration and theme holders, the
// chart state holder with a natal chart selected, the three steppers, the side-panel navigator and the app
// settings, all handed to the screens instead of the global providers.
#pragma once

#include <QStringList>
#include <memory>

#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/message/message.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "core/update_gate/version_ok.notifier.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/chart/ui/chart.view.h"
#include "features/chart/ui/chart_options.bottom_sheet.h"
#include "features/chart/ui/transit_timer_bar.widget.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "core/utils/package_info.h"

class ScreenNotifier;

class TChartScreenAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TChartScreenAuthentication() : TNotifier(TAuthenticationState::guest()) {}
};

// A natal horoscope at Berlin (with houses) or at an unknown place (without).
THoroscope chartScreenHoroscope(const QString& name, THoroscopeType type = THoroscopeType::natal,
                                bool placeKnown = true);

class ChartScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Selects the horoscope with a fresh calculation and hands it to its stepper, as the shell does.
  void select(const THoroscope& horoscope);
  // Waits until the published chart satisfies the test.
  bool waitForChart(const std::function<bool(const TChartLoadedState&)>& test);
  const TChartLoadedState& chart() const;

  TChartScreenDependencies screen();
  TChartOptionsDependencies sheets() { return {chartNotifier.get(), configurations.get(), themes.get()}; }
  TTimerBarDependencies bar() { return {.chart = chartNotifier.get(), .navigator = navigator.get(), .errors = err.get()}; }

  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TSharedPrefsDataSource>& preferences = services.sharedPrefs;
  std::shared_ptr<TPowerSyncDataSource>& db = services.powerSync;
  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TChartScreenAuthentication> authentication = std::make_shared<TChartScreenAuthentication>();
  std::shared_ptr<VersionOkNotifier> versionOk = std::make_shared<VersionOkNotifier>();
  std::shared_ptr<HoroscopeConfigNotifier> configurations;
  std::shared_ptr<HoroscopeThemeNotifier> themes;
  std::shared_ptr<ChartNotifier> chartNotifier;
  std::shared_ptr<NavigatorNotifier> navigator = std::make_shared<NavigatorNotifier>();
  std::shared_ptr<AppSettingsNotifier> appSettings;
  TPackageInfo packageInfo;
  std::shared_ptr<TTimerNotifier> horoscopeTimer = std::make_shared<HoroscopeTimerNotifier>();
  std::shared_ptr<TTimerNotifier> transitTimer = std::make_shared<TransitTimerNotifier>();
  std::shared_ptr<TTimerNotifier> clockTimer = std::make_shared<ClockTimerNotifier>();
  std::shared_ptr<ScreenNotifier> screenState;
  QStringList posted;  // English texts of the user messages
};
