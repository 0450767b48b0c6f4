#include <gtest/gtest.h>

#include <QPointer>
#include <QPromise>

#include "chart_view_support.h"
#include "dates/dates_test_support.h"
#include "core/crash_reporting/crash_reporting.h"
#include "uikit/image/image.repository.h"
#include "core/message/message.repository.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "astro/chart/aspect_data.calculator.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/chart/domain/bloc/timer/chart_steppers.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/house_system.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "support/test_support.h"

namespace {

class TChartTestAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TChartTestAuthentication() : TNotifier(TAuthenticationState::guest()) {}
  void signIn(const QString& id) { setState(TAuthenticationState::fromUser({id, "ada@example.com", "ada@example.com"})); }
};

// Holds the draw records back on demand, so that recalculations overlap as they do when images load slowly.
class TGatedChartNotifier : public ChartNotifier {
 public:
  using ChartNotifier::ChartNotifier;

  bool hold = false;

  // Hands the held recalculation its draw records.
  void release(size_t index) {
    Held& held = m_held.at(index);
    held.promise->addResult(held.computed.result());
    held.promise->finish();
  }

 protected:
  QFuture<std::optional<TRenderData>> calculateRenderData() override {
    QFuture<std::optional<TRenderData>> computed = ChartNotifier::calculateRenderData();
    if (!hold) return computed;
    auto promise = std::make_shared<QPromise<std::optional<TRenderData>>>();
    promise->start();
    m_held.push_back({promise, computed});
    return promise->future();
  }

 private:
  struct Held {
    std::shared_ptr<QPromise<std::optional<TRenderData>>> promise;
    QFuture<std::optional<TRenderData>> computed;
  };
  std::vector<Held> m_held;
};

std::shared_ptr<TImageRepository> chartTestImages() {
  static const auto repository = std::make_shared<TImageRepository>();
  return repository;
}

TChartData natalChartOf(const THoroscope& h, const THoroscopeConfiguration& configuration) {
  return TChartDataCalculator::calculateChartData(h.chartInput(), configuration);
}

TChartData transitChartOf(const THoroscope& h, const THoroscopeConfiguration& configuration) {
  return TChartDataCalculator::calculateChartData(
      {.dateTime = h.timeStamp(), .timezone = h.timezone(), .timeUnknown = h.timeUnknown(), .locationUnknown = true},
      configuration, {.housesWanted = false});
}

THoroscopeConfiguration wholeSignConfiguration() {
  THoroscopeConfiguration copy = defaultHoroscopeConfiguration().copyWith(QStringLiteral("whole"));
  chartViewOptions().setHouseSystem(copy, TEqualHouseSystem::whole());
  return copy;
}

}  // namespace

class ChartHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureEphemeris();
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    messages = std::make_shared<TMessageRepository>();
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    err = std::make_shared<TErrorService>(messages);
    notifier = std::make_shared<TGatedChartNotifier>(chartTestImages(), err, authentication);
    QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(),
                     [this] { published.push_back(notifier->state()); });
  }
  void TearDown() override {
    notifier.reset();
    setCrashReporting(nullptr);
  }

  void select(const THoroscope& h, TChartSelectOptions options = {.reCalculate = true}) {
    await(notifier->selectHoroscope(h, configuration, theme, std::move(options)));
  }
  const TChartLoadedState& chart() const {
    const TChartLoadedState* loaded = loadedChart(notifier->state());
    if (!loaded) throw std::runtime_error("no chart is shown");
    return *loaded;
  }
  bool waitForTransitAt(const TAstroDateTime& moment) {
    return waitUntil([&] {
      const TChartLoadedState* loaded = loadedChart(notifier->state());
      return loaded && loaded->secondaryChartData && loaded->transitHoroscope &&
             loaded->transitHoroscope->timeStamp() == moment;
    });
  }

  const THoroscopeConfiguration configuration = defaultHoroscopeConfiguration();
  const THoroscopeTheme theme = defaultHoroscopeThemeLight();
  const THoroscope ada = makeChartHoroscope("Ada", {1990, 6, 15, 14, 30});
  const THoroscope bob = makeChartHoroscope("Bob", {1985, 11, 2, 6, 10});
  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TChartTestAuthentication> authentication = std::make_shared<TChartTestAuthentication>();
  std::shared_ptr<TGatedChartNotifier> notifier;
  std::vector<TChartState> published;
  QStringList posted;
};

