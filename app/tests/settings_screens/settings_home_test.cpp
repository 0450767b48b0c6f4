// The settings home: which rows show for whom, where they lead, the update row's rule, the theme toggle, the
// language sheet and the staff's debug group.
#include <gtest/gtest.h>

#include "core/config/running_platform.h"

#include "core/app_settings/app_settings.notifier.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/debug_items.notifier.h"
#include "core/locale/localization.h"
#include "core/providers/core_providers.h"
#include "core/utils/async.h"
#include "core/utils/package_info.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "uikit/widgets/language.bottom_sheet.h"
#include "features/settings/ui/settings.page.h"
#include "settings_screens/settings_screens_fixture.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

// Fixture for the settings home. It makes the view with a chosen installed version and reads its
// rows and groups back as plain lists, so that a test can compare the whole page at once.
class SettingsHome : public SettingsScreens {
 protected:
  // The home with the installed version and build, the session of the test and the application's holders.
  TSettingsView* home(const QString& version = "0.9.1", const QString& build = "16") {
    // The installed version is set by hand, because the update row depends on comparing it with
    // the latest release.
    TPackageInfo package;
    package.setVersion(version);
    package.setBuildNumber(build);
    // The fixture owns the notifier, as the view is given only a plain pointer. A second home()
    // replaces it, so a test should go on with the view returned last.
    m_appSettings = std::make_unique<AppSettingsNotifier>(globalContainer()->readShared(appSettingsRepositoryProvider),
                                                          package);
    return static_cast<TSettingsView*>(
        show(new TSettingsView({.session = &m_session, .appSettings = m_appSettings.get()})));
  }
  // Titles are read in English whatever language is set, so these lists do not depend on the
  // current locale.
  static QStringList titles(TSettingsView* view) {
    QStringList out;
    for (TSettingsListTile* tile : view->list()->findChildren<TSettingsListTile*>())
      out << tile->titleText()->translatable().en();
    return out;
  }
  static QStringList groups(TSettingsView* view) {
    QStringList out;
    // A group without a title is left out and does not appear as an empty entry.
    for (TSettingsGroup* group : view->list()->findChildren<TSettingsGroup*>())
      if (group->titleText()) out << group->titleText()->translatable().en();
    return out;
  }
  static QString trailing(TSettingsListTile* tile) {
    // The cast gives null both for a row with nothing at its end and for one with another kind of
    // widget there; either way the result is an empty text.
    auto* text = qobject_cast<TText*>(tile->trailing());
    return text ? text->text() : QString();
  }

  std::unique_ptr<AppSettingsNotifier> m_appSettings;
};

TEST_F(SettingsHome, AGuestSeesTheLocalAccountAndNoStaffRowsUntilTheRolesChange) {
  // No user has been published yet, so this is the guest's page. The full lists are compared,
  // which also rules out extra rows.
  TSettingsView* view = home();
  EXPECT_EQ(groups(view), (QStringList{"App", "Horoscopes", "Account"}));
  EXPECT_EQ(titles(view), (QStringList{"Language", "Help", "Theme", "Configuration", "Account Settings", "Sign out"}));
  EXPECT_EQ(view->row("Account Settings")->subtitleText()->text(), "Local Account");

  // A tester gains the chat row but not the debug group; that takes a higher role such as the
  // owner below. The same open view has to follow each published user.
  m_session.publish(accountUser("ann@example.com", {TUserRoleType::tester}));
  ASSERT_TRUE(waitUntil([&] { return titles(view).contains("AI Chat"); }, "the tester's rows"));
  EXPECT_TRUE(titles(view).contains("AI Chat"));
  EXPECT_FALSE(groups(view).contains("Debug"));
  EXPECT_EQ(view->row("Account Settings")->subtitleText()->text(), "ann@example.com");

  m_session.publish(accountUser("ann@example.com", {TUserRoleType::owner}));
  EXPECT_TRUE(waitUntil([&] { return groups(view) == QStringList{"App", "Horoscopes", "Account", "Debug"}; }, "the owner's groups"))
      << groups(view).join(", ").toStdString();

  // Signing out has to take away what the roles added, so the check runs on the view that has just
  // shown the owner's groups.
  m_session.publish(TAuthenticationState::signedOut());
  waitUntil([&] { return !groups(view).contains("Debug") && !titles(view).contains("AI Chat"); }, "the signed-out rows");
  EXPECT_FALSE(groups(view).contains("Debug"));
  EXPECT_FALSE(titles(view).contains("AI Chat"));
}

