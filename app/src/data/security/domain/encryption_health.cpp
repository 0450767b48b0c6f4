#include "data/security/domain/encryption_health.h"

#include "data/security/data/crypto_utils.h"
#include "data/security/domain/encrypted_fields.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"

#include <QPromise>

namespace {

bool opensWithAny(const QString& aad, const QByteArray& envelope, const QList<QByteArray>& keys) {
  for (const QByteArray& key : keys) {
    try {
      TCryptoUtils::decryptUtf8Field(aad, envelope, key);
      return true;
    } catch (const TDecryptionError&) {
    }
  }
  return false;
}

// One deletion in progress: the table being worked on and its rows still to delete.
struct DeletionRun {
  TSQLDataSource* db = nullptr;
  QList<QByteArray> keys;
  QString ownerId;
  QString logPrefix;
  int nextTable = 0;
  QString table;
  QStringList pending;
  // Apart from the run: the run's last step holds the run, and the answer must not, or a run whose service went
  // would keep its own promise alive and never end.
  std::shared_ptr<int> deleted = std::make_shared<int>(0);
  QPromise<void> done;
};

}  // namespace

void TEncryptionHealth::setFlags(int attempts, int failures) {
  if (attempts <= 0) {
    m_mostlyFailing = false;
    m_partial = false;
    return;
  }
  const double ratio = double(failures) / double(attempts);
  m_mostlyFailing = ratio >= mostlyFailingRatio;
  m_partial = failures >= 1 && ratio < partialRatio;
}

TEncryptionHealth::Assessment TEncryptionHealth::assessRow(const TRow& row, const TEncryptedTable& table,
                                                           const QList<QByteArray>& keys, const QString& ownerId) {
  Assessment result;
  const QString id = row.value(QStringLiteral("id")).toString();
  if (id.isEmpty()) return result;
  for (const auto& field : table.fields) {
    const QVariant stored = row.value(field.storedColumn);
    if (stored.isNull()) continue;
    const auto bytes = TCryptoUtils::parseEncodedBytes(stored.toString());
    if (!TCryptoUtils::isVersion1Envelope(bytes)) continue;
    ++result.attempts;
    if (!opensWithAny(TEncryptedFields::associatedData(ownerId, table.name, field.plainColumn, id), *bytes, keys))
      ++result.failures;
  }
  return result;
}

QFuture<TEncryptionHealth::Assessment> TEncryptionHealth::assessTables(TSQLDataSource& db, const QList<QByteArray>& keys,
                                                                       const QString& ownerId, int limit) {
  return guarded<Assessment>([&] {
    QList<QFuture<QList<TRow>>> reads;
    for (const auto& table : TEncryptedFields::tables()) {
      QString sql = table.selectStoredColumns();
      if (limit > 0) sql += QStringLiteral(" LIMIT %1").arg(limit);
      reads << db.execute(sql, {});
    }
    return continueWhileAlive(QtFuture::whenAll(reads.begin(), reads.end()), this, [keys, ownerId](const QList<QFuture<QList<TRow>>>& done) {
      Assessment sum;
      for (int i = 0; i < done.size(); ++i) {
        QFuture<QList<TRow>> read = done[i];
        for (const TRow& row : read.result()) sum += assessRow(row, TEncryptedFields::tables()[i], keys, ownerId);
      }
      return sum;
    });
  });
}

namespace {

void finishDeletion(std::shared_ptr<DeletionRun> run, std::exception_ptr error) {
  if (error) run->done.setException(error);
  run->done.finish();
}

void continueDeletion(QObject* context, std::shared_ptr<DeletionRun> run) {
  if (!run->pending.isEmpty()) {
    const QString id = run->pending.takeFirst();
    logger().data().d(run->logPrefix + id + QStringLiteral(" from ") + run->table);
    // The service may go while the database works: a run whose service went ends cancelled.
    continueWhileAlive(
        guarded<QList<TRow>>([&] { return run->db->execute(QStringLiteral("DELETE FROM ") + run->table + QStringLiteral(" WHERE id = ?"), {id}); }),
        context, [context, run](QFuture<QList<TRow>> deleted) {
          if (auto error = errorOf(deleted)) return finishDeletion(run, error);
          ++*run->deleted;
          continueDeletion(context, run);
        });
    return;
  }
  if (run->nextTable >= TEncryptedFields::tables().size()) return finishDeletion(run, nullptr);
  const TEncryptedTable& table = TEncryptedFields::tables()[run->nextTable++];
  run->table = table.name;
  continueWhileAlive(
      guarded<QList<TRow>>([&] { return run->db->execute(table.selectStoredColumns(), {}); }),
      context, [context, run, &table](QFuture<QList<TRow>> read) {
        if (auto error = errorOf(read)) return finishDeletion(run, error);
        // The whole row goes, whichever of its values failed.
        for (const TRow& row : read.result())
          if (TEncryptionHealth::assessRow(row, table, run->keys, run->ownerId).failures > 0)
            run->pending << row.value(QStringLiteral("id")).toString();
        continueDeletion(context, run);
      });
}

}  // namespace

QFuture<TEncryptionHealth::Deletion> TEncryptionHealth::deleteFailingRows(TSQLDataSource& db, const QList<QByteArray>& keys,
                                                                          const QString& ownerId, const QString& logPrefix) {
  auto run = std::make_shared<DeletionRun>();
  run->db = &db;
  run->keys = keys;
  run->ownerId = ownerId;
  run->logPrefix = logPrefix;
  run->done.start();
  QFuture<void> done = run->done.future();
  continueDeletion(this, run);
  return done.then([deleted = run->deleted](QFuture<void> finished) { return Deletion{*deleted, errorOf(finished)}; });
}
