// The horoscope list state holder over a guest's local database: its start, the chart-data cache, the sorts,
// the search, the selection, the filter hand-over and the data operations with their messages.
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include "core/crash_reporting/crash_reporting.h"
#include "core/message/message.repository.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "horoscopes_fixture.h"

namespace {

class TListTestConfiguration : public TNotifier<THoroscopeConfigurationState> {
 public:
  TListTestConfiguration() : TNotifier(THoroscopeConfigurationState::defaults(defaultHoroscopeConfiguration())) {}
  void load(const THoroscopeConfiguration& c) { setState(THoroscopeConfigurationState::loaded({c}, c)); }
};

class TListTestTheme : public TNotifier<THoroscopeThemeState> {
 public:
  TListTestTheme() : TNotifier(THoroscopeThemeState::defaults(defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark())) {}
  void load() {
    setState(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(),
                                          {defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()}));
  }
};

class TListTestAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TListTestAuthentication() : TNotifier(TAuthenticationState::guest()) {}
  void signIn(const QString& id) { setState(TAuthenticationState::fromUser({id, "ada@example.com", "ada@example.com"})); }
};

QStringList listNamesOf(const QList<THoroscope>& list) {
  QStringList names;
  for (const THoroscope& h : list) names << h.name();
  return names;
}

THoroscopeConfiguration listWholeSignConfiguration() {
  THoroscopeConfiguration copy = defaultHoroscopeConfiguration().copyWith(QStringLiteral("whole"));
  chartViewOptions().setHouseSystem(copy, TEqualHouseSystem::whole());
  return copy;
}

// Every asteroid shown: more bodies to calculate in every chart.
THoroscopeConfiguration listAsteroidConfiguration() {
  THoroscopeConfiguration copy = defaultHoroscopeConfiguration().copyWith(QStringLiteral("asteroids"));
  for (const TAsteroid* asteroid : TAsteroid::instances()) asteroid->setAllVisible(copy, true);
  return copy;
}

// What the list caches without filters: the Sun and the houses.
TChartData listChartOf(const THoroscope& h, const THoroscopeConfiguration& configuration) {
  return TChartDataCalculator::calculateChartData(h.chartInput(), configuration, {.bodies = TLuminarySet{&TPlanet::sun()}});
}

}  // namespace

class HoroscopeList : public HoroscopeDatabase {
 protected:
  void SetUp() override {
    HoroscopeDatabase::SetUp();
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    messages = std::make_shared<TMessageRepository>();
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    err = std::make_shared<TErrorService>(messages);
  }
  void TearDown() override {
    notifier.reset();
    setCrashReporting(nullptr);
    HoroscopeDatabase::TearDown();
  }

  void store(const QList<THoroscope>& list) {
    for (const THoroscope& h : list) await(repository->createHoroscope(h));
  }
  // The holder, with every state it publishes.
  void start() {
    notifier = std::make_shared<HoroscopeNotifier>(repository, err, configuration, theme, authentication);
    QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(),
                     [this] { published << notifier->state(); });
  }
  // Starts the holder with both settings loaded and waits for the first calculated list of `count`.
  void startLoaded(qsizetype count) {
    configuration->load(defaultHoroscopeConfiguration());
    theme->load();
    start();
    ASSERT_TRUE(waitForList(count));
  }
  bool waitForList(qsizetype count, THoroscopeStateKind kind = THoroscopeStateKind::calculated) {
    return waitUntil([&] { return notifier->state().kind == kind && notifier->state().horoscopes.size() == count; });
  }
  QStringList shown() const { return listNamesOf(notifier->state().horoscopes); }

  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TListTestConfiguration> configuration = std::make_shared<TListTestConfiguration>();
  std::shared_ptr<TListTestTheme> theme = std::make_shared<TListTestTheme>();
  std::shared_ptr<TListTestAuthentication> authentication = std::make_shared<TListTestAuthentication>();
  std::shared_ptr<HoroscopeNotifier> notifier;
  QList<THoroscopeState> published;
  QStringList posted;  // the English texts of the user messages
};

