// Adds a minimum-build row for a platform to the backend's app_requirements table (staff only on the server).
#pragma once

#include <QFuture>
#include <QList>
#include <QVariantMap>
#include <memory>

class TSupabaseDataSource;

class TAppRequirementsAdminRepository {
 public:
  explicit TAppRequirementsAdminRepository(std::shared_ptr<TSupabaseDataSource> backend) : m_backend(std::move(backend)) {}

  // Inserts the record and answers the stored row.
  QFuture<QVariantMap> create(const QVariantMap& record);
  // Every stored row, the most recently changed first.
  QFuture<QList<QVariantMap>> listAll();
  // One line per row: platform, minimum build, deadline and recommended build.
  static QString rowText(const QVariantMap& row);

  // The record of the form's texts: platform and required_at trimmed (required_at null when empty), the
  // builds as whole numbers (null when not one; recommended_build null when empty).
  static QVariantMap buildRecord(const QString& platform, const QString& minRequiredBuild, const QString& requiredAt,
                                 const QString& recommendedBuild);

 private:
  std::shared_ptr<TSupabaseDataSource> m_backend;
};