TEST_F(SettingsHome, RowsLeadToTheirRoutesAndSignOutEndsTheSession) {
  m_session.publish(accountUser("ann@example.com", {TUserRoleType::admin}));
  TSettingsView* view = home();
  const struct {
    const char* row;
    const char* route;
  } cases[] = {{"AI Chat", "ai_chat_settings"},     {"Help", "help"}, {"Theme", "theme"},
               {"Configuration", "configuration"}, {"Account Settings", "account_settings"}};
  for (const auto& c : cases) {
    // Cleared for each row, so the comparison also shows that one click pushes one route and no
    // more.
    m_pushed.clear();
    ASSERT_NE(view->row(c.row), nullptr) << c.row;
    view->row(c.row)->click();
    EXPECT_EQ(m_pushed, QStringList{c.route}) << c.row;
  }
  view->row("Sign out")->click();
  // Signing out goes to the session and not to a route; the list shows that it was the session's
  // only recorded call.
  EXPECT_EQ(m_session.calls, QStringList{"logout"});
  // The current theme's and configuration's names stand at their rows.
  EXPECT_EQ(trailing(view->row("Theme")), readProvider(horoscopeThemeProvider).state().currentTheme.name());
  EXPECT_FALSE(trailing(view->row("Configuration")).isEmpty());
}

TEST_F(SettingsHome, TheUpdateRowShowsOnlyForANewerReleaseAndOpensTheStore) {
  // Installed is 0.9.1+16 unless noted. The version decides first: 0.9.2+1 is newer in spite of
  // its lower build. With equal versions the build decides, so 0.9.1+17 shows a row and 0.9.1+16
  // does not.
  const struct {
    std::optional<TAppRelease> latest;
    bool fails;
    const char* shown;  // null: no row
  } cases[] = {
      {TAppRelease{"0.9.1", 17}, false, "0.9.1+17"},
      {TAppRelease{"0.9.1", 16}, false, nullptr},
      {TAppRelease{"0.9.2", 1}, false, "0.9.2+1"},
      {TAppRelease{"1.0.1-beta", 16}, false, nullptr},  // against 1.0.0+16: reads as 1.0.0, the builds decide
      {std::nullopt, false, nullptr},
      {std::nullopt, true, nullptr},
  };
  for (const auto& c : cases) {
    // The case is captured by copy and the hook is set before the view is made, so that this
    // view's check gets this answer. A failed check has to look the same as no release: no row and
    // no error.
    TSettingsLinks::instance().latestRelease = [c]() -> QFuture<std::optional<TAppRelease>> {
      if (c.fails) return failedFuture<std::optional<TAppRelease>>(std::runtime_error("offline"));
      return readyFuture(c.latest);
    };
    // Only the beta case runs against 1.0.0, where its version reads as equal and its build of 16
    // is not higher.
    TSettingsView* view = c.latest && c.latest->version == "1.0.1-beta" ? home("1.0.0", "16") : home();
    // The release check answers at once; its row follows on a later turn.
    if (c.shown) waitUntil([&] { return view->row("Update available") != nullptr; }, "the update row");
    // Gives an unwanted row the time to appear before its absence is checked.
    drainEvents();
    TSettingsListTile* row = view->row("Update available");
    if (!c.shown) {
      EXPECT_EQ(row, nullptr) << (c.latest ? c.latest->version.toStdString() : "none");
      continue;
    }
    ASSERT_NE(row, nullptr) << c.shown;
    EXPECT_EQ(trailing(row), QString::fromLatin1(c.shown));
    // When there is an update, its row stands above all others.
    EXPECT_EQ(titles(view).indexOf("Update available"), 0);
  }

  // The store address of the synchronised addresses opens in the browser.
  await(readProvider(powerSyncDataSourceProvider)
            .execute("INSERT INTO app_urls (id, key, url_en, url_de, is_active) VALUES (?, ?, ?, ?, ?)",
                     {"store", "store_windows", "https://store.example.com/en", "https://store.example.com/de", 1}));
  // The address has to be stored before the row is tapped, as it is looked up among the
  // synchronised ones. The German address next to it shows that the current language picks the
  // column.
  TSettingsLinks::instance().latestRelease = [] { return readyFuture(std::optional(TAppRelease{"0.9.2", 1})); };
  TSettingsView* view = home();
  ASSERT_TRUE(waitUntil([&] { return view->row("Update available") != nullptr; }, "the update row"));
  view->row("Update available")->click();
  ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); }));
  EXPECT_EQ(opened(), QList<QUrl>{QUrl("https://store.example.com/en")});
}

