/*
 * Seals private fields into row values and opens them again, under the account's keys for a
 * registered user and under the device key for the guest. Each operation first asks
 * `contextForRow()` for the keys, the owner id and the text encoding, then binds the value to its
 * owner, table, column and row. Sealing without a context fails, while opening without one hands
 * the row back as it is. For many horoscopes, a sealer or opener takes the context once and then
 * works synchronously.
 */
#include "data/security/domain/encryption.service.h"

#include "data/powersync/powersync.data_source.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encrypted_fields.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "astro/settings/settings_data.h"
#include "core/utils/async.h"

#include <QHash>

namespace {

// `encryptionOpenRow()` turns these texts back into booleans by comparing with "1".
QString flagText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Per sealed field of the table, "<owner>:<table>:<plain column>:" as UTF-8, to which each row's id is appended.
QList<QByteArray> encryptionAadPrefixes(const QString& ownerId, const TEncryptedTable& table) {
  // With an empty row id the text ends in the last colon, for example "u1:chats:title:". Appending
  // the id "c7" gives the same bytes that were bound when sealing, without building the whole text
  // for each row.
  QList<QByteArray> prefixes;
  for (const auto& field : table.fields)
    prefixes << TEncryptedFields::associatedData(ownerId, table.name, field.plainColumn, QString()).toUtf8();
  return prefixes;
}

// The plaintext of one stored value, or absent. With an account's keys the newest is tried first: a value sealed
// before a key rotation still opens with the older key. With the device key each well-formed envelope counts as
// an attempt, failed when it does not open.
std::optional<QString> encryptionOpenField(bool accountKeys, const QList<QByteArray>& keys, const std::optional<QByteArray>& bytes,
                                           const QByteArray& aad, TOpenCounts& counts) {
  if (!bytes) return std::nullopt;
  if (accountKeys) {
    // A failed tag means only that this key is not the right one, so the next is tried. If none
    // fits the answer is absent, and account values do not touch the counts.
    for (const QByteArray& key : keys) {
      try {
        return TCryptoUtils::decryptUtf8Field(aad, bytes, key);
      } catch (const TDecryptionError&) {
      }
    }
    return std::nullopt;
  }
  // Values that do not look like a version-1 envelope are left out before counting, so they do not
  // appear as failures of the device key.
  if (TCryptoUtils::classify(bytes) != TDecryptStatus::ok) return std::nullopt;
  ++counts.attempts;
  try {
    // The device context holds exactly one key.
    return TCryptoUtils::decryptUtf8Field(aad, bytes, keys.first());
  } catch (const TDecryptionError&) {
    ++counts.failures;
    return std::nullopt;
  }
}

// The row with every plain column whose sealed column opens replaced (the flags as booleans).
TRow encryptionOpenRow(TRow row, bool accountKeys, const QList<QByteArray>& keys, const QList<QByteArray>& aadPrefixes,
                       const TEncryptedTable& table, TOpenCounts& counts) {
  // The row must carry its id: without it the associated data differs from what was sealed and no
  // field opens.
  const QByteArray id = row.value(QStringLiteral("id")).toString().toUtf8();
  for (qsizetype i = 0; i < table.fields.size(); ++i) {
    const TEncryptedField& field = table.fields[i];
    // Prefixes and fields are matched by index, so the prefixes must have been built from this
    // same table.
    const auto text = encryptionOpenField(accountKeys, keys, TCryptoUtils::parseBytea(row.value(field.storedColumn)),
                                          aadPrefixes[i] + id, counts);
    if (!text) continue;  // the plain column keeps its value
    // Numbers and moments stay text here; only flags are converted, and any text other than "1"
    // becomes false.
    row.insert(field.plainColumn, field.type == TFieldType::boolean ? QVariant(*text == QLatin1String("1")) : QVariant(*text));
  }
  return row;
}

}  // namespace

// Each of the three parts may be null: without the keys of a kind there is no context for it, and
// without the health service the openings are not recorded.
TEncryptionService::TEncryptionService(std::shared_ptr<TUserEncryptionKeyRepository> userKeys,
                                       std::shared_ptr<TLocalEncryptionKeyRepository> localKeys,
                                       std::shared_ptr<TLocalEncryptionHealthService> localHealth, QObject* parent)
    : QObject(parent),
      m_userKeys(std::move(userKeys)),
      m_localKeys(std::move(localKeys)),
      m_localHealth(std::move(localHealth)) {}

TEncryptionService::~TEncryptionService() = default;

// An empty id and the nil user id both stand for the guest, whose rows use the device key.
bool TEncryptionService::isRegisteredUser(const QString& userId) { 
  return !userId.isEmpty() && userId != QLatin1String(TPowerSyncDataSource::nilUserId);
}

