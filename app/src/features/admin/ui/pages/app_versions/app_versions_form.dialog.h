// Creates or edits one released version of a platform; closes with true once the row is stored, with false
// on Cancel.
#pragma once

#include <QVariantMap>
#include <memory>
#include <optional>

#include "uikit/widgets/ok_cancel.dialog.h"

class TAppVersionsAdminRepository;
class TDropdownButton;
class TTextField;

class TAppVersionFormDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TAppVersionFormDialog(std::optional<QVariantMap> row = std::nullopt,
                                 std::shared_ptr<TAppVersionsAdminRepository> repository = nullptr, QWidget* parent = nullptr);

  QString platform() const { return m_platform; }
  void setPlatform(const QString& platform);
  TTextField* versionField() const { return m_version; }
  TTextField* buildField() const { return m_build; }
  TTextField* notesField() const { return m_notes; }
  bool isSaving() const { return m_saving; }
  void save();

 private:
  std::optional<QVariantMap> m_row;
  std::shared_ptr<TAppVersionsAdminRepository> m_repository;
  QString m_platform = QStringLiteral("ios");
  TDropdownButton* m_platformBox = nullptr;
  TTextField* m_version = nullptr;
  TTextField* m_build = nullptr;
  TTextField* m_notes = nullptr;
  bool m_saving = false;
};

// Opens the dialog over the window (no row: a new version); completes with true after a write.
QFuture<QVariant> showAppVersionForm(QWidget* context, std::optional<QVariantMap> row);
