/*
 * Tests the app settings from the preferences file up to the published state. The repository turns
 * stored values into typed settings with defaults, limits and checks, and the notifier builds its
 * state from the repository, publishes changes and stores them. Reopening the file with new
 * objects separates what reached the disk from what only lived in memory. Replacing the file's
 * folder with a plain file makes writes fail on purpose. The last test goes through the start-up
 * of the whole program twice.
 */
#include "core/secure_storage/secure_storage.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "shell/main.h"
#include "core/providers/core_providers.h"
#include "support/test_support.h"
#include "core/utils/package_info.h"

#include <QDir>
#include <QFile>

namespace {

// A preferences file in a fresh folder; restart() reopens it as a new run of the program would.
class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }

  // Both objects are replaced, so a value survives only if it was written to the file. The store
  // must finish initialize() before the repository reads from it. Notifiers made earlier keep the
  // old repository, so tests create a new one afterwards.
  void restart(std::function<QLocale()> deviceLocale = {}) {
    prefs = std::make_shared<TSharedPrefsDataSource>(dir.path() + "/prefs/shared_preferences.json");
    waitFor(prefs->initialize());
    repository = std::make_shared<TAppSettingsRepository>(prefs, deviceLocale);
  }

  // Every later write fails: the folder of the file becomes a plain file.
  void breakWrites() {
    // The folder has to go first, as a file can't be created under the name of an existing folder.
    // Opening for writing creates the blocker, and from then on the path to the preferences file
    // leads through something that isn't a folder. Reads still work, because the store answers
    // them from memory.
    QDir(dir.path() + "/prefs").removeRecursively();
    QFile blocker(dir.path() + "/prefs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }

  void storeLocale(const std::optional<QString>& language, const std::optional<QString>& country) {
    // Both keys are cleared first, so nullopt means "absent", which the cases keep apart from a
    // stored empty text.
    waitFor(prefs->remove("localeLanguageCode"));
    waitFor(prefs->remove("localeCountryCode"));
    if (language) waitFor(prefs->setString("localeLanguageCode", *language));
    if (country) waitFor(prefs->setString("localeCountryCode", *country));
  }

  // waitForFinished() rethrows an exception held by the future, which is how a failed write is
  // noticed. Any exception type counts as a failure.
  static bool fails(QFuture<void> future) {
    try {
      waitFor(future).waitForFinished();
      return false;
    } catch (...) {
      return true;
    }
  }

  // Declared first so that it is destroyed last, after the store that uses the folder.
  TTempDataDir dir;
  std::shared_ptr<TSharedPrefsDataSource> prefs;
  std::shared_ptr<TAppSettingsRepository> repository;
};

TEST_F(AppSettingsTest, EveryKeyReadsItsDefaultWhenAbsentOrOfAnotherTypeAndKeepsWhatWasStored) {
  using R = TAppSettingsRepository;
  // Brings numbers, flags and the theme mode (cast to int) to text, so that one table can compare
  // settings of different types.
  auto text = [](auto value) { return QVariant::fromValue(value).toString(); };
  struct Case {
    QString key;
    std::function<QString(R&)> read;
    QString defaultText;
    std::function<QFuture<void>(R&)> write;
    QString storedText;
    bool textValued = false;  // stored as text: an integer is the wrong type
  };
  // The 250 milliseconds show that a report date isn't cut to whole seconds when stored.
  const QDateTime when = QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15, 250));
  const std::vector<Case> cases = {
      {"themeMode", [&](R& r) { return text(int(r.getThemeMode())); }, "1",
       [](R& r) { return r.setThemeMode(TThemeMode::dark); }, "2"},
      {"syncEnabled", [&](R& r) { return text(r.getSyncEnabled()); }, "false",
       [](R& r) { return r.setSyncEnabled(true); }, "true"},
      {"leftPanelWidth", [&](R& r) { return text(r.getLeftPanelWidth()); }, "425",
       [](R& r) { return r.setLeftPanelWidth(512.5); }, "512.5"},
      {"rightPanelWidth", [&](R& r) { return text(r.getRightPanelWidth()); }, "425",
       [](R& r) { return r.setRightPanelWidth(600); }, "600"},
      {"orbsEditByPlanet", [&](R& r) { return text(r.getOrbsEditByPlanet()); }, "false",
       [](R& r) { return r.setOrbsEditByPlanet(true); }, "true"},
      {"aspectsVisibilityIsAdvanced", [&](R& r) { return text(r.getAspectsVisibilityIsAdvanced()); }, "false",
       [](R& r) { return r.setAspectsVisibilityIsAdvanced(true); }, "true"},
      {"aspectsVisibilityIsTransits", [&](R& r) { return text(r.getAspectsVisibilityIsTransits()); }, "false",
       [](R& r) { return r.setAspectsVisibilityIsTransits(true); }, "true"},
      {"planetsVisibilityIsAdvanced", [&](R& r) { return text(r.getPlanetsVisibilityIsAdvanced()); }, "false",
       [](R& r) { return r.setPlanetsVisibilityIsAdvanced(true); }, "true"},
      {"planetsVisibilityIsTransits", [&](R& r) { return text(r.getPlanetsVisibilityIsTransits()); }, "false",
       [](R& r) { return r.setPlanetsVisibilityIsTransits(true); }, "true"},
      {"lastLoginEmail", [](R& r) { return r.getLastLoginEmail(); }, "",
       [](R& r) { return r.setLastLoginEmail("ada@example.org"); }, "ada@example.org", true},
      {"aiChatModelChoice", [](R& r) { return r.getAiChatModelChoice(); }, "fast",
       [](R& r) { return r.setAiChatModelChoice("smart"); }, "smart", true},
      {"debugItemsEnabled", [&](R& r) { return text(r.getDebugItemsEnabled()); }, "true",
       [](R& r) { return r.setDebugItemsEnabled(false); }, "false"},
      {"dismissedDescriptions", [](R& r) { return r.getDismissedDescriptions().join(','); }, "",
       [](R& r) { return r.setDismissedDescriptions({"intro", "orbs"}); }, "intro,orbs"},
      {"copy_local_data_asked_u1", [&](R& r) { return text(r.hasAskedCopyLocalData("u1")); }, "false",
       [](R& r) { return r.setAskedCopyLocalData("u1"); }, "true"},
      {"lastSeenUpdateBuild", [&](R& r) { return r.getLastSeenUpdateBuild() ? text(*r.getLastSeenUpdateBuild()) : "absent"; },
       "absent", [](R& r) { return r.setLastSeenUpdateBuild(10203); }, "10203"},
      {"lastSentryReportDate",
       [](R& r) { return r.getLastSentryReportDate() ? r.getLastSentryReportDate()->toString(Qt::ISODateWithMs) : "never"; },
       "never", [when](R& r) { return r.setLastSentryReportDate(when); }, "2024-03-01T12:30:15.250", true},
      {"lastUIOverflowSentryReportDate",
       [](R& r) {
         auto date = r.getLastUIOverflowSentryReportDate();
         return date ? date->toString(Qt::ISODateWithMs) : "never";
       },
       "never", [when](R& r) { return r.setLastUIOverflowSentryReportDate(when); }, "2024-03-01T12:30:15.250", true},
  };
  // Each key goes through four steps in turn: absent, holding a wrong type, written through the
  // repository, and read back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    EXPECT_EQ(c.read(*repository), c.defaultText);
    // A value of another type is a failed read: the default applies.
    if (c.textValued) waitFor(prefs->setInt(c.key, 3));
    else waitFor(prefs->setString(c.key, "3"));
    // The wrong value would be visible if it were converted: the text "3" read as a panel width
    // would be raised to 375, not give the default 425.
    EXPECT_EQ(c.read(*repository), c.defaultText);
    ASSERT_FALSE(fails(c.write(*repository)));
    EXPECT_EQ(c.read(*repository), c.storedText);
  }
  // Reopened only after all keys are written, so this also shows that no setting overwrites
  // another one's key.
  restart();
  for (const Case& c : cases) EXPECT_EQ(c.read(*repository), c.storedText) << c.key.toStdString();
  // The last-used theme ids have no reader here; they are plain texts in the store.
  waitFor(repository->setLastUsedLightThemeId("df37e092-f5d9-4f39-9e68-42e9e2073cb9"));
  waitFor(repository->setLastUsedDarkThemeId("48f50ca9-1d7b-4f42-a6f7-051fd210ed02"));
  EXPECT_EQ(prefs->getString("lastUsedDarkThemeId"), "48f50ca9-1d7b-4f42-a6f7-051fd210ed02");
}

