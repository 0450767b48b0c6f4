// The configuration store and its state holder: records written whole, the current record across restarts,
// the working copy, the refusals and the start behind the update gate and the signed-in user.
#include <QJsonDocument>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/object.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "astro/settings/default_configuration.h"
#include "settings_storage/storage_fixture.h"

namespace {

// Runs TObject's initialisation once before the tests, because the helpers and tests below use
// objects such as TPlanet::sun() straight away.
class ObjectsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
};
// The initialiser of this variable is what registers the environment, during static initialisation
// and so before the tests start. GoogleTest takes ownership of the pointer and deletes it, so
// nothing here may delete it.
const auto* const objectsEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectsEnvironment);

// In spite of the key's name, the text kept under it is the whole current record as JSON, not just
// its id. It must match the key the repository uses, since the tests read and overwrite the
// preference directly.
const QString kCurrentKey = QStringLiteral("currentConfigurationId");
const QString kConfigurationModifiedKey = QStringLiteral("currentConfigurationIsModified");

// The Sun's natal conjunction orb is the one built-in setting the tests vary. It is read through
// the same kind of accessor that withSunOrb writes with, so the tests don't depend on how the
// setting's key is spelled.
double sunOrb(const THoroscopeConfiguration& c) {
  return TPlanet::sun().getOrb(c, TChartType::natal, TMajorAspect::conjunction());
}
// Takes the configuration by value and changes that copy, so a caller may pass the notifier's
// current record or the built-in without altering it.
THoroscopeConfiguration withSunOrb(THoroscopeConfiguration c, double orb) {
  TPlanet::sun().setOrb(c, TChartType::natal, TMajorAspect::conjunction(), orb);
  return c;
}
// The built-in with one orb changed, under another id and name.
THoroscopeConfiguration changedCopy(const QString& id, const QString& name, double orb = 9.5) {
  return withSunOrb(defaultHoroscopeConfiguration().copyWith(id, name), orb);
}

// Puts a configuration repository on top of the fixture's database and preferences. The tests make
// the notifier themselves, because several must first store a record, replace the gate or the
// repository, or start a second notifier to stand for a restart.
class ConfigurationTest : public StorageTest {
 protected:
  void SetUp() override {
    // The base must go first: db and preferences refer into the services it builds, and the
    // repository takes both pointers on the next line.
    StorageTest::SetUp();
    repository = std::make_shared<THoroscopeConfigurationRepository>(db, preferences);
  }

  // Uses the repository, authentication and gate as they are at the call, so a test that replaces
  // one of them has to do so before calling this.
  std::unique_ptr<HoroscopeConfigNotifier> makeNotifier() {
    return std::make_unique<HoroscopeConfigNotifier>(repository, err, authentication, versionOk);
  }
  // Waits for a loaded state whose list has `size` entries.
  static bool loadedWith(HoroscopeConfigNotifier& n, qsizetype size) {
    // The size includes the built-in, so 1 means nothing stored and 2 means one stored record.
    // Checking it together with isLoaded passes over a loaded state that still shows an earlier
    // list.
    return waitUntil([&] { return n.state().isLoaded() && n.state().configurationList.size() == size; });
  }
  // Reads the list straight from the store through a watch of its own, independent of any
  // notifier. If no list arrives before the wait ends, the result is empty.
  QList<THoroscopeConfiguration> listOnce() {
    auto watch = repository->listenToConfigurations();
    QList<THoroscopeConfiguration> seen;
    bool arrived = false;
    QObject::connect(watch.get(), &THoroscopeConfigurationsWatch::configurationsChanged, watch.get(),
                     [&](const QList<THoroscopeConfiguration>& list) { seen = list, arrived = true; });
    waitUntil([&] { return arrived; });
    return seen;
  }

  std::shared_ptr<THoroscopeConfigurationRepository> repository;
};