TEST_F(HoroscopeList, StartsOnceConfigurationAndThemeHaveLoadedAndCachesEveryChart) {
  store({makeHoroscope("Cleo"), makeHoroscope("ada"), makeHoroscope("Bea")});
  start();
  theme->load();
  // A list read on the database thread would come back before this later round trip.
  rows(QStringLiteral("SELECT 1"));
  drainEvents();
  EXPECT_EQ(notifier->state(), THoroscopeState::loading());
  EXPECT_FALSE(notifier->calculationConfiguration());

  configuration->load(defaultHoroscopeConfiguration());
  ASSERT_TRUE(waitForList(3));
  EXPECT_EQ(shown(), (QStringList{"ada", "Bea", "Cleo"}));
  EXPECT_EQ(notifier->allHoroscopes().size(), 3);
  // The three share one chart input, so one entry serves them all.
  EXPECT_EQ(notifier->dataCache().size(), 1);
  const THoroscope& first = notifier->state().horoscopes.first();
  EXPECT_EQ(notifier->dataCache().getChartData(first), listChartOf(first, defaultHoroscopeConfiguration()));

  // An add: stored, announced, published with the horoscope; then the live list brings it.
  notifier->selectHoroscope(first);
  const THoroscope dan = makeHoroscope("Dan", TAstroDateTime(1970, 1, 1, 0, 0));
  published.clear();
  EXPECT_TRUE(await(notifier->addHoroscope(dan)));
  EXPECT_TRUE(posted.contains("Horoscope created"));
  const auto added = std::find_if(published.cbegin(), published.cend(), [](const auto& s) { return s.kind == THoroscopeStateKind::added; });
  ASSERT_NE(added, published.cend());
  EXPECT_EQ(added->horoscope, dan);
  EXPECT_TRUE(added->selectedHoroscopes.isEmpty());
  ASSERT_TRUE(waitForList(4));
  EXPECT_EQ(notifier->dataCache().size(), 2);
}

TEST_F(HoroscopeList, SortsByEachCriterionInTheDirectionsAsDefined) {
  const THoroscope ada = makeHoroscope("Ada", TAstroDateTime(2000, 7, 1, 12, 0), "UTC +02:00", "Zed");
  const THoroscope bea = makeHoroscope("bea", TAstroDateTime(2000, 7, 1, 12, 0), "UTC -05:00", "young");
  const THoroscope cleo = makeHoroscope("Cleo", TAstroDateTime(1999, 1, 10, 12, 0));
  const THoroscope dan = makeHoroscope("Dan", TAstroDateTime(2000, 4, 10, 12, 0)).copyWith({.locationUnknown = true});
  store({dan, cleo, bea, ada});
  startLoaded(4);
  EXPECT_EQ(shown(), (QStringList{"Ada", "bea", "Cleo", "Dan"}));

  const struct {
    THoroscopeSortCriteria criteria;
    THoroscopeSortDirection direction;
    QStringList order;
  } steps[] = {
      // The criterion at start, chosen again, turns to descending, then back.
      {THoroscopeSortCriteria::name, THoroscopeSortDirection::descending, {"Dan", "Cleo", "bea", "Ada"}},
      {THoroscopeSortCriteria::name, THoroscopeSortDirection::ascending, {"Ada", "bea", "Cleo", "Dan"}},
      {THoroscopeSortCriteria::lastName, THoroscopeSortDirection::ascending, {"Cleo", "Dan", "bea", "Ada"}},
      // Ascending by moment puts the latest first; at 12:00 on one day, UTC-5 is later than UTC+2.
      {THoroscopeSortCriteria::timestamp, THoroscopeSortDirection::ascending, {"bea", "Ada", "Dan", "Cleo"}},
      {THoroscopeSortCriteria::timestamp, THoroscopeSortDirection::descending, {"Cleo", "Dan", "Ada", "bea"}},
  };
  for (const auto& step : steps) {
    notifier->updateSortCriteria(step.criteria);
    EXPECT_EQ(notifier->state().sortCriteria, step.criteria);
    EXPECT_EQ(notifier->state().sortDirection, step.direction);
    EXPECT_EQ(shown(), step.order) << int(step.criteria);
  }

  // Sun signs: Aries (Dan), Cancer (Ada, bea), Capricorn (Cleo); the ascendant decides between equal suns.
  notifier->updateSortCriteria(THoroscopeSortCriteria::sunSign);
  EXPECT_EQ(shown().first(), "Dan");
  EXPECT_EQ(shown().last(), "Cleo");
  const auto sign = [this](const THoroscope& h, const TFactor& factor) {
    const TSign* s = factor.getSign(*notifier->dataCache().getChartData(h));
    return s ? s->number() : -1;
  };
  const QList<THoroscope> bySun = notifier->state().horoscopes;
  EXPECT_LE(sign(bySun[1], TAxisPoint::ascendant()), sign(bySun[2], TAxisPoint::ascendant()));

  // A chart without houses has no ascendant: it comes first when ascending.
  notifier->updateSortCriteria(THoroscopeSortCriteria::ascendantSign);
  EXPECT_EQ(shown().first(), "Dan");
  notifier->updateSortCriteria(THoroscopeSortCriteria::ascendantSign);
  EXPECT_EQ(shown().last(), "Dan");

  // Each list brings its own keys: a renamed horoscope moves.
  notifier->updateSortCriteria(THoroscopeSortCriteria::name);
  ASSERT_TRUE(await(notifier->updateHoroscope(ada.copyWith({.name = QStringLiteral("Zoe")}))));
  ASSERT_TRUE(waitUntil([&] { return shown().contains("Zoe"); }, "the renamed horoscope listed"));
  EXPECT_EQ(shown(), (QStringList{"bea", "Cleo", "Dan", "Zoe"}));
}

