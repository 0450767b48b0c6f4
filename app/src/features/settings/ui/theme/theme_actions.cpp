/*
 * Each change to the current theme goes through the notifier first and then to the applyChartTheme
 * link, which is skipped while no handler is set.
 */
#include "features/settings/ui/theme/theme_actions.h"

#include "core/utils/async.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/ui/settings_links.h"

namespace {
void themeActionsApplyToChart(const THoroscopeTheme& theme) {
  if (const auto& apply = TSettingsLinks::instance().applyChartTheme) apply(theme);
}
}  // namespace

void updateHoroscopeTheme(HoroscopeThemeNotifier& themes, std::optional<THoroscopeTheme> theme) {
  // Taken as a copy before the notifier changes, so the notifier and the chart receive the same
  // value even when the theme came from its own state.
  const THoroscopeTheme applied = theme ? *theme : themes.state().currentTheme;
  themes.setCurrentTheme(applied);
  themeActionsApplyToChart(applied);
}

void editHoroscopeTheme(HoroscopeThemeNotifier& themes, const std::function<void(THoroscopeTheme&)>& edit) {
  THoroscopeTheme copy = themes.state().currentTheme;
  edit(copy);
  updateHoroscopeTheme(themes, copy);
}

QFuture<void> deleteCurrentHoroscopeTheme(HoroscopeThemeNotifier& themes) {
  // The chart is updated only after the deletion, because the replacement theme is read from the
  // state at that point.
  return continueWhileAlive(themes.deleteCurrentTheme(), &themes,
                            [&themes] { themeActionsApplyToChart(themes.state().currentTheme); });
}
