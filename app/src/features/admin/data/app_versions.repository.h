// Staff publish the released versions per platform as rows of the backend's app_versions table; the devices
// read the newest row of their platform for the update notice. The server refuses writes from non-staff.
#pragma once

#include <QFuture>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class TSupabaseDataSource;

class TAppVersionsAdminRepository {
 public:
  explicit TAppVersionsAdminRepository(std::shared_ptr<TSupabaseDataSource> backend) : m_backend(std::move(backend)) {}

  // Every row, newest release first.
  QFuture<QList<QVariantMap>> listAll();
  // Inserts the record and answers the stored row (the backend gives id and released_at).
  QFuture<QVariantMap> create(const QVariantMap& record);
  // Answers the updated row; no such row is an error.
  QFuture<QVariantMap> update(const QString& id, const QVariantMap& record);

  static const QStringList& platforms();
  // The record of the dialog's texts: version trimmed, the build as a whole number (null when empty), the
  // notes as their JSON value when they are JSON, else {"en": text}, null when empty.
  static QVariantMap buildRecord(const QString& platform, const QString& version, const QString& buildNumber, const QString& releaseNotes);
  // The stored notes as the dialog shows them: a text as it is, anything else as JSON indented by two.
  static QString notesText(const QVariant& stored);

 private:
  std::shared_ptr<TSupabaseDataSource> m_backend;
};
