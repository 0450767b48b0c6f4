/*
 * Keeps a signed-in user's numbered keys in memory and moves them between the backend answer, the
 * secure store and the callers that seal or open values. `ensureKeyringLoaded()` tries the sources
 * from nearest to farthest, and a successful fetch fills memory before it writes the cache. The
 * version map, the current version and the fetch time belong together and are replaced or cleared
 * as one keyring. Reading the cache and writing it end without an error, so callers judge the
 * outcome by `hasKey()`, while `fetchAndCacheKey()` passes its failure on.
 */
#include "data/security/data/user_encryption_key.repository.h"

#include "core/secure_storage/secure_storage.data_source.h"
#include "data/security/data/crypto_utils.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/stack_trace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <cmath>

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A member that is missing reads as undefined, one written as null reads as null; both count as
// not given.
bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// JSON numbers arrive as doubles: 3.0 gives 3, while 2.5 and 3000000000 give nothing. The range is
// checked before the cast because converting a double outside the range of int is undefined
// behaviour.
std::optional<int> integerOf(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (number != std::floor(number) || number < INT_MIN || number > INT_MAX) return std::nullopt;
  return int(number);
}

std::runtime_error failure(const QString& message) { return std::runtime_error(message.toStdString()); }

}  // namespace

TUserEncryptionKeyRepository::TUserEncryptionKeyRepository(std::weak_ptr<TSupabaseDataSource> backend,
                                                           std::shared_ptr<TSecureStorageDataSource> storage,
                                                           QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_storage(std::move(storage)) {
  // The storage is used without a null check everywhere below, which this test makes possible. The
  // backend may be gone at any time and is locked at each use.
  if (!m_storage) throw std::invalid_argument("TUserEncryptionKeyRepository needs the secure storage");
}

TUserEncryptionKeyRepository::~TUserEncryptionKeyRepository() = default;

QString TUserEncryptionKeyRepository::storageKeyForUser(const QString& userId) {
  return QStringLiteral("encryption_keyring_v1_") + userId;
}

QString TUserEncryptionKeyRepository::signedInUserId() const {
  const auto backend = m_backend.lock();
  return backend ? backend->getUserId() : QString();
}

std::optional<QByteArray> TUserEncryptionKeyRepository::key() const {
  if (!m_current) return std::nullopt;
  // The current version can name a key that is not held, for example when the cache says 3 but its
  // entry for 3 had the wrong length and was skipped. The keyring then counts as having no key.
  const auto it = m_keys.find(*m_current);
  if (it == m_keys.end()) return std::nullopt;
  return it->second;
}

QList<QByteArray> TUserEncryptionKeyRepository::decryptionKeys() const {
  QList<QByteArray> keys;
  if (const auto current = key()) keys << *current;
  // The map is ordered by version, so walking it backwards gives the newest first. With versions
  // 1, 2 and 3 and current 2 the result is 2, 3, 1.
  for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it)
    if (!m_current || it->first != *m_current) keys << it->second;
  return keys;
}

void TUserEncryptionKeyRepository::clear() {
  m_keys.clear();
  m_current.reset();
  m_fetchedAt.reset();
}

QByteArray TUserEncryptionKeyRepository::decodeKeyString(const QString& text) {
  // Hex is accepted only with its "\x" prefix. A bare text of 64 hex digits is also valid base64
  // and decodes to 48 bytes, which the callers then refuse by length; this method does not check
  // the length itself.
  const auto bytes = text.startsWith(QLatin1String("\\x")) ? TCryptoUtils::parseEncodedBytes(text)
                                                           : TCryptoUtils::fromBase64(text);
  if (!bytes) throw TEncodingError("Invalid key encoding");
  return *bytes;
}

// ---- Loading

