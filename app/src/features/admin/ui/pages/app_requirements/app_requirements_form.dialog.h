// The form that adds a minimum-build requirement for a platform, over the list of the stored rows; closes with
// true once the row is stored.
#pragma once

#include <memory>

#include "uikit/widgets/ok_cancel.dialog.h"

class TAppRequirementsAdminRepository;
class TTextField;
class TAdminDateTimeField;
class TAdminRowsView;

class TAppRequirementsFormDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TAppRequirementsFormDialog(std::shared_ptr<TAppRequirementsAdminRepository> repository = nullptr,
                                      QWidget* parent = nullptr);

  TTextField* platformField() const { return m_platform; }
  TTextField* minBuildField() const { return m_minBuild; }
  TTextField* recommendedBuildField() const { return m_recommended; }
  TAdminRowsView* rowsView() const { return m_rows; }
  QString requiredAt() const;
  // The chosen local moment, stored in UTC with milliseconds and Z.
  void setRequiredAt(const QDateTime& local);
  void save();

 private:

  std::shared_ptr<TAppRequirementsAdminRepository> m_repository;
  TTextField* m_platform = nullptr;
  TTextField* m_minBuild = nullptr;
  TTextField* m_recommended = nullptr;
  TAdminDateTimeField* m_requiredAt = nullptr;
  TAdminRowsView* m_rows = nullptr;
  bool m_saving = false;
};

void showAppRequirementsForm(QWidget* context);
