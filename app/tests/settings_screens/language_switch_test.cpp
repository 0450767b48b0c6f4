// The settings screens follow a switch of language, and of light and dark, while they are open, in both
// directions: each shows after the switch what it shows when made in the new language or mode.
#include <gtest/gtest.h>

#include "astro/chart/factor.h"
#include "core/locale/localization.h"
#include "features/settings/ui/account/account_settings.page.h"
#include "features/settings/ui/ai_chat/ai_chat_settings.page.h"
#include "features/settings/ui/configuration/calculation_settings.page.h"
#include "features/settings/ui/configuration/configuration_settings.page.h"
#include "features/settings/ui/configuration/orbs_weights_settings.page.h"
#include "features/settings/ui/configuration/visibility_settings.page.h"
#include "features/settings/ui/help/help_settings.page.h"
#include "features/settings/ui/settings.page.h"
#include "features/settings/ui/theme/colors_settings.page.h"
#include "features/settings/ui/theme/graphics_settings.page.h"
#include "features/settings/ui/theme/theme_settings.page.h"
#include "settings_screens/settings_screens_fixture.h"
#include "support/language_switch.h"

namespace {

// Fixture that makes each settings screen on demand, for checks that switch language or theme
// while the screen is open.
class SettingsLanguageSwitch : public SettingsScreens {
 protected:
  SettingsLanguageSwitch() {
    m_userSettings = localUserSettings();
    // The settings load asynchronously. They are awaited here so that the account and assistant
    // screens are made with values in place.
    m_userSettings->rebuild(true);
    waitUntil([&] { return m_userSettings->state().settings.has_value(); });
  }
  // The language is global to the process, so it is put back for the tests that follow.
  ~SettingsLanguageSwitch() override { TLocalization::setCurrent(m_before); }

  std::unique_ptr<UserSettingsNotifier> m_userSettings;
  // Initialised before the constructor's body runs, and so before a test can switch the language.
  QLocale m_before = TLocalization::current();

  // The name only labels a failure. The function makes a new widget at each call, so a check can
  // compare a switched screen with a freshly made one.
  struct TSettingsScreen {
    const char* name;
    std::function<QWidget*()> make;
  };
  std::vector<TSettingsScreen> screens() {
    // An admin is signed in first, so that the rows reserved for staff are among the texts
    // checked. The functions returned refer to the fixture and must not outlive it.
    m_session.publish(accountUser(QStringLiteral("ada@example.org"), {TUserRoleType::admin}));
    return {
        {"settings", [this] { return new TSettingsView({.session = &m_session}); }},
        {"account", [this] { return new TAccountSettingsView(&m_session, m_userSettings.get()); }},
        {"assistant", [this] { return new TAiChatSettingsView(m_userSettings.get()); }},
        {"help", [] { return new THelpSettingsView(); }},
        {"configurations", [] { return new TConfigurationSettingsPage(); }},
        {"planets", [] { return new TPlanetVisibilitySettingsPage(); }},
        {"aspects", [] { return new TAspectVisibilitySettingsPage(); }},
        {"the Sun's aspects", [] { return new TObjectVisibilitySettingsPage(TPlanet::sun()); }},
        {"house systems", [] { return new THouseSystemSettingsPage(); }},
        {"calculation", [] { return new TPositionCalculationSettingsPage(); }},
        {"orbs", [] { return new TOrbsSettingsPage(); }},
        {"the Sun's orbs", [] { return new TOrbsObjectSettingsPage(TPlanet::sun()); }},
        {"weights", [] { return new TWeightsSettingsPage(); }},
        {"themes", [] { return new TThemeSettingsView(); }},
        {"colours", [] { return new TColorsSettingsView(TColorList::menu); }},
        {"graphics", [] { return new TGraphicsSettingsView(); }},
        {"symbols", [] { return new TSymbolsSettingsView(); }},
    };
  }
};

TEST_F(SettingsLanguageSwitch, EveryOpenSettingsScreenFollowsTheSwitchAtOnce) {
  // The result lists the texts that did not follow, so an empty string is the pass and a failure
  // names what stayed behind.
  for (const auto& screen : screens())
    EXPECT_EQ(textsMissedBySwitches({.make = screen.make, .size = {1000, 800}}), "") << screen.name;
}

TEST_F(SettingsLanguageSwitch, EveryOpenSettingsScreenFollowsASwitchOfLightAndDarkAtOnce) {
  // The same screens at the same size, compared by their look in place of their text.
  for (const auto& screen : screens())
    EXPECT_EQ(looksMissedByThemeSwitches({.make = screen.make, .size = {1000, 800}}), "") << screen.name;
}

}  // namespace
