// The sealed form of one field: layout, binding to key and associated data, the stored text forms and the
// lenient readers of stored values.
#include "data/security/data/crypto_utils.h"
#include "support/test_support.h"

#include <sodium.h>

namespace {

// The tests share this 32-byte key, the length the cipher requires, and the associated data below
// in the form owner:table:column:row. Most seal a text with encryptUtf8Field and then change one
// input or the envelope itself; two call libsodium directly, so that the format is checked against
// the cipher and not only against the code that wrote it.
const QByteArray key = QByteArray(32, '\x07');
const QString aad = QStringLiteral("owner-1:horoscopes:name:row-1");

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

}  // namespace

TEST(Envelope, LayoutIsVersionNonceCiphertextTagAndOpensWithTheCipherDirectly) {
  const QString text = QStringLiteral("Zoë 🌙");
  const QByteArray envelope = TCryptoUtils::encryptUtf8Field(aad, key, text);
  const QByteArray utf8 = text.toUtf8();
  // The text is 9 bytes in UTF-8, two for "ë" and four for the moon, so the envelope has 38. The
  // size is asserted because the offsets below rely on it.
  ASSERT_EQ(envelope.size(), 29 + utf8.size());
  EXPECT_EQ(envelope[0], 1);

  // Any implementation of the cipher reads it from the documented offsets.
  QByteArray opened(utf8.size(), '\0');
  unsigned long long length = 0;
  const QByteArray ad = aad.toUtf8();
  // Bytes 1 to 12 are the nonce, and everything from byte 13 on is ciphertext followed by the tag.
  // The version byte is in neither, nor in the associated data. The call returns 0 only if the tag
  // matches.
  ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char*>(opened.data()), &length, nullptr,
                reinterpret_cast<const unsigned char*>(envelope.constData()) + 13, envelope.size() - 13,
                reinterpret_cast<const unsigned char*>(ad.constData()), ad.size(),
                reinterpret_cast<const unsigned char*>(envelope.constData()) + 1,
                reinterpret_cast<const unsigned char*>(key.constData())),
            0);
  EXPECT_EQ(opened, utf8);
  EXPECT_EQ(TCryptoUtils::decryptUtf8Field(aad, envelope, key), text);

  // A fresh nonce every time.
  const QByteArray again = TCryptoUtils::encryptUtf8Field(aad, key, text);
  // Using a nonce twice under one key breaks this cipher: it reveals how the two texts differ and
  // lets tags be forged.
  EXPECT_NE(again.mid(1, 12), envelope.mid(1, 12));
  EXPECT_EQ(TCryptoUtils::decryptUtf8Field(aad, again, key), text);
}

TEST(Envelope, EmptyAndAbsentPlaintexts) {
  const QByteArray empty = TCryptoUtils::encryptUtf8Field(aad, key, QString());
  EXPECT_EQ(empty.size(), 29);
  // The result holds an empty text, unlike the std::nullopt that an absent value gives below.
  EXPECT_EQ(TCryptoUtils::decryptUtf8Field(aad, empty, key), QString());

  // Absence is stored as zero bytes, not as an envelope, so anyone who sees the row can tell that
  // the value is missing.
  const QByteArray absent = TCryptoUtils::encryptUtf8Field(aad, key, std::nullopt);
  EXPECT_TRUE(absent.isEmpty());
  EXPECT_EQ(TCryptoUtils::encode(absent, TEncoding::pgHex), "\\x");
  EXPECT_EQ(TCryptoUtils::encode(absent, TEncoding::base64), "");
  EXPECT_EQ(TCryptoUtils::decryptUtf8Field(aad, absent, key), std::nullopt);
  EXPECT_EQ(TCryptoUtils::decryptUtf8Field(aad, std::nullopt, key), std::nullopt);
}

