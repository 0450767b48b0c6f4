// The one-time sealing of guest values that are still in plain columns (or plain in their sealed column),
// run by the local database's start.
#include "data/security/domain/local_encryption.backfill.h"
#include "security_fixture.h"

#include <QTimeZone>

namespace {

const char* marker = "local_encryption_backfill_done_v1";

}  // namespace

class Backfill : public GuestDatabase {
 protected:
  void SetUp() override {
    GuestDatabase::SetUp();
    open();  // the start's own run finds nothing to do and sets the marker
  }

  void insert(const QString& table, const TRow& row) { await(db->createRow(table, row)); }
  QVariant stored(const QString& table, const QString& id, const QString& column) {
    return rows("SELECT " + column + " FROM " + table + " WHERE id = ?", {id}).value(0).value(column);
  }
  // The plaintext of a sealed guest value, or "<not sealed>".
  QString unsealed(const QString& table, const QString& id, const QString& column) {
    const QVariant value = stored(table, id, column + "_enc");
    const auto bytes = TCryptoUtils::parseEncodedBytes(value.toString());
    if (value.isNull() || !TCryptoUtils::isVersion1Envelope(bytes)) return "<not sealed>";
    return *TCryptoUtils::decryptUtf8Field(deviceId() + ":" + table + ":" + column + ":" + id, bytes, *localKeys->deviceKey());
  }
  void runAgain() { await(TLocalEncryptionBackfill::run(*db, db.get(), secureStorage, localKeys)); }
};

TEST_F(Backfill, SealsEveryPlainGuestValueOnce) {
  EXPECT_EQ(store->entries.value(marker), "true");
  insert("horoscopes", {{"id", "h1"}, {"name", "Augusta Ada"}, {"name_enc", ""}, {"latitude", 48}, {"time_unknown", 1},
                        {"location_unknown", "false"}, {"time_stamp", "1815-12-10T12:00:00.000"}});
  insert("horoscopes", {{"id", "h2"}, {"name_enc", "Plain Bob"}, {"time_unknown", "maybe"}});
  insert("horoscopes", {{"id", "h3"}, {"name", ""}, {"description", "notes"}});
  insert("chats", {{"id", "c1"}, {"title", "First chat"}});
  insert("messages", {{"id", "m1"}, {"content", "Hello there"}});
  await(db->execute("INSERT INTO horoscopes (id, name) VALUES ('', 'No id')"));
  store->entries.remove(marker);

  TLogCapture log;
  runAgain();
  EXPECT_EQ(unsealed("horoscopes", "h1", "name"), "Augusta Ada");
  EXPECT_EQ(unsealed("horoscopes", "h1", "latitude"), "48.0");
  EXPECT_EQ(unsealed("horoscopes", "h1", "time_unknown"), "1");
  EXPECT_EQ(unsealed("horoscopes", "h1", "location_unknown"), "0");
  EXPECT_EQ(unsealed("horoscopes", "h1", "time_stamp"), "1815-12-10T12:00:00.000");
  EXPECT_EQ(unsealed("horoscopes", "h2", "name"), "Plain Bob");
  EXPECT_EQ(unsealed("horoscopes", "h2", "time_unknown"), "<not sealed>");  // neither true nor false
  EXPECT_EQ(unsealed("horoscopes", "h3", "name"), "<not sealed>");          // empty: nothing to seal
  EXPECT_EQ(unsealed("horoscopes", "h3", "description"), "notes");
  EXPECT_EQ(unsealed("chats", "c1", "title"), "First chat");
  EXPECT_EQ(unsealed("messages", "m1", "content"), "Hello there");
  EXPECT_TRUE(stored("horoscopes", "", "name_enc").isNull());
  EXPECT_EQ(store->entries.value(marker), "true");
  EXPECT_TRUE(log.lines().contains("data|INFO|Local encryption backfill: horoscopes updated 7 values"));
  EXPECT_TRUE(log.lines().contains("data|INFO|Local encryption backfill: chats updated 1 values"));

  // Done once: with the marker nothing is touched (a second sealing would give other bytes).
  const QVariant sealedName = stored("horoscopes", "h1", "name_enc");
  await(db->execute("UPDATE horoscopes SET name_enc = NULL WHERE id = 'h2'"));
  runAgain();
  EXPECT_TRUE(stored("horoscopes", "h2", "name_enc").isNull());

  // A run that was interrupted goes on where it stopped: sealed values stay, the rest is sealed.
  store->entries.remove(marker);
  await(db->execute("UPDATE horoscopes SET name = 'Bob' WHERE id = 'h2'"));
  TLogCapture second;
  runAgain();
  EXPECT_EQ(stored("horoscopes", "h1", "name_enc"), sealedName);
  EXPECT_EQ(unsealed("horoscopes", "h2", "name"), "Bob");
  EXPECT_EQ(second.lines().filter("Local encryption backfill").size(), 1);
  EXPECT_TRUE(second.lines().contains("data|INFO|Local encryption backfill: horoscopes updated 1 values"));
  EXPECT_EQ(store->entries.value(marker), "true");

  // Neither keys nor plain values reach the log.
  for (const QString& secret : {QString::fromLatin1(localKeys->deviceKey()->toBase64()), QStringLiteral("Augusta Ada"),
                                QStringLiteral("Plain Bob"), QStringLiteral("Hello there")}) {
    EXPECT_FALSE(loggedText(log).contains(secret)) << secret.toStdString();
    EXPECT_FALSE(loggedText(second).contains(secret)) << secret.toStdString();
  }
}