TEST_F(AppSettingsTest, PanelWidthsAreClampedWhenReadAndWhenWritten) {
  struct Case {
    double stored, read;
  };
  // The allowed range is 375 to 800, both ends included: 300 is raised to 375, 1000 is lowered to
  // 800, and 612.5 passes unchanged.
  for (const Case& c : std::vector<Case>{{300, 375}, {1000, 800}, {375, 375}, {800, 800}, {612.5, 612.5}}) {
    // Written straight to the store, past the repository's setter, so that only the limit applied
    // on reading is at work.
    waitFor(prefs->setDouble("leftPanelWidth", c.stored));
    waitFor(prefs->setDouble("rightPanelWidth", c.stored));
    EXPECT_EQ(repository->getLeftPanelWidth(), c.read) << c.stored;
    EXPECT_EQ(repository->getRightPanelWidth(), c.read) << c.stored;
  }
  waitFor(repository->setLeftPanelWidth(900));
  waitFor(repository->setRightPanelWidth(10));
  // Read from the store directly, since the repository's getter would apply the limit again and
  // hide an unclamped write.
  EXPECT_EQ(prefs->getDouble("leftPanelWidth"), 800.0);
  EXPECT_EQ(prefs->getDouble("rightPanelWidth"), 375.0);
}

TEST_F(AppSettingsTest, ThemeModeOutsideItsRangeFailsAndReportDatesMustBeIso) {
  // Modes are stored as 0 for system, 1 for light and 2 for dark, so 3 is the first number outside
  // the range. Unlike a value of the wrong type, it throws instead of giving the default.
  waitFor(prefs->setInt("themeMode", 3));
  EXPECT_THROW(repository->getThemeMode(), std::out_of_range);
  waitFor(prefs->setInt("themeMode", 0));
  EXPECT_EQ(repository->getThemeMode(), TThemeMode::system);

  waitFor(prefs->setString("lastSentryReportDate", ""));
  EXPECT_EQ(repository->getLastSentryReportDate(), std::nullopt);  // empty: never reported
  // Text that is present but isn't an ISO date is an error, not "never reported".
  waitFor(prefs->setString("lastSentryReportDate", "yesterday"));
  EXPECT_THROW(repository->getLastSentryReportDate(), std::invalid_argument);
}

