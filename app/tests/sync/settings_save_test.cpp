// Configurations saved on one device of an account, against the stand-in: a save reaches the backend in a few
// requests, and neither the other device nor a read by link ever sees a record with part of a save; the
// remembered current configuration comes back after signing in again, once the sync has brought it.
#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/object.h"
#include "astro/settings/default_configuration.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "features/settings/data/horoscope_theme.repository.h"
#include "astro/settings/default_theme.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "sync/sync_fixture.h"

#include <QUuid>

namespace {

class TSaveTestSignIn : public TNotifier<TAuthenticationState> {
 public:
  TSaveTestSignIn() : TNotifier(TAuthenticationState::signedOut()) {}
  void signIn(const QString& id) { setState(TAuthenticationState::fromUser({id, "save@example.com", "save@example.com"})); }
  void signOut() { setState(TAuthenticationState::signedOut()); }
};

QString saveTestId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

THoroscopeConfiguration withSaveTestSunOrb(THoroscopeConfiguration c, double orb) {
  TPlanet::sun().setOrb(c, TChartType::natal, TMajorAspect::conjunction(), orb);
  return c;
}

// Every value of the record changed: a save of it writes every row.
THoroscopeConfiguration withEveryValueChanged(THoroscopeConfiguration c) {
  TSettingsData data;
  for (const auto& entry : c.data()) data.insert(entry.key, entry.value.raw().toString() + QStringLiteral(" "));
  return THoroscopeConfiguration(c.collectionId(), c.name(), data);
}

}  // namespace

class SettingsSave : public WithBackend<::testing::Test> {
 protected:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
  void TearDown() override {
    a.reset();
    b.reset();
    setGlobalContainer(nullptr);
  }
  void signInBoth(const QString& email) {
    backend->createUser(email);
    a = std::make_unique<TSyncClient>(folderA.path(), *backend);
    b = std::make_unique<TSyncClient>(folderB.path(), *backend);
    await(TPowerSyncSession(*a->ds).signIn(email, "password1"));
    await(TPowerSyncSession(*b->ds).signIn(email, "password1"));
    ASSERT_TRUE(waitUntil([&] { return a->synced() && b->synced(); }, "both devices synced"));
  }
  static std::shared_ptr<THoroscopeConfigurationRepository> configurations(TSyncClient& client) {
    return std::make_shared<THoroscopeConfigurationRepository>(client.ds, client.services.sharedPrefs, client.supabase);
  }
  static bool uploaded(TSyncClient& client) { return await(client.ds->database()->pendingUploadCount()) == 0; }
  // The upload requests logged while the capture lived.
  static int uploadRequests(const TLogCapture& log) {
    int n = 0;
    for (const QString& line : log.lines()) n += line.contains(QStringLiteral("|Uploaded ")) ? 1 : 0;
    return n;
  }

  QTemporaryDir folderA, folderB;
  std::unique_ptr<TSyncClient> a, b;
};

// A creates a configuration (2,425 settings), changes one orb, then every value, then deletes it; B follows and
// reads it by link all the while. Every record B shows and every record the link answers is one of the saved
// versions.
TEST_F(SettingsSave, ASaveTakesAFewRequestsAndNoReaderSeesPartOfIt) {
  signInBoth("save.parts@example.com");
  auto mineA = configurations(*a);
  auto mineB = configurations(*b);
  const QString id = saveTestId();
  const THoroscopeConfiguration created = defaultHoroscopeConfiguration().copyWith(id, "Mine");
  QList<THoroscopeConfiguration> versions{created, withSaveTestSunOrb(created, 9.5)};
  versions << withEveryValueChanged(versions.last());

  // What B shows, and what the link answers, of this record.
  QList<THoroscopeConfiguration> shown, read;
  auto watch = mineB->listenToConfigurations();
  QObject::connect(watch.get(), &THoroscopeConfigurationsWatch::configurationsChanged, watch.get(),
                   [&](const QList<THoroscopeConfiguration>& list) {
                     for (const auto& c : list)
                       if (c.collectionId() == id) shown << c;
                   });
  QString readError;
  const auto readByLinkUntilUploaded = [&] {
    do {
      try {
        if (auto record = await(mineB->fetchPublicConfigurationById(id))) read << *record;
      } catch (const std::exception& e) {
        readError = e.what();
      }
    } while (!uploaded(*a));
  };

  // New rows and removals go by the hundred, the header on its own: 25 + 1, 1 + 1 + 1, 25 + 1 + 25.
  const int limits[] = {26, 3, 51};
  for (int v = 0; v < versions.size(); ++v) {
    SCOPED_TRACE(v);
    TLogCapture log;
    await(v == 0 ? mineA->createConfiguration(versions[v]) : mineA->updateConfiguration(versions[v]));
    readByLinkUntilUploaded();
    EXPECT_LE(uploadRequests(log), limits[v]);
    // The record's id opens it by link: the upload's lines mark it.
    EXPECT_TRUE(log.contains(" horoscope_configurations/***>"));
    EXPECT_FALSE(log.contains(id));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty() && shown.last().data() == versions[v].data(); },
                          "B showing the saved version"));
  }
  // One row per key at the backend.
  EXPECT_EQ(backend->queryValue("SELECT count(*) FROM horoscope_configuration_settings WHERE configuration_id = '" + id + "'"),
            QString::number(created.data().size()));

  // Its deletion, too, is never seen half done: the record goes as a whole.
  await(mineA->deleteConfiguration(id));
  readByLinkUntilUploaded();
  ASSERT_TRUE(waitUntil([&] { return !await(mineB->fetchPublicConfigurationById(id)).has_value(); },
                        "the link finding nothing"));
  EXPECT_EQ(readError, QString());
  ASSERT_FALSE(read.isEmpty());
  for (const auto* seen : {&shown, &read}) {
    for (const THoroscopeConfiguration& record : *seen) {
      const bool aVersion = std::any_of(versions.begin(), versions.end(),
                                        [&](const auto& version) { return version.data() == record.data(); });
      EXPECT_TRUE(aVersion) << record.data().size() << " settings";
    }
  }
}

