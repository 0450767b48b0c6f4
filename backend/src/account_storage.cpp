// Each account's stored characters, kept as a running count beside its rows: a write adds what it grows them by and
// is refused before anything is written when that passes the allowance. The count is made from the rows themselves
// when an account has none, and again before a refusal once it is older than storageRecountSeconds, so rows written
// or deleted other than through the table interface (an assistant's answers) never keep an account refused.
#include "backend.h"
#include "table_registry.h"

#include <QDateTime>

namespace {

constexpr qint64 storageRecountSeconds = 600;

}  // namespace

qint64 TBackend::countStorage(const QString& userId) {
  QStringList sums;
  QVariantList params;
  for (const auto& table : tableRegistry()) {
    const QString size = storedCharsSql(table, storedColumns(table));
    if (table.access == TTableAccess::owner) {
      sums.append(QStringLiteral("(SELECT COALESCE(SUM(%1), 0) FROM \"%2\" WHERE \"%3\" = ?)").arg(size, table.name, table.ownerColumn));
      params.append(userId);
    } else if (table.access == TTableAccess::parentOwner) {
      const TTableDef* parent = findTable(table.parentTable);
      sums.append(QStringLiteral("(SELECT COALESCE(SUM(%1), 0) FROM \"%2\" WHERE \"%3\" IN (SELECT id FROM \"%4\" WHERE \"%5\" = ?))")
                      .arg(size, table.name, table.parentKey, parent->name, parent->ownerColumn));
      params.append(userId);
    }
  }
  return db().scalar(QStringLiteral("SELECT ") + sums.join(QStringLiteral(" + ")), params).toLongLong();
}

void TBackend::chargeStorage(const QString& userId, qint64 delta) {
  if (delta == 0 || userId.isEmpty()) return;
  db().asServer([&] {
    if (delta < 0) {
      return db().queryLater(QStringLiteral("UPDATE account_storage SET bytes = CASE WHEN bytes + ? > 0 THEN bytes + ? ELSE 0 END WHERE user_id = ?"),
                             {delta, delta, userId}, {});
    }
    // The check and the addition are one statement: a concurrent writer of the account waits for this one's row
    // and then finds the count this one left, so that together they never pass the allowance.
    const auto added = [&] {
      db().query(QStringLiteral("UPDATE account_storage SET bytes = bytes + ? WHERE user_id = ? AND bytes + ? <= ?"),
                 {delta, userId, delta, m_settings.accountStorageBytes});
      return db().changes() == 1;
    };
    if (added()) return;
    // Refused, or no count was found (none yet, or one another writer has not committed): the row is locked, and
    // its count made afresh when it is old, so that the rows of a writer that held the lock before are counted
    // and this one's delta is added once.
    db().query(QStringLiteral("INSERT INTO account_storage (user_id, bytes, counted_at) VALUES (?, 0, 0) ON CONFLICT (user_id) DO NOTHING"),
               {userId});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QVariantMap stored =
        db().query(QStringLiteral("SELECT bytes, counted_at FROM account_storage WHERE user_id = ?%1").arg(db().isPostgres() ? " FOR UPDATE" : ""),
                   {userId})
            .value(0);
    qint64 bytes = stored.value(QStringLiteral("bytes")).toLongLong();
    if (now - stored.value(QStringLiteral("counted_at")).toLongLong() > storageRecountSeconds) {
      bytes = countStorage(userId);
      db().query(QStringLiteral("UPDATE account_storage SET bytes = ?, counted_at = ? WHERE user_id = ?"), {bytes, now, userId});
    }
    // Again under the lock: the count may have come from a writer that held it meanwhile.
    if (added()) return;
    throw TReplyError{restError(413, QStringLiteral("53400"),
                                QStringLiteral("This write would take the account past its storage allowance of %1 characters "
                                               "(it holds %2, the write adds %3)")
                                    .arg(m_settings.accountStorageBytes)
                                    .arg(bytes)
                                    .arg(delta))};
  });
}
