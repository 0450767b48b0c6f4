// Configurations saved on one device of an account, against the stand-in: a save reaches the backend in a few
// requests, neither the other device nor a read by link ever sees a record with part of a save, and a save sent
// again never puts the record back behind a newer one; the remembered current configuration and theme come back
// after signing in again, once the sync has brought them.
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
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "data/powersync/stamped_upload.h"
#include "support/local_zone.h"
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
double sunOrbOf(const THoroscopeConfiguration& c) {
  return TPlanet::sun().getOrb(c, TChartType::natal, TMajorAspect::conjunction());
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
  // The settings of the device's record with that id, as its list reads them (empty when it has none).
  static TSettingsData savedData(TSyncClient& client, const QString& id) {
    auto watch = configurations(client)->listenToConfigurations();
    std::optional<TSettingsData> data;
    QObject::connect(watch.get(), &THoroscopeConfigurationsWatch::configurationsChanged, watch.get(),
                     [&](const QList<THoroscopeConfiguration>& list) {
                       data = TSettingsData();
                       for (const auto& c : list)
                         if (c.collectionId() == id) data = c.data();
                     });
    waitUntil([&] { return data.has_value(); }, "the device's list");
    return data.value_or(TSettingsData());
  }
  // The upload requests logged while the capture lived.
  static int uploadRequests(const TLogCapture& log) {
    int n = 0;
    for (const QString& line : log.lines()) n += line.contains(QStringLiteral("|Uploaded ")) ? 1 : 0;
    return n;
  }

  // Signs A in, makes a record current, signs out and in again (twice): see below.
  template <class R>
  void rememberedRecordComesBack(const QString& email);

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

// A's save is uploaded a second time, as after a failure past its header (the queue never learnt it went), once B
// has saved the record anew: the record keeps B's newer save and its stamp, on both devices and by link.
TEST_F(SettingsSave, AReplayedSaveNeverPutsTheRecordBackBehindANewerOne) {
  signInBoth("save.replayed@example.com");
  auto mineB = configurations(*b);
  const QString id = saveTestId();
  const THoroscopeConfiguration created = defaultHoroscopeConfiguration().copyWith(id, "Mine");
  await(configurations(*a)->createConfiguration(created));
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a) && savedData(*b, id) == created.data(); }, "B with the record"));

  // Offline, A sets two orbs; its queued save is kept to be queued again.
  await(a->ds->database()->disconnect());
  THoroscopeConfiguration fromA = withSaveTestSunOrb(created, 9.5);
  TPlanet::mars().setOrb(fromA, TChartType::natal, TMajorAspect::conjunction(), 3.0);
  await(configurations(*a)->updateConfiguration(fromA));
  const TRows queued = a->rows("SELECT tx_id, op, table_name, row_id, data FROM ps_crud ORDER BY id");
  ASSERT_FALSE(queued.isEmpty());
  a.reset();
  a = std::make_unique<TSyncClient>(folderA.path(), *backend);
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a) && savedData(*b, id) == fromA.data(); }, "B with A's save"));

  // A's save waits again as if its upload had failed before its end; meanwhile B sets the Sun's orb anew.
  await(a->ds->database()->disconnect());
  for (const TRow& row : queued)
    a->rows("INSERT INTO ps_crud (tx_id, op, table_name, row_id, data) VALUES (?, ?, ?, ?, ?)",
            {row["tx_id"], row["op"], row["table_name"], row["row_id"], row["data"]});
  const THoroscopeConfiguration fromB = withSaveTestSunOrb(fromA, 7.5);
  await(mineB->updateConfiguration(fromB));
  ASSERT_TRUE(waitUntil([&] { return uploaded(*b); }, "B's save uploaded"));
  const QString headerStamp = QStringLiteral("SELECT updated_at FROM horoscope_configurations WHERE id = '%1'").arg(id);
  const QString bStamp = backend->queryValue(headerStamp);

  // A comes back and sends its save again.
  a.reset();
  a = std::make_unique<TSyncClient>(folderA.path(), *backend);
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a); }, "A's save sent again"));
  EXPECT_EQ(backend->queryValue(headerStamp).toStdString(), bStamp.toStdString());
  const std::optional<THoroscopeConfiguration> byLink = await(mineB->fetchPublicConfigurationById(id));
  ASSERT_TRUE(byLink.has_value());
  EXPECT_EQ(byLink->data(), fromB.data()) << "the Sun's orb by link: " << sunOrbOf(*byLink);
  EXPECT_TRUE(waitUntil([&] { return savedData(*a, id) == fromB.data() && savedData(*b, id) == fromB.data(); },
                        "both devices with B's save"));
}

