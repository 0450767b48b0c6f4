// Staff review the chart shares (the backend's chart_shares rows: one time-limited web link per share).
#pragma once

#include <QFuture>
#include <QList>
#include <QVariantMap>
#include <memory>

class TSupabaseDataSource;

class TChartSharesAdminRepository {
 public:
  explicit TChartSharesAdminRepository(std::shared_ptr<TSupabaseDataSource> backend) : m_backend(std::move(backend)) {}

  // Every row, newest first.
  QFuture<QList<QVariantMap>> listAll();

 private:
  std::shared_ptr<TSupabaseDataSource> m_backend;
};