TEST(Envelope, OpensOnlyUnderItsOwnKeyOwnerTableColumnAndRow) {
  const QByteArray envelope = TCryptoUtils::encryptUtf8Field(aad, key, QStringLiteral("Ada"));
  QByteArray flipped = envelope;
  // With the three bytes of "Ada" the ciphertext ends at byte 15, so byte 20 lies in the tag.
  flipped[20] = char(flipped[20] ^ 1);
  const struct {
    const char* what;
    QString aad;
    QByteArray key;
    QByteArray envelope;
  } cases[] = {
      {"another row", "owner-1:horoscopes:name:row-2", key, envelope},
      {"another column", "owner-1:horoscopes:last_name:row-1", key, envelope},
      {"another table", "owner-1:chats:name:row-1", key, envelope},
      {"another owner", "owner-2:horoscopes:name:row-1", key, envelope},
      {"another key", aad, QByteArray(32, '\x08'), envelope},
      {"a changed byte", aad, key, flipped},
      {"a cut tag", aad, key, envelope.left(envelope.size() - 1)},
  };
  // Each case changes a single input, so a throw can be put down to that input alone. The cut
  // envelope still has 31 bytes, enough to be tried, and so it throws instead of counting as
  // nothing to open.
  for (const auto& c : cases) EXPECT_THROW(TCryptoUtils::decryptUtf8Field(c.aad, c.envelope, c.key), TDecryptionError) << c.what;
}

TEST(Envelope, ClassificationLooksAtLengthAndVersionOnly) {
  const QByteArray envelope = TCryptoUtils::encryptUtf8Field(aad, key, QStringLiteral("x"));
  QByteArray version2 = envelope;
  version2[0] = 2;
  EXPECT_EQ(TCryptoUtils::classify(envelope), TDecryptStatus::ok);
  EXPECT_EQ(TCryptoUtils::classify(version2), TDecryptStatus::invalid_version);
  // The first byte is a valid version, so it is the length alone, one byte under the minimum of
  // 29, that decides here.
  EXPECT_EQ(TCryptoUtils::classify(QByteArray(28, '\x01')), TDecryptStatus::invalid_format);
  EXPECT_EQ(TCryptoUtils::classify(QByteArray()), TDecryptStatus::invalid_format);
  EXPECT_EQ(TCryptoUtils::classify(std::nullopt), TDecryptStatus::invalid_format);

  // Too short is "nothing to open", not a failure; the version byte is not examined, the tag decides.
  EXPECT_EQ(TCryptoUtils::decryptUtf8Field(aad, QByteArray(28, '\x01'), key), std::nullopt);
  // Callers for whom the version matters must ask classify first, because the opening itself
  // succeeds with any version byte.
  EXPECT_EQ(TCryptoUtils::decryptUtf8Field(aad, version2, key), QStringLiteral("x"));
  // At 29 bytes the input is just long enough to be tried; its made-up tag does not match, which
  // is a failure and not "nothing to open".
  EXPECT_THROW(TCryptoUtils::decryptUtf8Field(aad, QByteArray(29, '\x02'), key), TDecryptionError);
}

TEST(Envelope, PlaintextThatIsNotUtf8IsRefused) {
  // The byte c3 begins a two-byte character, but 28 cannot continue it, and ff never occurs in
  // UTF-8.
  const QByteArray invalid = hex("c328ff");
  QByteArray envelope(1 + 12 + invalid.size() + 16, '\0');
  envelope[0] = 1;
  unsigned long long length = 0;
  const QByteArray ad = aad.toUtf8();
  // encryptUtf8Field takes a QString and so cannot produce these bytes; the envelope is built by
  // hand in the same layout, with the nonce left at zero.
  crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(envelope.data()) + 13, &length,
                                            reinterpret_cast<const unsigned char*>(invalid.constData()), invalid.size(),
                                            reinterpret_cast<const unsigned char*>(ad.constData()), ad.size(), nullptr,
                                            reinterpret_cast<const unsigned char*>(envelope.constData()) + 1,
                                            reinterpret_cast<const unsigned char*>(key.constData()));
  // Key, associated data and tag are all right here, so the refusal can only come from the UTF-8
  // check after the opening.
  EXPECT_THROW(TCryptoUtils::decryptUtf8Field(aad, envelope, key), TDecryptionError);
}

