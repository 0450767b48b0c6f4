/*
 * Turns the newest app_requirements or app_versions row of a platform into a typed value. Both
 * one-time reads follow the same path: query, convert the first row, and on any failure log the
 * error and return none, so callers cannot tell a failed read from a missing row.
 * watchRequirementFor hands out raw rows instead, which leaves the conversion and its exceptions
 * to the receiver. parseRowTime also serves the other repositories that read time columns.
 */
#include "shell/data/app_update/app_update.repository.h"

#include <QTimeZone>
#include <stdexcept>

#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"

namespace {

// An integer column: null reads as 0; a value of another type is a malformed row.
qint64 integerColumn(const TRow& row, const QString& column) {
  const QVariant value = row.value(column);
  if (!value.isValid() || value.isNull()) return 0;
  // The stored type is checked rather than converted: the number 42 passes, while the text "42"
  // throws although toLongLong could read it.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      return value.toLongLong();
    default:
      throw std::invalid_argument(QStringLiteral("%1 is not an integer: %2").arg(column, value.toString()).toStdString());
  }
}

}  // namespace

std::optional<QDateTime> parseRowTime(const QVariant& value) {
  if (value.isNull()) return std::nullopt;
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) time = QDateTime::fromString(text, Qt::ISODate);
  if (!time.isValid()) return std::nullopt;
  // An offset in the text is resolved here, so "2024-05-01T12:00:00+02:00" becomes 10:00 UTC.
  return time.toUTC();
}

// A malformed integer throws and loses the whole row, whereas an unreadable required_at only
// leaves the deadline unset.
TAppRequirement TAppRequirement::fromRow(const TRow& row) {
  TAppRequirement requirement;
  requirement.minRequiredBuild = integerColumn(row, QStringLiteral("min_required_build"));
  integerColumn(row, QStringLiteral("recommended_build"));  // not used, but must be an integer
  requirement.deadline = parseRowTime(row.value(QStringLiteral("required_at")));
  return requirement;
}

TAppVersionInfo TAppVersionInfo::fromRow(const TRow& row) {
  TAppVersionInfo info;
  const QVariant version = row.value(QStringLiteral("version"));
  // Only null is replaced; an empty version text stays empty.
  info.version = version.isNull() ? QStringLiteral("0.0.0") : version.toString();
  info.buildNumber = integerColumn(row, QStringLiteral("build_number"));
  // The epoch keeps releasedAt a valid date that compares as older than any real release.
  info.releasedAt = parseRowTime(row.value(QStringLiteral("released_at"))).value_or(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  return info;
}

QFuture<std::optional<TAppRequirement>> TAppRequirementsRepository::getRequirementFor(const QString& platform) {
  using R = std::optional<TAppRequirement>;
  // Staff add a row for every change; the newest one holds.
  return onFailure(guarded<QList<TRow>>([&] {
           return m_db->execute(
               QStringLiteral("SELECT * FROM app_requirements WHERE platform = ? ORDER BY updated_at DESC LIMIT 1"), {platform});
         })
      .then([](const QList<TRow>& rows) -> R {
        if (rows.isEmpty()) return std::nullopt;
        // An exception from the conversion ends in the same handler as a failed query, so a
        // malformed row counts as no requirement.
        return TAppRequirement::fromRow(rows.first());
      }), [](const std::exception& error) -> R {
        logger().data().e(QStringLiteral("Error reading app_requirements: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
      });
}

std::unique_ptr<TRowsWatch> TAppRequirementsRepository::watchRequirementFor(const QString& platform) {
  // The order matches getRequirementFor but there is no limit of one row, so the row that holds is
  // the first of those delivered.
  return m_db->watchTable(QStringLiteral("app_requirements"), {.where = QStringLiteral("platform = ?"),
                                                                .parameters = {platform},
                                                                .orderBy = QStringLiteral("updated_at"),
                                                                .ascending = false});
}

QFuture<std::optional<TAppVersionInfo>> TAppVersionsRepository::getLatestVersionFor(const QString& platform) {
  using R = std::optional<TAppVersionInfo>;
  return onFailure(guarded<QList<TRow>>([&] {
           // SQLite sorts null last in descending order, so a row without released_at is chosen
           // only when the platform has no dated one.
           return m_db->execute(
               QStringLiteral("SELECT * FROM app_versions WHERE platform = ? ORDER BY released_at DESC LIMIT 1"), {platform});
         })
      .then([](const QList<TRow>& rows) -> R {
        if (rows.isEmpty()) return std::nullopt;
        return TAppVersionInfo::fromRow(rows.first());
      }), [](const std::exception& error) -> R {
        logger().data().e(QStringLiteral("Error reading app_versions latest: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
      });
}

const TProvider<TAppRequirementsRepository> appRequirementsRepositoryProvider{
    "appRequirementsRepositoryProvider", [](TServiceContainer& c) {
      // The repository shares ownership of the database, which therefore lives at least as long as
      // the repository.
      return std::make_shared<TAppRequirementsRepository>(c.readShared(powerSyncDataSourceProvider));
    }};

const TProvider<TAppVersionsRepository> appVersionsRepositoryProvider{
    "appVersionsRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TAppVersionsRepository>(c.readShared(powerSyncDataSourceProvider));
    }};
