// The bug-report page after a crash, for review. Usage:
//   meridova_bug_report [--theme light|dark] [--lang en|de] [--attach]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen, continues as a
// guest and then opens the bug-report page as a crash does: a dialog on a wide window, the page on a narrow one.
// --attach switches the screenshot on.
#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "astro/settings/default_theme.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/utils/async.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/crash_reporting/crash_report_setup.h"
#include "shell/main.h"
#include "uikit/widgets/switch.widget.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaBugReport"));
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("attach"), QStringLiteral("switch the screenshot on")}});
  parser.process(application);

  QTemporaryDir data;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
  const bool german = parser.value(QStringLiteral("lang")) == QLatin1String("de");
  const bool attach = parser.isSet(QStringLiteral("attach"));

  QMainWindow window;
  window.setGeometry(window.screen()->availableGeometry());
  runMeridovaApp(&window).then(&window, [&] {
    readProvider(appSettingsProvider).setLocale(TAppLocale::canonical(german ? "de" : "en"));
    continueWhileAlive(readProvider(authenticationProvider).loginAsGuest(), &window, [&] {
      QFuture<void> themed = dark ? readProvider(horoscopeThemeProvider).setCurrentTheme(defaultHoroscopeThemeDark())
                                  : readyFuture();
      continueWhileAlive(themed, &window, [&] {
        readProvider(appSettingsProvider).setLocale(TAppLocale::canonical(german ? "de" : "en"));
      });
    });
  });
  window.show();
  QTimer::singleShot(4000, &window, [&window, attach] {
    openBugReportAfterCrash(TCrashReportingClient::newEventId(), captureAppScreenshot());
    if (attach)
      QTimer::singleShot(300, &window, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* toggle = top->findChild<TSwitchControl*>(QStringLiteral("TErrorFeedbackAttachScreenshot")))
            toggle->click();
      });
  });
  return application.exec();
}