TEST_F(Backfill, AValueUnderAnotherKeyWithoutPlainTextIsLeftAlone) {
  const QString foreign = TCryptoUtils::encode(
      TCryptoUtils::encryptUtf8Field(deviceId() + ":horoscopes:name:h1", QByteArray(32, 'z'), QStringLiteral("Ada")),
      TEncoding::base64);
  insert("horoscopes", {{"id", "h1"}, {"name_enc", foreign}});
  store->entries.remove(marker);
  runAgain();
  EXPECT_EQ(stored("horoscopes", "h1", "name_enc"), foreign);
  EXPECT_EQ(store->entries.value(marker), "true");
}

TEST_F(Backfill, WithoutTheDeviceKeyNothingIsSealedAndTheMarkerStaysUnset) {
  insert("horoscopes", {{"id", "h1"}, {"name", "Ada"}});
  store->entries.remove(marker);
  store->failReads = true;  // the marker reads as absent, the device key cannot be read
  TLogCapture log;
  runAgain();  // never fails
  store->failReads = false;
  EXPECT_TRUE(stored("horoscopes", "h1", "name_enc").isNull());
  EXPECT_FALSE(store->entries.contains(marker));
  EXPECT_TRUE(log.lines().contains("data|ERROR|Local encryption backfill failed: the secret service is locked"));
}

// The local database's start seals the guest's values and then checks the device key. A data source that goes
// while either waits for the secure store is not used after it went: its start ends cancelled, nothing is sealed.
class BackfillStart : public GuestDatabase {
 protected:
  void dropTheDatabaseWhileReading(const QString& entry) {
    store->holdReadsOf = {entry};
    QFuture<void> opened = services.openDatabase();
    ASSERT_TRUE(waitUntil([&] { return store->heldReads().contains(entry); }, "the start reading the secure store"));
    insert();
    services.powerSync.reset();
    store->releaseHeldReads();
    ASSERT_TRUE(waitUntil([&] { return opened.isFinished(); }, "the start ended"));
    EXPECT_TRUE(opened.isCanceled());
    drainEvents();
  }
  void insert() { await(db->createRow("horoscopes", {{"id", "h1"}, {"name", "Ada"}})); }
};

TEST_F(BackfillStart, ADataSourceThatGoesWhileTheBackfillReadsItsMarkerIsNotUsed) {
  dropTheDatabaseWhileReading(marker);
  EXPECT_FALSE(store->entries.contains(marker));
}

TEST_F(BackfillStart, ADataSourceThatGoesWhileTheDeviceKeyCheckLoadsTheKeyIsNotUsed) {
  store->entries.insert(marker, "true");
  TLogCapture log;
  dropTheDatabaseWhileReading(TLocalEncryptionKeyRepository::keyEntry);
  EXPECT_FALSE(log.contains("health check failed"));
}

TEST(BackfillPlaintext, RenderingOfStoredPlainValues) {
  const struct {
    QVariant value;
    TFieldType type;
    std::optional<QString> text;
  } cases[] = {
      {QVariant(), TFieldType::string, std::nullopt},
      {QStringLiteral("Ada"), TFieldType::string, QStringLiteral("Ada")},
      {48.0, TFieldType::number, QStringLiteral("48.0")},
      {-0.1275, TFieldType::number, QStringLiteral("-0.1275")},
      {1e-7, TFieldType::number, QStringLiteral("1e-7")},
      {qint64(7), TFieldType::number, QStringLiteral("7")},
      {true, TFieldType::boolean, QStringLiteral("1")},
      {qint64(0), TFieldType::boolean, QStringLiteral("0")},
      {2.5, TFieldType::boolean, QStringLiteral("1")},
      {QStringLiteral("TRUE"), TFieldType::boolean, QStringLiteral("1")},
      {QStringLiteral("false"), TFieldType::boolean, QStringLiteral("0")},
      {QStringLiteral("yes"), TFieldType::boolean, std::nullopt},
      {QStringLiteral("1815-12-10T12:00:00.000"), TFieldType::timestamp, QStringLiteral("1815-12-10T12:00:00.000")},
      {QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(3600)), TFieldType::timestamp,
       QStringLiteral("2024-01-02T02:04:05.000Z")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TLocalEncryptionBackfill::normalizePlaintext(c.value, c.type), c.text) << c.value.toString().toStdString();
}