TEST_F(AppSettingsTest, LocaleComesFromTheStoreElseFromTheDevicesLanguage) {
  struct Case {
    const char* name;
    std::optional<QString> language, country;
    QString device;
    TAppLocale expected;
  };
  // From the device only the language is taken: "fr_FR" gives "fr" with an empty country. A stored
  // country counts only beside a stored, non-empty language, so "DE" is ignored in the second
  // case.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, std::nullopt, "fr_FR", {"fr", ""}},
      {"empty language ignores the country", QString(""), QString("DE"), "pt_BR", {"pt", ""}},
      {"language only", QString("de"), std::nullopt, "fr_FR", {"de", ""}},
      {"language and country", QString("de"), QString("DE"), "en_US", {"de", "DE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeLocale(c.language, c.country);
    // Uses its own repository because the device locale is supplied at construction. The function
    // captures the case by reference, which holds as both live only for this pass of the loop.
    TAppSettingsRepository settings(prefs, [&] { return QLocale(c.device); });
    EXPECT_EQ(settings.getLocale(), c.expected);
  }
  // "iw" is the old code for Hebrew and is stored as "he". The missing country is stored as an
  // empty text.
  waitFor(repository->setLocale({"iw", ""}));
  EXPECT_EQ(prefs->getString("localeLanguageCode"), "he");
  EXPECT_EQ(prefs->getString("localeCountryCode"), "");
  // A country in lower case comes back in upper case.
  waitFor(repository->setLocale({"de", "at"}));
  EXPECT_EQ(repository->getLocale(), (TAppLocale{"de", "AT"}));
}

TEST_F(AppSettingsTest, DescriptionDismissalWritesOnlyWhenSomethingChanges) {
  waitFor(repository->dismissDescription("intro"));
  waitFor(repository->dismissDescription("orbs"));
  EXPECT_EQ(repository->getDismissedDescriptions(), (QStringList{"intro", "orbs"}));
  // Broken only now, after both entries are stored. From here on a call can succeed only if it
  // doesn't write at all.
  breakWrites();
  EXPECT_FALSE(fails(repository->dismissDescription("intro")));            // already there: no write
  EXPECT_FALSE(fails(repository->resetDescriptionDismissal("unknown")));   // not there: no write
  EXPECT_TRUE(fails(repository->resetDescriptionDismissal("intro")));      // a real change reaches the store
  // The failed removal must not take "intro" out of the list that is read afterwards.
  EXPECT_EQ(repository->getDismissedDescriptions(), (QStringList{"intro", "orbs"}));
}

// The account id is part of the key, as in "copy_local_data_asked_u1", so an answer for one
// account says nothing about another.
TEST_F(AppSettingsTest, CopyQuestionIsRememberedPerAccount) {
  waitFor(repository->setAskedCopyLocalData("user-a"));
  EXPECT_TRUE(repository->hasAskedCopyLocalData("user-a"));
  EXPECT_FALSE(repository->hasAskedCopyLocalData("user-b"));
}

// Adds the notifier on top of the same store and repository, with fixed package information to
// compare against.
class AppSettingsStateTest : public AppSettingsTest {
 protected:
  // Built on the repository of the moment, so calling it after restart() gives the state that a
  // new run would start with.
  std::unique_ptr<AppSettingsNotifier> notifier() {
    return std::make_unique<AppSettingsNotifier>(repository, packageInfo);
  }
  TPackageInfo packageInfo = [] {
    TPackageInfo info;
    info.setVersion("1.2.3");
    info.setBuildNumber("10203");
    return info;
  }();
};

TEST_F(AppSettingsStateTest, FirstStateComesFromTheStoreWithSupportedLocalesOnly) {
  struct Case {
    const char* name;
    std::optional<QString> language, country;
    QString device;
    QString expected;
  };
  // The locale must match a supported one as a whole. A stored "de" with "DE" therefore falls back
  // to "en", while a device set to "de_AT" gives "de", because the repository has already dropped
  // the device's country.
  const std::vector<Case> cases = {
      {"stored German", QString("de"), std::nullopt, "en_US", "de"},
      {"German with a country is not supported", QString("de"), QString("DE"), "de_DE", "en"},
      {"French device", std::nullopt, std::nullopt, "fr_FR", "en"},
      {"German device", std::nullopt, std::nullopt, "de_AT", "de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeLocale(c.language, c.country);
    TAppSettingsRepository settings(prefs, [&] { return QLocale(c.device); });
    const TAppSettingsState state = AppSettingsNotifier::build(settings, packageInfo);
    EXPECT_EQ(state.locale, (TAppLocale{c.expected, ""}));
  }

  // Mode 9 makes the repository throw. The notifier logs that and uses light, and the settings
  // after it still load.
  waitFor(prefs->setInt("themeMode", 9));
  waitFor(prefs->setBool("syncEnabled", true));
  waitFor(prefs->setStringList("dismissedDescriptions", {"a", "b"}));
  // Must exist before notifier() is called, because the error is logged while the first state is
  // being built.
  TLogCapture log;
  const TAppSettingsState state = notifier()->state();
  EXPECT_EQ(state.themeMode, TThemeMode::light);
  ASSERT_FALSE(log.entries().empty());
  EXPECT_EQ(log.entries()[0].channel, "domainS");
  EXPECT_TRUE(log.entries()[0].message.startsWith("Error loading theme mode: "));
  EXPECT_TRUE(state.syncEnabled);
  EXPECT_FALSE(state.isFullscreen);
  EXPECT_EQ(state.version, "1.2.3");
  EXPECT_EQ(state.buildNumber, "10203");
  EXPECT_EQ(state.dismissedDescriptions, (QSet<QString>{"a", "b"}));
}

TEST_F(AppSettingsStateTest, PanelWidthIsPublishedAsDraggedAndStoredClamped) {
  auto settings = notifier();
  int published = 0;
  QObject::connect(settings.get(), &TNotifierBase::changed, [&] { ++published; });
  // The update method only publishes and the set method publishes and stores, so the two calls
  // give two change signals.
  settings->updateLeftPanelWidth(350);  // while dragging: not stored
  EXPECT_EQ(prefs->getDouble("leftPanelWidth"), std::nullopt);
  waitFor(settings->setLeftPanelWidth(300));
  // The state keeps the 300 that was asked for while the store receives 375. The difference shows
  // only after a restart.
  EXPECT_EQ(settings->state().leftPanelWidth, 300);
  EXPECT_EQ(published, 2);
  settings->toggleFullscreen();
  settings->setThemeMode(TThemeMode::dark);
  settings->setLocale({"de", ""});
  waitFor(settings->setOrbsEditByPlanet(true));
  // The theme and locale writes above weren't waited for, so they are given time to finish before
  // the file is reopened.
  drainEvents();

  restart();
  const TAppSettingsState after = notifier()->state();
  EXPECT_EQ(after.leftPanelWidth, 375);
  // Fullscreen was switched on before the restart but is not remembered.
  EXPECT_FALSE(after.isFullscreen);
  EXPECT_EQ(after.themeMode, TThemeMode::dark);
  EXPECT_EQ(after.locale, (TAppLocale{"de", ""}));
  EXPECT_TRUE(after.orbsEditByPlanet);
}

TEST_F(AppSettingsStateTest, DescriptionTogglesShowAllAgainWhenAnyIsHidden) {
  auto settings = notifier();
  // Hides "b" alone. As one of the two is now hidden, toggling both shows both instead of hiding
  // "a" as well. With none hidden, the same call hides both.
  waitFor(settings->toggleDescriptionVisibility("b"));
  EXPECT_EQ(settings->state().dismissedDescriptions, QSet<QString>{"b"});
  waitFor(settings->toggleDescriptionsVisibility({"a", "b"}));
  EXPECT_TRUE(settings->state().dismissedDescriptions.isEmpty());
  EXPECT_TRUE(repository->getDismissedDescriptions().isEmpty());
  waitFor(settings->toggleDescriptionsVisibility({"a", "b"}));
  EXPECT_EQ(repository->getDismissedDescriptions(), (QStringList{"a", "b"}));
  waitFor(settings->toggleDescriptionVisibility("a"));
  EXPECT_EQ(settings->state().dismissedDescriptions, QSet<QString>{"b"});
  EXPECT_EQ(repository->getDismissedDescriptions(), QStringList{"b"});
  // An empty list of descriptions changes nothing, even while "b" is hidden.
  waitFor(settings->toggleDescriptionsVisibility({}));
  EXPECT_EQ(settings->state().dismissedDescriptions, QSet<QString>{"b"});
}

TEST_F(AppSettingsStateTest, FailedStoresAreLoggedAndThePublishedStateStays) {
  auto settings = notifier();
  // Comes after the notifier is built, so that its first state is read from an intact store.
  breakWrites();
  TLogCapture log;
  settings->setThemeMode(TThemeMode::dark);
  waitFor(settings->setRightPanelWidth(500));
  waitFor(settings->toggleDescriptionVisibility("intro"));
  // Lets the theme write, which wasn't waited for, fail and be logged before the entries are read.
  drainEvents();
  EXPECT_EQ(settings->state().themeMode, TThemeMode::dark);
  EXPECT_EQ(settings->state().rightPanelWidth, 500);
  EXPECT_EQ(settings->state().dismissedDescriptions, QSet<QString>{"intro"});
  // Only the part before the first ": " is compared, as the rest carries the details of the error.
  // The list must hold exactly one error per failed call, in the order of the calls.
  QStringList prefixes;
  for (const TLogEntry& e : log.entries())
    if (e.channel == "domainS" && e.level == TLogLevel::error) prefixes << e.message.section(": ", 0, 0);
  EXPECT_EQ(prefixes, (QStringList{"Error saving theme mode", "Error saving rightPanelWidth", "Error dismissing description"}));
}

TEST(StartUp, SettingsSurviveARestartOfTheProgram) {
  // The data folder is set up before initialize(), since both runs must work in it.
  TTempDataDir dir;
  waitFor(initialize());
  // Stops here if start-up left no container, as the provider reads below depend on it.
  ASSERT_TRUE(hasGlobalContainer());
  waitFor(readProvider(appSettingsProvider).setLeftPanelWidth(300));
  waitFor(readProvider(secureStorageDataSourceProvider).write("local_device_id", "device-1"));

  waitFor(initialize());  // a second run over the same data folder
  // 375 instead of the 300 set above proves that the value came from the file, where it was stored
  // clamped, and not from a notifier left over from the first run.
  EXPECT_EQ(readProvider(appSettingsProvider).state().leftPanelWidth, 375);
  EXPECT_EQ(waitFor(readProvider(secureStorageDataSourceProvider).read("local_device_id")).result(), "device-1");
}

}  // namespace