// An absent answer means that no usable key is at hand; a device key store that fails makes the
// future itself fail. In both modes the first key of the context is the one that seals.
QFuture<std::optional<TEncryptionService::CryptoContext>> TEncryptionService::contextForRow(const QString& userId) {
  using Answer = std::optional<CryptoContext>;
  return guarded<Answer>([&] {
    if (isRegisteredUser(userId)) {
      if (!m_userKeys) return readyFuture(Answer());
      // The cache only: sealing and opening never fetch from the backend.
      QFuture<void> loaded = m_userKeys->hasKey() ? readyFuture() : m_userKeys->loadFromSecureStorage(userId);
      return continueWhileAlive(loaded, this, [this, userId]() -> Answer {
        if (!m_userKeys->hasKey()) return std::nullopt;
        // `hasKey()` was just checked, so the list is not empty and begins with the current
        // version.
        return CryptoContext{m_userKeys->decryptionKeys(), userId, TEncoding::pgHex, Mode::user};
      });
    }
    if (!m_localKeys) return readyFuture(Answer());
    return continueWhileAlive(m_localKeys->ensureInitialized(), this, [this]() -> Answer {
      const auto& key = m_localKeys->deviceKey();
      const auto& deviceId = m_localKeys->deviceId();
      if (!key || !deviceId) return std::nullopt;
      // The owner is the device id and not the user id of the row, so guest values are bound to
      // this device.
      return CryptoContext{{*key}, *deviceId, TEncoding::base64, Mode::local};
    });
  });
}

TRow THoroscopeSealer::seal(const THoroscopeFields& fields) const {
  const auto plaintext = [&fields](const QString& column) -> std::optional<QString> {
    if (column == QLatin1String("name")) return fields.name;
    if (column == QLatin1String("last_name")) return fields.lastName;
    if (column == QLatin1String("description")) return fields.description;
    if (column == QLatin1String("location")) return fields.location;
    if (column == QLatin1String("timezone")) return fields.timezone;
    if (column == QLatin1String("time_stamp")) return fields.timeStamp.toIso8601String();
    if (column == QLatin1String("latitude")) return TSettingValue::textOf(fields.latitude);
    if (column == QLatin1String("longitude")) return TSettingValue::textOf(fields.longitude);
    if (column == QLatin1String("time_unknown")) return flagText(fields.timeUnknown);
    if (column == QLatin1String("location_unknown")) return flagText(fields.locationUnknown);
    // An absent plaintext gives no bytes, whereas an empty text gives a full envelope of 29 bytes;
    // the two stay distinct.
    return std::nullopt;
  };
  const TEncryptedTable& table = TEncryptedFields::horoscopes();
  // A new record was created when it was last updated: its time is written once.
  // Moments of a row are written in UTC, as the server writes them.
  const QString created = toAstroUtc(fields.createdAt).toIso8601String();
  TRow row{{QStringLiteral("id"), fields.id},
           {QStringLiteral("user_id"), m_userId},
           {QStringLiteral("created_at"), created},
           {QStringLiteral("updated_at"),
            fields.updatedAt == fields.createdAt ? created : toAstroUtc(fields.updatedAt).toIso8601String()}};
  for (const auto& field : table.fields) {
    // The owner id bound here and the user id written to the row are the same for an account but
    // differ for the guest.
    const QString aad = TEncryptedFields::associatedData(m_ownerId, table.name, field.plainColumn, fields.id);
    // Each call uses a fresh nonce, so sealing the same record twice gives different stored
    // values; they cannot be compared to detect a change.
    const QByteArray sealed = TCryptoUtils::encryptUtf8Field(aad, m_key, plaintext(field.plainColumn));
    row.insert(field.storedColumn, TCryptoUtils::encode(sealed, m_encoding));
  }
  return row;
}

// The sealer gets its own copy of the key, owner and encoding. It keeps sealing under that key
// even if the keyring is cleared or changed afterwards.
QFuture<THoroscopeSealer> TEncryptionService::horoscopeSealer(const QString& userId) {
  return continueWhileAlive(contextForRow(userId), this, [userId](const std::optional<CryptoContext>& context) {
    if (!context) throw TMissingEncryptionKey();
    THoroscopeSealer sealer;
    sealer.m_userId = userId;
    sealer.m_key = context->keys.first();
    sealer.m_ownerId = context->ownerId;
    sealer.m_encoding = context->encoding;
    return sealer;
  });
}

QFuture<TRow> TEncryptionService::buildEncryptedHoroscopeRow(const THoroscopeFields& fields) {
  return continueWhileAlive(horoscopeSealer(fields.userId), this,
                            [fields](const THoroscopeSealer& sealer) { return sealer.seal(fields); });
}