TEST_F(HoroscopeList, SearchMatchesNamesAndLastNamesInAnyCase) {
  store({makeHoroscope("Adam"), makeHoroscope("bea", {1990, 6, 15, 12, 0}, "Europe/Berlin", "Canada"),
         makeHoroscope("Cleo")});
  startLoaded(3);
  notifier->updateIsSearching(true);
  EXPECT_TRUE(notifier->state().isSearching);
  EXPECT_EQ(shown().size(), 3);

  for (const QString& text : {QStringLiteral("ada"), QStringLiteral("ADA")}) {
    notifier->updateSearchQuery(text);
    EXPECT_EQ(notifier->state().searchQuery, text);
    EXPECT_EQ(shown(), (QStringList{"Adam", "bea"})) << text.toStdString();
  }
  notifier->clearSearchQuery();
  EXPECT_EQ(notifier->state().searchQuery, "");
  EXPECT_TRUE(notifier->state().isSearching);
  EXPECT_EQ(shown().size(), 3);

  notifier->updateSearchQuery("cle");
  notifier->updateIsSearching(false);
  EXPECT_FALSE(notifier->state().isSearching);
  EXPECT_EQ(notifier->searchQuery(), "");
  EXPECT_EQ(shown().size(), 3);
}

TEST_F(HoroscopeList, SelectionKeepsDuplicatesAndDeselectsByValue) {
  store({makeHoroscope("Ada"), makeHoroscope("Bea")});
  startLoaded(2);
  const THoroscope ada = notifier->state().horoscopes[0];
  notifier->selectHoroscope(ada);
  notifier->selectHoroscope(ada);
  notifier->selectHoroscope(notifier->state().horoscopes[1]);
  EXPECT_EQ(notifier->state().selectedHoroscopes.size(), 3);
  EXPECT_TRUE(notifier->isHoroscopeSelected(ada));
  notifier->deselectHoroscope(ada);
  EXPECT_EQ(listNamesOf(notifier->state().selectedHoroscopes), QStringList{"Bea"});
  EXPECT_FALSE(notifier->isHoroscopeSelected(ada));
  notifier->clearSelectedHoroscopes();
  EXPECT_TRUE(notifier->state().selectedHoroscopes.isEmpty());
}

