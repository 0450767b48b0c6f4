// The chart shares ("/admin/chart-shares"), newest first: each share's web link with its status and times. A
// tap opens the link in the browser; the copy button puts it on the clipboard. The screen only reads.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QVariantMap>
#include <QWidget>
#include <memory>

class TAdminRowsView;
class TChartSharesAdminRepository;

class TAdminChartSharesListPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminChartSharesListPage(std::shared_ptr<TChartSharesAdminRepository> repository = nullptr, QWidget* parent = nullptr);

  void refresh();
  void copyLink(const QString& link);
  TAdminRowsView* rows() const { return m_rows; }

  // The product's web site, "/share/" and the row's id.
  static QString shareLink(const QVariantMap& row);
  static QColor statusColor(const QString& status);
  // The row's status, "expired" once its time is over.
  static QString shownStatus(const QVariantMap& row, const QDateTime& now);
  // "–" when missing; the stored text when it is no moment; else the local moment as "dd.MM.yyyy HH:mm" in every
  // language.
  static QString formatTime(const QVariant& value);

 private:
  QWidget* card(const QVariantMap& row);

  std::shared_ptr<TChartSharesAdminRepository> m_repository;
  TAdminRowsView* m_rows = nullptr;
};
