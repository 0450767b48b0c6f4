// The announcements ("/admin/announcements"): every row with its edit and delete buttons, and a plus that
// opens the form for a new one; the list loads again whenever a form closes.
#pragma once

#include <QFuture>
#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <memory>

class TRemoteMessagesAdminRepository;

class TAdminRemoteMessagesListPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminRemoteMessagesListPage(std::shared_ptr<TRemoteMessagesAdminRepository> repository = nullptr, QWidget* parent = nullptr);

  // Finishes when the list (or the failure) is shown, or a later load replaced this one.
  QFuture<void> refresh();
  // Deletes the row after the user confirms; a failed delete is shown and the list stays.
  void confirmDelete(const QString& id);
  void openForm(std::optional<QString> id);

  // The title and subtitle of a row's entry.
  static QString rowTitle(const QVariantMap& row);
  static QString rowSubtitle(const QVariantMap& row);

 private:
  void showBody(QWidget* body);
  QWidget* rowsList(const QList<QVariantMap>& rows);

  std::shared_ptr<TRemoteMessagesAdminRepository> m_repository;
  QWidget* m_body = nullptr;
  quint64 m_generation = 0;
};