TEST_F(ChartHolder, SelectionIsMarkedOnceAndLaterPublicationsArePlainLoadedStates) {
  select(ada, {.isShared = true, .reCalculate = true});
  ASSERT_TRUE(isChartSelected(notifier->state()));
  const auto& selected = std::get<TChartSelectedState>(notifier->state());
  EXPECT_TRUE(selected.isShared);
  EXPECT_EQ(selected.mainChartData, natalChartOf(ada, configuration));
  EXPECT_EQ(selected.aspectData, TAspectDataCalculator::calculateAspectData(configuration, selected.mainChartData,
                                                                            selected.mainChartData, TChartType::natal,
                                                                            true));
  EXPECT_EQ(selected.houses.size(), 12);
  EXPECT_FALSE(selected.transitPlanets.has_value());
  EXPECT_FALSE(selected.isTimerOpen) << "a natal chart opens without the time bar";
  EXPECT_EQ(selected.getTypeName().tr(), "Natal Chart");

  // A toggle keeps every field but the flag and drops the selection marker.
  const TChartSelectedState before = selected;
  notifier->toggleTimer();
  ASSERT_TRUE(std::holds_alternative<TChartLoadedState>(notifier->state()));
  EXPECT_EQ(std::get<TChartLoadedState>(notifier->state()), before.copyWith(true));
  EXPECT_NE(notifier->state(), TChartState(TChartSelectedState{before.copyWith(true)}))
      << "a selected state never equals a loaded one";

  // The chosen flag stays across selections; skipNavigation publishes without the marker.
  select(bob, {.reCalculate = true, .skipNavigation = true});
  EXPECT_TRUE(std::holds_alternative<TChartLoadedState>(notifier->state()));
  EXPECT_EQ(chart().horoscope, bob);
  EXPECT_TRUE(chart().isTimerOpen);

  // The cached chart of the caller is taken as it is.
  const TChartData cached = natalChartOf(ada, wholeSignConfiguration());
  select(ada, {.mainChartData = cached});
  EXPECT_EQ(chart().mainChartData, cached);
  // The horoscope list caches only the Sun and the houses: the opened chart gets every body it shows.
  const TChartData listed = TChartDataCalculator::calculateChartData(ada.chartInput(), configuration, {.bodies = TLuminarySet{&TPlanet::sun()}});
  ASSERT_EQ(listed.planets.size(), 1);
  select(ada, {.mainChartData = listed});
  EXPECT_EQ(chart().mainChartData, natalChartOf(ada, configuration));

  // The same horoscope selected again is announced again: on a narrow window its chart opens once more.
  const size_t announced = published.size();
  select(ada, {.mainChartData = cached});
  ASSERT_EQ(published.size(), announced + 1);
  EXPECT_TRUE(isChartSelected(published.back()));
}

TEST_F(ChartHolder, AConfigurationThatShowsMoreAddsJustThatToTheShownChart) {
  select(ada);
  ASSERT_FALSE(chart().mainChartData.planets.contains(&TSensitivePoint::lilith()));
  THoroscopeConfiguration withLilith = configuration.copyWith(QStringLiteral("lilith"));
  TSensitivePoint::lilith().setVisibleInChart(withLilith, TChartType::natal, true);
  await(notifier->setData({.horoscopeConfiguration = withLilith, .reCalculate = false}));

  const TChartData& main = chart().mainChartData;
  const TChartData full =
      TChartDataCalculator::calculateChartData(ada.chartInput(), withLilith, {.bodies = TLuminarySet::all()});
  EXPECT_EQ(main.planets.value(&TSensitivePoint::lilith()), full.planets.value(&TSensitivePoint::lilith()));
  EXPECT_EQ(main, natalChartOf(ada, withLilith));
  EXPECT_EQ(chart().aspectData, TAspectDataCalculator::calculateAspectData(withLilith, main, main, TChartType::natal, true));
}

