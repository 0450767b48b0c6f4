#include "support/list_fixture.h"

#include <QElapsedTimer>
#include <QTimer>

#include "core/message/message.repository.h"
#include "data/powersync/powersync.data_source.h"
#include "data/powersync/powersync.session.h"
#include "core/errors/error.service.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"

bool benchWaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  // processEvents with a time limit polls without waiting (Qt drops WaitForMoreEvents there), which kept a core
  // busy that the workers need; this waits for the next event, and the timer wakes it to look again.
  QTimer wake;
  // Bounds each sleep to about 10 ms, so a condition that turns true without posting an event is
  // still noticed.
  wake.start(10);
  while (!condition() && timer.elapsed() < 600000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // Asked once more after the loop, so a condition met just as the time ran out counts as met. It
  // runs many times and should change nothing.
  return condition();
}

TBenchConfiguration::TBenchConfiguration()
    : TNotifier(THoroscopeConfigurationState::defaults(defaultHoroscopeConfiguration())) {}

void TBenchConfiguration::load(const THoroscopeConfiguration& configuration) {
  setState(THoroscopeConfigurationState::loaded({configuration}, configuration));
}

TBenchTheme::TBenchTheme() : TNotifier(THoroscopeThemeState::defaults(defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark())) {
  setState(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(), {defaultHoroscopeThemeLight()}));
}

TBenchGuest::TBenchGuest() : TNotifier(TAuthenticationState::guest()) {}

QList<THoroscope> inventHoroscopes(int count, const TInventedPeople& people, const std::function<unsigned()>& random) {
  // Gives 0 to n - 1; n must be above 0, since the remainder by zero is undefined.
  const auto pick = [&random](qsizetype n) { return int(random() % unsigned(n)); };
  const auto word = [&] {
    QString text;
    // The length is drawn once, before the loop: pick(2) gives 0 or 1, so two or three syllables,
    // such as "an" and "be" for "Anbe".
    for (int i = 0, n = 2 + pick(2); i < n; ++i) text += people.syllables[pick(people.syllables.size())];
    text[0] = text[0].toUpper();
    return text;
  };
  QList<THoroscope> list;
  list.reserve(count);
  for (int i = 0; i < count; ++i) {
    // One draw for the whole place keeps its name, zone and coordinates together.
    const TInventedPlace& place = people.places[size_t(pick(qsizetype(people.places.size())))];
    // Days stop at 28 so that the date exists in every month. A "one in" of 0 short-circuits
    // before pick, which avoids the remainder by zero and also uses up no random number.
    list << THoroscope({.horoscopeType = THoroscopeType::natal,
                        .name = word(),
                        .timeStamp = TAstroDateTime(1900 + pick(121), 1 + pick(12), 1 + pick(28), pick(24), pick(60)),
                        .timezone = QString::fromLatin1(place.zone),
                        .location = QString::fromLatin1(place.name),
                        .latitude = place.latitude,
                        .longitude = place.longitude,
                        .timeUnknown = people.unknownTimeOneIn > 0 && pick(people.unknownTimeOneIn) == 0,
                        .locationUnknown = people.unknownPlaceOneIn > 0 && pick(people.unknownPlaceOneIn) == 0,
                        .userId = QString(),
                        .lastName = word()});
  }
  return list;
}

TBenchListStore::TBenchListStore() {
  // A guest on this device: secure storage and encryption, no backend client.
  benchWait(services.build());
  // Read only after build() has finished.
  db = services.powerSync;
  repository = std::make_shared<THoroscopeRepository>(db, TPowerSyncSession::over(db), services.encryption);
}

TBenchListStore::~TBenchListStore() = default;

void TBenchListStore::store(const QList<THoroscope>& horoscopes) {
  QList<QFuture<void>> writes;
  writes.reserve(horoscopes.size());
  // All writes are started before the first is waited for, so they can overlap.
  for (const THoroscope& horoscope : horoscopes) writes << repository->createHoroscope(horoscope);
  for (auto& write : writes) benchWait(write);
}

void TBenchListStore::startList(std::shared_ptr<TBenchConfiguration> configuration) {
  notifier = std::make_shared<HoroscopeNotifier>(repository, std::make_shared<TErrorService>(std::make_shared<TMessageRepository>()),
                                                 std::move(configuration), std::make_shared<TBenchTheme>(),
                                                 std::make_shared<TBenchGuest>());
}

bool TBenchListStore::waitForList(int count) {
  return benchWaitUntil([this, count] {
    // Both must hold: with 400 of 1000 horoscopes in the state, or 1000 not yet calculated, the
    // wait goes on.
    return notifier->state().kind == THoroscopeStateKind::calculated && notifier->state().horoscopes.size() == count;
  });
}

const TInventedPeople& fourCityPeople() {
  // The 24 two-letter syllables give 576 + 13,824 = 14,400 different names, so long lists repeat
  // some.
  static const TInventedPeople people{
      .syllables = {"an", "be", "ca", "do", "el", "fi", "ga", "ho", "is", "ju", "ka", "lo", "ma",
                    "ne", "ol", "pa", "ri", "sa", "ta", "ul", "vi", "wo", "yo", "zu"},
      .places = {{"Vienna", "Europe/Vienna", 48.21, 16.37}, {"Lima", "America/Lima", -12.05, -77.04},
                 {"Seoul", "Asia/Seoul", 37.57, 126.98}, {"Nairobi", "Africa/Nairobi", -1.29, 36.82}}};
  return people;
}
