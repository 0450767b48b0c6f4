// The released versions ("/admin/app-versions"), newest first, each with its edit button, and a plus that
// opens the dialog for a new one; the list loads again after a successful write.
#pragma once

#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <optional>

class TAdminRowsView;
class TAppVersionsAdminRepository;

class TAdminAppVersionsListPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminAppVersionsListPage(std::shared_ptr<TAppVersionsAdminRepository> repository = nullptr, QWidget* parent = nullptr);

  void refresh();
  void openForm(std::optional<QVariantMap> row);
  TAdminRowsView* rows() const { return m_rows; }

  static QString rowTitle(const QVariantMap& row);
  static QString rowSubtitle(const QVariantMap& row);

 private:
  QWidget* entry(const QVariantMap& row);

  std::shared_ptr<TAppVersionsAdminRepository> m_repository;
  TAdminRowsView* m_rows = nullptr;
};
