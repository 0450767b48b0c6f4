// Every test program runs its tests inside a QApplication, with the logger installed and the
// application-support directory in a temporary folder (never the user's real one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "core/utils/logger.h"
#include "support/backend_process.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QTemporaryDir home;
  qputenv("MERIDOVA_DATA_DIR", (home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/xdg-data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/xdg-config")).toUtf8());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaTests"));
  QApplication::setOrganizationName(QStringLiteral("Meridova"));
  setGlobalLogger(std::make_shared<TLogger>());
  ::testing::InitGoogleTest(&argc, argv);
  // After the default printer: at a test's end it runs first, so that the test's result holds what it finds.
  ::testing::UnitTest::GetInstance()->listeners().Append(TBackendProcess::reportListener());
  const int result = RUN_ALL_TESTS();
  // ctest reads a skip from the exit code: gtest also prints "SKIPPED" for the tests of a suite whose set-up
  // failed, and reading the output would count such a failure as a skip.
  const auto* unit = ::testing::UnitTest::GetInstance();
  if (result == 0 && unit->test_to_run_count() > 0 && unit->skipped_test_count() == unit->test_to_run_count())
    return 77;
  return result;
}
