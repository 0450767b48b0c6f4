/*
 * Reads the chart_shares rows for the staff list, ordered by created_at, through the shared data
 * source.
 */
#include "features/admin/data/chart_shares/chart_shares_admin.repository.h"

#include "data/supabase/supabase.data_source.h"

QFuture<QList<QVariantMap>> TChartSharesAdminRepository::listAll() {
  return m_backend->getRows(QStringLiteral("chart_shares"), QStringLiteral("created_at"), false);
}
