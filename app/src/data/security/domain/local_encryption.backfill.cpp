#include "data/security/domain/local_encryption.backfill.h"

#include "core/secure_storage/secure_storage.data_source.h"
#include "data/security/data/crypto_utils.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "astro/settings/settings_data.h"
#include "astro/dates/astro_date.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QDateTime>

namespace {

using TStep = std::function<QFuture<void>()>;

// Runs the steps one after another; the first failure ends the sequence with that failure.
QFuture<void> inSequence(QObject* context, std::shared_ptr<QList<TStep>> steps, int index = 0) {
  if (index >= steps->size()) return readyFuture();
  return continueWhileAlive(guarded<void>((*steps)[index]), context, [=] { return inSequence(context, steps, index + 1); }).unwrap();
}

bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
  }
}

// One backfill: the database, the device key and id. Its continuations run while the database's owner lives
// (the database goes with it); the device key store is kept alive.
struct Backfill {
  TSQLDataSource* db = nullptr;
  std::shared_ptr<TLocalEncryptionKeyRepository> deviceKeys;
  QObject* context = nullptr;
  QByteArray key;
  QString deviceId;
};

bool opens(const QString& aad, const QByteArray& envelope, const QByteArray& key) {
  try {
    TCryptoUtils::decryptUtf8Field(aad, envelope, key);
    return true;
  } catch (const TDecryptionError&) {
    return false;
  }
}

// The new sealed text of one row's field, or absent when the row is left as it is.
std::optional<QString> sealedValue(const Backfill& run, const TRow& row, const QString& table, const TEncryptedField& field) {
  const QString id = row.value(QStringLiteral("id")).toString();
  const QVariant stored = row.value(field.storedColumn);
  const std::optional<QString> storedText = stored.isNull() ? std::nullopt : std::optional<QString>(stored.toString());
  const QString aad = TEncryptedFields::associatedData(run.deviceId, table, field.plainColumn, id);
  bool storedIsEnvelope = false;
  if (storedText && !storedText->isEmpty()) {
    const auto bytes = TCryptoUtils::parseEncodedBytes(*storedText);
    storedIsEnvelope = TCryptoUtils::isVersion1Envelope(bytes);
    if (storedIsEnvelope && opens(aad, *bytes, run.key)) return std::nullopt;  // already done
  }
  std::optional<QString> plaintext = TLocalEncryptionBackfill::normalizePlaintext(row.value(field.plainColumn), field.type);
  // A value kept as plain text in the sealed column.
  if (!plaintext && storedText && !storedIsEnvelope) plaintext = storedText;
  if (!plaintext || plaintext->isEmpty()) return std::nullopt;
  return TCryptoUtils::encode(TCryptoUtils::encryptUtf8Field(aad, run.key, plaintext), TEncoding::base64);
}

// Seals one field in every row of one table variant; the number of rows updated.
QFuture<int> processField(std::shared_ptr<Backfill> run, const QString& variant, const QString& table,
                          const TEncryptedField& field) {
  const QString select = QStringLiteral("SELECT id, %1, %2 FROM %3").arg(field.storedColumn, field.plainColumn, variant);
  return continueWhileAlive(run->db->execute(select, {}), run->context, [run, variant, table, field](const QList<TRow>& rows) {
    auto updates = std::make_shared<QList<TStep>>();
    for (const TRow& row : rows) {
      const QString id = row.value(QStringLiteral("id")).toString();
      if (id.isEmpty()) continue;
      const auto sealed = sealedValue(*run, row, table, field);
      if (!sealed) continue;
      const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(variant, field.storedColumn);
      *updates << [run, update, value = *sealed, id] { return run->db->execute(update, {value, id}).then([](const QList<TRow>&) {}); };
    }
    const int count = int(updates->size());
    return inSequence(run->context, updates).then([count] { return count; });
  }).unwrap();
}

QFuture<bool> viewExists(std::shared_ptr<Backfill> run, const QString& name) {
  return continueWhileAlive(guarded<QList<TRow>>([&] {
                              return run->db->execute(
                                  QStringLiteral("SELECT name FROM sqlite_master WHERE (type='table' OR type='view') AND name = ?"), {name});
                            }),
                            run->context, [](QFuture<QList<TRow>> found) { return !errorOf(found) && !found.result().isEmpty(); });
}

