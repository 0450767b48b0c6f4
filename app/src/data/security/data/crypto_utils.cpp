/*
 * Seals text fields with ChaCha20-Poly1305 from libsodium and converts the resulting bytes to and
 * from the text forms in which they are stored. An envelope is a version byte, the nonce, then the
 * ciphertext with its tag. A stored value goes through parseBytea to become bytes, classify tells
 * whether they have the form of a known envelope, and decryptUtf8Field opens them; on the way out,
 * encryptUtf8Field is followed by encode or toPgHex. Missing or malformed input mostly gives none,
 * while a failed decryption throws.
 */
#include "data/security/data/crypto_utils.h"

#include <QStringDecoder>
#include <sodium.h>

#include <algorithm>

namespace {

void ensureSodium() {
  // The static runs the initialisation once, even with several threads. sodium_init answers 1 when
  // the library was already initialised, hence the test for >= 0.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

const unsigned char* bytesOf(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Two digits make one byte: "4a" is 4 * 16 + 10 = 74. An odd length or a foreign character refuses
// the whole text, while empty text gives empty bytes, not none.
std::optional<QByteArray> hexPairs(QStringView digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  QByteArray out;
  out.reserve(digits.size() / 2);
  for (qsizetype i = 0; i < digits.size(); i += 2) {
    const int high = hexDigit(digits[i]);
    const int low = hexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.append(char(high * 16 + low));
  }
  return out;
}

}  // namespace

QByteArray TCryptoUtils::randomBytes(int count) {
  ensureSodium();
  QByteArray out(count, Qt::Uninitialized);
  randombytes_buf(out.data(), size_t(count));
  return out;
}

QByteArray TCryptoUtils::encryptUtf8Field(const QString& aad, const QByteArray& key,
                                          const std::optional<QString>& plaintext) {
  // No text gives an empty array, whereas an empty string still gives a full envelope, so the two
  // can be told apart later.
  if (!plaintext) return {};
  if (key.size() != keyBytes) throw std::invalid_argument("An encryption key has 32 bytes");
  ensureSodium();
  const QByteArray message = plaintext->toUtf8();
  const QByteArray ad = aad.toUtf8();
  // A nonce must not repeat under the same key, so each call draws a new one; equal texts
  // therefore give different envelopes.
  const QByteArray nonce = randomBytes(nonceBytes);
  // The cipher writes the text's length plus a 16-byte tag behind the version byte and the 12-byte
  // nonce: 5 bytes of text fill 1 + 12 + 5 + 16 = 34 bytes.
  QByteArray envelope(minEnvelopeBytes + message.size(), Qt::Uninitialized);
  envelope[0] = version;
  std::copy(nonce.cbegin(), nonce.cend(), envelope.begin() + 1);
  unsigned long long sealedLength = 0;
  const unsigned char empty = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(
      reinterpret_cast<unsigned char*>(envelope.data()) + 1 + nonceBytes, &sealedLength,
      message.isEmpty() ? &empty : bytesOf(message), message.size(), bytesOf(ad), ad.size(), nullptr, bytesOf(nonce),
      bytesOf(key));
  return envelope;
}

std::optional<QString> TCryptoUtils::decryptUtf8Field(const QString& aad, const std::optional<QByteArray>& envelope,
                                                      const QByteArray& key) {
  if (!envelope || envelope->size() < minEnvelopeBytes) return std::nullopt;
  return decryptUtf8Field(aad.toUtf8(), envelope, key);
}

// None means there was no envelope to open; a wrong key, changed bytes or a different `ad` than at
// sealing throw instead. Callers have to handle both.
std::optional<QString> TCryptoUtils::decryptUtf8Field(const QByteArray& ad, const std::optional<QByteArray>& envelope,
                                                      const QByteArray& key) {
  if (!envelope || envelope->size() < minEnvelopeBytes) return std::nullopt;
  if (key.size() != keyBytes) throw TDecryptionError("Decryption failed: the key does not have 32 bytes");
  ensureSodium();
  const unsigned char* nonce = bytesOf(*envelope) + 1;
  const unsigned char* sealed = nonce + nonceBytes;
  const qsizetype sealedLength = envelope->size() - 1 - nonceBytes;
  // The length check above keeps this size from going negative: the shortest envelope leaves
  // exactly the tag, and so an empty message.
  QByteArray message(sealedLength - tagBytes, Qt::Uninitialized);
  unsigned char empty = 0;
  unsigned long long messageLength = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(
          message.isEmpty() ? &empty : reinterpret_cast<unsigned char*>(message.data()), &messageLength, nullptr,
          sealed, sealedLength, bytesOf(ad), ad.size(), nonce, bytesOf(key)) != 0) {
    throw TDecryptionError("Decryption failed: the authentication tag does not match");
  }
  // Stateless makes a sequence cut off at the end an error instead of keeping it for a next call.
  // ConvertInitialBom keeps a leading byte order mark, so the text comes back as it was sealed.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(message);
  if (decoder.hasError()) throw TDecryptionError("Decryption failed: the plaintext is not valid UTF-8");
  return text;
}

// Looks at length and version byte, without a key: ok does not promise that the envelope will
// decrypt.
TDecryptStatus TCryptoUtils::classify(const std::optional<QByteArray>& envelope) {
  if (!envelope || envelope->size() < minEnvelopeBytes) return TDecryptStatus::invalid_format;
  return envelope->at(0) == version ? TDecryptStatus::ok : TDecryptStatus::invalid_version;
}

bool TCryptoUtils::isVersion1Envelope(const std::optional<QByteArray>& bytes) {
  return classify(bytes) == TDecryptStatus::ok;
}

QString TCryptoUtils::toPgHex(const QByteArray& bytes) {
  return QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex());
}

