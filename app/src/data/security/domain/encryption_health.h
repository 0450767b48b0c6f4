// What the two encryption health services share: counts of decryption attempts and failures, the two
// flags derived from them, and the examination of stored rows under a set of keys.
#pragma once

#include "data/database/sql.data_source.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>

struct TEncryptedTable;

class TEncryptionHealth : public QObject {
  Q_OBJECT
 public:
  static constexpr double mostlyFailingRatio = 0.8;
  static constexpr double partialRatio = 0.1;
  static constexpr int startupSampleRows = 50;

  using QObject::QObject;

  // At least 80 % of the counted decryptions failed.
  bool mostlyFailing() const { return m_mostlyFailing; }
  // Some failed, but fewer than 10 %.
  bool partial() const { return m_partial; }
  int attempts() const { return m_attempts; }
  int failures() const { return m_failures; }

  struct Assessment {
    int attempts = 0;
    int failures = 0;
    Assessment& operator+=(const Assessment& other) {
      attempts += other.attempts;
      failures += other.failures;
      return *this;
    }
  };
  // Every version-1 envelope of the row's stored columns counts as an attempt, and as a failure when none
  // of the keys opens it with the owner's associated data. A row without id counts nothing.
  static Assessment assessRow(const TRow& row, const TEncryptedTable& table, const QList<QByteArray>& keys,
                              const QString& ownerId);

 protected:
  // The outcome of a deletion: rows deleted, and the failure that ended it early.
  struct Deletion {
    int deleted = 0;
    std::exception_ptr error;
  };

  // Sets both flags from the counts (both false without attempts).
  void setFlags(int attempts, int failures);
  void recomputeFlags() { setFlags(m_attempts, m_failures); }

  // The stored columns of horoscopes, chats and messages (at most `limit` rows each when not 0), assessed.
  QFuture<Assessment> assessTables(TSQLDataSource& db, const QList<QByteArray>& keys, const QString& ownerId,
                                   int limit);
  // Deletes, table by table, every row with a value that none of the keys opens; ends at the first failure.
  // `logPrefix` starts the debug line of each deleted row. Never fails.
  QFuture<Deletion> deleteFailingRows(TSQLDataSource& db, const QList<QByteArray>& keys, const QString& ownerId,
                                      const QString& logPrefix);

  int m_attempts = 0;
  int m_failures = 0;
  bool m_mostlyFailing = false;
  bool m_partial = false;
};
