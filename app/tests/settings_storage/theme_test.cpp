// The theme store and its state holder: lightness kept, the built-ins refused, the working copy across store
// emissions, a new theme current once its rows are read, and the colours a theme uses.
#include "astro/chart/place.h"
#include "features/settings/data/horoscope_theme.repository.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "astro/settings/default_theme.h"
#include "settings_storage/storage_fixture.h"

namespace {

// Tells whether the saved current theme has unsaved changes. The tests read it directly to see
// what a restart would find.
const QString kThemeModifiedKey = QStringLiteral("currentThemeIsModified");

// Changes the Aries colour on a copy, so the shared built-ins and the notifier's state can be
// passed in unharmed. That one colour is enough to make a theme count as modified.
THoroscopeTheme recoloured(const THoroscopeTheme& theme, const QColor& color) {
  THoroscopeTheme copy = theme;
  TSign::aries().setColor(copy, color);
  return copy;
}

// The theme counterpart of the configuration fixture: a repository over the fixture's database and
// preferences, with notifiers made by the tests once their starting data is stored.
class ThemeTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    repository = std::make_shared<THoroscopeThemeRepository>(db, preferences);
  }
  std::unique_ptr<HoroscopeThemeNotifier> makeNotifier() {
    return std::make_unique<HoroscopeThemeNotifier>(repository, err, authentication, versionOk);
  }
  // The size includes the two built-ins, so 2 means nothing stored and 3 means one stored theme.
  static bool loadedWith(HoroscopeThemeNotifier& n, qsizetype size) {
    return waitUntil([&] { return n.state().isLoaded() && n.state().themeList.size() == size; });
  }

  std::shared_ptr<THoroscopeThemeRepository> repository;
};

TEST_F(ThemeTest, ThemesAreListedAfterTheTwoBuiltInsWithTheirLightness) {
  await(repository->createTheme(defaultHoroscopeThemeDark().copyWith("t-1", "Night")));
  auto notifier = makeNotifier();
  // Before the store answers, the notifier already offers the defaults and isn't loading.
  EXPECT_EQ(notifier->state().kind, TSettingsStateKind::defaults);
  ASSERT_TRUE(loadedWith(*notifier, 3));
  const THoroscopeThemeState& state = notifier->state();
  EXPECT_EQ(state.themeList[0], defaultHoroscopeThemeLight());
  EXPECT_EQ(state.themeList[1], defaultHoroscopeThemeDark());
  EXPECT_EQ(state.themeList[2].name(), "Night");
  EXPECT_FALSE(state.themeList[2].isLight());
  EXPECT_EQ(state.themeList[2].data(), defaultHoroscopeThemeDark().data());
  // Nothing was saved as current, so the light built-in is, even though the one stored theme is
  // dark.
  EXPECT_EQ(state.currentTheme, defaultHoroscopeThemeLight());
  EXPECT_EQ(rows("SELECT is_light FROM horoscope_themes").first()["is_light"].toInt(), 0);
}

TEST_F(ThemeTest, ANewThemeKeepsTheLightnessAndBecomesCurrentWithTheStoresList) {
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 2));
  await(notifier->setCurrentTheme(recoloured(defaultHoroscopeThemeDark(), Qt::cyan)));
  ASSERT_TRUE(notifier->state().isModified);

  QList<THoroscopeThemeState> published;
  // Keeps the states in the order they were published, so the loop below can check the ones before
  // the last.
  QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(), [&] { published << notifier->state(); });
  await(notifier->createTheme("Cyan night"));
  EXPECT_EQ(posted.takeLast(), "Theme created");
  // The flag is cleared by the time createTheme finishes, before the store's list with the new
  // theme is awaited.
  EXPECT_EQ(preferences->getBool(kThemeModifiedKey), false);
  ASSERT_TRUE(loadedWith(*notifier, 3));
  // Nothing showed the new theme before the store's list did.
  for (const auto& state : published.mid(0, published.size() - 1))
    EXPECT_TRUE(state.currentTheme.isDefault()) << state.currentTheme.name().toStdString();
  const THoroscopeTheme& current = notifier->state().currentTheme;
  EXPECT_EQ(current.name(), "Cyan night");
  // Both parts come from the working copy: the lightness from the dark built-in it began as, the
  // cyan from the edit.
  EXPECT_FALSE(current.isLight());
  EXPECT_EQ(TSign::aries().getColor(current), QColor(Qt::cyan));
  EXPECT_FALSE(notifier->state().isModified);

  // Saving over it; the built-ins are refused.
  await(notifier->setCurrentTheme(recoloured(current, Qt::magenta)));
  await(notifier->updateTheme());
  EXPECT_EQ(posted.takeLast(), "Theme updated");
  // The update's future may finish before the store's new list arrives, so the test waits for the
  // modified mark to go before it reads the list.
  EXPECT_TRUE(waitUntil([&] { return notifier->state().isLoaded() && !notifier->state().isModified; }));
  EXPECT_EQ(TSign::aries().getColor(notifier->state().themeList[2]), QColor(Qt::magenta));
  EXPECT_FALSE(notifier->state().themeList[2].isLight());

  await(notifier->setCurrentTheme(defaultHoroscopeThemeLight()));
  await(notifier->updateTheme());
  EXPECT_EQ(posted.takeLast(), "An error occurred.");
}