QFuture<QString> TEncryptionService::encryptOne(const QString& userId, const QString& table, const QString& column,
                                                const QString& rowId, const std::optional<QString>& plaintext) {
  // The arguments are captured by value because the references may be gone by the time the context
  // arrives.
  return continueWhileAlive(contextForRow(userId), this, [=](const std::optional<CryptoContext>& context) {
    if (!context) throw TMissingEncryptionKey();
    const QString aad = TEncryptedFields::associatedData(context->ownerId, table, column, rowId);
    return TCryptoUtils::encode(TCryptoUtils::encryptUtf8Field(aad, context->keys.first(), plaintext), context->encoding);
  });
}

QFuture<QString> TEncryptionService::encryptChatTitle(const QString& chatId, const std::optional<QString>& title,
                                                      const QString& userId) {
  // Table and column must be named as in `TEncryptedFields`: opening builds the associated data
  // from there, and a different name would make the title unopenable.
  return encryptOne(userId, TEncryptedFields::chats().name, QStringLiteral("title"), chatId, title);
}

QFuture<QString> TEncryptionService::encryptMessageContent(const std::optional<QString>& content,
                                                           const QString& messageId, const QString& userId) {
  return encryptOne(userId, TEncryptedFields::messages().name, QStringLiteral("content"), messageId, content);
}

QFuture<QString> TEncryptionService::encryptMessageData(const QString& data, const QString& messageId, const QString& userId) {
  // The data is bound to the same table name as the content; `decryptMessageRow()` opens both
  // through `messageWithData()`.
  return encryptOne(userId, TEncryptedFields::messages().name, QStringLiteral("data"), messageId, data);
}

QFuture<TRow> TEncryptionService::decryptColumns(const TRow& row, const QString& ownerUserId,
                                                 const TEncryptedTable& table) {
  // The table is captured by reference and must outlive the wait. The callers here pass the static
  // tables of `TEncryptedFields`.
  return continueWhileAlive(contextForRow(ownerUserId), this, [this, row, &table](const std::optional<CryptoContext>& context) {
    if (!context) return row;
    TOpenCounts counts;
    TRow opened = encryptionOpenRow(row, context->mode == Mode::user, context->keys,
                                    encryptionAadPrefixes(context->ownerId, table), table, counts);
    recordOpenings(counts);
    return opened;
  });
}

TRow THoroscopeOpener::open(TRow row, TOpenCounts& counts) const {
  // The prefixes hold one owner, so a row of another user is returned untouched instead of being
  // tried and counted as a failure.
  if (m_mode == Mode::none || row.value(QStringLiteral("user_id")).toString() != m_userId) return row;
  return encryptionOpenRow(std::move(row), m_mode == Mode::user, m_keys, m_aadPrefixes, TEncryptedFields::horoscopes(), counts);
}

QFuture<THoroscopeOpener> TEncryptionService::horoscopeOpener(const QString& userId) {
  return continueWhileAlive(contextForRow(userId), this, [userId](const std::optional<CryptoContext>& context) {
    THoroscopeOpener opener;
    opener.m_userId = userId;
    // Without a context the opener carries no keys or prefixes; the caller still gets an opener
    // and not an error.
    if (!context) return opener;
    opener.m_keys = context->keys;
    opener.m_mode = context->mode == Mode::user ? THoroscopeOpener::Mode::user : THoroscopeOpener::Mode::local;
    opener.m_aadPrefixes = encryptionAadPrefixes(context->ownerId, TEncryptedFields::horoscopes());
    return opener;
  });
}

void TEncryptionService::recordOpenings(const TOpenCounts& counts) {
  // Account rows add no attempts, so opening them reports nothing to the device-key statistics.
  if (m_localHealth && counts.attempts > 0) m_localHealth->recordAttempts(counts.attempts, counts.failures);
}

QFuture<TRow> TEncryptionService::decryptHoroscopeRow(const TRow& row) {
  // The row's own user id chooses the keys; a row without one is treated as the guest's.
  return decryptColumns(row, row.value(QStringLiteral("user_id")).toString(), TEncryptedFields::horoscopes());
}

QFuture<TRow> TEncryptionService::decryptChatRow(const TRow& row) {
  return decryptColumns(row, row.value(QStringLiteral("user_id")).toString(), TEncryptedFields::chats());
}

QFuture<TRow> TEncryptionService::decryptMessageRow(const TRow& row, const QString& userId) {
  // The user comes from the caller and not from the row. A sealed column the row lacks reads as
  // absent, so a row with only the content is fine.
  return decryptColumns(row, userId, TEncryptedFields::messageWithData());
}