TEST_F(SettingsHome, TheThemeToggleSwitchesToTheFirstThemeOfTheOtherLightness) {
  HoroscopeThemeNotifier& themes = readProvider(horoscopeThemeProvider);
  ASSERT_TRUE(waitUntil([&] { return themes.state().isLoaded(); }));
  // The rest of the test assumes a light start, so it stops here if that does not hold.
  ASSERT_TRUE(themes.state().currentTheme.isLight());
  TSettingsView* view = home();
  // The tip names the mode that a click leads to, not the one in use.
  EXPECT_EQ(view->themeToggle()->toolTip(), "Dark mode");

  view->themeToggle()->click();
  ASSERT_TRUE(waitUntil([&] { return !themes.state().currentTheme.isLight(); }));
  // The expected theme is worked out from the list itself. The pointer reaches into the notifier's
  // state, so it is used only before the next toggle changes that.
  const THoroscopeTheme* firstDark = nullptr;
  for (const THoroscopeTheme& theme : themes.state().themeList)
    if (!theme.isLight() && !firstDark) firstDark = &theme;
  ASSERT_NE(firstDark, nullptr);
  EXPECT_EQ(themes.state().currentTheme.collectionId(), firstDark->collectionId());
  EXPECT_TRUE(firstDark->isDefault()) << "the built-in dark theme comes first";
  EXPECT_TRUE(waitUntil([&] { return view->themeToggle()->toolTip() == "Light mode"; }, "the toggle's new tip"));
  // The whole application follows.
  EXPECT_TRUE(waitUntil([] { return readProvider(appSettingsProvider).state().themeMode == TThemeMode::dark; }));

  // The way back is tested too, and it leaves the application in a light theme again.
  view->themeToggle()->click();
  ASSERT_TRUE(waitUntil([&] { return themes.state().currentTheme.isLight(); }));
}

// A theme's name longer than the trailing room goes on over a second line, on a phone and in the desktop's panel.
TEST_F(SettingsHome, TheThemesNameShowsWhole) {
  HoroscopeThemeNotifier& themes = readProvider(horoscopeThemeProvider);
  ASSERT_TRUE(waitUntil([&] { return themes.state().isLoaded(); }));
  AppSettingsNotifier& settings = readProvider(appSettingsProvider);
  // German is used for its longer name of the dark theme, which does not fit on one line at these
  // widths.
  settings.setLocale(TAppLocale::canonical("de"));
  ASSERT_TRUE(waitUntil([] { return TLocalization::currentLanguageCode() == "de"; }));
  // Finds the built-in theme of the wanted lightness and returns a copy. If the list has none, the
  // current theme is returned, and the assertion below then catches a light one.
  const auto builtIn = [&](bool light) {
    for (const THoroscopeTheme& theme : themes.state().themeList)
      if (theme.isLight() == light && theme.isDefault()) return theme;
    return themes.state().currentTheme;
  };
  await(themes.setCurrentTheme(builtIn(false)));
  ASSERT_FALSE(themes.state().currentTheme.isLight());
  for (const int width : {420, 300}) {
    SCOPED_TRACE(width);
    auto* view = static_cast<TSettingsView*>(show(new TSettingsView({.session = &m_session}), QSize(width, 1600)));
    auto* name = qobject_cast<TText*>(view->row("Theme")->trailing());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Meridova (Dunkel)");
    EXPECT_TRUE(name->toolTip().isEmpty());
    // Once wrapped, the text needs a height that depends on its width. A label lower than that
    // would cut off the second line.
    EXPECT_GE(name->height(), name->heightForWidth(name->width()));
  }
  // Language and theme belong to the whole application, so both are put back.
  settings.setLocale(TAppLocale::canonical("en"));
  ASSERT_TRUE(waitUntil([] { return TLocalization::currentLanguageCode() == "en"; }));
  await(themes.setCurrentTheme(builtIn(true)));
}

TEST_F(SettingsHome, TheLanguageSheetMarksTheCurrentLanguageAndSwitchesAfterTheFrame) {
  AppSettingsNotifier& settings = readProvider(appSettingsProvider);
  // Starting in German makes the choice of English a real change, and shows the page's own title
  // translated.
  settings.setLocale(TAppLocale::canonical("de"));
  ASSERT_TRUE(waitUntil([] { return TLocalization::currentLanguageCode() == "de"; }));
  auto* view = static_cast<TSettingsView*>(show(new TSettingsView({.session = &m_session})));
  EXPECT_EQ(trailing(view->row("Language")), "Deutsch");
  EXPECT_EQ(view->row("Language")->titleText()->text(), "Sprache");

  view->row("Language")->click();
  TLanguageBottomSheet* sheet = waitForOverlay<TLanguageBottomSheet>();
  ASSERT_NE(sheet, nullptr);
  auto* english = qobject_cast<TSettingsListTile*>(sheet->tile("en"));
  auto* german = qobject_cast<TSettingsListTile*>(sheet->tile("de"));
  ASSERT_TRUE(english && german);
  // Each language is listed under its own name, so "English" stays as it is while the application
  // is in German.
  EXPECT_EQ(english->titleText()->text(), "English");
  EXPECT_EQ(german->titleText()->text(), "Deutsch");
  EXPECT_TRUE(german->isSelected());
  EXPECT_FALSE(english->isSelected());

  // The sheet may be deleted when it closes; the guarded pointer lets the wait below ask about it
  // afterwards.
  QPointer<TLanguageBottomSheet> guard(sheet);
  english->click();
  // The mark moves during the click while the locale still says "de". No events may be processed
  // between these checks, or the pending change could already have happened.
  EXPECT_TRUE(english->isSelected());
  EXPECT_EQ(settings.state().locale.languageCode, "de") << "the language changes after the frame";
  ASSERT_TRUE(waitUntil([] { return TLocalization::currentLanguageCode() == "en"; }));
  EXPECT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); })) << "the sheet closes";
  // The row is updated separately from the language, so it gets its own wait before it is read.
  waitUntil([&] { return trailing(view->row("Language")) == "English"; }, "the new language at its row");
  EXPECT_EQ(trailing(view->row("Language")), "English");
  EXPECT_EQ(view->row("Language")->titleText()->text(), "Language");
}