// Another client of the account has written a record's header with a stamp of its own form: a time without an
// offset (universal time, as the backend reads it) or with one, with or without milliseconds. The header's upload
// from a save replaces it only when the save is the later instant. This device is east of UTC, so that reading the
// other's time in its own zone would take it for an older one.
TEST_F(SettingsSave, AnotherClientsStampInAnyFormIsNeverOverwrittenByAnOlderSave) {
  backend->createUser("save.forms@example.com");
  a = std::make_unique<TSyncClient>(folderA.path(), *backend);
  await(TPowerSyncSession(*a->ds).signIn("save.forms@example.com", "password1"));
  TSupabaseClient& client = a->supabase->client();
  const QString userId = a->supabase->getUserId();
  const TLocalZone tokyo("Asia/Tokyo");
  const struct {
    const char* theirs;
    const char* save;
    bool written;
  } cases[] = {
      {"2026-03-01T11:30:00.000", "2026-03-01T11:29:59.999Z", false},
      {"2026-03-01T11:30:00.000", "2026-03-01T11:30:00.000Z", false},
      {"2026-03-01T11:30:00", "2026-03-01T11:30:00.001Z", true},
      {"2026-03-01T11:30:00.000-05:00", "2026-03-01T12:00:00.000Z", false},
      {"2026-03-01T11:30:00-05:00", "2026-03-01T16:29:59.999Z", false},
      {"2026-03-01T11:30:00.000-05:00", "2026-03-01T16:30:00.001Z", true},
      {"2026-03-01T11:30:00+00:00", "2026-03-01T11:30:00.000Z", false},
      {"2026-03-01T12:30:00.000+01:00", "2026-03-01T11:30:00.001Z", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.theirs) + " stored, " + c.save + " saved");
    const QString id = saveTestId();
    TRestRequest theirs;
    theirs.method = "POST";
    theirs.table = QStringLiteral("horoscope_configurations");
    theirs.body = QJsonObject{{"id", id}, {"user_id", userId}, {"name", "Theirs"}, {"updated_at", c.theirs}};
    await(client.rest(theirs));
    const QVariantMap mine{{"id", id}, {"user_id", userId}, {"name", "Mine"}, {"updated_at", c.save}};
    const TStampedUpload sent = await(uploadStamped(client, QStringLiteral("horoscope_configurations"), id, true, mine, 30000));
    EXPECT_EQ(sent.outcome == TStampedUpload::Outcome::written, c.written);
    EXPECT_EQ(backend->queryValue(QStringLiteral("SELECT name FROM horoscope_configurations WHERE id = '%1'").arg(id)).toStdString(),
              c.written ? "Mine" : "Theirs");
  }
}

