// Synchronisation of an account with the backend stand-in: the change stream and its checkpoints, the
// upload connector, the local database's sign-in, sign-out and guest data copy, and clients of one account
// in separate data folders.
#include "data/powersync/powersync_supabase.connector.h"
#include "data/powersync/sync_stream.client.h"
#include "core/errors/general_error.strings.h"
#include "support/backend_stream.h"
#include "sync/sync_fixture.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"

#include <QJsonArray>
#include <QProcess>
#include <QUuid>
#include <QWebSocket>
#include <csignal>

namespace {

QByteArray jsonBody(const QJsonValue& value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A raw reader of the change stream.
class TStreamReader : public TBackendStream {
 public:
  TStreamReader(const TBackendProcess& backend, qint64 after, const QString& token) : TBackendStream(backend, token, {}, after) {}
  bool waitForComplete() {
    return waitUntil([this] {
      return closed || std::any_of(messages.begin(), messages.end(), [](const QJsonObject& m) { return m["complete"].toBool(); });
    });
  }
  // "op table id" per change, in order.
  QStringList changes() const {
    QStringList out;
    for (const auto& m : messages)
      for (const auto& value : m["changes"].toArray()) {
        const QJsonObject c = value.toObject();
        out << c["op"].toString() + ' ' + c["table"].toString() + ' ' + c["id"].toString();
      }
    return out;
  }
  qint64 checkpoint() const { return messages.isEmpty() ? 0 : qint64(messages.last()["checkpoint"].toDouble()); }
};

// ---- The change stream of the backend

class SyncStream : public WithBackend<::testing::Test> {};

TEST_F(SyncStream, SendsOnlyTheUsersRowsAndResumesAfterItsCheckpoint) {
  const QString ada = backend->createUser("stream-ada@example.com")["access_token"].toString();
  const QString bob = backend->createUser("stream-bob@example.com")["access_token"].toString();
  const auto insert = [](const QString& token, const QString& table, const QJsonObject& row) {
    const auto reply = backend->request("POST", "/rest/v1/" + table, jsonBody(row), token);
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
  };
  const QString h1 = newId(), h2 = newId(), foreign = newId(), chat = newId(), message = newId();
  insert(ada, "horoscopes", {{"id", h1}, {"name_enc", "\\x01"}, {"time_unknown", true}});
  insert(bob, "horoscopes", {{"id", foreign}});
  insert(ada, "chats", {{"id", chat}});
  insert(ada, "messages", {{"id", message}, {"chat_id", chat}, {"data", QJsonObject{{"k", 1}}}});
  ASSERT_TRUE(backend->waitForChangesNumbered());

  TStreamReader first(*backend, 0, ada);
  ASSERT_TRUE(first.waitForComplete());
  EXPECT_EQ(first.changes(), QStringList({"put horoscopes " + h1, "put chats " + chat, "put messages " + message}));
  const QJsonObject row = first.messages.first()["changes"].toArray().first()["data"].toObject();
  EXPECT_EQ(row["time_unknown"], QJsonValue(true));
  EXPECT_EQ(row["name_enc"], QJsonValue("\\x01"));

  // Live: a change made while the stream is open follows; a row of another user does not.
  insert(ada, "horoscopes", {{"id", h2}});
  insert(bob, "horoscopes", {{"id", newId()}});
  ASSERT_TRUE(waitUntil([&] { return first.changes().size() == 4; }));
  EXPECT_EQ(first.changes().last(), "put horoscopes " + h2);
  const qint64 checkpoint = first.checkpoint();
  first.socket.close();

  // While nobody listens: one row changes twice, one is deleted. The resumed stream sends each once, and
  // nothing from before its checkpoint.
  ASSERT_EQ(backend->request("PATCH", "/rest/v1/horoscopes?id=eq." + h1, jsonBody(QJsonObject{{"name_enc", "\\x02"}}), ada).status, 204);
  ASSERT_EQ(backend->request("PATCH", "/rest/v1/horoscopes?id=eq." + h1, jsonBody(QJsonObject{{"name_enc", "\\x03"}}), ada).status, 204);
  ASSERT_EQ(backend->request("DELETE", "/rest/v1/horoscopes?id=eq." + h2, {}, ada).status, 204);
  ASSERT_TRUE(backend->waitForChangesNumbered());
  TStreamReader resumed(*backend, checkpoint, ada);
  ASSERT_TRUE(resumed.waitForComplete());
  EXPECT_EQ(resumed.changes(), QStringList({"put horoscopes " + h1, "delete horoscopes " + h2}));
  EXPECT_EQ(resumed.messages.first()["changes"].toArray().first()["data"]["name_enc"], QJsonValue("\\x03"));

  // Caught up: resuming at the newest checkpoint sends an empty, complete batch.
  TStreamReader idle(*backend, resumed.checkpoint(), ada);
  ASSERT_TRUE(idle.waitForComplete());
  EXPECT_TRUE(idle.changes().isEmpty());
}

TEST_F(SyncStream, AStreamWithoutAValidSessionIsClosed) {
  const QJsonObject session = backend->createUser("stream-gone@example.com");
  for (const QString& token : {QString(), backend->anonKey(), QStringLiteral("not-a-token")}) {
    TStreamReader reader(*backend, 0, token);
    ASSERT_TRUE(waitUntil([&] { return reader.closed; }));
    EXPECT_EQ(reader.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(reader.messages.isEmpty());
  }
  // A session that ends while the stream is open closes it.
  const QString token = session["access_token"].toString();
  TStreamReader open(*backend, 0, token);
  ASSERT_TRUE(open.waitForComplete());
  ASSERT_EQ(backend->request("POST", "/auth/v1/logout", {}, token).status / 100, 2);
  ASSERT_TRUE(waitUntil([&] { return open.closed; }));
  EXPECT_EQ(open.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
}

// ---- The upload connector

class UploadConnector : public WithBackend<::testing::Test> {
 protected:
  // A signed-in client in synced mode whose engine does not run: the test drives the connector itself.
  void SetUp() override {
    client = std::make_unique<TSyncClient>(dir.path(), *backend);
    email = QStringLiteral("upload-%1@example.com").arg(++s_users);
    backend->createUser(email);
    client->ds->setSyncEndpoint({});
    await(client->supabase->signIn(email, "password1"));
    await(client->ds->switchSchema(true));
    connector = std::make_shared<TPowerSyncSupabaseConnector>(client->supabase, backend->url().toString(), client->connection,
                                                              client->messages);
    QObject::connect(client->messages.get(), &TMessageRepository::messagePosted, client->messages.get(),
            [this](const TMessage& m) { notices << m; });
  }
  void TearDown() override { client.reset(); }
  TPowerSyncDatabase& db() { return *client->ds->database(); }
  QString userId() const { return client->supabase->getUserId(); }
  void upload() { await(db().uploadPending(connector)); }

  TTempDataDir dir;
  std::unique_ptr<TSyncClient> client;
  QString email;
  std::shared_ptr<TPowerSyncSupabaseConnector> connector;
  QList<TMessage> notices;
  static inline int s_users = 0;
};

TEST_F(UploadConnector, UploadsEachKindOfChangeAndFillsTheOwner) {
  const QString mine = newId(), given = newId(), filter = newId();
  await(client->ds->writeBatch({TRowWrite::create("horoscopes", {{"id", mine}, {"name_enc", "\\x01"}}),
                                TRowWrite::create("horoscopes", {{"id", given}, {"user_id", userId()}}),
                                TRowWrite::create("horoscope_filters", {{"id", filter}, {"enabled", 1}, {"data", R"({"group":[1,2]})"}})}));
  await(client->ds->updateRow({{"name_enc", "\\x02"}}, "horoscopes", {{"id", mine}}));
  await(client->ds->deleteRow("horoscopes", given));
  upload();

  EXPECT_FALSE(await(db().nextCrudTransaction()));
  const auto horoscopes = client->serverRows(*backend, "horoscopes");
  ASSERT_EQ(horoscopes.size(), 1);
  EXPECT_EQ(horoscopes[0]["id"].toString(), mine);
  EXPECT_EQ(horoscopes[0]["user_id"].toString(), userId());
  EXPECT_EQ(horoscopes[0]["name_enc"].toString(), "\\x02");
  // The filter's data travels as a structure, not as text; a local flag becomes the backend's boolean.
  const QJsonObject stored = client->serverRows(*backend, "horoscope_filters").value(0);
  EXPECT_EQ(stored["data"], QJsonValue(QJsonObject{{"group", QJsonArray{1, 2}}}));
  EXPECT_EQ(stored["enabled"], QJsonValue(true));
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UploadConnector, SettingsRowsOfEveryDeviceBecomeTheUsersOneRow) {
  for (const char* flag : {"0", "1"}) {
    await(client->ds->createRow("user_settings", {{"id", newId()}, {"ai_chat_history_enabled", QString(flag).toInt()}}));
    upload();
  }
  const auto settings = client->serverRows(*backend, "user_settings");
  ASSERT_EQ(settings.size(), 1);
  EXPECT_EQ(settings[0]["user_id"].toString(), userId());
  EXPECT_EQ(settings[0]["ai_chat_history_enabled"], QJsonValue(true));
}

TEST_F(UploadConnector, ARefusedChangeIsDroppedAloneAndTheNoticeComesAtMostEvery120s) {
  QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  connector->setClock([&now] { return now; });
  const QString foreignOwner = newId();
  const auto refusedTransaction = [&] {
    const QString before = newId(), after = newId();
    // The middle row names another owner: the backend refuses it (42501); the others of the transaction go.
    await(client->ds->writeBatch({TRowWrite::create("horoscopes", {{"id", before}}),
                                  TRowWrite::create("horoscopes", {{"id", newId()}, {"user_id", foreignOwner}}),
                                  TRowWrite::create("horoscopes", {{"id", after}})}));
    upload();
    EXPECT_FALSE(await(db().nextCrudTransaction()));
    return QStringList{before, after};
  };
  TLogCapture log;
  QStringList uploaded = refusedTransaction();
  EXPECT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.value(0).text, TTranslatable(TGeneralErrorStrings::sync_changes_discarded));
  EXPECT_EQ(notices.value(0).level, TMessageLevel::error);
  EXPECT_TRUE(log.contains("Data upload error - discarding CrudEntry<PUT horoscopes/"));

  now = now.addSecs(60);
  uploaded += refusedTransaction();
  EXPECT_EQ(notices.size(), 1);
  now = now.addSecs(60);
  uploaded += refusedTransaction();
  EXPECT_EQ(notices.size(), 2);

  QStringList stored;
  for (const auto& row : client->serverRows(*backend, "horoscopes")) stored << row["id"].toString();
  stored.sort();
  uploaded.sort();
  EXPECT_EQ(stored, uploaded);
}

TEST_F(UploadConnector, OnlyDataIntegrityAndPrivilegeCodesDiscard) {
  const struct {
    const char* code;
    bool fatal;
  } cases[] = {{"22P02", true}, {"23505", true}, {"42501", true}, {"42703", false}, {"42P01", false},
               {"PGRST301", false}, {"2250", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(TPowerSyncSupabaseConnector::isFatalResponseCode(c.code), c.fatal) << c.code;
}

TEST_F(UploadConnector, AnyOtherFailureKeepsTheTransactionQueued) {
  // A column the backend does not know (PGRST204): not a data error, so it waits for a later attempt.
  await(client->ds->createRow("horoscopes", {{"id", newId()}}));
  await(db().execute("UPDATE ps_crud SET data = json_object('colour', 'red')"));
  EXPECT_FALSE(failureOf(db().uploadPending(connector)).isEmpty());
  EXPECT_TRUE(await(db().nextCrudTransaction()));

  // Without a session nothing is sent and nothing is lost.
  await(db().execute("UPDATE ps_crud SET data = '{}'"));
  await(client->supabase->auth().signOut());
  upload();
  EXPECT_TRUE(await(db().nextCrudTransaction()));
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UploadConnector, ASessionAboutToExpireIsRefreshedWhenOnline) {
  // The stored session claims to expire in 10 s.
  auto store = std::make_shared<TMemorySessionStore>();
  TSession session = *client->supabase->auth().currentSession();
  session.expiresAt = QDateTime::currentSecsSinceEpoch() + 10;
  await(store->save(QString::fromUtf8(QJsonDocument(session.toJson()).toJson())));
  for (bool online : {false, true}) {
    auto restored = std::make_shared<TSupabaseDataSource>(client->settings, client->connection);
    await(restored->initialize(backend->url(), backend->anonKey(), store));
    restored->auth().setAutoRefresh(false);
    client->connection->online = online;
    TPowerSyncSupabaseConnector expiring(restored, "http://sync", client->connection, client->messages);
    const auto credentials = await(expiring.fetchCredentials());
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->endpoint, "http://sync");
    EXPECT_EQ(credentials->userId, userId());
    // Offline the old token goes; online a refreshed one with a later expiry.
    EXPECT_EQ(credentials->expiresAt->toSecsSinceEpoch() == *session.expiresAt, !online) << "online " << online;
    EXPECT_EQ(*credentials->expiresAt > QDateTime::currentDateTime().addSecs(600), online) << "online " << online;
  }
}

// ---- Clients of one account

class AccountSync : public WithBackend<::testing::Test> {
 protected:
  void TearDown() override {
    a.reset();
    b.reset();
    setGlobalContainer(nullptr);
  }
  std::unique_ptr<TSyncClient> start(const QTemporaryDir& folder) { return std::make_unique<TSyncClient>(folder.path(), *backend); }
  QStringList ids(TSyncClient& client, const QString& table = "horoscopes") {
    QStringList out;
    for (const TRow& row : client.rows("SELECT id FROM " + table + " ORDER BY id")) out << row["id"].toString();
    return out;
  }
  static THoroscope horoscope(const QString& id, const QString& name) { return syncHoroscope(id, name); }
  // The horoscopes the client's repository lists now, by name.
  static QStringList names(TSyncClient& client) {
    auto watch = client.horoscopes->listenToHoroscopes();
    std::optional<QStringList> delivered;
    QObject::connect(watch.get(), &THoroscopesWatch::horoscopesChanged, watch.get(), [&](const QList<THoroscope>& list) {
      QStringList out;
      for (const auto& h : list) out << h.getFullName();
      out.sort();
      delivered = out;
    });
    waitUntil([&] { return delivered.has_value(); });
    return delivered.value_or(QStringList{"<no delivery>"});
  }

  QTemporaryDir folderA, folderB;
  std::unique_ptr<TSyncClient> a, b;
};

TEST_F(AccountSync, TwoClientsSeeEachOthersChangesAndAnOfflineChangeArrivesLater) {
  backend->createUser("two@example.com");
  a = start(folderA);
  b = start(folderB);
  EXPECT_EQ(await(TPowerSyncSession(*a->ds).signIn("two@example.com", "password1")).email, "two@example.com");
  await(TPowerSyncSession(*b->ds).signIn("two@example.com", "password1"));
  EXPECT_TRUE(a->settings->getSyncEnabled());
  EXPECT_TRUE(a->ds->database()->isSyncedSchema());
  await(a->ds->waitForInitialSync());
  EXPECT_TRUE(a->ds->hasSyncedOnce());
  ASSERT_TRUE(waitUntil([&] { return b->synced(); }));
  // As the horoscope list does, writing waits for the keyring that the sign-in fetches.
  ASSERT_TRUE(waitUntil([&] { return a->userKeys->hasKey() && b->userKeys->hasKey(); }));

  const THoroscope fromA = horoscope(newId(), "Written on A"), fromB = horoscope(newId(), "Written on B");
  await(a->horoscopes->createHoroscope(fromA));
  await(b->horoscopes->createHoroscope(fromB));
  const QStringList both{"Written on A", "Written on B"};
  ASSERT_TRUE(waitUntil([&] { return names(*a) == both && names(*b) == both; }));

  // A goes offline and changes both horoscopes; B does not see it until A is back.
  await(a->ds->database()->disconnect());
  await(a->horoscopes->updateHoroscope(fromB.copyWith({.name = QStringLiteral("Renamed offline")})));
  await(a->horoscopes->deleteHoroscope(fromA));
  EXPECT_EQ(names(*a), QStringList{"Renamed offline"});
  EXPECT_EQ(await(a->ds->database()->pendingUploadCount()), 2) << "both changes wait on A";
  EXPECT_EQ(names(*b), both);

  // A starts again (the session is restored from its folder) and uploads what waited.
  a.reset();
  a = start(folderA);
  ASSERT_TRUE(waitUntil([&] { return names(*b) == QStringList{"Renamed offline"}; }));
  ASSERT_TRUE(waitUntil([&] { return await(a->ds->database()->pendingUploadCount()) == 0; }));
  EXPECT_EQ(a->serverRows(*backend, "horoscopes").size(), 1);
  EXPECT_EQ(names(*a), QStringList{"Renamed offline"});
}

// Rows staff publish about the minimum build reach a signed-in client and move its update gate.
TEST_F(AccountSync, TheMinimumBuildStaffPublishesBlocksAnOlderBuild) {
  const QString staff = backend->createUser("gate-staff@example.com")["access_token"].toString();
  ASSERT_TRUE(backend->grantRole("gate-staff@example.com", "admin"));
  backend->createUser("gate-user@example.com");
  a = start(folderA);
  await(TPowerSyncSession(*a->ds).signIn("gate-user@example.com", "password1"));
  await(a->ds->waitForInitialSync());
  AppUpdateGateNotifier gate(std::make_shared<TAppRequirementsRepository>(a->ds), "10", nullptr);
  EXPECT_EQ(await(gate.start()).kind, TAppUpdateGateState::Kind::idle);

  const auto reply = backend->request(
      "POST", "/rest/v1/app_requirements",
      jsonBody(QJsonObject{{"id", newId()}, {"platform", kUpdatePlatform}, {"min_required_build", 20},
                           {"required_at", "2020-01-01T00:00:00Z"}, {"updated_at", "2020-01-01T00:00:00Z"}}),
      staff);
  ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
  ASSERT_TRUE(waitUntil([&] { return gate.state() && gate.state()->kind == TAppUpdateGateState::Kind::block; }));
}

TEST_F(AccountSync, SignOutUploadsWhatWaitsAndReturnsToTheGuestRows) {
  backend->createUser("leaving@example.com");
  a = start(folderA);
  await(a->ds->createRow("app_requirements", {{"id", "guest-row"}, {"platform", "linux"}}));
  await(TPowerSyncSession(*a->ds).signIn("leaving@example.com", "password1"));
  await(a->ds->waitForInitialSync());
  ASSERT_TRUE(waitUntil([&] { return a->userKeys->hasKey(); }));
  await(a->horoscopes->createHoroscope(horoscope(newId(), "Last minute")));
  await(TPowerSyncSession(*a->ds).signOut());

  EXPECT_FALSE(a->ds->isSignedIn());
  EXPECT_FALSE(a->settings->getSyncEnabled());
  EXPECT_FALSE(a->ds->database()->currentStatus().connected);
  EXPECT_EQ(ids(*a, "app_requirements"), QStringList{"guest-row"});
  EXPECT_TRUE(a->rows("SELECT id FROM inactive_synced_horoscopes").isEmpty());
  b = start(folderB);
  await(TPowerSyncSession(*b->ds).signIn("leaving@example.com", "password1"));
  ASSERT_TRUE(waitUntil([&] { return names(*b) == QStringList{"Last minute"}; }));
}

TEST_F(AccountSync, SessionEventsLoadTheKeyringAndAnEndedSessionStopsSyncingButKeepsTheMode) {
  backend->createUser("events@example.com");
  backend->createUser("other@example.com");
  a = start(folderA);
  a->install();
  await(TPowerSyncSession(*a->ds).signIn("events@example.com", "password1"));
  // The signed-in event loads the keyring and checks the account's data.
  ASSERT_TRUE(waitUntil([&] { return a->userHealth->keyAvailable() && a->synced(); }));
  const QString id = newId();
  await(a->horoscopes->createHoroscope(horoscope(id, "Kept")));
  ASSERT_TRUE(waitUntil([&] { return await(a->ds->database()->pendingUploadCount()) == 0; }));

  // The backend ends the session by itself: the engine stops and the keyring is forgotten; mode and rows stay.
  await(a->supabase->auth().signOut());
  ASSERT_TRUE(waitUntil([&] { return !a->ds->database()->currentStatus().connected && !a->userKeys->hasKey(); }));
  EXPECT_TRUE(a->settings->getSyncEnabled());
  EXPECT_EQ(ids(*a), QStringList{id});

  // Another account signing in on this device never sees the rows the first one left.
  await(TPowerSyncSession(*a->ds).signIn("other@example.com", "password1"));
  ASSERT_TRUE(waitUntil([&] { return a->synced() && ids(*a).isEmpty() && a->userKeys->hasKey(); }));

  // Clearing the cache downloads the account's rows afresh.
  const QString own = newId();
  await(a->horoscopes->createHoroscope(horoscope(own, "Mine")));
  ASSERT_TRUE(waitUntil([&] { return await(a->ds->database()->pendingUploadCount()) == 0; }));
  await(a->ds->clearSyncedCache());
  ASSERT_TRUE(waitUntil([&] { return ids(*a) == QStringList{own}; }));
  EXPECT_EQ(names(*a), QStringList{"Mine"});
}

TEST_F(AccountSync, WithoutASyncEndpointSignInLeavesTheModeAlone) {
  backend->createUser("nosync@example.com");
  a = start(folderA);
  a->ds->setSyncEndpoint("  ");
  EXPECT_FALSE(await(TPowerSyncSession(*a->ds).signIn("nosync@example.com", "password1")).isEmpty());
  EXPECT_TRUE(a->ds->isSignedIn());
  EXPECT_FALSE(a->settings->getSyncEnabled());
  EXPECT_FALSE(a->ds->database()->isSyncedSchema());
  EXPECT_FALSE(a->ds->database()->currentStatus().connected || a->ds->database()->currentStatus().connecting);
}

TEST_F(AccountSync, GuestDataCopiedIntoANewAccountIsReadableThereAndNoLongerAGuests) {
  a = start(folderA);
  a->install();
  await(a->localKeys->ensureInitialized());
  const QString sealed = newId(), plain = newId(), chat = newId();
  // A guest horoscope sealed under the device key, and an older one still in plain columns.
  await(a->horoscopes->createHoroscope(horoscope(sealed, "Guest Ada")));
  a->rows("INSERT INTO horoscopes (id, user_id, name, latitude, description, time_unknown, time_stamp, timezone, location) "
          "VALUES (?, ?, 'Plain Bob', 'north', '', 'TRUE', '1970-01-01T00:00:00.000', 'UTC', 'Nowhere')",
          {plain, QString::fromLatin1(TPowerSyncDataSource::nilUserId)});
  await(a->ds->createRow("chats", {{"id", chat}, {"title", "Guest chat"}}));
  await(a->ds->createRow("user_settings", {{"id", newId()}, {"newsletter_subscribed", 1}}));

  backend->createUser("newcomer@example.com");
  await(TPowerSyncSession(*a->ds).signIn("newcomer@example.com", "password1"));
  EXPECT_TRUE(await(a->ds->hasLocalData()));
  await(a->ds->copyLocalDataToSynced());

  EXPECT_FALSE(await(a->ds->hasLocalData()));
  EXPECT_TRUE(a->rows("SELECT id FROM inactive_local_horoscopes").isEmpty());
  EXPECT_TRUE(a->rows("SELECT id FROM user_settings").isEmpty()) << "guest settings are never copied";
  const QString account = a->ds->getUserId();
  for (const TRow& row : a->rows("SELECT user_id FROM horoscopes")) EXPECT_EQ(row["user_id"].toString(), account);
  EXPECT_EQ(names(*a), QStringList({"Guest Ada", "Plain Bob"}));
  const TRow bob = await(a->encryption->decryptHoroscopeRow(a->rows("SELECT * FROM horoscopes WHERE id = ?", {plain}).first()));
  EXPECT_EQ(bob["name"].toString(), "Plain Bob");
  EXPECT_EQ(bob["latitude"].toString(), "0.0");
  EXPECT_FALSE(bob["description"].isValid() && !bob["description"].isNull());
  EXPECT_EQ(bob["time_unknown"], QVariant(true));
  EXPECT_FALSE(bob["created_at"].toString().isEmpty());

  // Uploaded under the account: another device of it reads them.
  b = start(folderB);
  await(TPowerSyncSession(*b->ds).signIn("newcomer@example.com", "password1"));
  ASSERT_TRUE(waitUntil([&] { return ids(*b).size() == 2 && ids(*b, "chats") == QStringList{chat}; }));
  EXPECT_EQ(names(*b), QStringList({"Guest Ada", "Plain Bob"}));
  const TRow copiedChat = await(b->encryption->decryptChatRow(b->rows("SELECT * FROM chats").first()));
  EXPECT_EQ(copiedChat["title"].toString(), "Guest chat");

  // Signed out again, the device has no guest rows left.
  a->ds->setDiscardPendingChangesPrompt([](int) { return QtFuture::makeReadyFuture(true); });
  await(TPowerSyncSession(*a->ds).signOut());
  EXPECT_TRUE(ids(*a).isEmpty());
}

// A device that quits before its own upload comes back through the stream downloads those rows again at its
// next start. Rows deleted before that first download, whose deletions still wait to be uploaded, must not come
// back from it.
TEST_F(AccountSync, RowsDeletedBeforeTheFirstDownloadDoNotComeBack) {
  backend->createUser("early@example.com");
  a = start(folderA);
  await(TPowerSyncSession(*a->ds).signIn("early@example.com", "password1"));
  await(a->ds->waitForInitialSync());
  ASSERT_TRUE(waitUntil([&] { return a->userKeys->hasKey(); }));
  const QVariant beforeUpload = a->rows("SELECT value FROM ps_kv WHERE key = 'sync_checkpoint'").value(0).value("value");
  QList<THoroscope> early;
  for (int i = 0; i < 30; ++i) {
    early << horoscope(newId(), QStringLiteral("Early %1").arg(i));
    await(a->horoscopes->createHoroscope(early.last()));
  }
  const QString kept = newId();
  await(a->horoscopes->createHoroscope(horoscope(kept, "Kept")));
  ASSERT_TRUE(waitUntil([&] { return await(a->ds->database()->pendingUploadCount()) == 0; }));
  // Quit as if the stream had not yet brought the uploaded rows back, each deleted on its own while offline.
  await(a->ds->database()->disconnect());
  a->rows("UPDATE ps_kv SET value = ? WHERE key = 'sync_checkpoint'", {beforeUpload});
  for (const THoroscope& h : early) await(a->horoscopes->deleteHoroscope(h));
  ASSERT_EQ(await(a->ds->database()->pendingUploadCount()), early.size());
  a.reset();

  a = start(folderA);
  auto watch = a->horoscopes->listenToHoroscopes();
  QStringList cameBack;
  QObject::connect(watch.get(), &THoroscopesWatch::horoscopesChanged, watch.get(), [&](const QList<THoroscope>& list) {
    for (const THoroscope& h : list)
      if (h.id() != kept && !cameBack.contains(h.id())) cameBack << h.id();
  });
  ASSERT_TRUE(waitUntil([&] { return a->synced() && await(a->ds->database()->pendingUploadCount()) == 0; }));
  ASSERT_TRUE(waitUntil([&] { return a->serverRows(*backend, "horoscopes").size() == 1; }));
  // A row written on the server after the deletions comes through the stream after their echo.
  const QString marker = newId();
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/chats"), jsonBody(QJsonObject{{"id", marker}}),
                             a->supabase->auth().currentSession()->accessToken).status, 201);
  ASSERT_TRUE(waitUntil([&] { return !a->rows("SELECT id FROM chats WHERE id = ?", {marker}).isEmpty(); }, "the later row"));
  drainEvents();
  EXPECT_TRUE(cameBack.isEmpty()) << cameBack.size() << " deleted rows came back";
  EXPECT_EQ(ids(*a), QStringList{kept});
}

TEST_F(AccountSync, TheCopyNeedsTheAccountTablesAndKeepsTheGuestRowsOnFailure) {
  a = start(folderA);
  a->install();
  await(a->horoscopes->createHoroscope(horoscope(newId(), "Stays")));
  EXPECT_FALSE(failureOf(a->ds->copyLocalDataToSynced()).isEmpty());
  EXPECT_EQ(ids(*a).size(), 1);

  // A sealed value that does not open under the device key fails the copy; nothing is copied or removed.
  a->rows("UPDATE horoscopes SET name_enc = (SELECT name_enc FROM horoscopes), last_name_enc = name_enc");
  await(a->ds->createRow("horoscopes", {{"id", newId()}, {"name_enc", a->rows("SELECT name_enc FROM horoscopes").first()["name_enc"]}}));
  backend->createUser("broken@example.com");
  await(TPowerSyncSession(*a->ds).signIn("broken@example.com", "password1"));
  EXPECT_TRUE(failureOf(a->ds->copyLocalDataToSynced()).contains("cannot be decrypted"));
  EXPECT_EQ(a->rows("SELECT id FROM inactive_local_horoscopes").size(), 2);
  EXPECT_TRUE(a->rows("SELECT id FROM horoscopes").isEmpty());
  EXPECT_EQ(await(a->ds->database()->pendingUploadCount()), 0);
}

// ---- A client killed in the middle of an upload

const char* kUploadChildEnv = "MERIDOVA_SYNC_CHILD";
// The i-th row the child writes before it is killed after `killAfter` uploads; sorted as written.
QString killedUploadId(int killAfter, int i) {
  return QStringLiteral("00000000-0000-4000-8000-%1").arg(killAfter * 1000 + i, 12, 10, QLatin1Char('0'));
}

// Runs only as the child of the test below: signs in, queues one transaction of three horoscopes (and a change
// of the first) and kills itself right after the backend took the given number of them.
TEST(KilledUploadChild, Uploads) {
  const QStringList args = qEnvironmentVariable(kUploadChildEnv).split('|');
  if (args.size() != 5) GTEST_SKIP() << "the child of KilledUpload.NoChangeIsLostOrDuplicated";
  const QString folder = args[0], url = args[1], key = args[2], email = args[3];
  const int killAfter = args[4].toInt();
  qputenv("MERIDOVA_DATA_DIR", folder.toUtf8());
  auto prefs = std::make_shared<TSharedPrefsDataSource>();
  await(prefs->initialize());
  auto settings = std::make_shared<TAppSettingsRepository>(prefs);
  auto secureStorage = std::make_shared<TSecureStorageDataSource>();
  await(secureStorage->initialize());
  auto supabase = std::make_shared<TSupabaseDataSource>(settings, std::make_shared<TFakeConnection>());
  await(supabase->initialize(QUrl(url), key, std::make_shared<TSecureSessionStore>(secureStorage)));
  TPowerSyncDataSource ds(supabase, settings, nullptr, nullptr, nullptr, nullptr, secureStorage, nullptr);
  await(ds.initialize());
  await(TPowerSyncSession(ds).signIn(email, "password1"));
  await(ds.waitForInitialSync());
  int uploaded = 0;
  static const QRegularExpression run(QStringLiteral("^Uploaded (\\d+) changes \\(PUT horoscopes\\)"));
  TLogger::addListener([&](const TLogEntry& entry) {
    const QRegularExpressionMatch ran = run.match(entry.message);
    const int taken = ran.hasMatch() ? ran.captured(1).toInt() : entry.message.startsWith("Uploaded CrudEntry<PUT horoscopes/") ? 1 : 0;
    if (taken > 0 && (uploaded += taken) >= killAfter) {
      printf("killed after %d\n", uploaded);
      fflush(stdout);
      std::raise(SIGKILL);  // no clean-up of any kind
    }
  });
  // A change between the first row and the others: the first goes alone, the other two in one request.
  QList<TRowWrite> writes;
  for (int i = 0; i < 3; ++i) writes << TRowWrite::create("horoscopes", {{"id", killedUploadId(killAfter, i)}});
  writes.insert(1, TRowWrite::update({{"name_enc", "\\x01"}}, "horoscopes", {{"id", killedUploadId(killAfter, 0)}}));
  await(ds.writeBatch(writes));
  // Ends here, killed by the listener above.
  waitUntil([&] { return uploaded >= killAfter; }, "the uploads to be killed after");
}

class KilledUpload : public WithBackend<::testing::Test> {};

TEST_F(KilledUpload, NoChangeIsLostOrDuplicated) {
  // Killed after the first row of three was taken, and after all three but before the queue learnt of it.
  for (int killAfter : {1, 3}) {
    QTemporaryDir folder;
    const QString email = QStringLiteral("killed%1@example.com").arg(killAfter);
    backend->createUser(email);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kUploadChildEnv, QStringList{folder.path(), backend->url().toString(), backend->anonKey(), email,
                                            QString::number(killAfter)}
                                    .join('|'));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KilledUploadChild.Uploads"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(testDeadlineMs()));
    const QByteArray output = child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("killed after " + QByteArray::number(killAfter))) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The next start of the client uploads what the killed one left in its queue.
    {
      TSyncClient restarted(folder.path(), *backend);
      ASSERT_TRUE(restarted.ds->isSignedIn());
      ASSERT_TRUE(waitUntil([&] { return await(restarted.ds->database()->pendingUploadCount()) == 0; }));
      QStringList stored;
      for (const auto& row : restarted.serverRows(*backend, "horoscopes")) stored << row["id"].toString();
      stored.sort();
      EXPECT_EQ(stored, QStringList({killedUploadId(killAfter, 0), killedUploadId(killAfter, 1), killedUploadId(killAfter, 2)}));
      EXPECT_EQ(restarted.rows("SELECT id FROM horoscopes").size(), 3);
    }
  }
}

}  // namespace
