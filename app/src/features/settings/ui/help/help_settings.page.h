// Help: the product's support and legal pages in the system's browser, and the app information with the
// installed version, a notice when a newer one is published, and the licences of what the program bundles.
#pragma once

#include <QWidget>
#include <optional>

#include "features/settings/domain/app_release.h"
#include "uikit/widgets/dialog.widget.h"

class AppSettingsNotifier;
class TSettingsListView;
class TText;

class THelpSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit THelpSettingsView(QWidget* parent = nullptr);
  TSettingsListView* list() const { return m_list; }

 private:
  TSettingsListView* m_list;
};

class THelpSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit THelpSettingsPage(QWidget* parent = nullptr);
  THelpSettingsView* view() const { return m_view; }

 private:
  THelpSettingsView* m_view;
};

class TAppInfoView : public QWidget {
  Q_OBJECT
 public:
  explicit TAppInfoView(AppSettingsNotifier* appSettings = nullptr, QWidget* parent = nullptr);

  TText* versionText() const { return m_version; }
  // Null while no newer version is known.
  QWidget* updateNotice() const { return m_notice; }
  QWidget* licensesButton() const { return m_licenses; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fetchLatestRelease();
  void showNotice(const std::optional<TAppRelease>& newest);

  AppSettingsNotifier& m_appSettings;
  TText* m_version;
  QWidget* m_noticeSlot;
  QWidget* m_notice = nullptr;
  QWidget* m_licenses;
  quint64 m_fetch = 0;
};

class TAppInfoPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAppInfoPage(AppSettingsNotifier* appSettings = nullptr, QWidget* parent = nullptr);
  TAppInfoView* view() const { return m_view; }

 private:
  TAppInfoView* m_view;
};

// Every licence the licence registry lists: the packages as a heading, then the text.
class TLicensesDialog : public TDialog {
  Q_OBJECT
 public:
  explicit TLicensesDialog(QWidget* parent = nullptr);
};
