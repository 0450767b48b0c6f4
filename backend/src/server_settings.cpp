/*
 * Turns settings.json in the data folder into one filled settings struct, repairing the file as it
 * goes. Each value is read from the parsed JSON object and checked; a missing or unusable one gets
 * a fallback, and for most settings that also sets a shared flag. If the flag is set at the end,
 * the settings are merged into the same object and the file is replaced. The signing secret has to
 * be settled before the anonymous key, which is checked against it. Files that cannot be read,
 * parsed or written end in a std::runtime_error.
 */
#include "server_settings.h"

#include "crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <stdexcept>

namespace {

// Decoding skips characters outside the Base64 alphabet, so the length is the test that counts:
// anything but 32 decoded bytes, a missing entry included, is replaced by a new random key. A new
// key_wrapping_key has a price: user keys sealed under the old one no longer open, and
// encryption-get-key throws for them.
QByteArray decodedKey(const QJsonObject& o, const QString& name, bool& changed) {
  const QByteArray stored = QByteArray::fromBase64(o.value(name).toString().toLatin1());
  if (stored.size() == 32) return stored;
  changed = true;
  return TCrypto::randomBytes(32);
}

}  // namespace

TServerSettings TServerSettings::loadOrCreate(const QString& dataDir) {
  const QString path = QDir(dataDir).filePath(QStringLiteral("settings.json"));
  // Stays empty when there is no file, so the lookups below fall back and the file gets created.
  // The folder itself must already exist.
  QJsonObject o;
  QFile file(path);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("Cannot read " + path).toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A damaged or empty file stops the start. Going on with an empty object would make new
    // secrets and overwrite the stored ones.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      throw std::runtime_error(("Settings file is not a JSON object: " + path).toStdString());
    }
    o = document.object();
  }
  bool changed = false;
  TServerSettings s;
  s.jwtSecret = decodedKey(o, QStringLiteral("jwt_secret"), changed);
  s.keyWrappingKey = decodedKey(o, QStringLiteral("key_wrapping_key"), changed);
  s.anonKey = o.value(QStringLiteral("anon_key")).toString();
  // A replaced jwt_secret lands here too: the stored key no longer verifies, so a new one is
  // signed and clients need the new value.
  if (!TCrypto::verifyJwt(s.anonKey, s.jwtSecret, QDateTime::currentSecsSinceEpoch())) {
    s.anonKey = TCrypto::signJwt({{QStringLiteral("role"), QStringLiteral("anon")},
                                  {QStringLiteral("iss"), QStringLiteral("meridova-backend")},
                                  {QStringLiteral("iat"), QDateTime::currentSecsSinceEpoch()}},
                                 s.jwtSecret);
    changed = true;
  }
  // Zero, negative numbers and quoted numbers such as "60" count as missing. Fractions are cut
  // off: 90.7 becomes 90.
  const auto integer = [&](const char* name, qint64 fallback) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isDouble() && v.toDouble() > 0) return qint64(v.toDouble());
    changed = true;
    return fallback;
  };
  const auto text = [&](const char* name, const QString& fallback) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isString() && !v.toString().isEmpty()) return v.toString();
    changed = true;
    return fallback;
  };
  // These fallbacks overwrite the defaults in the struct, so a changed default has to be changed
  // in both places.
  s.accessTokenSeconds = integer("access_token_seconds", 3600);
  s.linkTokenSeconds = integer("link_token_seconds", 24 * 3600);
  // 0 turns the reuse window off.
  if (const QJsonValue reuse = o.value(QStringLiteral("refresh_token_reuse_seconds")); reuse.isDouble() && reuse.toDouble() >= 0) {
    s.refreshTokenReuseSeconds = qint64(reuse.toDouble());
  } else {
    changed = true;
  }
  s.idleSeconds = integer("idle_seconds", 60);
  s.requestHeadSeconds = integer("request_head_seconds", 10);
  s.streamSessionSeconds = integer("stream_session_seconds", 5);
  s.connectionsPerClient = integer("connections_per_client", 128);
  s.requestsInFlightPerAccount = integer("requests_in_flight_per_account", 32);
  s.noticeSocketsPerAccount = integer("notice_sockets_per_account", 64);
  s.syncStreamsPerAccount = integer("sync_streams_per_account", 16);
  s.requestBodySeconds = integer("request_body_seconds", 30);
  s.bodyMemoryBytes = integer("body_memory_bytes", 64 * 1024 * 1024);
  s.signUpsPerClientHour = integer("sign_ups_per_client_hour", 10);
  s.sharesPerClientHour = integer("shares_per_client_hour", 60);
  s.mailsPerAddressHour = integer("mails_per_address_hour", 5);
  s.functionRepliesPerClientHour = integer("function_replies_per_client_hour", 300);
  // The product is computed as int before it widens: 268435456 fits, but 2048 * 1024 * 1024 would
  // overflow.
  s.accountStorageBytes = integer("account_storage_bytes", 256 * 1024 * 1024);
  s.linkBase = text("link_base", QStringLiteral("meridova://"));
  s.feedbackAddress = text("feedback_address", QStringLiteral("feedback@localhost"));
  // Optional, so a missing value stays empty and does not cause a rewrite.
  s.assistantUrl = o.value(QStringLiteral("assistant_url")).toString();
  s.assistantModel = o.value(QStringLiteral("assistant_model")).toString();
  s.assistantApiKey = qgetenv("MERIDOVA_ASSISTANT_API_KEY");
  if (o.value(QStringLiteral("confirm_email")).isBool()) {
    s.confirmEmail = o.value(QStringLiteral("confirm_email")).toBool();
  } else {
    changed = true;
  }
  if (changed) {
    // The parsed object is updated in place, so entries not set here, such as assistant_url,
    // survive the rewrite.
    o[QStringLiteral("jwt_secret")] = QString::fromLatin1(s.jwtSecret.toBase64());
    o[QStringLiteral("key_wrapping_key")] = QString::fromLatin1(s.keyWrappingKey.toBase64());
    o[QStringLiteral("anon_key")] = s.anonKey;
    o[QStringLiteral("access_token_seconds")] = s.accessTokenSeconds;
    o[QStringLiteral("link_token_seconds")] = s.linkTokenSeconds;
    o[QStringLiteral("refresh_token_reuse_seconds")] = s.refreshTokenReuseSeconds;
    o[QStringLiteral("idle_seconds")] = s.idleSeconds;
    o[QStringLiteral("request_head_seconds")] = s.requestHeadSeconds;
    o[QStringLiteral("stream_session_seconds")] = s.streamSessionSeconds;
    o[QStringLiteral("connections_per_client")] = s.connectionsPerClient;
    o[QStringLiteral("requests_in_flight_per_account")] = s.requestsInFlightPerAccount;
    o[QStringLiteral("notice_sockets_per_account")] = s.noticeSocketsPerAccount;
    o[QStringLiteral("sync_streams_per_account")] = s.syncStreamsPerAccount;
    o[QStringLiteral("request_body_seconds")] = s.requestBodySeconds;
    o[QStringLiteral("body_memory_bytes")] = s.bodyMemoryBytes;
    o[QStringLiteral("sign_ups_per_client_hour")] = s.signUpsPerClientHour;
    o[QStringLiteral("shares_per_client_hour")] = s.sharesPerClientHour;
    o[QStringLiteral("mails_per_address_hour")] = s.mailsPerAddressHour;
    o[QStringLiteral("function_replies_per_client_hour")] = s.functionRepliesPerClientHour;
    o[QStringLiteral("account_storage_bytes")] = s.accountStorageBytes;
    o[QStringLiteral("link_base")] = s.linkBase;
    o[QStringLiteral("feedback_address")] = s.feedbackAddress;
    o[QStringLiteral("confirm_email")] = s.confirmEmail;
    // QSaveFile writes to a temporary file and renames it in commit(), which also reports earlier
    // write errors; on failure the old settings stay intact.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error(("Cannot write " + path).toStdString());
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(QJsonDocument(o).toJson());
    if (!out.commit()) throw std::runtime_error(("Cannot write " + path).toStdString());
  }
  return s;
}
