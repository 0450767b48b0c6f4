// The encryption service: whose key seals a row, the text forms, the associated data that pins each value
// to its owner, table, column and row, and what happens to values that do not open.
#include "security_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Each test seals a row or value through the service, checks it by opening the stored text under
// the key and associated data it expects, and then lets the service decrypt it again. The user id
// in the row picks the owner: with this one the row is the guest's, sealed with the device key and
// bound to deviceId(); with an account's id, the key comes from the keyring that cacheUserKeys
// puts into the secure store. Keyrings must therefore be cached before the first call for that
// account.
const QString nil = QString::fromLatin1(TPowerSyncDataSource::nilUserId);
const QString userId = QStringLiteral("5b0c8f4e-1111-4a2b-9c3d-000000000001");
// The two keys differ in every byte, so a value that opens under one shows which key sealed it.
const QByteArray userKeyV1(32, '1');
const QByteArray userKeyV2(32, '2');

// Only for values that must open: a wrong key or associated data throws TDecryptionError, and a
// text too short for an envelope gives no value to dereference.
QString opened(const QString& stored, const QByteArray& key, const QString& aad) {
  return *TCryptoUtils::decryptUtf8Field(aad, TCryptoUtils::parseEncodedBytes(stored), key);
}

}  // namespace

class EncryptionService : public GuestDatabase {
 protected:
  // The user's keyring as the secure store caches it.
  void cacheUserKeys(const QJsonObject& keys, int current) {
    // "current" names the version that seals new values, and "keys" maps each version, as text, to
    // its base64 key. Inserting replaces the stored keyring, but not one that userKeys already
    // holds in memory.
    store->entries.insert("encryption_keyring_v1_" + userId,
                          QString::fromUtf8(QJsonDocument(QJsonObject{{"current", current}, {"keys", keys}}).toJson()));
  }
};