TEST_F(ThemeTest, AStoredBuiltInIsReplacedByThisRunsBuiltInUnlessItWasChanged) {
  // Has the id of the dark built-in but another name, as if saved by a run whose built-in was
  // called differently.
  const THoroscopeTheme olderDark(defaultHoroscopeThemeDark().collectionId(), "Old name", false,
                                  defaultHoroscopeThemeDark().data());
  // The false says that the user changed nothing, so this run's own built-in takes over and "Old
  // name" disappears.
  await(repository->saveCurrentTheme(olderDark, false));
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 2));
  EXPECT_EQ(notifier->state().currentTheme, defaultHoroscopeThemeDark());

  const THoroscopeTheme changedDark = recoloured(defaultHoroscopeThemeDark(), Qt::yellow);
  // Saved under the same built-in id but marked as changed: now the stored colours win, and the
  // theme stays modified after the load.
  await(repository->saveCurrentTheme(changedDark, true));
  auto restarted = makeNotifier();
  ASSERT_TRUE(loadedWith(*restarted, 2));
  EXPECT_EQ(restarted->state().currentTheme, changedDark);
  EXPECT_TRUE(restarted->state().isModified);
}

TEST_F(ThemeTest, AChangedBuiltInSurvivesLaterListsOfTheStore) {
  // Started with an unchanged built-in; the change is made during the run.
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 2));
  const THoroscopeTheme changed = recoloured(defaultHoroscopeThemeLight(), Qt::yellow);
  await(notifier->setCurrentTheme(changed));

  // Written through the repository and not the notifier, so the notifier learns of it just from
  // the store's next list. That list holds the unchanged light built-in, which must not overwrite
  // the working copy with the same id.
  await(repository->createTheme(defaultHoroscopeThemeLight().copyWith("t-2", "Arrived by sync")));
  ASSERT_TRUE(loadedWith(*notifier, 3));
  EXPECT_EQ(notifier->state().currentTheme, changed);
  EXPECT_TRUE(notifier->state().isModified);
}

TEST_F(ThemeTest, ALostCurrentThemeGivesWayToTheLightBuiltInAndUnreadableOnesAreIgnored) {
  await(repository->saveCurrentTheme(defaultHoroscopeThemeDark().copyWith("gone", "Gone"), false));
  auto notifier = makeNotifier();
  // The saved theme is shown until the store's list proves that it isn't there.
  EXPECT_EQ(notifier->state().currentTheme.collectionId(), "gone");
  ASSERT_TRUE(loadedWith(*notifier, 2));
  EXPECT_EQ(notifier->state().currentTheme, defaultHoroscopeThemeLight());

  // The JSON is valid and has all the fields, but is_light is a text instead of a boolean, which
  // is enough to refuse the whole theme. As with configurations, the key holds the complete record
  // in spite of its name.
  await(preferences->setString("currentThemeId", R"({"collection_id": "x", "name": "y", "data": {}, "is_light": "no"})"));
  TLogCapture log;
  const TStoredCurrentTheme stored = repository->loadCurrentTheme();
  EXPECT_EQ(stored.theme, std::nullopt);
  EXPECT_TRUE(log.contains("Error reading the current theme: "));
  // Read at once, without waiting for the store: an unreadable theme leads to the light built-in
  // from the start.
  EXPECT_EQ(makeNotifier()->state().currentTheme, defaultHoroscopeThemeLight());
}

