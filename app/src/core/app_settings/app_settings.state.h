// The application-wide settings the screens observe.
#pragma once

#include "core/app_settings/app_settings.model.h"

#include <QSet>
#include <QString>
#include <optional>

// One snapshot of the settings, passed around as a value: a change is made by taking a copy with
// copyWith and publishing that, while the old snapshot stays as it was. The version, the build
// number and syncEnabled have no parameter in copyWith, so they carry over from the snapshot it is
// called on.
struct TAppSettingsState {
  TThemeMode themeMode = TThemeMode::light;
  TAppLocale locale{QStringLiteral("en"), {}};
  bool syncEnabled = false;  // as stored when the state was first built; not part of equality
  bool isFullscreen = false;
  QString version;
  QString buildNumber;
  // The same 425 as TAppSettingsRepository::defaultPanelWidth, written out again here; change both
  // together.
  double leftPanelWidth = 425;
  double rightPanelWidth = 425;
  bool orbsEditByPlanet = false;
  QSet<QString> dismissedDescriptions;

  // A new field has to be added here by hand, or two states that differ only in it compare equal.
  bool operator==(const TAppSettingsState& other) const {
    return themeMode == other.themeMode && locale == other.locale && isFullscreen == other.isFullscreen &&
           version == other.version && buildNumber == other.buildNumber &&
           leftPanelWidth == other.leftPanelWidth && rightPanelWidth == other.rightPanelWidth &&
           orbsEditByPlanet == other.orbsEditByPlanet && dismissedDescriptions == other.dismissedDescriptions;
  }

  // An argument left out keeps the current value; one that is given replaces it, an empty set of
  // descriptions included.
  TAppSettingsState copyWith(std::optional<TThemeMode> themeMode = std::nullopt,
                             std::optional<TAppLocale> locale = std::nullopt,
                             std::optional<bool> isFullscreen = std::nullopt,
                             std::optional<double> leftPanelWidth = std::nullopt,
                             std::optional<double> rightPanelWidth = std::nullopt,
                             std::optional<bool> orbsEditByPlanet = std::nullopt,
                             std::optional<QSet<QString>> dismissedDescriptions = std::nullopt) const {
    TAppSettingsState next = *this;
    if (themeMode) next.themeMode = *themeMode;
    if (locale) next.locale = *locale;
    if (isFullscreen) next.isFullscreen = *isFullscreen;
    if (leftPanelWidth) next.leftPanelWidth = *leftPanelWidth;
    if (rightPanelWidth) next.rightPanelWidth = *rightPanelWidth;
    if (orbsEditByPlanet) next.orbsEditByPlanet = *orbsEditByPlanet;
    if (dismissedDescriptions) next.dismissedDescriptions = *dismissedDescriptions;
    return next;
  }
};
