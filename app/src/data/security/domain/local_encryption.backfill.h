// Brings the guest's private values to their sealed form once per device: every value that is still only
// in a plain column, or stored as plain text in its sealed column, is sealed under the device key. A marker
// in the secure store records that it ran; rows already sealed are recognised, so an interrupted run
// simply continues on the next start.
#pragma once

#include "data/database/sql.data_source.h"
#include "data/security/domain/encrypted_fields.h"

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

class TSecureStorageDataSource;
class TLocalEncryptionKeyRepository;

class TLocalEncryptionBackfill {
 public:
  static constexpr const char* markerEntry = "local_encryption_backfill_done_v1";

  // Runs unless the marker says it has; every failure is logged, none reaches the caller. `owner` is the
  // database's owner: once it is gone the run stops (its future ends cancelled) and never uses the database.
  static QFuture<void> run(TSQLDataSource& db, QObject* owner, std::shared_ptr<TSecureStorageDataSource> secureStorage,
                           std::shared_ptr<TLocalEncryptionKeyRepository> deviceKeys);

  // The text to seal for a plain column's value, or absent.
  static std::optional<QString> normalizePlaintext(const QVariant& value, TFieldType type);
};
