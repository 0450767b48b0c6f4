// The sealed form of one private field: a version-1 envelope (version byte 1, 12-byte nonce, ciphertext,
// 16-byte tag) made with ChaCha20-Poly1305 (IETF) under a 32-byte key, the associated data bound but not
// stored; and the text forms in which envelopes sit in text columns. Nothing here knows keys or owners.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

// An envelope that does not open under the key and associated data, or whose plaintext is not UTF-8.
class TDecryptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key or stored text in no accepted encoding.
class TEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a stored envelope looks, for the device-key statistics. `invalid_mac` is never the answer of
// classify(): callers record it when an `ok` envelope fails to open.
enum class TDecryptStatus { ok, invalid_version, invalid_format, invalid_mac };

// The text forms of envelopes: bytea hex ("\x" and lower-case pairs) for account rows, base64 for the
// device's rows.
enum class TEncoding { pgHex, base64 };

class TCryptoUtils {
 public:
  static constexpr int keyBytes = 32;
  static constexpr int nonceBytes = 12;
  static constexpr int tagBytes = 16;
  static constexpr char version = 1;
  // The envelope of the empty text: version, nonce and tag.
  static constexpr int minEnvelopeBytes = 1 + nonceBytes + tagBytes;

  // The envelope of the plaintext's UTF-8 bytes under a fresh nonce; an absent plaintext gives no bytes.
  // The key must be 32 bytes (std::invalid_argument otherwise).
  static QByteArray encryptUtf8Field(const QString& aad, const QByteArray& key, const std::optional<QString>& plaintext);
  // The plaintext, or absent for an absent or too short envelope. Throws TDecryptionError when the tag
  // does not verify (wrong key, other associated data, any changed byte) or the plaintext is not UTF-8.
  // The version byte is not examined: the tag decides.
  static std::optional<QString> decryptUtf8Field(const QString& aad, const std::optional<QByteArray>& envelope,
                                                 const QByteArray& key);
  // The same with the associated data as UTF-8 bytes.
  static std::optional<QString> decryptUtf8Field(const QByteArray& aad, const std::optional<QByteArray>& envelope,
                                                 const QByteArray& key);

  static TDecryptStatus classify(const std::optional<QByteArray>& envelope);
  // At least 29 bytes and version 1.
  static bool isVersion1Envelope(const std::optional<QByteArray>& bytes);

  static QString toPgHex(const QByteArray& bytes);
  static QString encode(const QByteArray& bytes, TEncoding encoding);
  // Bytes from a stored text: "\x" hex, bare hex of even length, else base64; one trailing NUL is ignored.
  // Anything malformed gives absent; the empty text gives no bytes.
  static std::optional<QByteArray> parseEncodedBytes(const QString& text);
  // Bytes from any stored column value: bytes as they are, a list's integers (low 8 bits), a text through
  // parseEncodedBytes; anything else absent.
  static std::optional<QByteArray> parseBytea(const QVariant& value);
  // Strict base64 (standard alphabet, padded); absent when malformed.
  static std::optional<QByteArray> fromBase64(QStringView text);

  // Bytes from the cryptographically secure random source.
  static QByteArray randomBytes(int count);
};
