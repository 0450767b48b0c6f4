// Password hashing, signed access tokens (JWT, HS256), random tokens and key wrapping, all with libsodium.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace TCrypto {

void initialize();

QByteArray randomBytes(int count);
// A random token for links and refresh tokens (base64url, no padding).
QString randomToken(int bytes = 32);
// Stored form of a token: its SHA-256 in hex, so a leaked database does not leak usable tokens.
QString tokenHash(const QString& token);

// HMAC-SHA256 of the message under the key.
QByteArray keyedHash(const QByteArray& key, const QByteArray& message);

// Most password hashes and checks computed at once in the process, whatever the machine's core count: each takes
// 64 MiB while it runs, so sign-ins hold at most this many times that; more wait for their turn.
constexpr int maxHashesAtOnce = 2;
QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& hash);
// A hash of a random password nobody knows, made once: checked against for addresses without an account.
const QString& unknownUserHash();

QString signJwt(const QJsonObject& claims, const QByteArray& secret);
// The claims of a token signed with the secret that has not expired; none otherwise.
std::optional<QJsonObject> verifyJwt(const QString& token, const QByteArray& secret, qint64 nowSeconds);

// Authenticated encryption of a secret at rest, bound to its context (e.g. owner and version).
QByteArray seal(const QByteArray& plain, const QByteArray& key, const QByteArray& context);
std::optional<QByteArray> open(const QByteArray& sealed, const QByteArray& key, const QByteArray& context);

// What a user's key is bound to when sealed with the server's wrapping key.
QByteArray userKeyContext(const QString& userId, qint64 version);
// A private field as the application stores it, under the user's key: "\\x" and the hex of a version-1
// envelope (version byte, nonce, ciphertext with its tag), bound to the field's associated data.
QString sealField(const QString& plain, const QByteArray& key, const QString& associatedData);

}  // namespace TCrypto