TEST_F(SettingsHome, StaffToggleDebugItemsAndCheckForUpdatesWhereTheUpdaterRuns) {
  m_session.publish(accountUser("staff@example.com", {TUserRoleType::admin}));
  TDebugItemsEnabledNotifier& items = readProvider(debugItemsEnabledProvider);
  // The toggle only reverses the value, so the test needs debug items to be on at the start.
  ASSERT_TRUE(items.state());
  TSettingsView* view = home();
  EXPECT_EQ(trailing(view->row("Debug Items")), "Visible");
  view->row("Debug Items")->click();
  EXPECT_FALSE(items.state());
  EXPECT_TRUE(waitUntil([&] { return trailing(view->row("Debug Items")) == "Hidden"; }, "the hidden debug items"));

  // Without the updater: "N/A", and a tap says why.
  EXPECT_EQ(trailing(view->row("Check for Updates")), "N/A");
  view->row("Check for Updates")->click();
  TSnackbar* snackbar = TMessageSnackbar::current(view);
  ASSERT_NE(snackbar, nullptr);
  EXPECT_EQ(snackbar->textArea()->fullText(), "Auto-updater is only supported on macOS and Windows.");
  // Closed so that it cannot be taken for a message of the next check, which expects none.
  snackbar->close();

  // With the updater: a found package announces itself, every other outcome is said.
  int checks = 0;
  // Captured by reference in the hook below, so that the loop can change the answer without
  // setting a new hook.
  TUpdateCheckOutcome outcome = TUpdateCheckOutcome::offered;
  TSettingsLinks::instance().updaterEnabled = [] { return true; };
  TSettingsLinks::instance().checkForUpdates = [&] {
    ++checks;
    return readyFuture(outcome);
  };
  // A new view is made now that the updater is reported as running. Its row names the platform
  // where the earlier one read "N/A".
  view = home();
  EXPECT_EQ(trailing(view->row("Check for Updates")), runningPlatform());
  view->row("Check for Updates")->click();
  EXPECT_EQ(checks, 1);
  // When an update is offered the page stays silent, so a click that was counted but left no
  // message is the expected result.
  EXPECT_EQ(TMessageSnackbar::current(view), nullptr);
  struct Case {
    TUpdateCheckOutcome outcome;
    const char* said;
  };
  for (const Case& c : {Case{TUpdateCheckOutcome::notSetUp, "No update feed is set up for this app yet."},
                        Case{TUpdateCheckOutcome::upToDate, "Meridova is up to date."},
                        Case{TUpdateCheckOutcome::failed, "Updates could not be checked. Please try again later."}}) {
    outcome = c.outcome;
    view->row("Check for Updates")->click();
    TSnackbar* said = TMessageSnackbar::current(view);
    ASSERT_NE(said, nullptr) << c.said;
    EXPECT_EQ(said->textArea()->fullText(), c.said);
    // Closed in each pass, so that the next one reads its own message and not the previous one.
    said->close();
  }
  // Turns the shared debug items back on, as they were at the start.
  items.toggle();
}

TEST_F(SettingsHome, ThePageSelectsTheSettingsDestinationOfTheLeftPanel) {
  NavigatorNotifier& navigator = readProvider(navigatorProvider);
  // Starts from another destination, so that reaching index 2 can only come from showing the page.
  navigator.ensureLeftPanelSelectedIndex(0);
  show(new TSettingsPage({.session = &m_session}));
  // Polled, because the page need not change the selection while it is being made.
  EXPECT_TRUE(waitUntil([&] { return navigator.state().leftPanelSelectedIndex == 2; }));
}

}  // namespace
