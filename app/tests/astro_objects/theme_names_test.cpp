// The built-in themes are named in the language of the day; a user's theme keeps the name it was given,
// also a copy that kept the built-in's name.
#include <gtest/gtest.h>

#include "astro/settings/default_theme.h"
#include "core/locale/localization.h"

namespace {

TEST(ThemeNames, BuiltInsFollowTheLanguageAndUserThemesKeepTheirName) {
  const QLocale before = TLocalization::current();
  const THoroscopeTheme light = getDefaultHoroscopeThemeLight();
  const THoroscopeTheme dark = getDefaultHoroscopeThemeDark();
  const THoroscopeTheme copy = light.copyWith(QStringLiteral("another-id"));
  struct Case {
    QLocale::Language language;
    QString light, dark;
  };
  for (const Case& c : {Case{QLocale::English, "Meridova (Light)", "Meridova (Dark)"},
                        Case{QLocale::German, "Meridova (Hell)", "Meridova (Dunkel)"}}) {
    TLocalization::setCurrent(QLocale(c.language));
    EXPECT_EQ(themeDisplayName(light).tr(), c.light);
    EXPECT_EQ(themeDisplayName(dark).tr(), c.dark);
    EXPECT_EQ(themeDisplayName(copy).tr(), "Meridova (Light)");
  }
  TLocalization::setCurrent(before);
}

}  // namespace
