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
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto stored = db().query(QStringLiteral("SELECT bytes, counted_at FROM account_storage WHERE user_id = ?"), {userId});
    qint64 bytes = stored.isEmpty() ? 0 : stored.first().value(QStringLiteral("bytes")).toLongLong();
    const bool stale = stored.isEmpty() || (bytes + delta > m_settings.accountStorageBytes &&
                                            now - stored.first().value(QStringLiteral("counted_at")).toLongLong() > storageRecountSeconds);
    if (stale) {
      bytes = countStorage(userId);
      db().query(QStringLiteral("INSERT INTO account_storage (user_id, bytes, counted_at) VALUES (?, ?, ?) "
                                "ON CONFLICT (user_id) DO UPDATE SET bytes = excluded.bytes, counted_at = excluded.counted_at"),
                 {userId, bytes, now});
    }
    if (bytes + delta > m_settings.accountStorageBytes) {
      throw TReplyError{restError(413, QStringLiteral("53400"),
                                  QStringLiteral("This write would take the account past its storage allowance of %1 characters "
                                                 "(it holds %2, the write adds %3)")
                                      .arg(m_settings.accountStorageBytes)
                                      .arg(bytes)
                                      .arg(delta))};
    }
    db().queryLater(QStringLiteral("UPDATE account_storage SET bytes = bytes + ? WHERE user_id = ?"), {delta, userId}, {});
  });
}