TEST_F(HoroscopeList, AConfigurationChangeRecalculatesHiddenHoroscopesTooAndFiltersAgain) {
  QList<THoroscope> stored;
  for (int i = 0; i < 5; ++i) stored << makeHoroscope(QString("H%1").arg(i), TAstroDateTime(1980 + i, 3, 1, 9, 0));
  store(stored);
  startLoaded(5);

  // The filter sees the cached charts; it hides two horoscopes.
  QList<TChartData> seen;
  notifier->updateFilter([&seen](const THoroscopeConfiguration&, const THoroscopeDataCache& cache,
                                 const QList<THoroscope>& all) {
    seen.clear();
    QList<THoroscope> passed;
    for (const THoroscope& h : all) {
      seen << *cache.getChartData(h);
      if (h.name() != "H1" && h.name() != "H3") passed << h;
    }
    return passed;
  }, TLuminarySet());  // it reads names only
  EXPECT_EQ(shown(), (QStringList{"H0", "H2", "H4"}));

  const THoroscopeConfiguration whole = listWholeSignConfiguration();
  configuration->load(whole);
  // Calculated in the background; the list stays as it was meanwhile.
  ASSERT_TRUE(waitForList(3));
  EXPECT_FALSE(notifier->isCalculating());
  EXPECT_EQ(shown(), (QStringList{"H0", "H2", "H4"}));
  ASSERT_EQ(seen.size(), 5);
  for (const THoroscope& h : notifier->allHoroscopes()) {
    EXPECT_EQ(notifier->dataCache().getChartData(h), listChartOf(h, whole)) << h.name().toStdString();
    EXPECT_NE(listChartOf(h, whole), listChartOf(h, defaultHoroscopeConfiguration()));
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[i], listChartOf(notifier->allHoroscopes()[i], whole));

  // The same settings again (a new state of the holder) cause no work.
  seen.clear();
  configuration->load(whole);
  EXPECT_TRUE(seen.isEmpty());
  // Theme changes never do.
  theme->load();
  EXPECT_TRUE(seen.isEmpty());
}

TEST_F(HoroscopeList, ChartsCalculatedOnEveryCoreAreThoseOfTheSerialRun) {
  // In and out of the data files' years, with two that cannot be calculated among them.
  QList<THoroscope> stored;
  for (int i = 0; i < 60; ++i) {
    const int year = i % 3 == 0 ? 1500 + i * 17 : 1850 + i * 9;
    stored << makeHoroscope(QString("H%1").arg(i, 2, 10, QLatin1Char('0')), TAstroDateTime(year, 1 + i % 12, 1 + i % 28, 6, i),
                            i == 17 ? "Mars/Olympus" : i == 41 ? "Moon/Tranquility" : "Europe/Berlin");
  }
  store(stored);
  const THoroscopeConfiguration withAsteroids = listAsteroidConfiguration();
  configuration->load(withAsteroids);
  theme->load();
  TLogCapture log;
  start();
  ASSERT_TRUE(waitForList(60));
  // The list was shown, sorted, while its charts were calculated.
  const auto filling = std::find_if(published.cbegin(), published.cend(), [](const THoroscopeState& s) {
    return s.kind == THoroscopeStateKind::plain && s.horoscopes.size() == 60;
  });
  ASSERT_NE(filling, published.cend());
  EXPECT_EQ(listNamesOf(filling->horoscopes), listNamesOf(notifier->state().horoscopes));

  // The serial run on this thread, in list order.
  QStringList serialFailures;
  for (const THoroscope& h : notifier->allHoroscopes()) {
    try {
      const THoroscopeChart chart = THoroscopeDataCache::calculate(h, withAsteroids, notifier->listBodies());
      EXPECT_EQ(notifier->dataCache().getChartData(h), chart.chartData) << h.name().toStdString();
      EXPECT_EQ(notifier->dataCache().getAspectData(h), chart.aspectData) << h.name().toStdString();
    } catch (const std::exception& error) {
      serialFailures << QString::fromUtf8(error.what());
      EXPECT_FALSE(notifier->dataCache().hasHoroscopeData(h));
    }
  }
  ASSERT_EQ(serialFailures.size(), 2);
  // The list keeps what its tiles, sorts and filters read; an opened chart calculates the asteroids it shows.
  EXPECT_EQ(notifier->listBodies(), TLuminarySet{&TPlanet::sun()});
  // One message, for the first failure in list order; the failed ones are still listed, sorted by name.
  EXPECT_EQ(posted.size(), 1);
  EXPECT_TRUE(log.contains(serialFailures.first()));
  EXPECT_FALSE(log.contains(serialFailures.last()));
  QStringList names;
  for (const THoroscope& h : stored) names << h.name();
  EXPECT_EQ(shown(), names);

  // A filter that reads Lilith extends every entry with just that.
  notifier->updateFilter([](const THoroscopeConfiguration&, const THoroscopeDataCache&, const QList<THoroscope>& all) { return all; },
                         TLuminarySet{&TSensitivePoint::lilith()});
  for (const THoroscope& h : notifier->allHoroscopes()) {
    if (!notifier->dataCache().hasHoroscopeData(h)) continue;
    const TChartData chart = *notifier->dataCache().getChartData(h);
    EXPECT_TRUE(chart.planets.contains(&TSensitivePoint::lilith()));
    EXPECT_FALSE(chart.planets.contains(&TSensitivePoint::priapus()));
  }
}