TEST_F(ChartHolder, ClockChartOpensTheTimeBarAndLosesItsClockWithTransits) {
  const THoroscope clock = makeChartHoroscope("", {2024, 5, 1, 9}, THoroscopeType::clock);
  select(clock);
  EXPECT_TRUE(chart().isTimerOpen);
  EXPECT_TRUE(chart().isClockChart());
  EXPECT_TRUE(notifier->isClockChart());
  EXPECT_EQ(chart().getTypeName().tr(), "");

  notifier->setTransitView();
  ASSERT_TRUE(waitUntil([&] { return chart().transitPlanets.has_value(); }));
  EXPECT_FALSE(chart().isClockChart());
  EXPECT_FALSE(notifier->isClockChart());
  EXPECT_EQ(chart().getTypeName().tr(), "Transits");
}

TEST_F(ChartHolder, OnlyTheNewestOfOverlappingRecalculationsIsPublished) {
  const TAstroDateTime first(1990, 6, 15, 15, 30);
  const TAstroDateTime second(1990, 6, 15, 16, 30);
  for (const bool newestFirst : {false, true}) {
    SCOPED_TRACE(newestFirst ? "newest ready first" : "oldest ready first");
    TearDown();
    published.clear();
    SetUp();
    select(ada);
    published.clear();
    notifier->hold = true;
    notifier->setHoroscopeTime(first);
    notifier->setHoroscopeTime(second);
    const qint64 newest = notifier->generation();

    TLogCapture log;
    notifier->release(newestFirst ? 1 : 0);
    notifier->release(newestFirst ? 0 : 1);
    const QString discarded = QStringLiteral("[DOMAIN] _setData gen=%1 DISCARDED").arg(newest - 1);
    ASSERT_TRUE(waitUntil([&] { return !published.empty() && log.contains(discarded); }, "both recalculations handled"));
    drainEvents();

    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(chart().horoscope.timeStamp(), second);
    EXPECT_EQ(chart().mainChartData, natalChartOf(ada.copyWith({.timeStamp = second}), configuration));
    EXPECT_TRUE(log.contains(QStringLiteral("[DOMAIN] _setData gen=%1 DISCARDED (current=%2, renderNull=false)")
                                 .arg(newest - 1)
                                 .arg(newest)));
  }
}

TEST_F(ChartHolder, TransitChartFollowsItsOwnStepper) {
  select(ada);
  notifier->setTransitView();
  ASSERT_TRUE(waitUntil([&] { return chart().secondaryChartData.has_value(); }));
  // Without a transit moment of its own, the transit chart is now, here, without place.
  const THoroscope madeNow = *chart().transitHoroscope;
  EXPECT_EQ(madeNow.horoscopeType(), THoroscopeType::transit);
  EXPECT_TRUE(madeNow.locationUnknown());
  EXPECT_EQ(madeNow.timezone(), getLocalTimeZone());
  EXPECT_EQ(madeNow.userId(), ada.userId());

  TransitTimerNotifier stepper;
  stepper.setHoroscope(notifier->timerHoroscope());
  stepper.setSelectedUnit(TTimerUnit::month);
  ASSERT_TRUE(stepper.increment());
  notifier->setTransitTime(stepper.state().dateTime);
  ASSERT_TRUE(waitForTransitAt(stepper.state().dateTime));

  const THoroscope transit = *chart().transitHoroscope;
  const TChartData natal = natalChartOf(ada, configuration);
  const TChartData transitChart = transitChartOf(transit, configuration);
  EXPECT_EQ(chart().mainChartData, natal) << "the natal chart stays";
  EXPECT_EQ(*chart().secondaryChartData, transitChart);
  EXPECT_EQ(chart().aspectData,
            TAspectDataCalculator::calculateAspectData(configuration, natal, transitChart, TChartType::transit, false));
  EXPECT_EQ(*chart().transitAspectData, TAspectDataCalculator::calculateAspectData(configuration, transitChart,
                                                                                   transitChart, TChartType::natal,
                                                                                   true));
  EXPECT_TRUE(chart().transitPlanets.has_value());
  EXPECT_FALSE(chart().aspectGrid.transitItems.isEmpty());
  EXPECT_EQ(notifier->timerHoroscope(), transit) << "the time bar now moves the transit moment";

  // The natal view keeps the transit moment and its own aspects, and the transit view brings them back.
  notifier->setNatalView();
  ASSERT_TRUE(waitUntil([&] { return !chart().secondaryChartData; }));
  EXPECT_FALSE(chart().transitPlanets.has_value());
  EXPECT_EQ(chart().transitHoroscope, transit);
  EXPECT_TRUE(chart().transitAspectData.has_value());
  EXPECT_EQ(notifier->timerHoroscope(), chart().horoscope);
  notifier->setTransitView();
  ASSERT_TRUE(waitForTransitAt(transit.timeStamp()));

  // Another natal horoscope keeps the transit chart; an event horoscope opens without it.
  select(bob);
  EXPECT_EQ(*chart().secondaryChartData, transitChart);
  EXPECT_EQ(chart().aspectData, TAspectDataCalculator::calculateAspectData(
                                    configuration, natalChartOf(bob, configuration), transitChart,
                                    TChartType::transit, false));
  select(makeChartHoroscope("Launch", {2000, 1, 1, 12}, THoroscopeType::event));
  EXPECT_FALSE(chart().secondaryChartData.has_value());
  EXPECT_EQ(chart().transitHoroscope, transit);

  // A configuration change recalculates the main chart but not the transit chart.
  select(ada);
  notifier->setTransitView();
  ASSERT_TRUE(waitForTransitAt(transit.timeStamp()));
  await(notifier->setData({.horoscopeConfiguration = wholeSignConfiguration(), .reCalculate = true}));
  EXPECT_EQ(chart().mainChartData, natalChartOf(ada, wholeSignConfiguration()));
  EXPECT_EQ(*chart().secondaryChartData, transitChart);
}

