// The settings home, the root of the settings branch: the theme toggle, the app-wide choices (update,
// language, assistant chat, feedback, help), the configuration and theme editors, the account, and for staff
// the debug group. It keeps no state of its own and rebuilds its rows when what they show changes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "features/settings/domain/app_release.h"

class AppSettingsNotifier;
class HoroscopeConfigNotifier;
class HoroscopeThemeNotifier;
class TAppScaffold;
class TDebugItemsEnabledNotifier;
class TIconButton;
class TSettingsListTile;
class TSettingsListView;
class TSettingsSession;
class THoroscopeTheme;

// Where the settings home reads from; absent ones are the application's.
struct TSettingsViewDependencies {
  TSettingsSession* session = nullptr;
  AppSettingsNotifier* appSettings = nullptr;
  TDebugItemsEnabledNotifier* debugItems = nullptr;
  HoroscopeThemeNotifier* themes = nullptr;
  HoroscopeConfigNotifier* configurations = nullptr;
};

class TSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit TSettingsView(TSettingsViewDependencies dependencies = {}, QWidget* parent = nullptr);

  // The theme of the toggle: the first theme of the list with the other lightness, else the current one.
  static const THoroscopeTheme& otherLightnessTheme(const HoroscopeThemeNotifier& themes);
  // The name of the interface language for its code: "Deutsch" for German, "English" for anything else.
  static QString languageName(const QString& languageCode);

  TIconButton* themeToggle() const { return m_themeToggle; }
  TSettingsListView* list() const { return m_list; }
  // The row with the title's English text, or null.
  TSettingsListTile* row(const QString& englishTitle) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void fetchLatestRelease();
  void checkForUpdates();

  TSettingsSession& m_session;
  AppSettingsNotifier& m_appSettings;
  TDebugItemsEnabledNotifier& m_debugItems;
  HoroscopeThemeNotifier& m_themes;
  HoroscopeConfigNotifier& m_configurations;
  TIconButton* m_themeToggle;
  TSettingsListView* m_list;
  std::optional<TAppRelease> m_latest;
  quint64 m_fetch = 0;
  bool m_rebuildQueued = false;
};

// The routed page: selects the settings destination of the left panel after its first frame.
class TSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TSettingsPage(TSettingsViewDependencies dependencies = {}, QWidget* parent = nullptr);
  TSettingsView* view() const { return m_view; }

 private:
  TSettingsView* m_view;
};