TEST_F(ConfigurationTest, ARecordIsStoredWholeAndReadBackAfterTheBuiltIn) {
  EXPECT_EQ(listOnce(), QList<THoroscopeConfiguration>{defaultHoroscopeConfiguration()});

  // A record read from JSON may hold booleans and numbers: they are stored as their texts.
  THoroscopeConfiguration mine = changedCopy("c-1", "Mine");
  mine.data().insert(QStringLiteral("imported|bool"), QVariant(false));
  mine.data().insert(QStringLiteral("imported|int"), QVariant(3));
  await(repository->createConfiguration(mine));

  EXPECT_EQ(count("SELECT count(*) FROM horoscope_configurations"), 1);
  // There is one row per setting, the two imported ones included, since they were added to the
  // data before the record was created.
  EXPECT_EQ(count("SELECT count(*) FROM horoscope_configuration_settings WHERE configuration_id = 'c-1'"),
            mine.data().size());
  const TRow header = rows("SELECT * FROM horoscope_configurations").first();
  // Nobody is signed in, so the header carries the nil user id rather than an empty one.
  EXPECT_EQ(header["user_id"].toString(), QString::fromLatin1(TPowerSyncDataSource::nilUserId));
  EXPECT_EQ(rows("SELECT setting_value FROM horoscope_configuration_settings WHERE setting_key = ?", {"imported|bool"})
                .first()["setting_value"], QVariant("false"));

  const QList<THoroscopeConfiguration> list = listOnce();
  ASSERT_EQ(list.size(), 2);
  EXPECT_TRUE(list[0].isDefault());
  EXPECT_EQ(list[1].collectionId(), "c-1");
  EXPECT_EQ(list[1].name(), "Mine");
  EXPECT_EQ(sunOrb(list[1]), 9.5);
  // The original types don't come back: the boolean false returns as the text "false" and the
  // number 3 as "3".
  EXPECT_EQ(list[1].data().value("imported|bool"), QVariant("false"));
  EXPECT_EQ(list[1].data().value("imported|int"), QVariant("3"));
}

TEST_F(ConfigurationTest, ASaveReplacesTheSettingsInOneStepAndKeepsTheCreationTime) {
  await(repository->createConfiguration(changedCopy("c-1", "Mine")));
  const TRow before = rows("SELECT * FROM horoscope_configurations").first();
  // The times are in milliseconds: the save's must be a later one.
  ASSERT_TRUE(waitUntil([&] { return TPowerSyncDataSource::timeStamp() > before["updated_at"].toString(); }, "the clock past the creation"));

  // The new record has just two settings, far from the full set the first one was created with, so
  // leftovers of the old set would show.
  THoroscopeConfiguration renamed("c-1", "Renamed", {{"k1", "4.0"}, {"k2", "koch"}});
  // The future is deliberately not awaited yet, so that the count below runs while the save may
  // still be under way.
  QFuture<void> saved = repository->updateConfiguration(renamed);
  // A reader meanwhile meets the old record or the new one, never a half-written one.
  const int seenMeanwhile = count("SELECT count(*) FROM horoscope_configuration_settings");
  await(saved);
  // Both accepted counts are whole records: 2 for the new one, the full number of settings for the
  // old one. A 0 would mean the removal was visible before the inserts, and a larger sum would
  // mean the reverse.
  EXPECT_TRUE(seenMeanwhile == 2 || seenMeanwhile == changedCopy("c-1", "Mine").data().size()) << seenMeanwhile;

  // The old keys are gone although the new record doesn't mention them: a save replaces the
  // settings and doesn't merge them.
  EXPECT_EQ(rows("SELECT setting_key, setting_value FROM horoscope_configuration_settings ORDER BY setting_key"),
            (QList<TRow>{{{"setting_key", "k1"}, {"setting_value", "4.0"}}, {{"setting_key", "k2"}, {"setting_value", "koch"}}}));
  const TRow after = rows("SELECT * FROM horoscope_configurations").first();
  EXPECT_EQ(after["name"], QVariant("Renamed"));
  EXPECT_EQ(after["created_at"], before["created_at"]);
  // The stamps are compared as texts, as in the wait above, which relies on their text order being
  // their time order.
  EXPECT_GT(after["updated_at"].toString(), before["updated_at"].toString());
}

TEST_F(ConfigurationTest, TheCurrentRecordIsKeptWholeAndAnUnreadableOneGivesNone) {
  EXPECT_EQ(repository->loadCurrentConfiguration(), std::nullopt);
  const THoroscopeConfiguration mine = changedCopy("c-1", "Mine");
  await(repository->setCurrentConfiguration(mine, true));
  EXPECT_EQ(QJsonDocument::fromJson(preferences->getString(kCurrentKey)->toUtf8()).object(), mine.toJson());
  EXPECT_EQ(preferences->getBool(kConfigurationModifiedKey), true);
  EXPECT_EQ(repository->loadCurrentConfiguration(), mine);

  // Three ways to be unreadable: text that isn't JSON, valid JSON that is an array instead of an
  // object, and an object whose collection_id is a number instead of a text.
  for (const char* stored : {"not json", "[1, 2]", R"({"collection_id": 5, "name": "x", "data": {}})"}) {
    await(preferences->setString(kCurrentKey, QString::fromLatin1(stored)));
    // A fresh capture for each round, begun after the write, so a message from the previous round
    // can't satisfy the check.
    TLogCapture log;
    EXPECT_EQ(repository->loadCurrentConfiguration(), std::nullopt) << stored;
    EXPECT_TRUE(log.contains("Error reading the current configuration: ")) << stored;
  }
}