TEST_F(ChartHolder, TimeBarFollowsEveryShownHoroscopeAndSavesOnlyItsOwnMoment) {
  HoroscopeTimerNotifier horoscopeStepper;
  TransitTimerNotifier transitStepper;
  ClockTimerNotifier clockStepper;
  TChartSteppers steppers(*notifier, horoscopeStepper, transitStepper, clockStepper);
  horoscopeStepper.setSelectedUnit(TTimerUnit::day);
  const auto step = [&] {
    ASSERT_TRUE(horoscopeStepper.increment());
    await(notifier->setHoroscopeTime(horoscopeStepper.state().dateTime));
  };

  select(ada);
  EXPECT_EQ(horoscopeStepper.keptHoroscope(), ada);
  EXPECT_EQ(horoscopeStepper.state().dateTime, ada.timeStamp());
  step();
  EXPECT_EQ(chart().horoscope.timeStamp(), ada.timeStamp().addDays(1));
  EXPECT_TRUE(horoscopeStepper.state().isModified) << "a time step is no new horoscope for the time bar";

  // Bob edited (even unchanged) while Ada's chart is shown: the chart, the panels and the time bar show Bob.
  await(notifier->setData({.horoscope = bob, .reCalculate = true}));
  EXPECT_EQ(chart().horoscope, bob);
  EXPECT_EQ(horoscopeStepper.keptHoroscope(), bob);
  EXPECT_EQ(horoscopeStepper.state().dateTime, bob.timeStamp());
  EXPECT_EQ(horoscopeStepper.state().location, bob.location());
  EXPECT_FALSE(horoscopeStepper.state().isModified);

  // A step and a save store Bob's own moment plus a day, never Ada's.
  step();
  const std::optional<THoroscope> saved = horoscopeStepper.horoscopeToSave(chart().horoscope);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->id(), bob.id());
  EXPECT_EQ(saved->name(), bob.name());
  EXPECT_EQ(saved->timeStamp(), bob.timeStamp().addDays(1));

  // A stepper that still held another horoscope would save nothing.
  HoroscopeTimerNotifier stale;
  stale.setHoroscope(ada);
  EXPECT_FALSE(stale.horoscopeToSave(chart().horoscope).has_value());
  EXPECT_FALSE(HoroscopeTimerNotifier().horoscopeToSave(chart().horoscope).has_value());

  // A selection of a clock goes to the clock stepper and leaves the horoscope stepper on Bob.
  const THoroscope clock = makeChartHoroscope("", {2024, 5, 1, 9}, THoroscopeType::clock);
  select(clock);
  EXPECT_EQ(clockStepper.state().dateTime, clock.timeStamp());
  EXPECT_EQ(horoscopeStepper.keptHoroscope()->id(), bob.id());
}