TEST(Envelope, TextFormsRoundTrip) {
  const QByteArray envelope = TCryptoUtils::encryptUtf8Field(aad, key, QStringLiteral("Lisboa"));
  const QString pgHex = TCryptoUtils::encode(envelope, TEncoding::pgHex);
  EXPECT_TRUE(pgHex.startsWith("\\x"));
  EXPECT_EQ(pgHex, pgHex.toLower());
  // "Lisboa" gives an envelope of 35 bytes, so 72 characters in hex with the prefix, and 48 in
  // padded base64.
  EXPECT_EQ(pgHex.size(), 2 + 2 * envelope.size());
  EXPECT_EQ(TCryptoUtils::parseEncodedBytes(pgHex), envelope);
  const QString base64 = TCryptoUtils::encode(envelope, TEncoding::base64);
  EXPECT_EQ(base64.size(), (envelope.size() + 2) / 3 * 4);
  EXPECT_EQ(TCryptoUtils::parseEncodedBytes(base64), envelope);
}

TEST(Envelope, ParseEncodedBytes) {
  using Bytes = std::optional<QByteArray>;
  // Zero bytes and std::nullopt mean different things: "\\x" and "" are the two stored forms of an
  // absent value and parse to zero bytes, while std::nullopt says that the text is in neither
  // encoding. After the prefix, digits of either case are accepted, but an odd count or a
  // character that is no hex digit refuses the whole text.
  const struct {
    QString text;
    Bytes expected;
  } cases[] = {
      {"\\x", QByteArray()},
      {"\\xAbcD", hex("abcd")},
      {"\\x0", std::nullopt},
      {"\\x0g", std::nullopt},
      {"\\xabcd" + QString(QChar(0)), hex("abcd")},   // one trailing NUL is ignored
      {"deadbeef", hex("deadbeef")},                   // eight hex digits are hex, not base64
      {"AAAAAAA", std::nullopt},                       // odd hex-looking text is base64, and not valid base64
      {"aGVsbG8=", QByteArray("hello")},
      {"aGVsbG8=" + QString(QChar(0)), QByteArray("hello")},
      {"not base64!", std::nullopt},
      {"grüße", std::nullopt},
      {"", QByteArray()},
  };
  for (const auto& c : cases) EXPECT_EQ(TCryptoUtils::parseEncodedBytes(c.text), c.expected) << c.text.toStdString();
}

TEST(Envelope, ParseByteaOfAnyStoredValue) {
  using Bytes = std::optional<QByteArray>;
  // In a list, elements that are not integers are skipped and the others keep their low eight
  // bits: 1, "x", 258 and 3 give the bytes 1, 2 and 3, since 258 - 256 = 2. A list without one
  // integer gives no value instead of zero bytes, and so does a bare number.
  const struct {
    const char* what;
    QVariant value;
    Bytes expected;
  } cases[] = {
      {"absent", QVariant(), std::nullopt},
      {"null", QVariant::fromValue(nullptr), std::nullopt},
      {"bytes", QByteArray("\x01\x02", 2), QByteArray("\x01\x02", 2)},
      {"hex text", QStringLiteral("\\x0102"), QByteArray("\x01\x02", 2)},
      {"integers and texts", QVariantList{1, QStringLiteral("x"), 258, qint64(3)}, QByteArray("\x01\x02\x03", 3)},
      {"no integer", QVariantList{QStringLiteral("x"), 1.5}, std::nullopt},
      {"a number", 5, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TCryptoUtils::parseBytea(c.value), c.expected) << c.what;
}
