// The Meridova program: shows the main window, and once it has been drawn loads the application module and
// starts it there. It links only Qt Widgets, so the first frame waits for none of the module's libraries.
#include "shell/main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>
#include <cstdio>

#include "uikit/frame.h"

namespace {

// The module sits where the build puts it next to the program; the loader's own search comes last. Null, with
// the reason in `reason`, when it cannot be loaded or has no entry point.
TMeridovaStart loadMeridovaStart(QString& reason) {
  const QString fileName = QStringLiteral(MERIDOVA_APP_LIBRARY_FILE);
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QStringList candidates{programDir.filePath(QStringLiteral(MERIDOVA_APP_LIBRARY_RELATIVE_DIR "/") + fileName),
                               programDir.filePath(fileName), fileName};
  for (const QString& candidate : candidates) {
    if (candidate != fileName && !QFileInfo::exists(candidate)) continue;
    QLibrary module(candidate);
    if (!module.load()) {
      reason = module.errorString();
      continue;
    }
    if (auto start = reinterpret_cast<TMeridovaStart>(module.resolve(kMeridovaStartSymbol))) return start;
    reason = module.errorString();
  }
  return nullptr;
}

// Told on stderr, and in a message box unless offscreen.
void reportStartFailure(const QString& reason) {
  const QString text =
      QStringLiteral("Meridova could not start.\nThe application module could not be loaded: %1").arg(reason);
  QTextStream(stderr) << text << Qt::endl;
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    QMessageBox::critical(nullptr, QStringLiteral("Meridova"), text);
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Meridova"));
  QApplication::setOrganizationName(QStringLiteral("Meridova"));

  // A link in the arguments may belong to a running Meridova: the module is asked before any window shows.
  TMeridovaStart start = nullptr;
  if (QCoreApplication::arguments().size() > 1) {
    QString reason;
    start = loadMeridovaStart(reason);
    if (!start) {
      reportStartFailure(reason);
      return 1;
    }
    if (start(nullptr, &sinceStart)) return 0;
  }

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Meridova"));
  // A screen smaller than the usual first size gets a window that fits it.
  window.resize(QSize(1280, 800).boundedTo(window.screen()->availableGeometry().size()));
  window.show();

  // The start-up benchmark asks for the time to the first drawn frame (the window); the module reports the rest.
  postFrame([&sinceStart, &window, start]() mutable {
    if (qEnvironmentVariableIsSet("MERIDOVA_REPORT_FIRST_FRAME")) {
      std::printf("first-frame-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
      std::fflush(stdout);
    }
    QString reason;
    if (!start) start = loadMeridovaStart(reason);
    if (!start) {
      // No half-working window: it goes before the failure is told.
      window.hide();
      reportStartFailure(reason);
      QCoreApplication::exit(1);
      return;
    }
    start(&window, &sinceStart);
  });
  return application.exec();
}
