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
#include <QSettings>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "core/host/window_geometry.h"
#include "core/utils/app_paths.h"
#include "platform.h"
#include "termination.h"
#include "uikit/frame.h"

namespace {

// Set once the module is loaded: where failures that escape an event handler go.
TMeridovaUncaughtFailure uncaughtFailureHandler = nullptr;

// Catches a failure that escapes an event handler and hands it to the module, so that one broken handler
// leads to a crash report and the bug-report page rather than the end of the program. Before the module is
// loaded there is nobody to tell: the failure goes on as before.
class TMeridovaApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      if (!uncaughtFailureHandler) throw;
      const std::exception_ptr error = std::current_exception();
      uncaughtFailureHandler(&error);
      return false;
    }
  }
};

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
    if (auto start = reinterpret_cast<TMeridovaStart>(module.resolve(kMeridovaStartSymbol))) {
      uncaughtFailureHandler =
          reinterpret_cast<TMeridovaUncaughtFailure>(module.resolve(kMeridovaUncaughtFailureSymbol));
      return start;
    }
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

// The window's place and size are kept in the data folder between runs.
QSettings windowSettings() {
  return QSettings(TAppPaths::supportDir() + QStringLiteral("/window.ini"), QSettings::IniFormat);
}

QRect mainWindowPlace() {
  const QVariant lastRun = windowSettings().value(QStringLiteral("mainWindow/geometry"));
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
  return placeMainWindow(lastRun.canConvert<QRect>() ? std::optional(lastRun.toRect()) : std::nullopt,
                         QRect(kMainWindowOrigin, kMainWindowSize), screens);
}

// Keeps the window's place and size when it is closed, by the user or on the system's request (not when a
// failed start hides it).
class TPlaceKeeper : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close)
      if (auto* window = qobject_cast<QWidget*>(watched); window && !window->isMaximized() && !window->isFullScreen())
        windowSettings().setValue(QStringLiteral("mainWindow/geometry"), QRect(window->pos(), placedSize(window)));
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  attachConsole();
  startCom();
  const std::vector<std::string> arguments = commandLineArgumentsUtf8(argc, argv);
  TMeridovaApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Meridova"));
  QApplication::setOrganizationName(QStringLiteral("Meridova"));

  // A link in the arguments may belong to a running Meridova: the module is asked before any window shows.
  TMeridovaStart start = nullptr;
  if (std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) { return !argument.empty(); })) {
    QString reason;
    start = loadMeridovaStart(reason);
    if (!start) {
      reportStartFailure(reason);
      endCom();
      return 1;
    }
    if (start(nullptr, &sinceStart)) {
      endCom();
      return 0;
    }
  }

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Meridova"));
  placeWindow(&window, mainWindowPlace());
  followSystemTheme(&window);
  window.show();
  TPlaceKeeper placeKeeper;
  window.installEventFilter(&placeKeeper);
  closeOnTerminationSignals(&window);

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
  const int code = application.exec();
  endCom();
  return code;
}
