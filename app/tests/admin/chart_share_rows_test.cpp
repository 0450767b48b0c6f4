// The chart shares screen names the links by the share address the program is configured with, as the share
// page handed them out, and calls a link past its time expired whatever its row still says.
#include <gtest/gtest.h>

#include "features/admin/ui/pages/chart_shares/chart_shares_list.page.h"

namespace {

TEST(ChartShareRows, TheConfiguredAddressAndTheExpiredStatus) {
  const QByteArray before = qgetenv("MERIDOVA_SHARE_WEB_URL");
  qputenv("MERIDOVA_SHARE_WEB_URL", "http://127.0.0.1:54321/");
  EXPECT_EQ(TAdminChartSharesListPage::shareLink({{"id", "abc"}}), "http://127.0.0.1:54321/share/abc");
  qputenv("MERIDOVA_SHARE_WEB_URL", before);

  using P = TAdminChartSharesListPage;
  const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
  struct Case {
    QVariantMap row;
    const char* shown;
  };
  for (const Case& c : {Case{{{"status", "ready"}, {"expires_at", "2026-12-14T12:00:00.000Z"}}, "expired"},
                        Case{{{"status", "ready"}, {"expires_at", "2026-12-16T12:00:00.000Z"}}, "ready"},
                        Case{{{"status", "rendering"}, {"expires_at", QVariant()}}, "rendering"},
                        Case{{{"status", "failed"}, {"expires_at", "2026-12-14T12:00:00.000Z"}}, "expired"}}) {
    EXPECT_EQ(P::shownStatus(c.row, now), c.shown) << c.row.value("expires_at").toString().toStdString();
  }
}

}  // namespace