TEST_F(HoroscopeList, AConfigurationChangeDuringAPassEndsWithTheNewConfigurationsCharts) {
  QList<THoroscope> stored;
  for (int i = 0; i < 150; ++i) stored << makeHoroscope(QString("H%1").arg(i), TAstroDateTime(1900 + i, 2, 3, 4, 5));
  store(stored);
  configuration->load(defaultHoroscopeConfiguration());
  theme->load();
  start();
  ASSERT_TRUE(waitUntil([&] { return notifier->isCalculating() || notifier->state().kind == THoroscopeStateKind::calculated; }));
  const THoroscopeConfiguration whole = listWholeSignConfiguration();
  configuration->load(whole);
  ASSERT_TRUE(waitUntil([&] { return !notifier->isCalculating() && notifier->state().kind == THoroscopeStateKind::calculated; }));
  EXPECT_EQ(notifier->dataCache().size(), 150);
  for (const THoroscope& h : notifier->allHoroscopes())
    EXPECT_EQ(notifier->dataCache().getChartData(h), listChartOf(h, whole)) << h.name().toStdString();
  EXPECT_TRUE(posted.isEmpty());
}

TEST_F(HoroscopeList, APassThatOutlivesItsHolderReachesNobody) {
  // Each its own chart, with the asteroids: the workers are still busy when the holder goes, as when another
  // user replaces it or the application ends.
  QList<THoroscope> stored;
  for (int i = 0; i < 300; ++i)
    stored << makeHoroscope(QString("H%1").arg(i), TAstroDateTime(1850 + i / 12, 1 + i % 12, 1 + i % 28, 6, 30));
  store(stored);
  configuration->load(listAsteroidConfiguration());
  theme->load();
  TLogCapture log;
  const auto logged = [&log](const QString& text) { return log.lines().filter(text).size(); };
  // The workers log each run of charts they finish with its size.
  const auto calculated = [&log] {
    static const QRegularExpression finished(QStringLiteral("Calculated chart data for (\\d+) horoscopes"));
    qsizetype charts = 0;
    for (const QString& line : log.lines())
      if (const QRegularExpressionMatch match = finished.match(line); match.hasMatch()) charts += match.captured(1).toLongLong();
    return charts;
  };
  // The pool's threads are held until the holder has gone, so that the pass is still to run then.
  QThreadPool& pool = horoscopeChartPool();
  QSemaphore held, release;
  const int threads = pool.maxThreadCount();
  for (int i = 0; i < threads; ++i)
    pool.start([&] {
      held.release();
      release.acquire();
    });
  auto releasing = qScopeGuard([&] { release.release(threads); });
  held.acquire(threads);
  start();
  ASSERT_TRUE(waitUntil([&] { return notifier->isCalculating(); }));
  notifier.reset();
  EXPECT_EQ(calculated(), 0);
  releasing.dismiss();
  release.release(threads);

  // The next holder's pass queues behind what is left of the old one; only the new holder takes results.
  start();
  ASSERT_TRUE(waitForList(300));
  ASSERT_TRUE(waitUntil([&] { return calculated() == 600; }));
  EXPECT_EQ(notifier->dataCache().size(), 300);
  // A further pass queues its charts behind the old pass's last ones on the same workers: by its end the old
  // pass has ended as well, and only the live holder's passes have been taken.
  configuration->load(listWholeSignConfiguration());
  ASSERT_TRUE(waitUntil([&] { return logged("Chart data calculation took") == 2; }, "the further pass"));
  drainEvents();
  EXPECT_EQ(logged("Chart data calculation took"), 2);
}

