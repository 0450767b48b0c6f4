// The root switches the light/dark mode of the whole window with a 200 ms fade, and the language at once.
#include <gtest/gtest.h>

#include <QVariantAnimation>

#include "core/app_settings/app_settings.notifier.h"
#include "guest_shell.h"
#include "uikit/design/design.h"
#include "uikit/widgets/theme_transition.widget.h"

namespace {

TEST(ThemeMode, AChangedModeFadesInOverTheWindowAndTheLanguageChangesAtOnce) {
  TGuestShell app;
  AppSettingsNotifier& settings = readProvider(appSettingsProvider);
  ASSERT_TRUE(app.window.isVisible());
  ASSERT_FALSE(design().isDarkMode());
  const QString page = readProvider(routerProvider).currentRoutePath();

  settings.setThemeMode(TThemeMode::dark);
  EXPECT_TRUE(design().isDarkMode());
  TThemeTransition* transition = TThemeTransition::of(&app.window);
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->animation()->duration(), TThemeTransition::kDurationMs);
  waitUntil([&] { return TThemeTransition::of(&app.window) == nullptr; }, "the fade to end");
  EXPECT_EQ(readProvider(routerProvider).currentRoutePath(), page);

  // The same mode again, or only another language: nothing fades.
  settings.setThemeMode(TThemeMode::dark);
  settings.setLocale({QStringLiteral("de"), QString()});
  EXPECT_EQ(TThemeTransition::of(&app.window), nullptr);
  settings.setLocale({QStringLiteral("en"), QString()});
  settings.setThemeMode(TThemeMode::light);
  EXPECT_FALSE(design().isDarkMode());
  EXPECT_NE(TThemeTransition::of(&app.window), nullptr);
}

}  // namespace