// A theme's id opens it by link: the log marks it.
TEST_F(ThemeTest, TheLogMarksTheIdOfALostCurrentTheme) {
  const QString id = QStringLiteral("6b1f0f4e-0c1d-4e55-9a3b-2f0d7c9e1a44");
  await(repository->saveCurrentTheme(defaultHoroscopeThemeDark().copyWith(id, "Gone"), false));
  // The capture begins before the notifier is made, so it covers everything logged while the theme
  // is looked up.
  TLogCapture log;
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 2));
  EXPECT_TRUE(log.contains("Current theme ***"));
  // Finding the mark isn't enough, since another message could still carry the full id.
  EXPECT_FALSE(log.contains(id));
}

TEST_F(ThemeTest, TheUsedColoursStartWithTheSignsAndHoldEachColourOnce) {
  // Built directly from the two built-ins; no notifier or store takes part.
  const THoroscopeThemeState state = THoroscopeThemeState::defaults(defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark());
  const QList<QColor> colors = state.getUsedColors();
  const TSign& aries = TSign::aries();
  const TSign& taurus = TSign::taurus();
  const THoroscopeTheme& light = defaultHoroscopeThemeLight();
  ASSERT_GE(colors.size(), 4);
  // For each sign the colour comes first and then its background, so Aries fills places 0 and 1
  // and Taurus places 2 and 3.
  EXPECT_EQ(colors.mid(0, 4), (QList<QColor>{aries.getColor(light), aries.getBackgroundColor(light),
                                             taurus.getColor(light), taurus.getBackgroundColor(light)}));
  // The top byte of rgba() is the alpha: 0x7F is 127 of 255, so the background is listed with its
  // transparency and not as an opaque colour.
  EXPECT_EQ(colors[1].rgba(), 0x7FFFEBEEu);
  EXPECT_EQ(colors[3].rgba(), 0x80E8F5E9u);
  // indexOf gives the first match. If the colour at 5 were already at 2, it would return 2 and the
  // comparison with 5 would fail.
  for (qsizetype i = 0; i < colors.size(); ++i) EXPECT_EQ(colors.indexOf(colors[i]), i);
}

}  // namespace

TEST_F(ThemeTest, DeletingTheCurrentThemeRemovesItsRowsAndMakesTheLightBuiltInCurrent) {
  await(repository->createTheme(defaultHoroscopeThemeDark().copyWith("t-1", "Night")));
  await(repository->createTheme(defaultHoroscopeThemeLight().copyWith("t-2", "Day")));
  auto notifier = makeNotifier();
  ASSERT_TRUE(loadedWith(*notifier, 4));
  // Index 2 is the first theme after the two built-ins. Recolouring it means the deletion also has
  // to deal with unsaved changes.
  await(notifier->setCurrentTheme(recoloured(notifier->state().themeList[2], Qt::cyan)));
  // Makes sure that the listed theme was t-1, because the checks below look for that id.
  ASSERT_EQ(notifier->state().currentTheme.collectionId(), "t-1");

  await(notifier->deleteCurrentTheme());
  EXPECT_EQ(count("SELECT COUNT(*) FROM horoscope_themes WHERE id = ?", {"t-1"}), 0);
  // The settings are in a table of their own, so removing the header alone would leave them
  // behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM horoscope_theme_settings WHERE theme_id = ?", {"t-1"}), 0);
  // The other theme keeps its rows.
  EXPECT_GT(count("SELECT COUNT(*) FROM horoscope_theme_settings WHERE theme_id = ?", {"t-2"}), 0);
  ASSERT_TRUE(loadedWith(*notifier, 3));
  EXPECT_EQ(notifier->state().currentTheme, defaultHoroscopeThemeLight());
  EXPECT_FALSE(notifier->state().isModified);
  // The recolouring had set this flag; left true, it would mark the light built-in as changed at
  // the next start.
  EXPECT_EQ(preferences->getBool(kThemeModifiedKey), false);
  for (const THoroscopeTheme& theme : notifier->state().themeList) EXPECT_NE(theme.collectionId(), "t-1");

  // The built-ins stay.
  await(notifier->deleteCurrentTheme());
  EXPECT_EQ(posted.takeLast(), "An error occurred.");
  // The current theme is now the light built-in, so the second deletion is refused and the two
  // built-ins and t-2 remain.
  EXPECT_EQ(notifier->state().themeList.size(), 3);
}