QFuture<void> TUserEncryptionKeyRepository::ensureKeyringLoaded() {
  const QString userId = signedInUserId();
  if (userId.isEmpty()) {
    logger().data().w(QStringLiteral("ensureKeyringLoaded: nobody is signed in"));
    return readyFuture();
  }
  return guarded<void>([&] {
           QFuture<void> loaded = readyFuture();
           // A key already in memory skips the store, and the check below then skips the backend
           // as well.
           if (!hasKey()) {
             logger().data().i(QStringLiteral("ensureKeyringLoaded: no key in memory, trying secure storage for uid=") + userId);
             loaded = loadFromSecureStorage(userId);
           }
           return continueWhileAlive(continueWhileAlive(loaded, this, [this] {
                       // A missing or damaged cache does not fail the load, so only this second
                       // look tells whether the backend is needed.
                       if (hasKey()) return readyFuture();
                       logger().data().i(QStringLiteral("ensureKeyringLoaded: no cached key, fetching from the backend"));
                       return fetchAndCacheKey();
                     })
               .unwrap(), this, [this] { logger().data().i(QStringLiteral("ensureKeyringLoaded: hasKey=") + flag(hasKey())); });
         })
      .onFailed([] {
        // The failure ends here: the returned future succeeds, and a caller that needs a key must
        // ask `hasKey()` afterwards.
        logger().data().e(QStringLiteral("ensureKeyringLoaded failed: ") + errorText(std::current_exception()), {},
                currentStackTrace());
      });
}

QFuture<void> TUserEncryptionKeyRepository::fetchAndCacheKey() {
  // The lock is taken once and shared with the lambda, so the client cannot vanish between the
  // null check and the call.
  const auto backend = m_backend.lock();
  return guarded<void>([&] {
           if (!backend) throw std::runtime_error("No backend client to fetch the keyring from");
           return continueWhileAlive(backend->client()
               .invoke(QString::fromLatin1(functionName), std::nullopt, {}, TSupabaseDataSource::defaultTimeoutMs), this, [this](const TFunctionResponse& response) {
                       if (response.status != 200)
                         throw failure(QStringLiteral("Failed to fetch encryption keys: %1").arg(response.status));
                       // Memory is filled before the cache is written. A cache that cannot be
                       // written is only logged, and the fetched keys stay usable for this
                       // session.
                       readKeyringResponse(response.data.toObject());
                       // The user is asked for after the answer has arrived, since the sign-in may
                       // have ended meanwhile; without a user id there is no entry name to write
                       // under.
                       const QString userId = signedInUserId();
                       return userId.isEmpty() ? readyFuture() : saveToSecureStorage(userId);
                     })
               .unwrap();
         })
      .onFailed([] {
        const std::exception_ptr error = std::current_exception();
        logger().data().e(QStringLiteral("Error fetching keyring: ") + errorText(error));
        std::rethrow_exception(error);
      });
}

// Two answer shapes are accepted: a "keys" array that replaces the whole keyring, or a single
// "key" with "user_key_version" that is added to it. An empty array is treated like a missing one
// and falls through to the single form.
void TUserEncryptionKeyRepository::readKeyringResponse(const QJsonObject& response) {
  const QJsonValue keys = response.value(QStringLiteral("keys"));
  if (keys.isArray() && !keys.toArray().isEmpty()) {
    m_keys.clear();
    for (const QJsonValue& element : keys.toArray()) {
      if (!element.isObject()) throw std::runtime_error("Invalid keyring entry");
      const QJsonValue version = element.toObject().value(QStringLiteral("version"));
      const QJsonValue text = element.toObject().value(QStringLiteral("key"));
      // Entries with a missing version or key are skipped, as are keys of the wrong length below.
      // A value of the wrong type or an undecodable key rejects the whole answer.
      if (isAbsent(version) || isAbsent(text)) continue;
      if (!integerOf(version) || !text.isString()) throw std::runtime_error("Invalid keyring entry");
      const QByteArray bytes = decodeKeyString(text.toString());
      if (bytes.size() != TCryptoUtils::keyBytes) continue;
      // If a version occurs twice, the later entry wins.
      m_keys[*integerOf(version)] = bytes;
    }
    if (m_keys.empty()) throw std::runtime_error("Empty keyring received");
    // The highest version becomes current whatever the order in the array: 1, 3, 2 gives 3.
    m_current = m_keys.rbegin()->first;
    m_fetchedAt = QDateTime::currentDateTime();
    logger().data().i(QStringLiteral("User keyring cached (current v%1, total %2)").arg(*m_current).arg(m_keys.size()));
    return;
  }
  const QJsonValue text = response.value(QStringLiteral("key"));
  const auto version = integerOf(response.value(QStringLiteral("user_key_version")));
  if (!text.isString() || !version) throw std::runtime_error("Invalid key payload");
  const QByteArray bytes = decodeKeyString(text.toString());
  // There is no other key to fall back on in this form, so a wrong length is an error and not a
  // skip. The checks come before the first change, and a refused answer leaves the keyring as it
  // was.
  if (bytes.size() != TCryptoUtils::keyBytes) throw failure(QStringLiteral("Unexpected key length: %1").arg(bytes.size()));
  // Versions held before stay: they may still open older values.
  m_keys[*version] = bytes;
  // The version in the answer becomes current even when a higher one is held.
  m_current = *version;
  m_fetchedAt = QDateTime::currentDateTime();
  logger().data().i(QStringLiteral("User encryption key cached (v%1)").arg(*version));
}

