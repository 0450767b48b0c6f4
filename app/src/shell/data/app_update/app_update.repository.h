// The rows staff publish about releases: the minimum build per platform and the published versions.
#pragma once

#include <QDateTime>
#include <QString>
#include <QFuture>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "data/database/sql.data_source.h"

struct TAppRequirement {
  qint64 minRequiredBuild = 0;
  std::optional<QDateTime> deadline;  // UTC

  // Throws when a column holds a value of the wrong type.
  static TAppRequirement fromRow(const TRow& row);
};

struct TAppVersionInfo {
  QString version;
  qint64 buildNumber = 0;
  QDateTime releasedAt;  // UTC; the epoch when unknown

  static TAppVersionInfo fromRow(const TRow& row);
};

// An ISO-8601 time stamp in UTC; none for null, empty or unparsable text.
std::optional<QDateTime> parseRowTime(const QVariant& value);

class TAppRequirementsRepository {
 public:
  explicit TAppRequirementsRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  // None when there is no row or the read fails (logged).
  QFuture<std::optional<TAppRequirement>> getRequirementFor(const QString& platform);
  // The platform's rows, newest change first; convert the first with TAppRequirement::fromRow.
  std::unique_ptr<TRowsWatch> watchRequirementFor(const QString& platform);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

class TAppVersionsRepository {
 public:
  explicit TAppVersionsRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  // The newest release of the platform; none when there is none or the read fails (logged).
  QFuture<std::optional<TAppVersionInfo>> getLatestVersionFor(const QString& platform);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

extern const TProvider<TAppRequirementsRepository> appRequirementsRepositoryProvider;
extern const TProvider<TAppVersionsRepository> appVersionsRepositoryProvider;