TEST_F(HoroscopeList, AHoroscopeThatCannotBeCalculatedStaysListedAndBlocksNoOther) {
  const THoroscope broken = makeHoroscope("Broken", {1990, 6, 15, 12, 0}, "Mars/Olympus");
  store({broken, makeHoroscope("Ada", {1991, 1, 1, 0, 0}), makeHoroscope("Bea", {1992, 1, 1, 0, 0})});
  startLoaded(3);
  EXPECT_EQ(posted.size(), 1);  // the failure is reported
  EXPECT_FALSE(notifier->dataCache().hasHoroscopeData(broken));
  EXPECT_EQ(notifier->dataCache().size(), 2);

  notifier->updateFilter([](const THoroscopeConfiguration&, const THoroscopeDataCache&, const QList<THoroscope>&) {
    return QList<THoroscope>();
  });
  EXPECT_EQ(shown(), QStringList{"Broken"});
  EXPECT_EQ(notifier->state().kind, THoroscopeStateKind::plain);

  // Sorting by moment cannot read its zone: the list stays as filtered, without a message.
  notifier->updateFilter({});
  notifier->updateSortCriteria(THoroscopeSortCriteria::timestamp);
  EXPECT_EQ(shown().size(), 3);
  EXPECT_EQ(posted.size(), 1);
}

TEST_F(HoroscopeList, FiltersBeforeAnyConfigurationAreIgnored) {
  store({makeHoroscope("Ada"), makeHoroscope("Bea")});
  start();
  // A read of the list before the settings have loaded shows it without chart data.
  await(notifier->refreshList());
  EXPECT_EQ(notifier->state().kind, THoroscopeStateKind::loaded);
  EXPECT_EQ(shown(), (QStringList{"Ada", "Bea"}));
  EXPECT_EQ(notifier->dataCache().size(), 0);

  notifier->updateFilter([](const THoroscopeConfiguration&, const THoroscopeDataCache&, const QList<THoroscope>&) {
    return QList<THoroscope>();
  });
  EXPECT_TRUE(notifier->state().isLoading());
  configuration->load(defaultHoroscopeConfiguration());
  theme->load();
  ASSERT_TRUE(waitForList(2));
  EXPECT_EQ(notifier->dataCache().size(), 1);
}