// ---- The cache

QFuture<void> TUserEncryptionKeyRepository::loadFromSecureStorage(const QString& userId) {
  return continueWhileAlive(m_storage->read(storageKeyForUser(userId)), this, [this](const std::optional<QString>& stored) {
    // Without a cache the keyring in memory is left alone.
    if (!stored || stored->isEmpty()) return;
    try {
      QJsonParseError parseError;
      const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &parseError);
      if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("the cache is not a JSON object");
      const QJsonObject cache = document.object();
      const QJsonValue current = cache.value(QStringLiteral("current"));
      const QJsonValue fetchedAt = cache.value(QStringLiteral("fetchedAt"));
      const QJsonValue keys = cache.value(QStringLiteral("keys"));
      // The types are checked before the keyring is cleared. An absent member is allowed: without
      // "keys" the keyring ends up empty, without "current" it has no current version.
      if (!isAbsent(current) && !integerOf(current)) throw std::runtime_error("\"current\" is not an integer");
      if (!isAbsent(fetchedAt) && !fetchedAt.isString()) throw std::runtime_error("\"fetchedAt\" is not a text");
      if (!isAbsent(keys) && !keys.isObject()) throw std::runtime_error("\"keys\" is not an object");

      m_keys.clear();
      const QJsonObject entries = keys.toObject();
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        bool isVersion = false;
        // The versions are the member names of the JSON object, so "2" becomes 2 and a name that
        // is not an integer is skipped.
        const int version = it.key().toInt(&isVersion);
        if (!isVersion || it.value().isNull()) continue;
        if (!it.value().isString()) throw std::runtime_error("a cached key is not a text");
        const auto bytes = TCryptoUtils::fromBase64(it.value().toString());
        if (!bytes) throw std::runtime_error("a cached key is not base64");
        if (bytes->size() == TCryptoUtils::keyBytes) m_keys[version] = *bytes;
      }
      m_current = integerOf(current);
      const QDateTime time = QDateTime::fromString(fetchedAt.toString(), Qt::ISODateWithMs);
      // An unreadable time costs only the time; the keys are still used.
      m_fetchedAt = time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
      if (!m_keys.empty()) logger().data().i(QStringLiteral("Loaded %1 keys from secure storage").arg(m_keys.size()));
    } catch (...) {
      logger().data().w(QStringLiteral("Failed to load encryption keys: ") + errorText(std::current_exception()));
      // An error may come after some keys were taken in. Clearing leaves no half-read keyring, and
      // `ensureKeyringLoaded()` then goes on to the backend.
      clear();
    }
  });
}

QFuture<void> TUserEncryptionKeyRepository::forgetUser(const QString& userId) {
  // Memory is emptied before the deletion starts, so a store that fails leaves at most the cached
  // entry behind.
  clear();
  return guarded<void>([&] { return m_storage->delete_(storageKeyForUser(userId)); }).onFailed([] {
    logger().data().w(QStringLiteral("Deleting the keyring cache failed: ") + errorText(std::current_exception()));
  });
}

QFuture<void> TUserEncryptionKeyRepository::saveToSecureStorage(const QString& userId) {
  return guarded<void>([&] {
           const QString entry = storageKeyForUser(userId);
           // Writing a keyring without a current version would leave a cache from which no key
           // could be chosen, so the entry is removed instead.
           if (m_keys.empty() || !m_current) return m_storage->delete_(entry);
           QJsonObject keys;
           // This is the layout `loadFromSecureStorage()` reads: version 2 becomes the member "2"
           // with 44 base64 characters for its 32 bytes.
           for (const auto& [version, bytes] : m_keys) keys.insert(QString::number(version), QString::fromLatin1(bytes.toBase64()));
           const QJsonObject cache{
               {QStringLiteral("current"), *m_current},
               {QStringLiteral("fetchedAt"),
                m_fetchedAt ? QJsonValue(m_fetchedAt->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null)},
               {QStringLiteral("keys"), keys},
           };
           return m_storage->write(entry, QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
         })
      .onFailed([] {
        logger().data().w(QStringLiteral("Failed to persist encryption keys: ") + errorText(std::current_exception()));
      });
}
