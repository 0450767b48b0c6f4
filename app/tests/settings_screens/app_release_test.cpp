// The two rules that tell whether a published release is newer than the installed program.
#include <gtest/gtest.h>

#include "features/settings/domain/app_release.h"

namespace {

TEST(AppRelease, NewerByEitherRule) {
  const struct {
    const char* newest;
    qint64 newestBuild;
    const char* installed;
    const char* installedBuild;
    bool byDots;       // the settings home
    bool byDigitRuns;  // the app information
  } cases[] = {
      {"0.9.1", 17, "0.9.1", "16", true, true},
      {"0.9.1", 16, "0.9.1", "16", false, false},
      {"0.9.2", 1, "0.9.1", "16", true, true},
      {"0.9.0", 99, "0.9.1", "16", false, false},
      {"1.2.0", 5, "1.2", "4", true, true},  // a missing part counts as 0
      {"1.2.0", 4, "1.2", "4", false, false},
      // "1-beta" is no number at a dot; its digits still count as a run.
      {"1.0.1-beta", 3, "1.0.0", "3", false, true},
      {"1.0.1-beta", 4, "1.0.0", "3", true, true},
      {"1.10", 1, "1.9", "1", true, true},
      {"2", 0, "1.99.99", "1000", true, true},
      {"1.2.3-beta4", 1, "1.2.3", "1", false, true},  // "3-beta4" is no number: 1.2.0 is older
      // An installed build that is no whole number counts as 0.
      {"1.0.0", 1, "1.0.0", "abc", true, true},
      {"1.0.0", 0, "1.0.0", "", false, false},
  };
  for (const auto& c : cases) {
    const TAppRelease newest{QString::fromLatin1(c.newest), c.newestBuild};
    SCOPED_TRACE(std::string(c.newest) + "+" + std::to_string(c.newestBuild) + " against " + c.installed + "+" +
                 c.installedBuild);
    EXPECT_EQ(isNewerRelease(newest, c.installed, c.installedBuild, TVersionRule::dots), c.byDots);
    EXPECT_EQ(isNewerRelease(newest, c.installed, c.installedBuild, TVersionRule::digitRuns), c.byDigitRuns);
  }
  EXPECT_EQ(versionPartsByDigitRuns("1.2.3-beta4"), (QList<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(versionPartsByDots("1.0.1-beta"), (QList<qint64>{1, 0, 0}));
}

}  // namespace