TEST_F(ChartHolder, CalculationFailuresOfUnawaitedRecalculationsAreReportedAndTheChartStays) {
  select(ada);
  notifier->setTransitView();
  ASSERT_TRUE(waitUntil([&] { return chart().secondaryChartData.has_value(); }));
  const TChartState shown = notifier->state();
  const std::optional<THoroscope> shownTransit = notifier->shownTransitHoroscope();
  published.clear();

  // An unknown zone makes the chart calculation throw.
  notifier->setTransitHoroscope("Atlantis", false, {2020, 1, 1}, false, "Nowhere/Atlantis", 10, 20);
  ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
  EXPECT_EQ(notifier->state(), shown);
  EXPECT_EQ(notifier->shownTransitHoroscope(), shownTransit) << "the working values are those of the shown chart";

  // A later change recalculates from the shown values, not from the failed ones.
  notifier->setData({.horoscopeTheme = defaultHoroscopeThemeDark()});
  ASSERT_TRUE(waitUntil([&] { return !published.empty(); }));
  EXPECT_EQ(chart().transitHoroscope, shownTransit);
  EXPECT_EQ(chart().secondaryChartData, std::get<TChartLoadedState>(shown).secondaryChartData);

  // The time bar's step of a horoscope in a zone nobody knows: reported, the future still ends well.
  const THoroscope lost = makeChartHoroscope("Lost", {1990, 6, 15, 14, 30}, THoroscopeType::natal, "Nowhere/Atlantis");
  select(lost, {.mainChartData = natalChartOf(ada, configuration)});
  const TChartState lostShown = notifier->state();
  posted.clear();
  EXPECT_EQ(failureOf(notifier->setHoroscopeTime({1990, 6, 15, 15, 30})), "");
  EXPECT_EQ(posted.size(), 1);
  EXPECT_EQ(notifier->state(), lostShown);
  EXPECT_EQ(notifier->shownHoroscope(), lost);

  // An awaited selection hands its failure to the caller and changes nothing either.
  EXPECT_NE(failureOf(notifier->selectHoroscope(lost.copyWith({.name = QStringLiteral("Other")}), configuration,
                                                theme, {.reCalculate = true})),
            "");
  EXPECT_EQ(notifier->state(), lostShown);
  EXPECT_EQ(notifier->shownHoroscope(), lost);
}

TEST_F(ChartHolder, AccountChangeEmptiesTheChartAndDropsRunningRecalculations) {
  select(ada);
  notifier->hold = true;
  notifier->setHoroscopeTime({1990, 6, 16});
  authentication->signIn("user-1");
  EXPECT_TRUE(std::holds_alternative<TChartEmptyState>(notifier->state()));
  EXPECT_FALSE(notifier->horoscopeConfiguration().has_value());
  published.clear();
  {
    TLogCapture log;
    notifier->release(0);
    ASSERT_TRUE(waitUntil([&] { return log.contains("DISCARDED"); }, "the dropped recalculation handled"));
  }
  drainEvents();
  EXPECT_TRUE(published.empty());
  notifier->hold = false;

  // Nothing to show: the recalculation ends without draw records.
  {
    TLogCapture log;
    await(notifier->setData({.horoscopeTheme = theme}));
    EXPECT_TRUE(log.contains("DISCARDED"));
    EXPECT_TRUE(log.contains("renderNull=true"));
  }
  EXPECT_TRUE(published.empty());

  // clear keeps configuration and theme, but without a horoscope nothing is published.
  select(ada);
  notifier->clear();
  EXPECT_TRUE(std::holds_alternative<TChartEmptyState>(notifier->state()));
  published.clear();
  await(notifier->setData({.horoscopeTheme = defaultHoroscopeThemeDark()}));
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(notifier->horoscopeConfiguration(), configuration);
  EXPECT_EQ(notifier->horoscopeTheme(), defaultHoroscopeThemeDark());
}

