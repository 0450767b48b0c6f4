// The Meridova program: creates the main window, starts the application module and shows its root.
#include "main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>
#include <cstdio>

#include "features/app/data/app_link/app_link.service.h"
#include "features/app/domain/general_error.strings.h"
#include "utils/error_text.h"
#include "utils/frame.h"

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Meridova"));
  QApplication::setOrganizationName(QStringLiteral("Meridova"));

  // A link opened while Meridova runs goes to the running program, which shows it.
  if (const std::optional<QString> link = TLocalAppLinkService::linkFromArguments(QCoreApplication::arguments()))
    if (TLocalAppLinkService::handOver(*link)) return 0;

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Meridova"));
  // A screen smaller than the usual first size gets a window that fits it.
  window.resize(QSize(1280, 800).boundedTo(window.screen()->availableGeometry().size()));

  // The start-up benchmark asks for the time to the first drawn frame (the window), then for the time until
  // the root has been drawn and the start-up has finished, then for the end.
  const bool report = qEnvironmentVariableIsSet("MERIDOVA_REPORT_FIRST_FRAME");
  if (report) {
    postFrame([&sinceStart] {
      std::printf("first-frame-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
      std::fflush(stdout);
    });
  }
  runMeridovaApp(&window)
      .then(&window,
            [&sinceStart, report] {
              if (!report) return;
              std::printf("started-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
              std::fflush(stdout);
              QCoreApplication::exit(0);
            })
      .onFailed(&window, [] {
        const std::exception_ptr error = std::current_exception();
        const QString text = TTranslatable(TGeneralErrorStrings::startup_failed).tr() + QLatin1Char('\n') + errorText(error);
        QTextStream(stderr) << text << Qt::endl;
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
          QMessageBox::critical(nullptr, QStringLiteral("Meridova"), text);
        QCoreApplication::exit(1);
      });
  return application.exec();
}
