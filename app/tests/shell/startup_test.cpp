#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMainWindow>
#include <QShortcut>

#include "uikit/screen/screen.notifier.h"
#include "shell/domain/router/router.h"
#include "shell/ui/meridova_app.widget.h"
#include "shell/ui/router/router_view.widget.h"
#include "shell/ui/shell/desktop_layout.widget.h"
#include "shell/ui/shell/mobile_layout.widget.h"
#include "shell/ui/shell/shell_route.widget.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "shell/main.h"
#include "support/test_support.h"
#include "core/utils/app_paths.h"

namespace {

// The application's assets as links in a folder of the test, without `left out` and with `broken` holding
// bytes that are no picture; the program reads them while the folder exists.
class TStartupAssets {
 public:
  TStartupAssets(const QString& leftOut, const QString& broken) {
    const QString source = TAppPaths::assetsDir();
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QString relative = QDir(source).relativeFilePath(file);
      if (!leftOut.isEmpty() && relative.startsWith(leftOut)) continue;
      const QString target = m_dir.filePath(relative);
      QDir().mkpath(QFileInfo(target).path());
      if (relative == broken) {
        QFile bad(target);
        if (bad.open(QIODevice::WriteOnly)) bad.write("not a picture");
      } else {
        QFile::link(file, target);
      }
    }
    qputenv("MERIDOVA_ASSETS_DIR", m_dir.path().toUtf8());
  }
  ~TStartupAssets() { qunsetenv("MERIDOVA_ASSETS_DIR"); }

 private:
  QTemporaryDir m_dir;
};

// The window is shown before start-up runs; whatever step fails, also those that come after the root has
// been drawn, it ends hidden with no root in it.
void expectStartFails(const QString& failurePart) {
  QMainWindow window;
  QFuture<void> started = runMeridovaApp(&window);
  EXPECT_TRUE(window.isVisible());
  const QString failure = failureOf(started);
  EXPECT_NE(failure.indexOf(failurePart), -1) << failure.toStdString();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.centralWidget(), nullptr);
}

TEST(StartUp, AFailedEphemerisSetUpEndsTheStart) {
  TTempDataDir dir;
  TStartupAssets assets(QStringLiteral("ephe/"), {});
  expectStartFails(QStringLiteral("ephe"));
}

TEST(StartUp, AFailedImageDecodeAfterTheFirstFrameStillEndsTheStart) {
  TTempDataDir dir;
  TStartupAssets assets({}, QStringLiteral("chart/planets/sun/sun_image.png"));
  expectStartFails(QStringLiteral("sun_image.png"));
}

TEST(StartUp, AFailedStepEndsTheStartAndShowsNothing) {
  TTempDataDir dir;
  // The local database cannot open a folder as its file.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("powersync.db")));
  QMainWindow window;
  const QString failure = failureOf(runMeridovaApp(&window));
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.centralWidget(), nullptr);
}

TEST(StartUp, TheQuitKeyClosesTheWindowAsItsCloseButtonDoes) {
  QWidget window;
  installQuitShortcut(&window);
  window.show();
  const QList<QShortcut*> shortcuts = window.findChildren<QShortcut*>();
  ASSERT_EQ(shortcuts.size(), 1);
  EXPECT_TRUE(shortcuts.first()->keys().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
  EXPECT_EQ(shortcuts.first()->context(), Qt::ApplicationShortcut);
  emit shortcuts.first()->activated();
  EXPECT_FALSE(window.isVisible());
}

TEST(StartUp, AFreshStartShowsTheRootAndFollowsTheWindowWidth) {
  TTempDataDir dir;
  QMainWindow window;
  window.resize(1400, 900);
  await(runMeridovaApp(&window));
  ASSERT_TRUE(window.isVisible());
  auto* root = qobject_cast<TMeridovaApp*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  TRouter& router = readProvider(routerProvider);
  // Nobody is signed in: the sign-in page is asked for, the first location is remembered.
  EXPECT_EQ(router.currentRoutePath(), "/login");

  EXPECT_EQ(TRouter::rememberedRoute(), "/");
  TRouter::rememberedRoute().clear();

  // A guest's shell: the desktop layout on a wide window, the mobile one on a narrow one, the branch's
  // pages kept across the switch.
  TRouter guestRouter([] { return TAuthenticationState::guest(); });
  guestRouter.go("/horoscopes");
  TShellRoute shell(&guestRouter);
  ScreenNotifier& screen = readProvider(screenProvider);
  screen.setConstraints({1400, 900});
  EXPECT_NE(qobject_cast<TDesktopLayout*>(shell.layoutWidget()), nullptr);
  QWidget* page = shell.navigationShell()->currentPage();
  ASSERT_NE(page, nullptr);
  screen.setConstraints({420, 800});
  auto* mobile = qobject_cast<TMobileLayout*>(shell.layoutWidget());
  ASSERT_NE(mobile, nullptr);
  EXPECT_EQ(mobile->mode(), TMobileLayout::Mode::branch);
  EXPECT_EQ(shell.navigationShell()->currentPage(), page);
  screen.setConstraints({700, 800});  // a tablet keeps the mobile layout
  EXPECT_EQ(shell.layoutWidget(), mobile);
  screen.setConstraints(window.size());
}

}  // namespace
