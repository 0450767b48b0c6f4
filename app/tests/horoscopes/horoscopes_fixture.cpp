/*
 * Readies the chart registry and ephemeris once per run and gives the tests a sample horoscope, a
 * recorder of watch deliveries and a real repository behind a mocked session. SetUp() mocks the
 * session and builds the services, then open() starts the backend client, encryption and database
 * in that order. signIn() reaches the code under test through the user watches handed out before.
 */
#include "horoscopes_fixture.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include "astro/chart/object.h"
#include "astro/sweph/ephemeris.h"

using ::testing::Return;

namespace {
// Start-up fills the registry and sets up the ephemeris before any chart is computed; so do these tests.
class THoroscopesTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    TEphemeris ephemeris;
    // Waiting here keeps the local ephemeris alive until its set-up has finished.
    waitFor(ephemeris.initialize()).waitForFinished();
  }
};
// Registers before main() runs; GoogleTest owns the object and deletes it.
const auto* const horoscopesTestEnvironment = ::testing::AddGlobalTestEnvironment(new THoroscopesTestEnvironment);
}  // namespace

THoroscope makeHoroscope(const QString& name, const TAstroDateTime& timeStamp, const QString& timezone,
                         const QString& lastName) {
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = name,
                     .timeStamp = timeStamp,
                     .timezone = timezone,
                     .location = QStringLiteral("Berlin"),
                     .latitude = 52.52,
                     .longitude = 13.405,
                     .timeUnknown = false,
                     .locationUnknown = false,
                     .userId = QString(),
                     .lastName = lastName.isEmpty() ? std::nullopt : std::optional<QString>(lastName)});
}

// The pattern also takes in files SQLite keeps beside the database, such as its write-ahead log. A
// file that cannot be opened is skipped.
QByteArray databaseFileBytes(const QString& folder) {
  QByteArray bytes;
  for (const QFileInfo& file : QDir(folder).entryInfoList({"powersync.db*"}, QDir::Files)) {
    QFile f(file.filePath());
    if (f.open(QIODevice::ReadOnly)) bytes += f.readAll();
  }
  return bytes;
}

THoroscopeFeed::THoroscopeFeed(std::unique_ptr<THoroscopesWatch> w) : watch(std::move(w)) {
  connect(watch.get(), &THoroscopesWatch::horoscopesChanged, this,
          [this](const QList<THoroscope>& list) { deliveries << list; });
}

// A negative index means the latest delivery; one out of range, or no delivery yet, gives an empty
// list.
QStringList THoroscopeFeed::names(int delivery) const {
  QStringList out;
  for (const THoroscope& h : deliveries.value(delivery < 0 ? deliveries.size() - 1 : delivery)) out << h.name();
  return out;
}

void HoroscopeDatabase::SetUp() {
  backend = std::make_shared<::testing::NiceMock<MockSession>>();
  ON_CALL(*backend, getUserId()).WillByDefault([this] { return userId; });
  ON_CALL(*backend, isSignedIn()).WillByDefault(Return(false));
  ON_CALL(*backend, userStream()).WillByDefault([this] {
    auto watch = std::make_unique<TUserWatch>();
    TUserWatch* raw = watch.get();
    userWatches << raw;
    const TUser current = userId.isEmpty() ? TUser{} : TUser{userId, "ada@example.com", "ada@example.com"};
    // Emitted from the event loop, so the caller can connect first; with `raw` as context nothing
    // fires once the watch is gone.
    QTimer::singleShot(0, raw, [raw, current] { emit raw->userChanged(current); });
    return watch;
  });
  services = buildLocalServices(guestLocalServices(backend), false);
  open();
}

void HoroscopeDatabase::open() {
  // Over the secure storage as it is now (a new start may have replaced it).
  await(services.startBackendClient());
  services.buildEncryption();
  await(services.openDatabase());
  repository = std::make_shared<THoroscopeRepository>(db, TPowerSyncSession::over(db), encryption);
}

void HoroscopeDatabase::TearDown() {
  // The repository was built over the database, so it goes first.
  repository.reset();
  db.reset();
}

void HoroscopeDatabase::signIn(const QString& id) {
  // Set before the signals, so a receiver that asks getUserId() gets the new id.
  userId = id;
  for (const auto& watch : userWatches) {
    if (watch) emit watch->userChanged(TUser{id, "ada@example.com", "ada@example.com"});
  }
}