TEST_F(EncryptionService, GuestRowsAreSealedWithTheDeviceKeyAsBase64) {
  const TRow row = await(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h1", nil)));
  const QByteArray key = *localKeys->deviceKey();
  const QString owner = deviceId();
  // The exact list of columns matters: a plain "name" or "latitude" beside its sealed column would
  // store the value readable.
  EXPECT_EQ(row.keys(), (QStringList{"created_at", "description_enc", "id", "last_name_enc", "latitude_enc", "location_enc",
                                     "location_unknown_enc", "longitude_enc", "name_enc", "time_stamp_enc",
                                     "time_unknown_enc", "timezone_enc", "updated_at", "user_id"}));
  EXPECT_EQ(row["user_id"], nil);
  // The row's moments in UTC with milliseconds and "Z", a local reading converted.
  EXPECT_TRUE(QRegularExpression(R"(^2024-01-0[12]T\d\d:\d\d:05\.006Z$)").match(row["created_at"].toString()).hasMatch())
      << row["created_at"].toString().toStdString();
  // This moment is the same on any machine, so it is compared whole; created_at starts as a local
  // reading, so its day, hour and minute depend on the machine's time zone.
  EXPECT_EQ(row["updated_at"], "2024-01-02T03:04:05.000Z");
  // These texts are what gets sealed, so they are part of the stored format: a whole number keeps
  // its decimal point (48 becomes "48.0"), flags become "1" or "0", and a year before the common
  // era has a minus sign and four digits.
  const QList<std::pair<const char*, QString>> expected = {
      {"name", "Ada"},          {"last_name", "Lovelace"}, {"location", "London"},
      {"timezone", "Europe/London"}, {"time_stamp", "-0043-03-15T12:30:00.000"},
      {"latitude", "51.5"},     {"longitude", "48.0"},     {"time_unknown", "1"},
      {"location_unknown", "0"},
  };
  for (const auto& [column, text] : expected) {
    const QString stored = row[QString::fromLatin1(column) + "_enc"].toString();
    EXPECT_FALSE(stored.startsWith("\\x")) << column;
    // The associated data names the column without "_enc"; for the name it is the device id
    // followed by ":horoscopes:name:h1".
    EXPECT_EQ(opened(stored, key, owner + ":horoscopes:" + column + ":h1"), text) << column;
  }
  EXPECT_EQ(row["description_enc"], "");  // absent: no envelope

  const TRow plain = await(encryption->decryptHoroscopeRow(row));
  EXPECT_EQ(plain["name"], "Ada");
  // Numbers come back as the sealed text, while the flags below are turned into booleans. A value
  // that was absent adds no column at all.
  EXPECT_EQ(plain["latitude"], "51.5");
  EXPECT_EQ(plain["time_unknown"], true);
  EXPECT_EQ(plain["location_unknown"], false);
  EXPECT_FALSE(plain.contains("description"));
}

TEST_F(EncryptionService, AccountRowsAreSealedWithTheCachedUserKeyAsHex) {
  cacheUserKeys({{"1", QString::fromLatin1(userKeyV1.toBase64())}}, 1);
  const TRow row = await(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h1", userId)));
  EXPECT_TRUE(row["name_enc"].toString().startsWith("\\x"));
  // The hex form of an absent value is the bare prefix, which parses to zero bytes; guest rows
  // hold "" instead.
  EXPECT_EQ(row["description_enc"], "\\x");
  EXPECT_EQ(opened(row["name_enc"].toString(), userKeyV1, userId + ":horoscopes:name:h1"), "Ada");
  EXPECT_EQ(await(encryption->decryptHoroscopeRow(row))["name"], "Ada");
  // No device key is made for an account's rows.
  EXPECT_FALSE(store->entries.contains("local_encryption_key_v1"));

  const QString title = await(encryption->encryptChatTitle("c1", QStringLiteral("Venus return"), userId));
  EXPECT_EQ(opened(title, userKeyV1, userId + ":chats:title:c1"), "Venus return");
  // A chat row carries its user_id, from which the service takes the owner. The message rows below
  // have none, so the owner is passed beside them.
  EXPECT_EQ(await(encryption->decryptChatRow({{"id", "c1"}, {"user_id", userId}, {"title_enc", title}}))["title"], "Venus return");
  const QString content = await(encryption->encryptMessageContent(QStringLiteral("Hello"), "m1", userId));
  EXPECT_EQ(opened(content, userKeyV1, userId + ":messages:content:m1"), "Hello");
  EXPECT_EQ(await(encryption->decryptMessageRow({{"id", "m1"}, {"content_enc", content}}, userId))["content"], "Hello");
  const QString data = await(encryption->encryptMessageData(QStringLiteral("{\"k\":1}"), "m1", userId));
  EXPECT_EQ(opened(data, userKeyV1, userId + ":messages:data:m1"), "{\"k\":1}");
  // The opened text replaces the null in the plain column and stays text; the JSON in it is not
  // parsed.
  EXPECT_EQ(await(encryption->decryptMessageRow({{"id", "m1"}, {"data_enc", data}, {"data", QVariant()}}, userId))["data"], "{\"k\":1}");
}

TEST_F(EncryptionService, AnAccountWithoutKeyIsRefusedAndItsRowsStayAsTheyAre) {
  // The service never fetches: no keyring in memory or cache means no key.
  EXPECT_EQ(failureOf(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h1", userId))), "Missing encryption key");
  EXPECT_EQ(failureOf(encryption->encryptChatTitle("c1", QStringLiteral("t"), userId)), "Missing encryption key");
  EXPECT_EQ(failureOf(encryption->encryptMessageContent(QStringLiteral("t"), "m1", userId)), "Missing encryption key");
  // Sealing without a key fails, but reading must not: the whole row comes back equal, with its
  // sealed value still in place for a time when the key is there.
  const TRow row{{"id", "h1"}, {"user_id", userId}, {"name", "kept"}, {"name_enc", "\\x0102"}};
  EXPECT_EQ(await(encryption->decryptHoroscopeRow(row)), row);
}

TEST_F(EncryptionService, AValueMovedToAnotherRowOrColumnDoesNotOpenThere) {
  const TRow first = await(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h1", nil)));
  TRow second = await(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h2", nil)));
  // Three values are misplaced, but only name and time_unknown also get a plain column below. That
  // separates the two outcomes: a refused value leaves an existing plain one as it was, and
  // without one the column stays missing.
  second["name_enc"] = first["name_enc"];              // another row's value
  second["last_name_enc"] = second["location_enc"];    // another column's value
  second["time_unknown_enc"] = first["time_unknown_enc"];
  second["name"] = "plain name";
  second["time_unknown"] = 0;
  // Attempts are compared as a difference, so that openings counted earlier do not matter.
  const int attemptsBefore = localHealth->attempts();
  const TRow plain = await(encryption->decryptHoroscopeRow(second));
  EXPECT_EQ(plain["name"], "plain name");          // keeps what the row had
  EXPECT_FALSE(plain.contains("last_name"));
  EXPECT_EQ(plain["time_unknown"], 0);
  EXPECT_EQ(plain["location"], "London");
  // Every guest opening is counted: 9 sealed values, 3 of them refused ("" for the absent description is none).
  EXPECT_EQ(localHealth->attempts() - attemptsBefore, 9);
  // The refused ones are name, last_name and time_unknown.
  EXPECT_EQ(localHealth->failures(), 3);

  // A guest value does not open as another owner's either.
  cacheUserKeys({{"1", QString::fromLatin1(userKeyV1.toBase64())}}, 1);
  // The keyring cached above makes the service really try to open the row. Without it the row
  // would come back untouched, and the missing name would prove nothing.
  TRow asAccount = first;
  asAccount["user_id"] = userId;
  EXPECT_FALSE(await(encryption->decryptHoroscopeRow(asAccount)).contains("name"));
}

TEST_F(EncryptionService, ValuesThatCannotBeOpenedAreNeitherCountedNorFatal) {
  const TRow row = await(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h1", nil)));
  TRow odd = row;
  QByteArray version2 = *TCryptoUtils::parseEncodedBytes(row["name_enc"].toString());
  // Byte 0 is the version. decryptUtf8Field alone would still open this envelope, so the missing
  // name below shows that the service checks the version first.
  version2[0] = 2;
  odd["name_enc"] = QString::fromLatin1(version2.toBase64());  // not a version-1 envelope
  odd["last_name_enc"] = QVariant();
  odd["location_enc"] = "not an envelope";
  // A list of integers is read as bytes, here three, which is far below the 29 an envelope needs.
  odd["time_unknown_enc"] = QVariantList{1, 2, 3};
  const int attemptsBefore = localHealth->attempts();
  const TRow plain = await(encryption->decryptHoroscopeRow(odd));
  EXPECT_FALSE(plain.contains("name"));
  EXPECT_FALSE(plain.contains("last_name"));
  EXPECT_FALSE(plain.contains("location"));
  EXPECT_FALSE(plain.contains("time_unknown"));
  EXPECT_EQ(plain["timezone"], "Europe/London");
  // Of the nine sealed values four were replaced by something that is no envelope, and 9 - 4 = 5
  // are tried. Values that are never tried cannot count as failures, so damaged formats do not
  // look like a wrong key.
  EXPECT_EQ(localHealth->attempts() - attemptsBefore, 5);
  EXPECT_EQ(localHealth->failures(), 0);
}

TEST_F(EncryptionService, ValuesSealedBeforeAKeyRotationStillOpen) {
  cacheUserKeys({{"1", QString::fromLatin1(userKeyV1.toBase64())}}, 1);
  const TRow old = await(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h1", userId)));
  // Drops the keyring held in memory, so that the next call reads the rotated one from the secure
  // store.
  userKeys->clear();
  // Version 1 has to stay in the keyring after the rotation. An envelope does not name the key
  // that sealed it, so the old row opens only because keys other than the current one are tried
  // too.
  cacheUserKeys({{"1", QString::fromLatin1(userKeyV1.toBase64())}, {"2", QString::fromLatin1(userKeyV2.toBase64())}}, 2);

  const TRow fresh = await(encryption->buildEncryptedHoroscopeRow(sampleHoroscope("h2", userId)));
  EXPECT_EQ(opened(fresh["name_enc"].toString(), userKeyV2, userId + ":horoscopes:name:h2"), "Ada");  // the current key seals
  EXPECT_EQ(await(encryption->decryptHoroscopeRow(old))["name"], "Ada");
  EXPECT_EQ(await(encryption->decryptHoroscopeRow(fresh))["name"], "Ada");
}

TEST_F(EncryptionService, EmptyTextsRoundTripAndAbsentOnesStayAbsent) {
  THoroscopeFields fields = sampleHoroscope("h1", nil);
  fields.name = QString();
  fields.lastName = QString();
  const TRow row = await(encryption->buildEncryptedHoroscopeRow(fields));
  // One version byte, a 12-byte nonce, no ciphertext and a 16-byte tag make 29.
  EXPECT_EQ(TCryptoUtils::parseEncodedBytes(row["name_enc"].toString())->size(), 29);
  const TRow plain = await(encryption->decryptHoroscopeRow(row));
  EXPECT_EQ(plain["name"], "");
  EXPECT_EQ(plain["last_name"], "");
  // std::nullopt means absent and gives no envelope, whereas the empty QString below is a value
  // and gets sealed. Mixing them up would turn an empty title into a missing one.
  EXPECT_EQ(await(encryption->encryptChatTitle("c1", std::nullopt, nil)), "");
  const QString title = await(encryption->encryptChatTitle("c1", QString(), nil));
  EXPECT_EQ(await(encryption->decryptChatRow({{"id", "c1"}, {"user_id", nil}, {"title_enc", title}}))["title"], "");
}
