// What the horoscope list benchmarks share: waiting on the event loop, the list state's companions (a
// configuration, a theme, a guest), invented horoscopes, and a guest's database in MERIDOVA_DATA_DIR with the
// horoscope repository and the list state over it.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "core/utils/notifier.h"
#include "shell/local_services.h"

class HoroscopeNotifier;
class THoroscopeRepository;
class TPowerSyncDataSource;

// Runs the event loop until the future has finished; its result.
template <class T>
T benchWait(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if constexpr (!std::is_void_v<T>) return future.result();
}

// Runs the event loop until the condition holds, at most ten minutes; whether it holds. Sleeps between events,
// so that the waiting thread takes no core from the workers.
bool benchWaitUntil(const std::function<bool()>& condition);

// The configuration holder: the defaults until load() names the one in use.
class TBenchConfiguration : public TNotifier<THoroscopeConfigurationState> {
 public:
  TBenchConfiguration();
  void load(const THoroscopeConfiguration& configuration);
};

// The light default theme, loaded.
class TBenchTheme : public TNotifier<THoroscopeThemeState> {
 public:
  TBenchTheme();
};

// Nobody signed in.
class TBenchGuest : public TNotifier<TAuthenticationState> {
 public:
  TBenchGuest();
};

struct TInventedPlace {
  const char* name;
  const char* zone;
  double latitude, longitude;
};

// How invented people are drawn: names of two or three of the syllables, born 1900 to 2020 in one of the
// places; with `unknownTimeOneIn`/`unknownPlaceOneIn` above 0, about one in that many without a known time or
// place. The same random source gives the same list every run.
struct TInventedPeople {
  QStringList syllables;
  std::vector<TInventedPlace> places;
  int unknownTimeOneIn = 0;
  int unknownPlaceOneIn = 0;
};
QList<THoroscope> inventHoroscopes(int count, const TInventedPeople& people, const std::function<unsigned()>& random);
// Names of two or three syllables, born in Vienna, Lima, Seoul or Nairobi, all with a known time and place.
const TInventedPeople& fourCityPeople();

// The guest's local services in MERIDOVA_DATA_DIR, its horoscope repository, and the list state over it.
struct TBenchListStore {
  TLocalServices services{{.backendClient = false}};
  std::shared_ptr<TPowerSyncDataSource> db;
  std::shared_ptr<THoroscopeRepository> repository;
  std::shared_ptr<HoroscopeNotifier> notifier;

  TBenchListStore();
  ~TBenchListStore();

  // Writes the horoscopes and waits until all are stored.
  void store(const QList<THoroscope>& horoscopes);
  // Creates the list state over the repository; it reads the list at once.
  void startList(std::shared_ptr<TBenchConfiguration> configuration);
  // Waits until the list state shows `count` calculated horoscopes; whether it did.
  bool waitForList(int count);
};
