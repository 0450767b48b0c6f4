// The themes the application knows and the one it draws with.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <optional>

#include "features/settings/domain/bloc/settings_state.h"
#include "astro/settings/horoscope_settings.h"

struct THoroscopeThemeState {
  using Kind = TSettingsStateKind;

  // First, so that comparing two states stops here instead of comparing every setting.
  quint64 serial = 0;
  Kind kind = Kind::plain;
  // The working copy: settings screens change it; stored only when saved or created.
  THoroscopeTheme currentTheme;
  // The built-in light and dark themes first, then the stored ones.
  QList<THoroscopeTheme> themeList;
  // The list holds the working copy's stored theme, and its settings differ from the working copy's.
  bool isModified = false;
  QDateTime createdAt;

  THoroscopeThemeState(THoroscopeTheme currentTheme, QList<THoroscopeTheme> themeList, Kind kind = Kind::plain);

  // The two built-ins, the light one current.
  static THoroscopeThemeState defaults(const THoroscopeTheme& light, const THoroscopeTheme& dark);
  static THoroscopeThemeState loading(THoroscopeTheme current, QList<THoroscopeTheme> list) {
    return {std::move(current), std::move(list), Kind::loading};
  }
  static THoroscopeThemeState loaded(THoroscopeTheme current, QList<THoroscopeTheme> list) {
    return {std::move(current), std::move(list), Kind::loaded};
  }

  // Always the plain kind; isModified is computed afresh.
  THoroscopeThemeState copyWith(std::optional<THoroscopeTheme> currentTheme = std::nullopt,
                                std::optional<QList<THoroscopeTheme>> themeList = std::nullopt) const;

  // Every colour the current theme uses, each once, in the order of first use: the object groups, the
  // chart's circles and lines, then every other symbolic object. The colour picker offers them.
  QList<QColor> getUsedColors() const;

  bool isLoaded() const { return kind == Kind::loaded; }
  bool operator==(const THoroscopeThemeState&) const = default;
};
