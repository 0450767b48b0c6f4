// Holds the app settings: every operation publishes first, so that screens follow at once, then stores what has to
// persist. A failure of the store is logged, never shown, and the published state stays.
#pragma once

#include "core/app_settings/app_settings.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

#include <QFuture>
#include <QStringList>
#include <memory>

class TAppSettingsRepository;
class TPackageInfo;

class AppSettingsNotifier : public TNotifier<TAppSettingsState> {
  Q_OBJECT
 public:
  AppSettingsNotifier(std::shared_ptr<TAppSettingsRepository> repository, const TPackageInfo& packageInfo,
                      QObject* parent = nullptr);

  // The first state, from the store; a failed load of the theme mode or the locale gives light or English.
  static TAppSettingsState build(const TAppSettingsRepository& repository, const TPackageInfo& packageInfo);

  // Stored without waiting.
  void setThemeMode(TThemeMode mode);
  void setLocale(const TAppLocale& locale);

  // Not stored.
  void setFullscreen(bool fullscreen);
  void toggleFullscreen();
  void updateLeftPanelWidth(double width);
  void updateRightPanelWidth(double width);
  // Back to the stored widths, after the width rules had narrowed the panels for a smaller window.
  void restorePanelWidths();

  // Published unchanged, stored clamped; the futures end when the store has answered and never fail.
  QFuture<void> setLeftPanelWidth(double width);
  QFuture<void> setRightPanelWidth(double width);
  QFuture<void> setOrbsEditByPlanet(bool byPlanet);
  // Shows a hidden description again or hides a shown one; publishes once the store has answered.
  QFuture<void> toggleDescriptionVisibility(const QString& key);
  // When any of the keys is hidden all of them are shown again, else all are hidden; publishes first.
  QFuture<void> toggleDescriptionsVisibility(const QStringList& keys);

 private:
  QFuture<void> logFailure(QFuture<void> write, const QString& prefix);

  std::shared_ptr<TAppSettingsRepository> m_repository;
};

extern const TProvider<AppSettingsNotifier> appSettingsProvider;