QString TCryptoUtils::encode(const QByteArray& bytes, TEncoding encoding) {
  return encoding == TEncoding::pgHex ? toPgHex(bytes) : QString::fromLatin1(bytes.toBase64());
}

// The order of the tests decides ambiguous text: "abcd" is valid as hex and as base64, and is read
// as the two bytes ab cd. Empty text falls through to base64 and gives empty bytes.
std::optional<QByteArray> TCryptoUtils::parseEncodedBytes(const QString& stored) {
  QStringView text(stored);
  if (!text.isEmpty() && text.back() == QChar(0)) text.chop(1);
  if (text.startsWith(QLatin1String("\\x"))) return hexPairs(text.mid(2));
  // Bare hex when every character is a hex digit (a list opens thousands of values: no pattern matching here).
  if (!text.isEmpty() && text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](QChar c) { return hexDigit(c) >= 0; }))
    return hexPairs(text);
  return fromBase64(text);
}

std::optional<QByteArray> TCryptoUtils::fromBase64(QStringView text) {
  // Padded base64 comes in groups of four; a character outside ASCII cannot be base64 (and would not survive
  // the conversion to bytes).
  if (text.size() % 4 != 0) return std::nullopt;
  for (QChar c : text)
    if (c.unicode() > 0x7f) return std::nullopt;
  // Without the abort option Qt skips invalid characters and would return wrong bytes instead of
  // an error.
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

std::optional<QByteArray> TCryptoUtils::parseBytea(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  switch (value.typeId()) {
    case QMetaType::QByteArray: return value.toByteArray();
    case QMetaType::QString: return parseEncodedBytes(value.toString());
    case QMetaType::QVariantList: {
      QByteArray out;
      bool anyInteger = false;
      for (const QVariant& element : value.toList()) {
        switch (element.typeId()) {
          case QMetaType::Int:
          case QMetaType::UInt:
          case QMetaType::Long:
          case QMetaType::ULong:
          case QMetaType::LongLong:
          case QMetaType::ULongLong:
          case QMetaType::Short:
          case QMetaType::UShort:
          case QMetaType::Char:
          case QMetaType::SChar:
          case QMetaType::UChar:
            // The low eight bits are kept, so signed and unsigned lists give the same bytes: -56
            // and 200 both become 0xc8.
            out.append(char(element.toLongLong() & 0xff));
            anyInteger = true;
            break;
          default: break;
        }
      }
      // An empty list, or one without integers, counts as no value, unlike an empty byte array,
      // which is returned as it is.
      if (!anyInteger) return std::nullopt;
      return out;
    }
    default: return std::nullopt;
  }
}
