/*
 * Gathers the cryptographic steps the server needs into free functions over libsodium, with Qt
 * supplying base64, hex and JSON. initialize comes first, since the rest rely on libsodium being
 * set up. signJwt, verifyJwt and keyedHash share one HMAC helper, while sealField builds on seal,
 * whose output open reverses. The shared state is a semaphore that hashPassword and verifyPassword
 * both wait on, and the hash that unknownUserHash keeps. A token or sealed value that fails its
 * check gives an empty optional, whereas a wrapping key of the wrong size makes seal throw.
 */
#include "crypto.h"

#include <QJsonDocument>
#include <semaphore>
#include <sodium.h>
#include <stdexcept>

namespace TCrypto {

void initialize() {
  // sodium_init returns 1 when the library was already set up, so only a negative result is a
  // failure and a repeated call does no harm.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

QByteArray randomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  randombytes_buf(bytes.data(), size_t(count));
  return bytes;
}

QString randomToken(int bytes) {
  // The length counts random bytes, not characters: 32 bytes become 43 characters and 24 become
  // 32.
  return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenHash(const QString& token) {
  const QByteArray text = token.toUtf8();
  QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
  // There is no salt, so the same token gives the same 64 hex characters each time and can be
  // looked up by equality.
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()));
  return QString::fromLatin1(digest.toHex());
}

namespace {

std::counting_semaphore<maxHashesAtOnce> hashTurns(maxHashesAtOnce);

// Holds one of the turns while a hash is computed.
struct THashTurn {
  THashTurn() { hashTurns.acquire(); }
  ~THashTurn() { hashTurns.release(); }
  // A copy would release a turn it never acquired and let more hashes run than the limit allows.
  THashTurn(const THashTurn&) = delete;
  THashTurn& operator=(const THashTurn&) = delete;
};

}  // namespace

