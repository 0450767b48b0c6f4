// Filtering 10,000 cached horoscopes with five filters in two groups (places, states and aspects, include and
// exclude). Goal: under 20 ms (median). Floor, same run: the same pass over the same list with no filter, which
// finds each horoscope's cached chart and keeps it.
#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "astro/sweph/ephemeris.h"
#include "astro/timezone/timezone.h"
#include "core/utils/logger.h"
#include "features/filters/domain/horoscope_filter.calculator.h"
#include "support/list_fixture.h"

namespace {

constexpr int kFilterBenchCount = 10000;

QList<THoroscope> filterBenchHoroscopes() {
  std::minstd_rand random(31);
  return inventHoroscopes(kFilterBenchCount, fourCityPeople(), [&random] { return unsigned(random()); });
}

THoroscopeFilter benchFilter(THoroscopeFilterWhatType what, THoroscopeFilterWhereType where,
                             QList<const TFactor*> bodies, QList<const TObject*> values, QList<const TFactor*> to = {}) {
  THoroscopeFilter filter;
  filter.whatType = what;
  filter.whereType = where;
  filter.whatValues = std::move(bodies);
  filter.whereValues = std::move(values);
  filter.toValues = std::move(to);
  return filter;
}

template <class F>
double millisecondsOf(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QCoreApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  benchWait(initializeTimeZones());
  TObject::ensureObjectsInitialized();
  benchWait(TEphemeris().initialize());

  using What = THoroscopeFilterWhatType;
  using Where = THoroscopeFilterWhereType;
  // Group one (or): the Sun in a fire sign, or two of Moon, Mercury and Venus in the first three houses.
  // Group two (and): Mars direct, and Venus in a conjunction or trine with Jupiter or Saturn.
  // Alone (or): no retrograde Saturn.
  THoroscopeFilterGroup one{.internalOperator = TFilterLogicOperator::or_};
  THoroscopeFilterGroup two{.internalOperator = TFilterLogicOperator::and_, .operatorBefore = TFilterLogicOperator::or_};
  QList<THoroscopeFilter> filters{
      benchFilter(What::any_of_x, Where::any_of_x_places, {&TPlanet::sun()},
                  {&TSign::aries(), &TSign::leo(), &TSign::sagittarius()}),
      benchFilter(What::any_2_of_x, Where::any_of_x_places, {&TPlanet::moon(), &TPlanet::mercury(), &TPlanet::venus()},
                  {&THouse::house1(), &THouse::house2(), &THouse::house3()}),
      benchFilter(What::all_of_x, Where::any_of_x_states, {&TPlanet::mars()}, {&TMovement::direct()}),
      benchFilter(What::any_of_x, Where::any_of_x_aspects, {&TPlanet::venus()},
                  {&TMajorAspect::conjunction(), &TMajorAspect::trine()}, {&TPlanet::jupiter(), &TPlanet::saturn()}),
      benchFilter(What::any_of_x, Where::any_of_x_states, {&TPlanet::saturn()}, {&TMovement::retrograde()}),
  };
  filters[0].groupId = one.id;
  filters[1].groupId = one.id;
  filters[1].position = 1;
  filters[2].groupId = two.id;
  filters[3].groupId = two.id;
  filters[3].position = 1;
  filters[4].includeType = TFilterIncludeType::exclude;
  filters[4].operatorBefore = TFilterLogicOperator::or_;
  const QList<THoroscopeFilterGroup> groups{one, two};

  // The charts hold only the bodies the filters read, as the list caches them for filtering.
  const THoroscopeConfiguration configuration = defaultHoroscopeConfiguration();
  const QList<THoroscope> horoscopes = filterBenchHoroscopes();
  const TLuminarySet bodies = THoroscopeFilterCalculator::bodiesRead(filters);
  const QList<THoroscopeChart> charts = QtConcurrent::blockingMapped(
      horoscopes, [&](const THoroscope& h) { return THoroscopeDataCache::calculate(h, configuration, bodies); });
  THoroscopeDataCache cache;
  for (qsizetype i = 0; i < horoscopes.size(); ++i) {
    cache.addHoroscopeData(horoscopes[i], charts[i].chartData, charts[i].aspectData);
  }

  const int rounds = 21;
  std::vector<double> figure, floor;
  qsizetype passing = 0;
  for (int r = 0; r < rounds; ++r) {
    figure.push_back(millisecondsOf([&] {
      THoroscopeFilterCalculator calculator(configuration, cache, horoscopes);
      passing = calculator.applyFilters(filters, groups).size();
    }));
    floor.push_back(millisecondsOf([&] {
      THoroscopeFilterCalculator calculator(configuration, cache, horoscopes);
      volatile qsizetype all = calculator.applyFilters({}, groups).size();
      (void)all;
    }));
  }
  const double f = median(figure);
  const double fl = median(floor);
  std::printf("Horoscope filters, %d cached horoscopes, 5 filters in 2 groups, %d cores (medians of %d)\n",
              kFilterBenchCount, QThread::idealThreadCount(), rounds);
  std::printf("%-44s %10.2f ms   floor %10.2f ms   ratio %6.2f   (%lld pass)   goal < 20 ms\n",
              "filtering the list", f, fl, fl > 0 ? f / fl : 0.0, static_cast<long long>(passing));
  return 0;
}