// The configuration or theme current before signing out is current again once the sync after signing in has
// brought its record, unless another was chosen meanwhile. Each kind of record names its notifier's calls.
struct TRememberedConfiguration {
  using Repository = THoroscopeConfigurationRepository;
  using Notifier = HoroscopeConfigNotifier;
  static QFuture<void> create(Notifier& n) { return n.createConfiguration("Mine"); }
  static const TSettings& current(const Notifier& n) { return n.state().currentConfiguration; }
  static qsizetype listed(const Notifier& n) { return n.state().configurationList.size(); }
  static QFuture<void> chooseBuiltIn(Notifier& n) { return n.setCurrentConfiguration(defaultHoroscopeConfiguration()); }
  static QString builtInId() { return defaultHoroscopeConfiguration().collectionId(); }
  static QString stored(Repository& r) { return r.loadCurrentConfiguration()->collectionId(); }
  static constexpr qsizetype builtIns = 1;
};

struct TRememberedTheme {
  using Repository = THoroscopeThemeRepository;
  using Notifier = HoroscopeThemeNotifier;
  static QFuture<void> create(Notifier& n) { return n.createTheme("Mine"); }
  static const TSettings& current(const Notifier& n) { return n.state().currentTheme; }
  static qsizetype listed(const Notifier& n) { return n.state().themeList.size(); }
  static QFuture<void> chooseBuiltIn(Notifier& n) { return n.setCurrentTheme(defaultHoroscopeThemeLight()); }
  static QString builtInId() { return defaultHoroscopeThemeLight().collectionId(); }
  static QString stored(Repository& r) { return r.loadCurrentTheme().theme->collectionId(); }
  static constexpr qsizetype builtIns = 2;
};

template <class R>
void SettingsSave::rememberedRecordComesBack(const QString& email) {
  signInBoth(email);
  b.reset();
  const QString userId = a->supabase->getUserId();
  auto signedIn = std::make_shared<TSaveTestSignIn>();
  signedIn->signIn(userId);
  auto repository = std::make_shared<typename R::Repository>(a->ds, a->services.sharedPrefs, a->supabase);
  auto notifier = std::make_unique<typename R::Notifier>(repository, std::make_shared<TErrorService>(a->messages), signedIn,
                                                         std::make_shared<VersionOkNotifier>());
  ASSERT_TRUE(waitUntil([&] { return notifier->state().isLoaded(); }, "the records loaded"));
  await(R::create(*notifier));
  ASSERT_TRUE(waitUntil([&] { return notifier->state().isLoaded() && R::listed(*notifier) == R::builtIns + 1; }, "the record listed"));
  const QString mine = R::current(*notifier).collectionId();
  ASSERT_NE(mine, R::builtInId());
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a); }, "the record uploaded"));

  for (const bool chooseAnother : {false, true}) {
    SCOPED_TRACE(chooseAnother ? "the built-in chosen meanwhile" : "nothing chosen meanwhile");
    await(TPowerSyncSession(*a->ds).signOut());
    signedIn->signOut();
    // Signed in again: the list comes from the emptied database before the sync brings the record.
    signedIn->signIn(userId);
    ASSERT_TRUE(waitUntil([&] { return notifier->state().isLoaded(); }, "the list before the sync"));
    EXPECT_EQ(R::current(*notifier).collectionId().toStdString(), R::builtInId().toStdString());
    if (chooseAnother) await(R::chooseBuiltIn(*notifier));
    await(TPowerSyncSession(*a->ds).signIn(email, "password1"));
    ASSERT_TRUE(waitUntil([&] { return notifier->state().isLoaded() && R::listed(*notifier) == R::builtIns + 1; },
                          "the record brought by the sync"));
    EXPECT_EQ(R::current(*notifier).collectionId().toStdString(), (chooseAnother ? R::builtInId() : mine).toStdString());
    if (chooseAnother) continue;
    EXPECT_EQ(R::stored(*repository).toStdString(), mine.toStdString());
  }
}

TEST_F(SettingsSave, TheRememberedConfigurationComesBackAfterSigningInAgain) {
  rememberedRecordComesBack<TRememberedConfiguration>("save.remembered@example.com");
}

TEST_F(SettingsSave, TheRememberedThemeComesBackAfterSigningInAgain) {
  rememberedRecordComesBack<TRememberedTheme>("save.remembered.theme@example.com");
}
