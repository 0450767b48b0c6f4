// What the review programs that walk the whole application as a guest share: the options (--walk OUT_DIR,
// --theme light|dark, --lang en|de), the real start-up and root in a temporary data folder in a window as large
// as the screen, the walk's timed steps and numbered pictures, and the guest's first steps.
#pragma once

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "astro/settings/default_theme.h"
#include "core/locale/localization.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/main.h"
#include "uikit/design/design.h"

// A walk: each step runs its pause (in milliseconds) after the one before.
using TReviewSteps = QList<QPair<int, std::function<void()>>>;

inline void walkReview(TReviewSteps steps) {
  if (steps.isEmpty()) return;
  auto [pause, step] = steps.takeFirst();
  QTimer::singleShot(pause, [step, steps] {
    step();
    walkReview(steps);
  });
}

// The application's name must be set before: it names the temporary data folder.
class TGuestReview {
  std::unique_ptr<QTemporaryDir> m_data;  // removed last, after the window closed

 public:
  // What a picture shows: the whole screen (toasts and menus are windows of their own) or the window alone.
  enum class Picture { screen, window };

  TGuestReview(const QApplication& application, Picture picture) : m_picture(picture) {
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                       {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                       {QStringLiteral("walk"), QStringLiteral("walk through and save pictures"), QStringLiteral("dir")}});
    parser.process(application);
    m_data = std::make_unique<QTemporaryDir>();
    if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", m_data->path().toUtf8());
    out = parser.value(QStringLiteral("walk"));
    if (!out.isEmpty()) QDir().mkpath(out);
    dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
    german = parser.value(QStringLiteral("lang")) == QLatin1String("de");
    window.setGeometry(window.screen()->availableGeometry());
  }

  // Starts the application in the window; `ready` runs once it is up, in the chosen mode and language.
  void run(std::function<void()> ready) {
    runMeridovaApp(&window).then(&window, [this, ready] {
      design().setDarkMode(dark);
      applyLanguage();
      ready();
    });
  }

  void applyLanguage() const { TLocalization::setCurrent(german ? QLocale(QLocale::German) : QLocale(QLocale::English)); }

  // Saves the next numbered picture into the walk's folder.
  void shot(const QString& name) {
    QPixmap picture = window.screen()->grabWindow(0);
    if (m_picture == Picture::window) picture = picture.copy(window.frameGeometry());
    picture.save(QDir(out).filePath(QStringLiteral("%1-%2.png").arg(++m_step, 2, 10, QLatin1Char('0')).arg(name)));
  }

  // Dark, as a user gets it: the dark chart theme, which the whole application follows. The stored settings
  // come back with the mode; the language stays the one asked for.
  void useDarkChartTheme() const {
    if (!dark) return;
    readProvider(horoscopeThemeProvider).setCurrentTheme(defaultHoroscopeThemeDark()).then(qApp, [this] { applyLanguage(); });
  }

  static void continueAsGuest() { readProvider(authenticationProvider).loginAsGuest(); }

  static void addTwoHoroscopes() {
    HoroscopeNotifier& horoscopes = readProvider(horoscopeProvider);
    horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Ada"), .timeStamp = TAstroDateTime(1815, 12, 10, 13, 0),
                                                       .timezone = QStringLiteral("Europe/London"), .location = QStringLiteral("London"),
                                                       .latitude = 51.5074, .longitude = -0.1278, .lastName = QStringLiteral("Lovelace")}));
    horoscopes.addHoroscope(THoroscope(THoroscopeInit{.name = QStringLiteral("Albert"), .timeStamp = TAstroDateTime(1879, 3, 14, 11, 30),
                                                       .timezone = QStringLiteral("Europe/Berlin"), .location = QStringLiteral("Ulm"),
                                                       .latitude = 48.4011, .longitude = 9.9876, .lastName = QStringLiteral("Einstein")}));
  }

  QString out;  // the walk's folder; empty: no walk was asked for
  bool dark = false;
  bool german = false;
  QMainWindow window;

 private:
  Picture m_picture;
  int m_step = 0;
};