QString hashPassword(const QString& password) {
  const QByteArray text = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  // Blocks until a turn is free; the destructor gives it back on return and on the throw below
  // alike.
  const THashTurn turn;
  // The resulting string carries its own salt and cost settings, so verifyPassword needs no others
  // and older hashes still verify after the limits here change.
  if (crypto_pwhash_str(out, text.constData(), size_t(text.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return QString::fromLatin1(out);
}

bool verifyPassword(const QString& password, const QString& hash) {
  const QByteArray text = password.toUtf8();
  const QByteArray stored = hash.toLatin1();
  // With no stored hash nothing can match, so this answers without waiting for a turn.
  if (stored.isEmpty()) return false;
  const THashTurn turn;
  return crypto_pwhash_str_verify(stored.constData(), text.constData(), size_t(text.size())) == 0;
}

const QString& unknownUserHash() {
  // The first call computes a full hash, waiting for a turn like any other; later calls return the
  // same string. If it throws, the static stays unset and the next call tries again.
  static const QString hash = hashPassword(randomToken(24));
  return hash;
}

namespace {

QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray hmac(const QByteArray& message, const QByteArray& secret) {
  QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256_state state;
  // The init, update and final steps accept a secret of any length, where the one-shot function
  // expects a fixed key size.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.constData()), size_t(secret.size()));
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.constData()),
                                size_t(message.size()));
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  return mac;
}

}  // namespace

// The key comes first here but second in hmac; both are QByteArray, so the compiler would not
// notice a swap.
QByteArray keyedHash(const QByteArray& key, const QByteArray& message) { return hmac(message, key); }

QString signJwt(const QJsonObject& claims, const QByteArray& secret) {
  const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  // The signature covers the encoded text rather than the JSON, so verifyJwt can recompute it from
  // the parts as received.
  const QByteArray signingInput = header + '.' + payload;
  return QString::fromLatin1(signingInput + '.' + base64Url(hmac(signingInput, secret)));
}

std::optional<QJsonObject> verifyJwt(const QString& token, const QByteArray& secret, qint64 nowSeconds) {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3) return std::nullopt;
  const auto decoded = [](const QByteArray& part) {
    // Without the abort flag Qt skips invalid characters, and several different texts would decode
    // to the same bytes.
    return QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  };
  const auto header = decoded(parts[0]);
  const auto payload = decoded(parts[1]);
  const auto signature = decoded(parts[2]);
  // The length must be checked here because the comparison below reads a full 32 bytes from both
  // buffers.
  if (!header || !payload || !signature || signature.decoded.size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  const QJsonObject head = QJsonDocument::fromJson(*header).object();
  // The algorithm is fixed by this code; the header can only agree with it, so "none" is refused.
  if (head.value(QStringLiteral("alg")).toString() != QLatin1String("HS256")) return std::nullopt;
  const QByteArray expected = hmac(parts[0] + '.' + parts[1], secret);
  // Takes the same time wherever the first difference lies, which a plain comparison would reveal.
  if (sodium_memcmp(expected.constData(), signature.decoded.constData(), crypto_auth_hmacsha256_BYTES) != 0) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*payload, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject claims = document.object();
  const QJsonValue exp = claims.value(QStringLiteral("exp"));
  // A token whose exp is 1000 passes at 999 and is refused at 1000. An exp that is not a number
  // reads as 0 and so counts as expired.
  if (!exp.isUndefined() && exp.toDouble() <= double(nowSeconds)) return std::nullopt;
  return claims;
}

QByteArray seal(const QByteArray& plain, const QByteArray& key, const QByteArray& context) {
  if (key.size() != crypto_aead_chacha20poly1305_ietf_KEYBYTES) throw std::runtime_error("wrapping key has a wrong length");
  // Each call draws a new nonce, since one must not repeat under the same key. It is stored in
  // front: a 32-byte secret becomes 12 + 32 + 16 = 60 bytes.
  const QByteArray nonce = randomBytes(crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
  QByteArray cipher(plain.size() + crypto_aead_chacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
  unsigned long long length = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(
      reinterpret_cast<unsigned char*>(cipher.data()), &length, reinterpret_cast<const unsigned char*>(plain.constData()),
      size_t(plain.size()), reinterpret_cast<const unsigned char*>(context.constData()), size_t(context.size()), nullptr,
      reinterpret_cast<const unsigned char*>(nonce.constData()), reinterpret_cast<const unsigned char*>(key.constData()));
  cipher.resize(qsizetype(length));
  return nonce + cipher;
}

std::optional<QByteArray> open(const QByteArray& sealed, const QByteArray& key, const QByteArray& context) {
  const int nonceBytes = crypto_aead_chacha20poly1305_ietf_NPUBBYTES;
  // The shortest valid input is 28 bytes, a nonce and a tag around an empty plaintext.
  if (key.size() != crypto_aead_chacha20poly1305_ietf_KEYBYTES ||
      sealed.size() < nonceBytes + int(crypto_aead_chacha20poly1305_ietf_ABYTES)) {
    return std::nullopt;
  }
  const QByteArray cipher = sealed.mid(nonceBytes);
  QByteArray plain(cipher.size(), Qt::Uninitialized);
  unsigned long long length = 0;
  // The nonce is read from the start of sealed. A wrong key, another context or a changed byte all
  // fail the tag check and look the same to the caller.
  if (crypto_aead_chacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
          reinterpret_cast<const unsigned char*>(cipher.constData()), size_t(cipher.size()),
          reinterpret_cast<const unsigned char*>(context.constData()), size_t(context.size()),
          reinterpret_cast<const unsigned char*>(sealed.constData()), reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
    return std::nullopt;
  }
  plain.resize(qsizetype(length));
  return plain;
}

QByteArray userKeyContext(const QString& userId, qint64 version) {
  // User "abc" at version 3 gives "user-key|abc|3". Changing this format would make keys already
  // sealed under it impossible to open.
  return QStringLiteral("user-key|%1|%2").arg(userId).arg(version).toUtf8();
}

QString sealField(const QString& plain, const QByteArray& key, const QString& associatedData) {
  // The version byte sits outside what seal produced, so it has to be removed before open. "hi"
  // gives 1 + 12 + 2 + 16 = 31 bytes, or 62 hex digits after the prefix.
  const QByteArray envelope = QByteArray(1, char(1)) + seal(plain.toUtf8(), key, associatedData.toUtf8());
  return QStringLiteral("\\x") + QString::fromLatin1(envelope.toHex());
}

}  // namespace TCrypto