// Themes are saved the same way: a changed colour is its new row, the header and the old row's removal.
TEST_F(SettingsSave, AChangedThemeColourTakesThreeRequests) {
  signInBoth("save.theme@example.com");
  THoroscopeThemeRepository themes(a->ds, a->services.sharedPrefs, a->supabase);
  const THoroscopeTheme theme = defaultHoroscopeThemeLight().copyWith(saveTestId(), "Mine");
  await(themes.createTheme(theme));
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a); }, "the theme uploaded"));
  TSettingsData data = theme.data();
  const auto first = *data.begin();
  data.insert(first.key, first.value.raw().toString() + QStringLiteral("0"));
  TLogCapture log;
  await(themes.updateTheme(THoroscopeTheme(theme.collectionId(), theme.name(), theme.isLight(), data)));
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a); }, "the change uploaded"));
  EXPECT_EQ(uploadRequests(log), 3);
  EXPECT_TRUE(log.contains(" horoscope_themes/***>"));
  EXPECT_FALSE(log.contains(theme.collectionId()));
}

// The configuration current before signing out is current again once the sync after signing in has brought
// its record, unless another was chosen meanwhile.
TEST_F(SettingsSave, TheRememberedConfigurationComesBackAfterSigningInAgain) {
  signInBoth("save.remembered@example.com");
  b.reset();
  const QString userId = a->supabase->getUserId();
  auto signedIn = std::make_shared<TSaveTestSignIn>();
  signedIn->signIn(userId);
  auto errors = std::make_shared<TErrorService>(a->messages);
  auto repository = configurations(*a);
  auto notifier = std::make_unique<HoroscopeConfigNotifier>(repository, errors, signedIn, std::make_shared<VersionOkNotifier>());
  ASSERT_TRUE(waitUntil([&] { return notifier->state().isLoaded(); }, "the configurations loaded"));
  await(notifier->createConfiguration("Mine"));
  const QString mine = notifier->state().currentConfiguration.collectionId();
  ASSERT_FALSE(notifier->state().currentConfiguration.isDefault());
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a); }, "the configuration uploaded"));

  for (const bool chooseAnother : {false, true}) {
    SCOPED_TRACE(chooseAnother ? "the built-in chosen meanwhile" : "nothing chosen meanwhile");
    await(TPowerSyncSession(*a->ds).signOut());
    signedIn->signOut();
    // Signed in again: the list comes from the emptied database before the sync brings the record.
    signedIn->signIn(userId);
    ASSERT_TRUE(waitUntil([&] { return notifier->state().isLoaded(); }, "the list before the sync"));
    EXPECT_TRUE(notifier->state().currentConfiguration.isDefault());
    if (chooseAnother) await(notifier->setCurrentConfiguration(defaultHoroscopeConfiguration()));
    await(TPowerSyncSession(*a->ds).signIn("save.remembered@example.com", "password1"));
    ASSERT_TRUE(waitUntil([&] { return notifier->state().isLoaded() && notifier->state().configurationList.size() == 2; },
                          "the record brought by the sync"));
    EXPECT_EQ(notifier->state().currentConfiguration.collectionId().toStdString(),
              (chooseAnother ? defaultHoroscopeConfiguration().collectionId() : mine).toStdString());
    if (chooseAnother) continue;
    EXPECT_EQ(repository->loadCurrentConfiguration()->collectionId().toStdString(), mine.toStdString());
  }
}