TEST_F(ConfigurationTest, TheStoreIsReadOnlyOnceTheUpdateGateLetsTheBuildGoOn) {
  // Replaces the fixture's gate before the notifier is made, because makeNotifier hands over the
  // pointer it finds then.
  versionOk = std::make_shared<VersionOkNotifier>(TVersionOkState{TVersionOkStatus::waiting});
  await(repository->createConfiguration(changedCopy("c-1", "Mine")));
  auto notifier = makeNotifier();
  // A read of the store would come back before this later round trip through the same database.
  rows("SELECT 1");
  drainEvents();
  EXPECT_EQ(notifier->state().kind, TSettingsStateKind::loading);
  // A record is already stored, yet the list has just the built-in: the notifier shows it without
  // having read the store.
  EXPECT_EQ(notifier->state().configurationList.size(), 1);

  versionOk->settle(TVersionOkStatus::blocked);
  rows("SELECT 1");
  drainEvents();
  EXPECT_FALSE(notifier->state().isLoaded());

  // The same notifier loads now, so neither the wait nor the earlier blocked status ended its
  // interest in the gate.
  versionOk->settle(TVersionOkStatus::ok);
  ASSERT_TRUE(loadedWith(*notifier, 2));
  EXPECT_TRUE(notifier->state().currentConfiguration.isDefault());
  EXPECT_FALSE(notifier->state().isModified);
}

TEST_F(ConfigurationTest, AChangedBuiltInCannotBeSavedButBecomesANewConfigurationThatIsCurrentAfterARestart) {
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 1));

  // The copy keeps the built-in's id and differs in one orb, which makes it a changed built-in and
  // not a new configuration.
  const THoroscopeConfiguration workingCopy = withSunOrb(notifier->state().currentConfiguration, 12.0);
  await(notifier->setCurrentConfiguration(workingCopy));
  EXPECT_TRUE(notifier->state().isModified);
  EXPECT_EQ(preferences->getBool(kConfigurationModifiedKey), true);

  await(notifier->updateConfiguration());
  // The refusal reaches the user as a message, while the awaited call itself simply finishes.
  // takeLast also removes the message, so the next check can't match it by mistake.
  EXPECT_EQ(posted.takeLast(), "An error occurred.");
  EXPECT_EQ(count("SELECT count(*) FROM horoscope_configurations"), 0);

  await(notifier->createConfiguration("Wide orbs"));
  EXPECT_EQ(posted.takeLast(), "Configuration created");
  const QString id = notifier->state().currentConfiguration.collectionId();
  EXPECT_EQ(notifier->state().currentConfiguration.name(), "Wide orbs");
  // The new record takes its settings from the working copy, with the orb of 12, and gets a new id
  // and the given name.
  EXPECT_EQ(notifier->state().currentConfiguration.data(), workingCopy.data());
  EXPECT_EQ(preferences->getBool(kConfigurationModifiedKey), false);
  ASSERT_TRUE(loadedWith(*notifier, 2));
  EXPECT_EQ(notifier->state().currentConfiguration.collectionId(), id);
  EXPECT_FALSE(notifier->state().isModified);
  EXPECT_EQ(count("SELECT count(*) FROM horoscope_configuration_settings WHERE configuration_id = ?", {id}),
            workingCopy.data().size());

  // The first notifier is destroyed before the second is made, so what the second knows can come
  // just from the preferences and the database.
  notifier.reset();
  auto restarted = makeNotifier();
  EXPECT_EQ(restarted->state().currentConfiguration.collectionId(), id);  // before the store answers
  ASSERT_TRUE(loadedWith(*restarted, 2));
  EXPECT_EQ(restarted->state().currentConfiguration.collectionId(), id);
  EXPECT_EQ(sunOrb(restarted->state().currentConfiguration), 12.0);
}

