// The form that creates or edits one announcement. A creation form edits the row it inserted after its first
// Save; an edit form saves only once its row has loaded, so a failed load never overwrites the row.
#pragma once

#include <QFuture>
#include <QMap>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/admin/data/remote_messages/announcement_audience.repository.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"

class QBoxLayout;
class QCheckBox;
class QScrollArea;
class QVBoxLayout;
class QStackedLayout;
class TAdminDateTimeField;
class TRemoteMessagePreview;
class TTimer;
class TAppScaffold;
class TDialogButton;
class TDropdownButton;
class TText;
class TTextField;

class TAdminRemoteMessageFormPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminRemoteMessageFormPage(std::optional<QString> id = std::nullopt,
                                       std::shared_ptr<TRemoteMessagesAdminRepository> repository = nullptr, QWidget* parent = nullptr);

  // The form as shown, and showing a form.
  TAnnouncementForm form() const;
  void setForm(const TAnnouncementForm& form);
  void save();

  std::optional<QString> id() const { return m_id; }
  bool isBusy() const { return m_busy; }
  bool canSave() const;
  QString titleText() const;
  TTextField* field(const QString& label) const;
  bool blockingWarningShown() const;
  TAdminDateTimeField* startAtField() const { return m_startAt; }
  TAdminDateTimeField* endAtField() const { return m_endAt; }
  TRemoteMessagePreview* preview() const { return m_preview; }
  QList<TTargetUser> targetUsers() const { return m_targetUsers; }
  bool isLoadingTargetUsers() const { return m_loadingTargetUsers; }
  // Reads the users whom the audience in the fields reaches (the "Refresh Users" button).
  void loadTargetUsers();

  // As large as its frame allows: its columns scroll, so their own small hints would make a cramped dialog.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Lays the form out in two columns side by side (wide) or in one list.
  void arrange(bool wide);
  int sideBySideWidth() const;
  void loadExisting();
  void setBusy(bool busy);
  void updateTitle();
  void updateWarning();
  TTextField* addField(const QString& key, const QString& label, std::function<std::optional<QString>(const QString&)> check = {},
                       int lines = 1);

  std::optional<QString> m_id;
  std::shared_ptr<TRemoteMessagesAdminRepository> m_repository;
  std::shared_ptr<TAnnouncementAudienceRepository> m_audience;
  TAdminDateTimeField* m_startAt = nullptr;
  TAdminDateTimeField* m_endAt = nullptr;
  TRemoteMessagePreview* m_preview = nullptr;
  TTimer* m_previewTimer = nullptr;
  QList<TTargetUser> m_targetUsers;
  int m_targetRun = 0;
  bool m_loadingTargetUsers = false;
  bool m_busy = false;
  // An edit form saves only over a row it has read.
  bool m_loaded = false;
  QString m_level, m_presentation, m_logic;
  QMap<QString, TTextField*> m_fields;
  QList<TTextField*> m_checkedFields;
  TDropdownButton* m_levelBox = nullptr;
  TDropdownButton* m_presentationBox = nullptr;
  TDropdownButton* m_logicBox = nullptr;
  QCheckBox* m_active = nullptr;
  QCheckBox* m_blocking = nullptr;
  QCheckBox* m_repeat = nullptr;
  QCheckBox* m_immediately = nullptr;
  TText* m_warning = nullptr;
  TDialogButton* m_saveButton = nullptr;
  TDialogButton* m_refreshButton = nullptr;
  TDialogButton* m_cancelButton = nullptr;
  // What the wide and the narrow layout arrange differently.
  std::optional<bool> m_wide;
  QList<QBoxLayout*> m_rows;
  QWidget* m_flags = nullptr;
  QWidget* m_buttons = nullptr;
  QWidget* m_previewColumn = nullptr;
  QWidget* m_columns = nullptr;
  QWidget* m_listContent = nullptr;
  QVBoxLayout* m_list = nullptr;
  QScrollArea* m_listScroll = nullptr;
  QScrollArea* m_previewScroll = nullptr;
  TAppScaffold* m_scaffold = nullptr;
  QStackedLayout* m_stack = nullptr;
};

// Opens the form as a dialog over the window (no id: a new announcement); completes when it closes.
QFuture<QVariant> showRemoteMessageForm(QWidget* context, std::optional<QString> id);
