// The typed front of the preferences store for the application settings: one read and one write per key, each
// with its default and bounds. Reads never fail for a missing key; writes fail when the store fails.
#pragma once

#include "core/app_settings/app_settings.model.h"

#include <QDateTime>
#include <QFuture>
#include <QLocale>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TSharedPrefsDataSource;

// Every key of the preferences store, the ones other parts keep there included.
namespace TPreferenceKeys {
inline constexpr auto themeMode = "themeMode";
inline constexpr auto localeLanguageCode = "localeLanguageCode";
inline constexpr auto localeCountryCode = "localeCountryCode";
inline constexpr auto syncEnabled = "syncEnabled";
inline constexpr auto leftPanelWidth = "leftPanelWidth";
inline constexpr auto rightPanelWidth = "rightPanelWidth";
inline constexpr auto orbsEditByPlanet = "orbsEditByPlanet";
inline constexpr auto aspectsVisibilityIsAdvanced = "aspectsVisibilityIsAdvanced";
inline constexpr auto aspectsVisibilityIsTransits = "aspectsVisibilityIsTransits";
inline constexpr auto planetsVisibilityIsAdvanced = "planetsVisibilityIsAdvanced";
inline constexpr auto planetsVisibilityIsTransits = "planetsVisibilityIsTransits";
inline constexpr auto lastLoginEmail = "lastLoginEmail";
inline constexpr auto aiChatModelChoice = "aiChatModelChoice";
inline constexpr auto debugItemsEnabled = "debugItemsEnabled";
inline constexpr auto dismissedDescriptions = "dismissedDescriptions";
inline constexpr auto copyLocalDataAskedPrefix = "copy_local_data_asked_";  // followed by the user id
inline constexpr auto lastSeenUpdateBuild = "lastSeenUpdateBuild";
inline constexpr auto lastUsedLightThemeId = "lastUsedLightThemeId";
inline constexpr auto lastUsedDarkThemeId = "lastUsedDarkThemeId";
inline constexpr auto lastSentryReportDate = "lastSentryReportDate";
inline constexpr auto lastUIOverflowSentryReportDate = "lastUIOverflowSentryReportDate";
// Kept by the configuration and theme storage and by the remote messages.
inline constexpr auto currentConfigurationId = "currentConfigurationId";
inline constexpr auto currentConfigurationIsModified = "currentConfigurationIsModified";
inline constexpr auto currentThemeId = "currentThemeId";
inline constexpr auto currentThemeIsModified = "currentThemeIsModified";
inline constexpr auto shownRemoteMessageIds = "shown_remote_message_ids";
inline constexpr auto shownDedupRevision = "shown_dedup_revision";
}  // namespace TPreferenceKeys

class TAppSettingsRepository {
 public:
  static constexpr double minPanelWidth = 375;
  static constexpr double maxPanelWidth = 800;
  static constexpr double defaultPanelWidth = 425;

  // deviceLocale answers the platform's current locale (QLocale::system() when not given).
  explicit TAppSettingsRepository(std::shared_ptr<TSharedPrefsDataSource> preferences,
                                  std::function<QLocale()> deviceLocale = {});

  // Light when absent; a stored index outside 0..2 fails.
  TThemeMode getThemeMode() const;
  QFuture<void> setThemeMode(TThemeMode mode);

  // The stored language (with its stored country, if any); without one the device's language.
  TAppLocale getLocale() const;
  QFuture<void> setLocale(const TAppLocale& locale);

  bool getSyncEnabled() const;
  QFuture<void> setSyncEnabled(bool enabled);

  bool hasAskedCopyLocalData(const QString& userId) const;
  QFuture<void> setAskedCopyLocalData(const QString& userId);

  // 425 when absent; clamped to 375..800 when read and when written.
  double getLeftPanelWidth() const;
  double getRightPanelWidth() const;
  QFuture<void> setLeftPanelWidth(double width);
  QFuture<void> setRightPanelWidth(double width);

  bool getOrbsEditByPlanet() const;
  QFuture<void> setOrbsEditByPlanet(bool byPlanet);

  bool getAspectsVisibilityIsAdvanced() const;
  bool getAspectsVisibilityIsTransits() const;
  bool getPlanetsVisibilityIsAdvanced() const;
  bool getPlanetsVisibilityIsTransits() const;
  QFuture<void> setAspectsVisibilityIsAdvanced(bool value);
  QFuture<void> setAspectsVisibilityIsTransits(bool value);
  QFuture<void> setPlanetsVisibilityIsAdvanced(bool value);
  QFuture<void> setPlanetsVisibilityIsTransits(bool value);

  QString getLastLoginEmail() const;
  QFuture<void> setLastLoginEmail(const QString& email);
  // Forgets what is kept of an account that no longer exists: the remembered sign-in address when it is that
  // account's, and whether its guest-data question was asked.
  QFuture<void> forgetAccount(const QString& userId, const QString& email);

  // "fast" or "smart"; "fast" when absent.
  QString getAiChatModelChoice() const;
  QFuture<void> setAiChatModelChoice(const QString& choice);

  bool getDebugItemsEnabled() const;
  QFuture<void> setDebugItemsEnabled(bool enabled);

  QStringList getDismissedDescriptions() const;
  QFuture<void> setDismissedDescriptions(const QStringList& keys);
  // Adds the key once; stores nothing when it is already there.
  QFuture<void> dismissDescription(const QString& key);
  // Removes the key's first occurrence; stores nothing when it is not there.
  QFuture<void> resetDescriptionDismissal(const QString& key);

  std::optional<qint64> getLastSeenUpdateBuild() const;
  QFuture<void> setLastSeenUpdateBuild(qint64 buildNumber);

  QFuture<void> setLastUsedLightThemeId(const QString& themeId);
  QFuture<void> setLastUsedDarkThemeId(const QString& themeId);

  // Absent when never stored (or stored empty); a text that is not ISO-8601 fails.
  std::optional<QDateTime> getLastSentryReportDate() const;
  std::optional<QDateTime> getLastUIOverflowSentryReportDate() const;
  // Stored as ISO-8601 local time.
  QFuture<void> setLastSentryReportDate(const QDateTime& date);
  QFuture<void> setLastUIOverflowSentryReportDate(const QDateTime& date);

 private:
  bool getBool(const char* key, bool defaultValue) const;
  double getPanelWidth(const char* key) const;
  std::optional<QDateTime> getDate(const char* key) const;
  QFuture<void> setBool(const QString& key, bool value);
  QFuture<void> setString(const QString& key, const QString& value);
  QFuture<void> setDate(const char* key, const QDateTime& date);

  std::shared_ptr<TSharedPrefsDataSource> m_preferences;
  std::function<QLocale()> m_deviceLocale;
};
