// The configurations the application knows and the one it works with.
#pragma once

#include <QDateTime>
#include <QList>
#include <optional>

#include "features/settings/domain/bloc/settings_state.h"
#include "astro/settings/horoscope_settings.h"

struct THoroscopeConfigurationState {
  using Kind = TSettingsStateKind;

  // First, so that comparing two states stops here instead of comparing every setting.
  quint64 serial = 0;
  Kind kind = Kind::plain;
  // The built-in configuration first, then the stored ones.
  QList<THoroscopeConfiguration> configurationList;
  // The working copy: settings screens change it; stored only when saved or created.
  THoroscopeConfiguration currentConfiguration;
  // The list holds the working copy's stored record, and its settings differ from the working copy's.
  bool isModified = false;
  QDateTime createdAt;

  THoroscopeConfigurationState(QList<THoroscopeConfiguration> configurationList,
                               THoroscopeConfiguration currentConfiguration, Kind kind = Kind::plain);

  // The built-in alone, and current.
  static THoroscopeConfigurationState defaults(const THoroscopeConfiguration& builtIn);
  static THoroscopeConfigurationState loading(QList<THoroscopeConfiguration> list, THoroscopeConfiguration current) {
    return {std::move(list), std::move(current), Kind::loading};
  }
  static THoroscopeConfigurationState loaded(QList<THoroscopeConfiguration> list, THoroscopeConfiguration current) {
    return {std::move(list), std::move(current), Kind::loaded};
  }

  // Always the plain kind; isModified is computed afresh.
  THoroscopeConfigurationState copyWith(std::optional<QList<THoroscopeConfiguration>> configurationList = std::nullopt,
                                        std::optional<THoroscopeConfiguration> currentConfiguration = std::nullopt) const;

  bool isLoaded() const { return kind == Kind::loaded; }
  bool operator==(const THoroscopeConfigurationState&) const = default;
};
