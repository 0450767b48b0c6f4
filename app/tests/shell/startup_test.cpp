#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMainWindow>
#include <QDialog>
#include <QLineEdit>
#include <QtTest/QTest>

#include "uikit/screen/screen.notifier.h"
#include "shell/domain/router/router.h"
#include "shell/ui/meridova_app.widget.h"
#include "shell/ui/router/router_view.widget.h"
#include "shell/ui/shell/desktop_layout.widget.h"
#include "shell/ui/shell/mobile_layout.widget.h"
#include "shell/ui/shell/shell_route.widget.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "shell/main.h"
#include "shell/guest_shell.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/announcement.dialog.h"
#include "uikit/widgets/info.dialog.h"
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

// Counts the close events a window gets: the quit key closes it as its close button does.
class TQuitCloseCounter : public QObject {
 public:
  int closes = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) ++closes;
    return false;
  }
};

// The key as the keyboard sends it, through Qt's shortcut map, to the window's focus.
void quitKeyPress(QWidget* window) {
  window->activateWindow();
  ASSERT_TRUE(
      waitUntil([&] { return window->isActiveWindow() || QApplication::activeModalWidget(); }, "the active window"));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
}

TEST(StartUp, TheQuitKeyClosesTheWindowAsItsCloseButtonDoes) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  installQuitShortcut(&window);
  TQuitCloseCounter counter;
  window.installEventFilter(&counter);
  window.show();
  field->setFocus();
  quitKeyPress(&window);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(counter.closes, 1);
}

// A modal window of Qt's (the file and print dialogs are such) blocks the window's shortcuts: the key still
// quits, and the dialog goes first, as cancelled.
TEST(StartUp, TheQuitKeyClosesTheWindowOverAModalDialogOfQts) {
  QWidget window;
  installQuitShortcut(&window);
  window.resize(600, 400);
  window.show();
  auto* modal = new QDialog(&window);
  modal->setWindowModality(Qt::WindowModal);
  auto* name = new QLineEdit(modal);
  int rejected = 0;
  QObject::connect(modal, &QDialog::rejected, modal, [&rejected] { ++rejected; });
  modal->show();
  name->setFocus();
  modal->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == modal; }, "the modal dialog"));
  quitKeyPress(modal);
  EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, "the window closed"));
  EXPECT_FALSE(modal->isVisible());
  EXPECT_EQ(rejected, 1);
}

// The key as the keyboard sends it, through Qt's shortcut map, with a dialog over the window and the focus in
// it: every kind of dialog, the announcement (whose text takes the first focus) among them.
TEST(StartUp, TheQuitKeyClosesTheWindowWithADialogOpen) {
  const std::function<QWidget*()> dialogs[] = {
      [] { return new TAnnouncementDialog({.markdown = QStringLiteral("# News\n\nA [link](https://example.com).")}); },
      [] { return new TAnnouncementDialog({.markdown = QStringLiteral("Update"), .blocking = true}); },
      [] { return new TInfoDialog(TGeneralStrings::ok, TGeneralStrings::ok); },
  };
  for (const auto& dialog : dialogs) {
    TTempDataDir dir;
    QMainWindow window;
    window.resize(800, 600);
    startMeridova(window);  // the quit key as the application installs it
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, "the active window"));
    TDialog::show(&window, dialog);
    ASSERT_TRUE(waitUntil([&] { return window.isAncestorOf(QApplication::focusWidget()); }, "the dialog's focus"));
    QWidget* focus = QApplication::focusWidget();
    const QString focused = QString::fromLatin1(focus->metaObject()->className());
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, "the window closed")) << focused.toStdString();
  }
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
