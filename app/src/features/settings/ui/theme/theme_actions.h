// How the theme screens change the current theme: the working copy becomes current again (remembered with
// its modified flag) and the open chart redraws with it.
#pragma once

#include <QFuture>
#include <functional>
#include <optional>

#include "astro/settings/horoscope_settings.h"

class HoroscopeThemeNotifier;

// Makes the theme (absent: the current working copy) current and hands it to the open chart.
void updateHoroscopeTheme(HoroscopeThemeNotifier& themes, std::optional<THoroscopeTheme> theme = std::nullopt);
// Lets `edit` change a copy of the current theme, then applies that copy as above.
void editHoroscopeTheme(HoroscopeThemeNotifier& themes, const std::function<void(THoroscopeTheme&)>& edit);
// Deletes the current theme; the built-in light theme becomes current and reaches the open chart.
QFuture<void> deleteCurrentHoroscopeTheme(HoroscopeThemeNotifier& themes);