TEST_F(ConfigurationTest, ASavedChangeIsStoredAndAResetRestoresTheStoredSettings) {
  await(repository->createConfiguration(changedCopy("c-1", "Mine", 9.5)));
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 2));
  // Choosing the stored record as it is listed makes it current; the edit that follows then
  // differs from it in the orb, 7.0 against 9.5.
  await(notifier->setCurrentConfiguration(notifier->state().configurationList[1]));

  const THoroscopeConfiguration edited = withSunOrb(notifier->state().currentConfiguration, 7.0);
  await(notifier->setCurrentConfiguration(edited));
  EXPECT_TRUE(notifier->state().isModified);

  notifier->resetConfiguration();
  EXPECT_EQ(posted.takeLast(), "Configuration reset");
  // Sets the current record once more after the reset. It equals the stored one again, with the
  // orb back at 9.5, so it must not count as modified.
  await(notifier->setCurrentConfiguration(notifier->state().currentConfiguration));
  EXPECT_FALSE(notifier->state().isModified);
  EXPECT_EQ(sunOrb(notifier->state().currentConfiguration), 9.5);

  // Brings the same edit back after the reset, so that the update has a difference to save.
  await(notifier->setCurrentConfiguration(edited));
  await(notifier->updateConfiguration());
  EXPECT_EQ(posted.takeLast(), "Configuration updated");
  EXPECT_TRUE(waitUntil([&] { return notifier->state().isLoaded() && !notifier->state().isModified; }));
  // Asks the store through a new watch, which shows that 7.0 was written and isn't just the
  // notifier's own state.
  EXPECT_EQ(sunOrb(listOnce()[1]), 7.0);

  // A working copy that was never stored has nothing to return to.
  await(notifier->setCurrentConfiguration(changedCopy("never-stored", "Loose")));
  notifier->resetConfiguration();
  EXPECT_EQ(posted.takeLast(), "An error occurred.");
}

TEST_F(ConfigurationTest, ACurrentRecordThatIsNotStoredGivesWayToTheBuiltInAndStaysInThePreferences) {
  const THoroscopeConfiguration lost = changedCopy("of-another-user", "Theirs");
  await(repository->setCurrentConfiguration(lost, false));
  TLogCapture log;
  auto notifier = makeNotifier();
  // Until the store answers, the record from the preferences is shown as it is. The built-in takes
  // its place once the loaded list turns out not to contain it.
  EXPECT_EQ(notifier->state().currentConfiguration, lost);
  ASSERT_TRUE(loadedWith(*notifier, 1));
  EXPECT_TRUE(notifier->state().currentConfiguration.isDefault());
  // Its id opens it by link: the log marks it.
  EXPECT_TRUE(log.contains("Current configuration *** is not stored"));
  EXPECT_FALSE(log.contains("of-another-user"));
  // The fallback changes the state and leaves the preference alone, so the record is still there
  // for a later start.
  EXPECT_EQ(repository->loadCurrentConfiguration(), lost);

  // An unreadable stored record starts from the built-in too.
  await(preferences->setString(kCurrentKey, "{broken"));
  auto fresh = makeNotifier();
  EXPECT_TRUE(fresh->state().currentConfiguration.isDefault());
}

TEST_F(ConfigurationTest, AChangeOfUserStartsAgainFromTheBuiltIn) {
  await(repository->createConfiguration(changedCopy("c-1", "Mine")));
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 2));

  QList<THoroscopeConfigurationState> states;
  // Copies the state at each change, because the loading state checked below may already have been
  // replaced by the time the test looks.
  QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(), [&] { states << notifier->state(); });
  authentication->signIn("user-2");
  // There is no wait after signIn: the step back to the built-in has to be published during the
  // call itself, before the new list is read.
  ASSERT_FALSE(states.isEmpty());
  EXPECT_EQ(states.first().kind, TSettingsStateKind::loading);
  EXPECT_EQ(states.first().configurationList.size(), 1);
  // The database is the same one, so the record comes back into the list after the reload.
  ASSERT_TRUE(loadedWith(*notifier, 2));

  // Only a different user id counts.
  states.clear();
  authentication->signIn("user-2");
  rows("SELECT 1");
  drainEvents();
  EXPECT_TRUE(states.isEmpty());
}

TEST_F(ConfigurationTest, AFailingStoreLeavesTheBuiltInAsTheOnlyConfiguration) {
  // A data source built without its parts and never opened here, which makes reads through it
  // fail.
  auto unopened = std::make_shared<TPowerSyncDataSource>(nullptr, std::make_shared<TAppSettingsRepository>(preferences),
                                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  repository = std::make_shared<THoroscopeConfigurationRepository>(unopened, preferences);
  auto notifier = makeNotifier();
  // A failed read still ends in a loaded state, with the built-in alone, so the settings don't
  // stay in loading.
  ASSERT_TRUE(loadedWith(*notifier, 1));
  EXPECT_TRUE(notifier->state().currentConfiguration.isDefault());
  // The failure is reported to the user exactly once.
  EXPECT_EQ(posted.size(), 1);
}

}  // namespace
