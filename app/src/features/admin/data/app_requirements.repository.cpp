/*
 * Reads and inserts app_requirements rows and converts between them and the staff form's texts.
 * The path in runs from buildRecord, which turns texts into typed or null values, to create, which
 * hands the record on as it is; the path out runs from listAll to rowText.
 */
#include "features/admin/data/app_requirements.repository.h"

#include "data/supabase/supabase.data_source.h"

namespace {

// The whole trimmed text must be a number: " 42 " gives 42, while "42a", "4.2" and an empty text
// give an invalid QVariant, which stands for null.
QVariant requirementBuild(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? QVariant(value) : QVariant();
}

}  // namespace

QFuture<QVariantMap> TAppRequirementsAdminRepository::create(const QVariantMap& record) {
  return m_backend->createRow(QStringLiteral("app_requirements"), record);
}

QFuture<QList<QVariantMap>> TAppRequirementsAdminRepository::listAll() {
  return m_backend->getRows(QStringLiteral("app_requirements"), QStringLiteral("updated_at"), false);
}

QString TAppRequirementsAdminRepository::rowText(const QVariantMap& row) {
  const auto shown = [&row](const char* key) {
    // A missing key, a null and an empty text all show as the same dash, so each line keeps its
    // four parts.
    const QVariant value = row.value(QLatin1String(key));
    return value.isNull() || value.toString().isEmpty() ? QStringLiteral("–") : value.toString();
  };
  // One arg call with four texts fills all places in a single pass, so a "%2" inside a stored
  // value is not replaced in turn.
  return QStringLiteral("%1 · min build %2 · required at %3 · recommended %4")
      .arg(shown("platform"), shown("min_required_build"), shown("required_at"), shown("recommended_build"));
}

QVariantMap TAppRequirementsAdminRepository::buildRecord(const QString& platform, const QString& minRequiredBuild,
                                                         const QString& requiredAt, const QString& recommendedBuild) {
  const QString at = requiredAt.trimmed();
  return {{QStringLiteral("platform"), platform.trimmed()},
          {QStringLiteral("min_required_build"), requirementBuild(minRequiredBuild)},
          {QStringLiteral("required_at"), at.isEmpty() ? QVariant() : QVariant(at)},
          {QStringLiteral("recommended_build"), recommendedBuild.trimmed().isEmpty() ? QVariant() : requirementBuild(recommendedBuild)}};
}