// A holder that follows stored rows, each watch delivered by the test as the table would deliver it.
class ChartHolderOnStoredRows : public ChartHolder {
 protected:
  void SetUp() override {
    ChartHolder::SetUp();
    notifier = std::make_shared<TGatedChartNotifier>(chartTestImages(), err, authentication, [this](const QString& id) {
      auto watch = std::make_unique<TStoredHoroscopeWatch>();
      watches.insert(id, watch.get());
      return watch;
    });
    QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(),
                     [this] { published.push_back(notifier->state()); });
    QObject::connect(notifier.get(), &ChartNotifier::horoscopeHanded, notifier.get(),
                     [this](const THoroscope& h) { handed << h; });
  }
  // The row of the horoscope's id holds `stored` (the horoscope itself unless told), or is absent.
  void deliver(const THoroscope& h, bool stored, std::optional<THoroscope> record = std::nullopt) {
    ASSERT_EQ(watches.count(h.id()), 1) << h.getFullName().toStdString();
    ASSERT_TRUE(watches.value(h.id()));
    emit watches.value(h.id())->storedChanged(stored, stored ? std::optional(record.value_or(h)) : std::nullopt);
  }
  QString shown() const { return notifier->horoscope() ? notifier->horoscope()->getFullName() : QString(); }

  QMultiHash<QString, QPointer<TStoredHoroscopeWatch>> watches;
  QList<THoroscope> handed;
};

// The chart follows its horoscope's stored row: the row deleted under it (here, by the sync, by staff or with
// the account) closes it, as the delete button does.
TEST_F(ChartHolderOnStoredRows, TheChartClosesWhenItsHoroscopesRowIsDeletedAnywhere) {
  // Never stored (opened from a link): nothing to follow until it is.
  select(bob);
  deliver(bob, false);
  deliver(bob, false);
  EXPECT_EQ(shown(), "Bob");

  // Stored, then deleted: the chart closes.
  select(ada);
  deliver(ada, true);
  deliver(ada, true);
  deliver(ada, false);
  EXPECT_TRUE(std::holds_alternative<TChartEmptyState>(notifier->state()));

  // Another horoscope shown: the earlier one's row no longer matters, and its watch goes.
  watches.clear();
  select(ada);
  deliver(ada, true);
  QPointer<TStoredHoroscopeWatch> adasWatch = watches.value(ada.id());
  select(bob);
  drainEvents();
  EXPECT_EQ(adasWatch, nullptr);
  deliver(bob, true);

  // A time step keeps following the same row; a recalculation still running when the row goes is dropped.
  notifier->hold = true;
  notifier->setHoroscopeTime({1985, 11, 3});
  deliver(bob, false);
  EXPECT_TRUE(std::holds_alternative<TChartEmptyState>(notifier->state()));
  published.clear();
  notifier->release(0);
  drainEvents();
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(std::holds_alternative<TChartEmptyState>(notifier->state()));
}

// An edit of the row elsewhere shows in the chart: its values, its calculation, and the time steppers (to which
// the stored record is handed). The row coming back as the chart took it, and this device's own save, change
// nothing; a row that does not open leaves the chart as it is.
TEST_F(ChartHolderOnStoredRows, TheChartShowsItsHoroscopesStoredValuesWhenTheRowChangesAnywhere) {
  select(ada);
  deliver(ada, true);
  const TAstroDateTime stepped(1990, 6, 16, 14, 30);
  await(notifier->setHoroscopeTime(stepped));
  const size_t before = published.size();
  deliver(ada, true);
  emit watches.value(ada.id())->storedChanged(true, std::nullopt);
  drainEvents();
  EXPECT_EQ(published.size(), before);
  EXPECT_EQ(chart().horoscope.timeStamp(), stepped);

  const THoroscope moved = ada.copyWith(
      {.name = "Ada King", .timezone = "Asia/Tokyo", .location = "Tokyo", .latitude = 35.6762, .longitude = 139.6503});
  handed.clear();
  deliver(ada, true, moved);
  ASSERT_TRUE(waitUntil([&] { return isChartLoaded(notifier->state()) && chart().horoscope == moved; }, "the moved chart"));
  EXPECT_FALSE(isChartSelected(notifier->state()));
  EXPECT_EQ(chart().mainChartData, natalChartOf(moved, configuration));
  EXPECT_EQ(handed, QList<THoroscope>{moved});

  // Saved here: the chart has it before the row brings it back.
  const THoroscope saved = moved.copyWith({.name = "Ada Lovelace"});
  await(notifier->setData({.horoscope = saved, .reCalculate = true}));
  const size_t afterSave = published.size();
  deliver(ada, true, saved);
  drainEvents();
  EXPECT_EQ(published.size(), afterSave);
  EXPECT_EQ(chart().horoscope, saved);
}
