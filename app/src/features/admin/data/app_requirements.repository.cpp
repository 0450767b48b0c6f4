#include "features/admin/data/app_requirements.repository.h"

#include "data/supabase/supabase.data_source.h"

namespace {

QVariant requirementBuild(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? QVariant(value) : QVariant();
}

}  // namespace

QFuture<QVariantMap> TAppRequirementsAdminRepository::create(const QVariantMap& record) {
  return m_backend->createRow(QStringLiteral("app_requirements"), record);
}

QVariantMap TAppRequirementsAdminRepository::buildRecord(const QString& platform, const QString& minRequiredBuild,
                                                         const QString& requiredAt, const QString& recommendedBuild) {
  const QString at = requiredAt.trimmed();
  return {{QStringLiteral("platform"), platform.trimmed()},
          {QStringLiteral("min_required_build"), requirementBuild(minRequiredBuild)},
          {QStringLiteral("required_at"), at.isEmpty() ? QVariant() : QVariant(at)},
          {QStringLiteral("recommended_build"), recommendedBuild.trimmed().isEmpty() ? QVariant() : requirementBuild(recommendedBuild)}};
}
