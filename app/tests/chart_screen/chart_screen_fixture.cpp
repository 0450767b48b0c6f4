/*
 * Prepares what the chart screen tests share: objects, fonts, design and ephemeris once per test
 * run, then fresh services and notifiers for each test. Selecting a horoscope casts it with the
 * configuration and theme current at that moment, and the result is read back from the chart
 * notifier's state. Setup has to wait until configurations and themes are loaded, since a
 * selection takes both from their states. Screens receive plain pointers to the notifiers, which
 * stay owned by the fixture.
 */
#include "chart_screen/chart_screen_fixture.h"

#include "core/crash_reporting/crash_reporting.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/image/image.repository.h"
#include "astro/chart/object.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "features/settings/data/horoscope_theme.repository.h"
#include "uikit/design/design.h"
#include "uikit/design/fonts.h"
#include "astro/sweph/ephemeris.h"

namespace {

// GoogleTest runs this once before the first test, not for each one, and takes ownership of the
// object.
class ChartScreenEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    TFonts::load();
    // A design that is already installed in the test program is kept.
    if (!hasDesign()) {
      auto design = std::make_shared<TDesign>();
      setGlobalDesign(design);
      design->initialize();
    }
    TEphemeris ephemeris;
    await(ephemeris.initialize());
  }
};
// Initialising this variable registers the environment before main runs; the pointer itself is not
// needed afterwards.
const auto* const chartScreenEnvironment = ::testing::AddGlobalTestEnvironment(new ChartScreenEnvironment);

std::shared_ptr<TImageRepository> chartScreenImages() {
  static const auto repository = std::make_shared<TImageRepository>();
  return repository;
}

}  // namespace

// An unknown place means an empty name, coordinates of 0 and the flag set together; the zone stays
// Europe/Berlin either way.
THoroscope chartScreenHoroscope(const QString& name, THoroscopeType type, bool placeKnown) {
  return THoroscope({.horoscopeType = type,
                     .name = name,
                     .timeStamp = TAstroDateTime(1990, 6, 15, 14, 30),
                     .timezone = QStringLiteral("Europe/Berlin"),
                     .location = placeKnown ? QStringLiteral("Berlin") : QString(),
                     .latitude = placeKnown ? 52.52 : 0,
                     .longitude = placeKnown ? 13.405 : 0,
                     .timeUnknown = false,
                     .locationUnknown = !placeKnown,
                     .userId = QStringLiteral("00000000-0000-0000-0000-000000000000")});
}

void ChartScreenTest::SetUp() {
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  // Has to come before the notifiers: db and preferences are references to members of services and
  // are empty until this assignment.
  services = buildLocalServices(plainLocalServices());
  messages = std::make_shared<TMessageRepository>();
  QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                   [this](const TMessage& m) { posted << m.text.en(); });
  err = std::make_shared<TErrorService>(messages);
  versionOk->settle(TVersionOkStatus::ok);
  configurations = std::make_shared<HoroscopeConfigNotifier>(
      std::make_shared<THoroscopeConfigurationRepository>(db, preferences), err, authentication, versionOk);
  themes = std::make_shared<HoroscopeThemeNotifier>(std::make_shared<THoroscopeThemeRepository>(db, preferences), err,
                                                    authentication, versionOk);
  // Both notifiers load asynchronously. On a timeout the assertion leaves SetUp, the test body is
  // skipped and TearDown still runs, where resetting the empty pointers does no harm.
  ASSERT_TRUE(waitUntil([&] { return configurations->state().isLoaded() && themes->state().isLoaded(); }));
  appSettings = std::make_shared<AppSettingsNotifier>(services.appSettings, packageInfo);
  chartNotifier = std::make_shared<ChartNotifier>(chartScreenImages(), err, authentication);
  // The page layouts read the screen class from the container.
  screenState = std::make_shared<ScreenNotifier>();
  screenState->setConstraints(QSize(1400, 900));
  setGlobalContainer(std::make_unique<TServiceContainer>(
      std::initializer_list<TProviderOverride>{screenProvider.overrideWith(screenState)}));
}

// The container goes first because it holds the screen override, then the notifiers. The database
// and its directory are members and outlive this call. Crash reporting is cleared last, so it is
// still in place while the notifiers are released.
void ChartScreenTest::TearDown() {
  setGlobalContainer(nullptr);
  chartNotifier.reset();
  configurations.reset();
  themes.reset();
  setCrashReporting(nullptr);
}

void ChartScreenTest::select(const THoroscope& horoscope) {
  // Configuration and theme are read at the call, so a test that changes either must do so before
  // selecting. The stepper is set only after the selection has finished.
  await(chartNotifier->selectHoroscope(horoscope, configurations->state().currentConfiguration,
                                       themes->state().currentTheme, {.reCalculate = true}));
  horoscopeTimer->setHoroscope(horoscope);
}

// The predicate runs repeatedly and sees loaded states only; while none is loaded the wait goes
// on.
bool ChartScreenTest::waitForChart(const std::function<bool(const TChartLoadedState&)>& test) {
  return waitUntil([&] {
    const TChartLoadedState* loaded = loadedChart(chartNotifier->state());
    return loaded && test(*loaded);
  });
}

// Throws instead of dereferencing null, which GoogleTest reports as a failure of the test. The
// reference points into the notifier's state, so fetch it again after another selection.
const TChartLoadedState& ChartScreenTest::chart() const {
  const TChartLoadedState* loaded = loadedChart(chartNotifier->state());
  if (!loaded) throw std::runtime_error("no chart is shown");
  return *loaded;
}

// The pointers do not own anything: a screen built from them must be gone before TearDown releases
// the notifiers.
TChartScreenDependencies ChartScreenTest::screen() {
  return {.chart = chartNotifier.get(),
          .appSettings = appSettings.get(),
          .configurations = configurations.get(),
          .themes = themes.get(),
          .navigator = navigator.get(),
          .horoscopeTimer = horoscopeTimer.get(),
          .transitTimer = transitTimer.get(),
          .clockTimer = clockTimer.get()};
}