TEST_F(HoroscopeList, UpdatesAndDeletionsReportSuccessOnlyForStoredHoroscopes) {
  const THoroscope ada = makeHoroscope("Ada");
  store({ada});
  startLoaded(1);

  const auto updates = [this] {
    QList<THoroscopeState> found;
    for (const THoroscopeState& s : published)
      if (s.kind == THoroscopeStateKind::updated) found << s;
    return found;
  };
  const THoroscope renamed = ada.copyWith({.name = QStringLiteral("Ida")});
  EXPECT_TRUE(await(notifier->updateHoroscope(renamed)));
  EXPECT_TRUE(await(notifier->updateHoroscope(renamed)));
  ASSERT_EQ(updates().size(), 2);  // two updates, two states
  EXPECT_EQ(updates()[1].horoscope, renamed);
  EXPECT_EQ(posted.count("Horoscope updated"), 2);

  const QString notStored = TTranslatable(THoroscopesViewStrings::horoscope_not_stored).en();
  posted.clear();
  published.clear();
  const THoroscope fromLink = makeHoroscope("Link");
  EXPECT_FALSE(await(notifier->updateHoroscope(fromLink)));
  EXPECT_FALSE(await(notifier->deleteHoroscope(fromLink)));
  EXPECT_EQ(posted, (QStringList{notStored, notStored}));
  EXPECT_TRUE(updates().isEmpty());

  EXPECT_TRUE(await(notifier->deleteHoroscope(renamed)));
  EXPECT_EQ(posted.last(), "Horoscope deleted");
  ASSERT_TRUE(waitForList(0));
}

TEST_F(HoroscopeList, DeletingTheSelectionNamesOneOrManyAndKeepsWhatAFailureLeft) {
  const struct {
    int count;
    const char* message;
  } cases[] = {{1, "Horoscope deleted"}, {2, "Horoscopes deleted"}};
  QList<THoroscope> all;
  for (int i = 0; i < 6; ++i) all << makeHoroscope(QString("H%1").arg(i));
  store(all);
  startLoaded(6);
  qsizetype next = 0;
  for (const auto& c : cases) {
    for (int i = 0; i < c.count; ++i) notifier->selectHoroscope(all[next++]);
    EXPECT_TRUE(await(notifier->deleteSelectedHoroscopes()));
    EXPECT_EQ(posted.last(), c.message);
    EXPECT_TRUE(notifier->state().selectedHoroscopes.isEmpty());
    ASSERT_TRUE(waitForList(6 - next));
  }

  // A failure midway: what was deleted leaves the selection, the rest stays selected, the failure is shown.
  const THoroscope fromLink = makeHoroscope("Link");
  notifier->selectHoroscope(all[3]);
  notifier->selectHoroscope(fromLink);
  notifier->selectHoroscope(all[4]);
  posted.clear();
  EXPECT_FALSE(await(notifier->deleteSelectedHoroscopes()));
  EXPECT_EQ(posted, QStringList{TTranslatable(THoroscopesViewStrings::horoscope_not_stored).en()});
  EXPECT_EQ(listNamesOf(notifier->state().selectedHoroscopes), (QStringList{"Link", "H4"}));
  ASSERT_TRUE(waitForList(2));
  EXPECT_EQ(shown(), (QStringList{"H4", "H5"}));

  EXPECT_TRUE(await(notifier->deleteAllHoroscopes()));
  EXPECT_EQ(posted.last(), "Horoscopes deleted");
  ASSERT_TRUE(waitForList(0));
}

TEST_F(HoroscopeList, AnotherUserStartsTheListAfresh) {
  store({makeHoroscope("Ada"), makeHoroscope("Bea", {2001, 1, 1, 0, 0})});
  startLoaded(2);
  notifier->updateSortCriteria(THoroscopeSortCriteria::timestamp);
  notifier->updateIsSearching(true);
  notifier->updateSearchQuery("a");
  notifier->selectHoroscope(notifier->state().horoscopes.first());

  published.clear();
  authentication->signIn(QStringLiteral("5b0c8f4e-1111-4a2b-9c3d-000000000001"));
  ASSERT_FALSE(published.isEmpty());
  EXPECT_EQ(published.first(), THoroscopeState::loading());
  ASSERT_TRUE(waitForList(2));
  const THoroscopeState& state = notifier->state();
  EXPECT_EQ(state.sortCriteria, THoroscopeSortCriteria::name);
  EXPECT_FALSE(state.isSearching);
  EXPECT_TRUE(state.selectedHoroscopes.isEmpty());
  EXPECT_EQ(shown(), (QStringList{"Ada", "Bea"}));

  // For a guest nothing has to be waited for.
  EXPECT_TRUE(waitForHoroscopePrerequisites(db, userKeys).isFinished());
}