// One variant of a table: every field in turn; a failure ends the variant quietly.
QFuture<void> processVariant(std::shared_ptr<Backfill> run, const QString& variant, const TEncryptedTable& table) {
  auto updated = std::make_shared<int>(0);
  auto steps = std::make_shared<QList<TStep>>();
  for (const TEncryptedField& field : table.fields) {
    *steps << [run, variant, &table, field, updated] {
      return processField(run, variant, table.name, field).then([updated](int count) { *updated += count; });
    };
  }
  auto done = continueWhileAlive(viewExists(run, variant), run->context,
                                 [run, steps](bool exists) { return exists ? inSequence(run->context, steps) : readyFuture(); });
  return continueWhileAlive(done.unwrap(), run->context, [variant, updated](QFuture<void>) {
        // Updates made before a failure stay, and are reported.
        if (*updated > 0)
          logger().data().i(QStringLiteral("Local encryption backfill: %1 updated %2 values").arg(variant).arg(*updated));
      });
}

QFuture<void> processTable(std::shared_ptr<Backfill> run, const TEncryptedTable& table) {
  QStringList variants;
  for (const QString& prefix : {QString(), QStringLiteral("local_"), QStringLiteral("inactive_local_"),
                                QStringLiteral("inactive_synced_")}) {
    if (!variants.contains(prefix + table.name)) variants << prefix + table.name;
  }
  auto steps = std::make_shared<QList<TStep>>();
  for (const QString& variant : variants) *steps << [run, variant, &table] { return processVariant(run, variant, table); };
  return inSequence(run->context, steps);
}

}  // namespace

std::optional<QString> TLocalEncryptionBackfill::normalizePlaintext(const QVariant& value, TFieldType type) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  switch (type) {
    case TFieldType::boolean: {
      if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
      if (isNumber(value)) return value.toDouble() == 0 ? QStringLiteral("0") : QStringLiteral("1");
      const QString text = value.toString().toLower();
      if (text == QLatin1String("1") || text == QLatin1String("true")) return QStringLiteral("1");
      if (text == QLatin1String("0") || text == QLatin1String("false")) return QStringLiteral("0");
      return std::nullopt;
    }
    case TFieldType::timestamp:
      if (value.typeId() == QMetaType::QDateTime)
        return TAstroDateTime::fromQDateTime(value.toDateTime().toUTC()).toIso8601String();
      if (value.metaType() == QMetaType::fromType<TAstroDateTime>())
        return toAstroUtc(value.value<TAstroDateTime>()).toIso8601String();
      return value.toString();
    case TFieldType::string:
    case TFieldType::number:
      if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return TSettingValue::textOf(value.toDouble());
      return value.toString();
  }
  return std::nullopt;
}

QFuture<void> TLocalEncryptionBackfill::run(TSQLDataSource& db, QObject* owner, std::shared_ptr<TSecureStorageDataSource> secureStorage,
                                            std::shared_ptr<TLocalEncryptionKeyRepository> deviceKeys) {
  if (!secureStorage || !deviceKeys || !owner) return readyFuture();
  auto run = std::make_shared<Backfill>();
  run->db = &db;
  run->deviceKeys = deviceKeys;
  run->context = owner;
  const QString marker = QString::fromLatin1(markerEntry);
  return continueWhileAlive(secureStorage->read(marker), owner, [run, secureStorage, deviceKeys, marker](const std::optional<QString>& done) {
    if (done == QStringLiteral("true")) return readyFuture();
    return onFailureWhileAlive(guarded<void>([&] {
             return continueWhileAlive(deviceKeys->ensureInitialized(), run->context,
                       [run, secureStorage, deviceKeys, marker] {
                         if (!deviceKeys->deviceKey() || !deviceKeys->deviceId()) return readyFuture();
                         run->key = *deviceKeys->deviceKey();
                         run->deviceId = *deviceKeys->deviceId();
                         auto steps = std::make_shared<QList<TStep>>();
                         for (const TEncryptedTable& table : TEncryptedFields::tables())
                           *steps << [run, &table] { return processTable(run, table); };
                         return continueWhileAlive(inSequence(run->context, steps), run->context, [secureStorage, marker] {
                                  return secureStorage->write(marker, QStringLiteral("true"));
                                })
                             .unwrap();
                       })
                 .unwrap();
           }),
           run->context, [] {
          logger().data().e(QStringLiteral("Local encryption backfill failed: ") + errorText(std::current_exception()));
        });
  }).unwrap();
}
