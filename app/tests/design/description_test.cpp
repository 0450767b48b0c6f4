/*
 * Runs help boxes on plain widgets and checks that closing one hides the boxes sharing its key on
 * another screen and leaves a box with another key alone. A second settings object over the same
 * folder plays the next run of the app.
 */
#include <QToolButton>

#include "design_fixture.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/utils/package_info.h"
#include "support/test_support.h"
#include "uikit/widgets/description.widget.h"

namespace {

// The app settings of one run, over the preferences file in the current data folder.
std::unique_ptr<AppSettingsNotifier> makeTestAppSettings() {
  static TPackageInfo info;
  auto preferences = std::make_shared<TSharedPrefsDataSource>();
  waitFor(preferences->initialize());
  return std::make_unique<AppSettingsNotifier>(std::make_shared<TAppSettingsRepository>(preferences), info);
}

TEST(Description, DismissedOnceHidesEveryBoxWithTheKeyAlsoAfterARestart) {
  testDesign();
  // Made before the settings, so it is destroyed after them and the folder outlasts both runs.
  TTempDataDir data;
  auto settings = makeTestAppSettings();
  QWidget screenA, screenB;
  auto* first = TDescription::text(&screenA, "chart_help", TTranslatable::dynamic({{"en", "How to read"}}), settings.get());
  auto* same = TDescription::textGroup(&screenB, "chart_help", {TTranslatable::dynamic({{"en", "One"}})}, settings.get());
  auto* other = TDescription::text(&screenB, "other", TTranslatable::dynamic({{"en", "Other"}}), settings.get());
  EXPECT_FALSE(first->isHidden());
  EXPECT_EQ(first->closeButton()->toolTip(), "Close");

  first->closeButton()->click();
  // The dismissal may arrive after click() returns, so it is awaited; without it the checks below
  // mean nothing.
  ASSERT_TRUE(waitUntil([&] { return first->isDismissed(); }));
  EXPECT_TRUE(first->isHidden());
  EXPECT_TRUE(same->isHidden());
  EXPECT_FALSE(other->isHidden());

  // A new run reads the stored dismissal.
  auto restarted = makeTestAppSettings();
  QWidget screenC;
  // A different text, so only the key can match.
  auto* again = TDescription::text(&screenC, "chart_help", TTranslatable::dynamic({{"en", "x"}}), restarted.get());
  EXPECT_TRUE(again->isHidden());
}

}  // namespace
