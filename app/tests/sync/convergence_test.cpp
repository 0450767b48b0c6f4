// Two devices of one account against the stand-in, with changes made while they were offline: every device
// ends with the backend's rows. A deletion elsewhere wins over an offline edit, of two offline edits the later
// upload wins, and an account deleted from one device leaves nothing of it on the other.
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/object.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "astro/sweph/ephemeris.h"
#include "core/errors/error.service.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "design/design_fixture.h"
#include "features/chart/chart.h"
#include "features/chart/domain/bloc/timer/chart_steppers.h"
#include "features/chart/ui/chart.view.h"
#include "features/chart/ui/transit_timer_bar.widget.h"
#include "features/google_places/data/places.repository.h"
#include "features/google_places/domain/google_places.notifier.h"
#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"
#include "features/horoscopes/ui/form/horoscope_form.widget.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "features/google_places/ui/location_textfield.widget.h"
#include "sync/sync_fixture.h"
#include "uikit/image/image.repository.h"

#include <QUuid>

namespace {

QString convergenceId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

class SyncConvergence : public WithBackend<::testing::Test> {
 protected:
  void TearDown() override {
    a.reset();
    b.reset();
    setGlobalContainer(nullptr);
  }
  std::unique_ptr<TSyncClient> start(const QString& folder) { return std::make_unique<TSyncClient>(folder, *backend); }
  // Both devices, each in a new folder, signed in to a fresh account, synced, with their keyrings.
  void signInBoth(const QString& email) {
    backend->createUser(email);
    a.reset();
    b.reset();
    folders.emplace_back(std::make_unique<QTemporaryDir>());
    folderA = folders.back()->path();
    folders.emplace_back(std::make_unique<QTemporaryDir>());
    folderB = folders.back()->path();
    a = start(folderA);
    b = start(folderB);
    await(TPowerSyncSession(*a->ds).signIn(email, "password1"));
    await(TPowerSyncSession(*b->ds).signIn(email, "password1"));
    ASSERT_TRUE(waitUntil([&] { return a->synced() && b->synced() && a->userKeys->hasKey() && b->userKeys->hasKey(); },
                          "both devices synced with their keyrings"));
  }
  // The horoscopes of the device, "name" by id, as its repository reads them.
  static QMap<QString, QString> horoscopes(TSyncClient& client) {
    QMap<QString, QString> out;
    for (const TRow& row : client.rows("SELECT * FROM horoscopes"))
      out.insert(row["id"].toString(), await(client.encryption->decryptHoroscopeRow(row))["name"].toString());
    return out;
  }
  QStringList serverIds(TSyncClient& client) {
    QStringList out;
    for (const QJsonObject& row : client.serverRows(*backend, "horoscopes")) out << row["id"].toString();
    out.sort();
    return out;
  }
  static bool uploaded(TSyncClient& client) { return await(client.ds->database()->pendingUploadCount()) == 0; }
  // Both devices and the backend hold exactly these horoscopes, and nothing waits to be uploaded.
  bool convergedTo(const QMap<QString, QString>& expected) {
    return uploaded(*a) && uploaded(*b) && serverIds(*a) == expected.keys() && horoscopes(*a) == expected &&
           horoscopes(*b) == expected;
  }

  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  QString folderA, folderB;
  std::unique_ptr<TSyncClient> a, b;
};

// Offline, A deletes a horoscope and B renames it; then they come back, in either order.
TEST_F(SyncConvergence, ADeletionElsewhereWinsOverAnOfflineEdit) {
  for (const bool deleterFirst : {true, false}) {
    SCOPED_TRACE(deleterFirst ? "the deleting device uploads first" : "the renaming device uploads first");
    signInBoth(QStringLiteral("gone-%1@example.com").arg(deleterFirst));
    const QString kept = convergenceId(), removed = convergenceId();
    await(a->horoscopes->createHoroscope(syncHoroscope(kept, "Kept")));
    await(a->horoscopes->createHoroscope(syncHoroscope(removed, "Removed")));
    ASSERT_TRUE(waitUntil([&] { return horoscopes(*b).size() == 2; }, "B with both horoscopes"));

    await(a->ds->database()->disconnect());
    await(b->ds->database()->disconnect());
    await(a->horoscopes->deleteHoroscope(syncHoroscope(removed, "Removed")));
    await(b->horoscopes->updateHoroscope(syncHoroscope(removed, "Renamed on B")));

    // Each comes back as at a new start, the session restored from its folder.
    auto& first = deleterFirst ? a : b;
    auto& second = deleterFirst ? b : a;
    const QString firstFolder = deleterFirst ? folderA : folderB;
    const QString secondFolder = deleterFirst ? folderB : folderA;
    first.reset();
    first = start(firstFolder);
    ASSERT_TRUE(waitUntil([&] { return uploaded(*first); }, "the first device's upload"));
    // As if the renaming device had downloaded the deletion, and passed it over, while its change waited.
    if (deleterFirst) {
      ASSERT_TRUE(backend->waitForChangesNumbered());
      b->rows("UPDATE ps_kv SET value = ? WHERE key = 'sync_checkpoint'",
              {backend->queryValue("SELECT coalesce(max(seq), 0) FROM sync_log")});
    }
    second.reset();
    second = start(secondFolder);
    const QMap<QString, QString> expected{{kept, "Kept"}};
    EXPECT_TRUE(waitUntil([&] { return convergedTo(expected); }, "both devices and the backend without the deleted row"));

    // And so it stays after another start of the renaming device.
    b.reset();
    b = start(folderB);
    ASSERT_TRUE(waitUntil([&] { return b->synced(); }, "B synced again"));
    EXPECT_EQ(horoscopes(*b), expected);
  }
}

TEST_F(SyncConvergence, OfTwoOfflineEditsTheLaterUploadWins) {
  signInBoth(QStringLiteral("edits@example.com"));
  const QString id = convergenceId();
  await(a->horoscopes->createHoroscope(syncHoroscope(id, "Original")));
  ASSERT_TRUE(waitUntil([&] { return horoscopes(*b).size() == 1; }, "B with the horoscope"));

  await(a->ds->database()->disconnect());
  await(b->ds->database()->disconnect());
  await(a->horoscopes->updateHoroscope(syncHoroscope(id, "Edited on A")));
  await(b->horoscopes->updateHoroscope(syncHoroscope(id, "Edited on B")));
  a.reset();
  a = start(folderA);
  ASSERT_TRUE(waitUntil([&] { return uploaded(*a); }, "A's upload"));
  b.reset();
  b = start(folderB);
  EXPECT_TRUE(waitUntil([&] { return convergedTo({{id, "Edited on B"}}); }, "every copy with B's later edit"));
}

// The server answers an update of a row it does not have as missing, not as an update of nothing.
TEST_F(SyncConvergence, AnUpdateOfAMissingRowIsAnsweredAsMissing) {
  const QString token = backend->createUser("missing@example.com")["access_token"].toString();
  const TBackendReply reply =
      backend->request("PATCH", "/rest/v1/horoscopes?id=eq." + convergenceId() + "&select=id", R"({"name_enc":"\\x01"})", token,
                       {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(reply.status, 406);
  EXPECT_EQ(reply.object()["code"].toString(), "PGRST116");
}

TEST_F(SyncConvergence, AnAccountDeletedOnOneDeviceLeavesNothingOfItOnTheOther) {
  const QString email = QStringLiteral("deleted@example.com");
  signInBoth(email);
  const QString id = convergenceId();
  await(a->horoscopes->createHoroscope(syncHoroscope(id, "Private")));
  ASSERT_TRUE(waitUntil([&] { return horoscopes(*b).size() == 1; }, "B with the horoscope"));
  const QString keyringEntry = TUserEncryptionKeyRepository::storageKeyForUser(b->ds->getUserId());
  ASSERT_TRUE(await(b->secureStorage->read(keyringEntry)).has_value());
  // B remembers the address as it was typed, and that the guest-data question was asked.
  const QString userId = b->ds->getUserId();
  await(b->settings->setLastLoginEmail(QStringLiteral("Deleted@Example.com")));
  await(b->settings->setAskedCopyLocalData(userId));
  QStringList forgotten;
  QObject::connect(b->ds.get(), &TPowerSyncDataSource::deletedAccountForgotten, b->ds.get(),
                   [&](const QString& address) { forgotten << address; });
  bool asked = false;
  b->ds->setDiscardPendingChangesPrompt([&asked](int) {
    asked = true;
    return QtFuture::makeReadyFuture(false);
  });

  await(TBackendFunctions(a->supabase).requestAccountDeletion());
  await(TBackendFunctions(a->supabase).completeAccountDeletion(backend->linkToken("deletion", email)));

  // B learns it from the backend by itself and removes the account as a sign-out would.
  ASSERT_TRUE(waitUntil([&] { return !b->ds->isSignedIn() && !b->settings->getSyncEnabled(); }, "B signed out"));
  ASSERT_TRUE(waitUntil([&] { return !await(b->secureStorage->read(keyringEntry)).has_value(); }, "B's keyring cache gone"));
  EXPECT_FALSE(b->userKeys->hasKey());
  EXPECT_FALSE(b->ds->database()->isSyncedSchema());
  EXPECT_TRUE(b->rows("SELECT id FROM inactive_synced_horoscopes").isEmpty());
  EXPECT_FALSE(asked);
  EXPECT_EQ(b->settings->getLastLoginEmail(), "");
  EXPECT_FALSE(b->settings->hasAskedCopyLocalData(userId));
  EXPECT_EQ(forgotten, QStringList{email});
}

// A chart open on B follows its horoscope's row: deleted on A, or with the account, the chart closes on B as a
// deletion on B itself closes it.
TEST_F(SyncConvergence, AHoroscopeDeletedOnOneDeviceClosesItsChartOnTheOther) {
  TObject::ensureObjectsInitialized();
  await(TEphemeris().initialize());
  const QString email = QStringLiteral("chart-follows@example.com");
  signInBoth(email);
  const THoroscope first = syncHoroscope(convergenceId(), "First"), second = syncHoroscope(convergenceId(), "Second");
  await(a->horoscopes->createHoroscope(first));
  await(a->horoscopes->createHoroscope(second));
  ASSERT_TRUE(waitUntil([&] { return horoscopes(*b).size() == 2; }, "B with both horoscopes"));

  ChartNotifier chart(std::make_shared<TImageRepository>(), std::make_shared<TErrorService>(b->messages), nullptr,
                      [repository = b->horoscopes](const QString& id) { return repository->watchStoredHoroscope(id); });
  const auto open = [&](const THoroscope& h) {
    await(chart.selectHoroscope(h, defaultHoroscopeConfiguration(), defaultHoroscopeThemeLight(), {.reCalculate = true}));
  };
  const auto closed = [&] { return std::holds_alternative<TChartEmptyState>(chart.state()); };

  open(first);
  await(a->horoscopes->deleteHoroscope(first));
  ASSERT_TRUE(waitUntil(closed, "B's chart closed by the deletion on A"));

  open(second);
  await(b->ds->database()->pendingUploadCount());  // a round trip through B's database: its watch has delivered
  drainEvents();
  ASSERT_FALSE(closed());
  await(TBackendFunctions(a->supabase).requestAccountDeletion());
  await(TBackendFunctions(a->supabase).completeAccountDeletion(backend->linkToken("deletion", email)));
  EXPECT_FALSE(failureOf(b->supabase->auth().refreshSession()).isEmpty());
  EXPECT_TRUE(waitUntil(closed, "B's chart closed with the account"));
}

// A chart open on A follows its horoscope's row: renamed and moved to Tokyo on B, A's chart, its title, its time
// bar and the form its edit button opens show the stored values, so that nothing saved there puts back the old.
TEST_F(SyncConvergence, AHoroscopeEditedOnOneDeviceMovesItsOpenChartOnTheOther) {
  TObject::ensureObjectsInitialized();
  await(TEphemeris().initialize());
  testDesign();
  signInBoth(QStringLiteral("chart-moves@example.com"));
  const THoroscope ada({.name = "Ada",
                        .timeStamp = TAstroDateTime(1990, 6, 15, 14, 30),
                        .timezone = "Europe/Paris",
                        .location = "Paris",
                        .latitude = 48.8566,
                        .longitude = 2.3522,
                        .id = convergenceId()});
  await(a->horoscopes->createHoroscope(ada));
  ASSERT_TRUE(waitUntil([&] { return horoscopes(*b).value(ada.id()) == "Ada"; }, "B with the horoscope"));

  // A's chart as the application wires it: the steppers follow it, the time bar shows its moment and place, and
  // the bar's edit button opens the form in the side panel.
  installLocalServices(
      a->services,
      {googlePlacesProvider.overrideWith(std::make_shared<GooglePlacesNotifier>(std::make_shared<TPlacesRepository>(nullptr), nullptr)),
       timezoneSelectionProvider.overrideWith(std::make_shared<TimezoneSelectionNotifier>(
           [] { return QList<QByteArray>{"Europe/Paris", "Asia/Tokyo"}; }))});
  const auto errors = std::make_shared<TErrorService>(a->messages);
  ChartNotifier chart(std::make_shared<TImageRepository>(), errors, nullptr,
                      [repository = a->horoscopes](const QString& id) { return repository->watchStoredHoroscope(id); });
  HoroscopeTimerNotifier horoscopeTimer;
  TransitTimerNotifier transitTimer;
  ClockTimerNotifier clockTimer;
  TChartSteppers steppers(chart, horoscopeTimer, transitTimer, clockTimer);
  NavigatorNotifier navigator;
  THoroscopeInfoBar bar(horoscopeTimer, {}, {.chart = &chart, .navigator = &navigator, .errors = errors.get()});
  const THoroscopeConfiguration configuration = defaultHoroscopeConfiguration();
  await(chart.selectHoroscope(ada, configuration, defaultHoroscopeThemeLight(), {.reCalculate = true}));
  ASSERT_EQ(bar.placeText()->text(), "Paris");
  ASSERT_TRUE(bar.momentText()->text().contains("+02:00")) << bar.momentText()->text().toStdString();

  const THoroscope moved = ada.copyWith(
      {.name = "Ada Lovelace", .timezone = "Asia/Tokyo", .location = "Tokyo", .latitude = 35.6762, .longitude = 139.6503});
  await(b->horoscopes->updateHoroscope(moved));
  ASSERT_TRUE(waitUntil([&] { return horoscopes(*a).value(ada.id()) == "Ada Lovelace"; }, "A with B's edit"));
  ASSERT_TRUE(waitUntil([&] {
    const TChartLoadedState* shown = loadedChart(chart.state());
    return shown && shown->horoscope.name() == "Ada Lovelace";
  }, "A's chart with B's edit"));
  const TChartLoadedState& shown = *loadedChart(chart.state());
  EXPECT_EQ(shown.horoscope.location(), "Tokyo");
  EXPECT_EQ(shown.horoscope.timezone(), "Asia/Tokyo");
  EXPECT_EQ(shown.horoscope.chartInput(), moved.chartInput());
  const std::optional<double> ascendant = TChartDataCalculator::calculateChartData(moved.chartInput(), configuration).ascendant;
  ASSERT_TRUE(ascendant.has_value());
  EXPECT_EQ(shown.mainChartData.ascendant, ascendant);
  TChartViewTitle title(&shown);
  EXPECT_EQ(title.findChild<TText*>("TChartViewTitleText")->text(), "Ada Lovelace");
  EXPECT_EQ(bar.placeText()->text(), "Tokyo");
  EXPECT_TRUE(bar.momentText()->text().contains("+09:00")) << bar.momentText()->text().toStdString();

  openTimerEditPage(chart, horoscopeTimer, navigator, nullptr);
  ASSERT_TRUE(navigator.state().currentPage);
  QWidget window;
  auto* page = qobject_cast<TEditHoroscopePage*>(navigator.state().currentPage->build(&window));
  ASSERT_NE(page, nullptr);
  THoroscopeForm* form = page->view()->form();
  ASSERT_TRUE(waitUntil([&] { return !form->nameField()->text().isEmpty(); }, "the edit form's values"));
  EXPECT_EQ(form->nameField()->text(), "Ada Lovelace");
  EXPECT_EQ(form->locationField()->field()->text(), "Tokyo");
  EXPECT_TRUE(form->timezoneField()->text().startsWith("Asia/Tokyo")) << form->timezoneField()->text().toStdString();
}

// Changes that wait to be uploaded go with the deleted account, unasked; a session that only ended keeps
// the data for the next sign-in.
TEST_F(SyncConvergence, AnEndedSessionKeepsTheDataButADeletedAccountTakesItsQueuedChangesAlong) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "account deleted" : "every session ended");
    const QString email = QStringLiteral("ended-%1@example.com").arg(deleted);
    signInBoth(email);
    const QString id = convergenceId();
    await(a->horoscopes->createHoroscope(syncHoroscope(id, "Private")));
    ASSERT_TRUE(waitUntil([&] { return horoscopes(*b).size() == 1; }, "B with the horoscope"));
    const QString keyringEntry = TUserEncryptionKeyRepository::storageKeyForUser(b->ds->getUserId());
    await(b->settings->setLastLoginEmail(email));
    bool asked = false;
    b->ds->setDiscardPendingChangesPrompt([&asked](int) {
      asked = true;
      return QtFuture::makeReadyFuture(false);
    });
    await(b->ds->database()->disconnect());
    await(b->horoscopes->updateHoroscope(syncHoroscope(id, "Renamed on B")));

    if (deleted) {
      await(TBackendFunctions(a->supabase).requestAccountDeletion());
      await(TBackendFunctions(a->supabase).completeAccountDeletion(backend->linkToken("deletion", email)));
    } else {
      ASSERT_EQ(backend->request("POST", "/auth/v1/logout?scope=global", {}, a->supabase->auth().currentSession()->accessToken).status, 204);
    }
    // As at the next refresh of B's session.
    EXPECT_FALSE(failureOf(b->supabase->auth().refreshSession()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !b->ds->isSignedIn() && !b->userKeys->hasKey(); }, "B's session ended"));
    if (deleted) {
      ASSERT_TRUE(waitUntil([&] { return !b->settings->getSyncEnabled() && !await(b->secureStorage->read(keyringEntry)).has_value(); },
                            "the account removed from B"));
      EXPECT_TRUE(b->rows("SELECT id FROM inactive_synced_horoscopes").isEmpty());
      EXPECT_EQ(await(b->ds->database()->pendingUploadCount()), 0);
      EXPECT_EQ(b->settings->getLastLoginEmail(), "");
    } else {
      // A round trip through B's database after the event: a removal would have started by then.
      drainEvents();
      await(b->ds->database()->pendingUploadCount());
      drainEvents();
      EXPECT_TRUE(b->settings->getSyncEnabled());
      EXPECT_EQ(horoscopes(*b).size(), 1);
      EXPECT_EQ(await(b->ds->database()->pendingUploadCount()), 1);
      EXPECT_TRUE(await(b->secureStorage->read(keyringEntry)).has_value());
      EXPECT_EQ(b->settings->getLastLoginEmail(), email) << "an ended session keeps its address";
    }
    EXPECT_FALSE(asked);
  }
}
