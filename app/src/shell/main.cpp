#include "shell/main.h"
#include "shell/local_services.h"

#include "data/http/http.data_source.h"
#include "features/chart/ui/chart_shell.view.h"
#include "features/chat/chat.h"
#include "uikit/image/image.repository.h"
#include "core/message/message.repository.h"
#include "astro/chart/object.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "astro/astro_providers.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "uikit/uikit_providers.h"
#include "uikit/design/design.h"
#include "uikit/design/fonts.h"
#include "features/authentication/ui/widgets/authentication_scaffold.widget.h"
#include "core/locale/general.strings.h"
#include "core/utils/app_paths.h"
#include "core/utils/async.h"
#include "data/connection/connection.h"
#include "core/utils/error_text.h"
#include "uikit/frame.h"
#include "core/utils/license_registry.h"
#include "core/utils/logger.h"
#include "core/utils/stack_trace.h"
#include "core/utils/package_info.h"
#include "astro/sweph/ephemeris.h"
#include "astro/sweph/sweph.h"
#include "astro/timezone/timezone.h"
#include "shell/ui/meridova_app.widget.h"
#include "core/crash_reporting/crash_reporting.h"
#include "shell/crash_reporting/crash_report_setup.h"
#include "shell/native_plugins/native_plugins.h"
#include "core/errors/general_error.strings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// The services start-up builds, handed from step to step until the container takes them.
struct TStartupServices {
  std::shared_ptr<TLogger> logger;
  std::shared_ptr<TPackageInfo> packageInfo;
  std::shared_ptr<TDesign> design;
  TLocalServices local;
  std::shared_ptr<THttpDataSource> http;
  std::shared_ptr<TImageRepository> images;
  std::shared_ptr<TEphemeris> ephemeris;
};

// For the start-up benchmark: a key press posted to the window once its first screen has been drawn. When it is
// delivered, the application answers input and "input-ms" is printed; the event loop ends once start-up has
// finished too.
class TStartupInputProbe : public QObject {
 public:
  TStartupInputProbe(QElapsedTimer since, QObject* parent) : QObject(parent), m_since(since) {}
  void post(QWidget* window) {
    qApp->installEventFilter(this);
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
  }
  void startupFinished() {
    m_finished = true;
    endWhenDone();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F35) return false;
    qApp->removeEventFilter(this);
    std::printf("input-ms %lld\n", static_cast<long long>(m_since.elapsed()));
    std::fflush(stdout);
    m_answered = true;
    endWhenDone();
    return true;
  }

 private:
  void endWhenDone() {
    if (m_answered && m_finished) QCoreApplication::exit(0);
  }
  QElapsedTimer m_since;
  bool m_answered = false;
  bool m_finished = false;
};

// The astrological objects, then the built-in configuration and themes, built on a worker from the start
// (runMeridovaApp): the services' last step waits for the objects, the configuration and theme holders (read
// after the first screen) for the built-ins. Nothing else reads an object before the services' last step.
struct TObjectsBuilding {
  QFuture<void> objects;
  QFuture<void> builtIns;
};
std::optional<TObjectsBuilding> objectsBuilding;

void startBuildingObjects() {
  if (objectsBuilding) return;
  auto objects = std::make_shared<QPromise<void>>();
  objects->start();
  QFuture<void> objectsBuilt = objects->future();
  QFuture<void> builtIns = QtConcurrent::run([objects] {
    try {
      TObject::ensureObjectsInitialized();
    } catch (...) {
      objects->setException(std::current_exception());
      objects->finish();
      throw;
    }
    objects->finish();
    defaultHoroscopeConfiguration();
    defaultHoroscopeThemeLight();
    defaultHoroscopeThemeDark();
  });
  objectsBuilding = TObjectsBuilding{objectsBuilt, builtIns};
}

// The ephemeris files are copied into the data folder (once per installation, about 2 MB written and synced)
// from the start (runMeridovaApp), on a thread of their own: the copy mostly waits for the disk, and the shared
// pool's threads (two on two cores) build the fonts and the objects meanwhile. The services' ephemeris step
// waits for it; the application's end too, before the paths it reads go.
std::optional<QFuture<void>> ephemerisSetUp;

QThreadPool& ephemerisSetUpThread() {
  static QThreadPool pool;
  return pool;
}

void awaitEphemerisSetUp() {
  if (ephemerisSetUp) ephemerisSetUp->waitForFinished();
}

void startSettingUpEphemeris() {
  if (ephemerisSetUp) return;
  // A later start finds them there: the services' step only looks, and no thread is needed.
  const QString directory = ephemerisDirectory();
  if (std::all_of(ephemerisAssetKeys.begin(), ephemerisAssetKeys.end(), [&directory](const QString& key) {
        return QFileInfo::exists(directory + QLatin1Char('/') + QFileInfo(key).fileName());
      }))
    return;
  ephemerisSetUpThread().setMaxThreadCount(1);
  ephemerisSetUp = QtConcurrent::run(&ephemerisSetUpThread(), [] {
    try {
      TEphemeris().initialize().waitForFinished();
    } catch (...) {
      // The services' ephemeris step tries once more and fails the start with the reason.
    }
  });
  qAddPostRoutine(awaitEphemerisSetUp);
}

// Once the thread's copy is done, the set-up answers at once; after a failed copy it is tried once more here
// and fails the start with its reason.
QFuture<void> setUpEphemeris(const std::shared_ptr<TEphemeris>& ephemeris) {
  if (!ephemerisSetUp) return ephemeris->initialize();
  return finishedOnUiThread(*ephemerisSetUp)
      .then(QCoreApplication::instance(), [ephemeris] { return ephemeris->initialize(); })
      .unwrap();
}

QFuture<void> objectsBuilt() { return objectsBuilding ? finishedOnUiThread(objectsBuilding->objects) : readyFuture(); }

// The current configuration and theme hold for the whole run, from the one stored as current on; the first
// screen needs neither, so they are read once it has been drawn (a screen that asks earlier makes them then).
QFuture<void> readCurrentSettings() {
  QFuture<void> builtIns = objectsBuilding ? finishedOnUiThread(objectsBuilding->builtIns) : readyFuture();
  return builtIns.then(QCoreApplication::instance(), [] {
    readProvider(horoscopeConfigurationProvider);
    readProvider(horoscopeThemeProvider);
  });
}

}  // namespace

QFuture<bool> isFirebaseTestLab() {
  // Asked once; the crash-report filter reads the cached answer later without waiting. Windows has no
  // test lab, and neither has any other desktop platform.
  static std::optional<bool> cached;
  if (!cached) cached = false;
  return readyFuture(*cached);
}

QFuture<void> initialize() {
  return startServices().then(QCoreApplication::instance(), [] { return openLocalDatabase(); }).unwrap();
}

QFuture<void> startServices() {
  // Each step runs after the one before has finished; a failure of any step but the guarded one ends the
  // start-up with that failure.
  auto s = std::make_shared<TStartupServices>();
  QObject* ui = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(ui)) return failedFuture<void>(std::runtime_error("No UI application exists"));
  return isFirebaseTestLab()
      .then(ui,
            [s](bool) {
              // Desktop windows have no system bars to draw behind, so edge-to-edge asks nothing of the platform.
              s->logger = std::make_shared<TLogger>();
              setGlobalLogger(s->logger);
              s->packageInfo = std::make_shared<TPackageInfo>();
              return s->packageInfo->initialize();
            })
      .unwrap()
      .then(ui,
            [s] {
              QFuture<void> preferencesReady = s->local.openPreferences();
              s->local.connection = std::make_shared<TConnection>();
              return preferencesReady;
            })
      .unwrap()
      .then(ui, [s] { return s->local.openSecureStorage(); })
      .unwrap()
      .then(ui, [s] { return s->local.startBackendClient(); })
      .unwrap()
      .then(ui,
            [s, ui] {
              s->local.buildEncryption();
              // Guarded: without network or keyring the start goes on.
              return onFailureWhileAlive(guarded<void>([s] { return s->local.userKeys->ensureKeyringLoaded(); }), ui, [] {
                logger().data().w(QStringLiteral("Keyring prefetch on startup: ") + errorText(std::current_exception()));
              });
            })
      .unwrap()
      .then(ui,
            [s] {
              // Time zones before the local database opens; the HTTP data source is built meanwhile.
              QFuture<void> timeZonesReady = initializeTimeZones();
              s->http = std::make_shared<THttpDataSource>();
              return timeZonesReady;
            })
      .unwrap()
      .then(ui,
            [s] {
              s->local.messages = std::make_shared<TMessageRepository>();
              // Opened after the first screen (openLocalDatabase); what is asked of it meanwhile waits.
              s->local.buildDatabase();
              s->local.powerSync->holdUntilInitialized();
              // The fonts have been loading on a worker since the start.
              s->design = std::make_shared<TDesign>();
              setGlobalDesign(s->design);
              return s->design->initialize();
            })
      .unwrap()
      .then(ui,
            [s] {
              // The canvas images are decoded once the application root has been drawn (runMeridovaApp).
              s->images = std::make_shared<TImageRepository>();
              s->ephemeris = std::make_shared<TEphemeris>();
              return setUpEphemeris(s->ephemeris);
            })
      .unwrap()
      .then(ui, [] { return objectsBuilt(); })
      .unwrap()
      .then(ui, [s, ui] {
        // After the ephemeris, before the container: nothing here reads an astrological object before this (the
        // start builds them on a worker and waits for them above).
        TObject::ensureObjectsInitialized();
        std::vector<TProviderOverride> overrides = s->local.overrides();
        overrides.insert(overrides.end(), {
                                              loggerProvider.overrideWith(s->logger),
                                              packageInfoProvider.overrideWith(s->packageInfo),
                                              designProvider.overrideWith(s->design),
                                              httpDataSourceProvider.overrideWith(s->http),
                                              imageRepositoryProvider.overrideWith(s->images),
                                              ephemerisProvider.overrideWith(s->ephemeris),
                                          });
        setGlobalContainer(std::make_unique<TServiceContainer>(overrides));
      });
}

QFuture<void> openLocalDatabase() {
  QObject* ui = QCoreApplication::instance();
  return readProvider(powerSyncDataSourceProvider)
      .initialize()
      .then(ui,
            [ui] {
              // Guarded: a failed check of the account's data does not stop the start.
              return onFailureWhileAlive(guarded<void>([] { return readProvider(userEncryptionHealthServiceProvider).runStartupSanityCheck(); }), ui, [] {
                logger().data().w(QStringLiteral("Encryption health check on startup: ") + errorText(std::current_exception()));
              });
            })
      .unwrap()
      .then(ui, [] {
        registerLicenses();
        logger().app().i(QStringLiteral("Start-up finished"));
      });
}

void registerLicenses() {
  TLicenseRegistry::addLicense([](const TLicenseSink& sink) {
    const std::pair<const char*, const char*> fonts[] = {
        {"Montserrat", "assets/fonts/Montserrat/OFL.txt"},
        {"Playfair Display", "assets/fonts/Playfair_Display/OFL.txt"},
        {"Noto Emoji", "assets/fonts/Noto_Emoji/OFL.txt"},
    };
    for (const auto& [package, key] : fonts) {
      QFile file(TAppPaths::assetFile(QString::fromLatin1(key)));
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("Unable to load asset: ") + key);
      sink({{QString::fromLatin1(package)}, QString::fromUtf8(file.readAll())});
    }
  });
}

QWidget* buildRootWidget(QWidget* parent) {
  // The side panel's pages show the chart feature's and the assistant's screens.
  registerChartScreens();
  registerChatScreens();
  return new TMeridovaApp(parent);
}

namespace {

// The quit key on every window of the program. Qt's modal windows (the file and print dialogs) shadow the
// shortcuts of the windows they block, an application-wide one too, so the key is taken from the key presses
// themselves, before any widget sees them.
class TQuitKey : public QObject {
 public:
  explicit TQuitKey(QWidget* window) : QObject(window), m_window(window) {
    m_keys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (m_keys.isEmpty()) m_keys << QKeySequence(Qt::CTRL | Qt::Key_Q);
    qApp->installEventFilter(this);
  }
  ~TQuitKey() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    const QKeySequence pressed(key->keyCombination());
    const auto matches = [&](const QKeySequence& k) { return k.matches(pressed) == QKeySequence::ExactMatch; };
    if (std::none_of(m_keys.begin(), m_keys.end(), matches)) return false;
    quit();
    return true;
  }

 private:
  void quit() {
    // A modal dialog answers as cancelled first, so that nothing stays open behind the window. One that will
    // not close keeps the window open, as its close button would.
    for (int depth = 0; depth < 16; ++depth) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == m_window) break;
      modal->close();
      if (modal->isVisible()) return;
    }
    if (m_window) m_window->close();
  }

  QPointer<QWidget> m_window;
  QList<QKeySequence> m_keys;
};

}  // namespace

void installQuitShortcut(QWidget* window) { new TQuitKey(window); }

QFuture<void> runMeridovaApp(QWidget* window, std::function<void()> firstScreenDrawn) {
  // Crash reporting first, so that it sees a failing start-up too.
  installCrashReporting();
  // The fonts load on a worker while the services start; the design waits for them. The astrological objects
  // are built, the ephemeris files copied and the sign-in page's logo decoded on others meanwhile.
  TFonts::startLoading();
  startBuildingObjects();
  startSettingUpEphemeris();
  TAppLogo::startLoading();
  QPointer<QWidget> target(window);
  // The window shows at once, and start-up begins once it has been drawn: its first frame needs nothing of
  // the start-up. A window already shown (by the host, which waits for its first frame) asks for no other.
  auto drawn = std::make_shared<QPromise<void>>();
  drawn->start();
  if (target && !target->isVisible()) {
    target->show();
    postFrame([drawn] { drawn->finish(); });
  } else {
    drawn->finish();
  }
  return onFailureWhileAlive(
      drawn->future()
      .then(window, [] { return startServices(); })
      .unwrap()
      .then(window,
            [target, firstScreenDrawn] {
              if (!target) return;
              auto* main = qobject_cast<QMainWindow*>(target.data());
              QWidget* root = buildRootWidget(target);
              if (main)
                main->setCentralWidget(root);
              else
                target->layout()->addWidget(root);
              installQuitShortcut(target);
              // The updater exists once the services do.
              registerNativePlugins(nativePlugins(), {.window = target, .updater = &readProvider(desktopAutoUpdaterProvider).plugin()});
              target->show();
              if (firstScreenDrawn) postFrame(firstScreenDrawn);
            })
      .then(window,
            [target] {
              // After the root's first frame: the local database opens on its thread, the current configuration
              // and theme are read, and once the database is open the chart canvas images decode on workers (not
              // side by side with the opening: on two cores that would slow the window's answers). A failure of
              // any of these still ends the start-up, after all of them.
              auto done = std::make_shared<QPromise<void>>();
              done->start();
              const auto rest = [done] {
                QObject* ui = QCoreApplication::instance();
                auto left = std::make_shared<int>(3);
                auto failure = std::make_shared<std::exception_ptr>();
                const auto settleOne = [done, left, failure](QFuture<void> part) {
                  if (const std::exception_ptr error = errorOf(part); error && !*failure) *failure = error;
                  if (--*left > 0) return;
                  if (*failure) done->setException(*failure);
                  done->finish();
                };
                // The program may end before these do (closed during its start): then nothing more runs.
                continueWhileAlive(guarded<void>([] { return openLocalDatabase(); }), ui, [settleOne, ui](QFuture<void> opened) {
                  settleOne(opened);
                  continueWhileAlive(guarded<void>([] { return readProvider(imageRepositoryProvider).preloadCanvasImages(); }), ui, settleOne);
                });
                continueWhileAlive(guarded<void>([] { return readCurrentSettings(); }), ui, settleOne);
              };
              if (target && target->isVisible()) postFrame(rest);
              else rest();
              return done->future();
            })
      .unwrap(),
      window, [target] {
        // Start-up is over: no half-started window stays; tell why, keep the report, and hand the failure on
        // to the host.
        const std::exception_ptr error = std::current_exception();
        if (target) {
          if (auto* main = qobject_cast<QMainWindow*>(target.data())) delete main->takeCentralWidget();
          else if (auto* root = target->findChild<TMeridovaApp*>(QString(), Qt::FindDirectChildrenOnly)) delete root;
          target->hide();
        }
        const QString text = errorText(error);
        logAppErrorSafe(QStringLiteral("Start-up failed: ") + text);
        crashReporting().captureException(error, {});
        std::rethrow_exception(error);
      });
}

void meridovaUncaughtFailure(const std::exception_ptr* error) {
  if (!error || !*error) return;
  try {
    reportUncaughtFailure(*error, TStackTrace::capture(1).toString());
  } catch (...) {
    // Reporting must not end the program it reports on.
  }
}

bool meridovaStart(QWidget* window, const QElapsedTimer* sinceStart) {
  // Once more with the window, which then parents the plug-ins' dialogs.
  registerNativePlugins(nativePlugins(), {.window = window});
  // A link opened while Meridova runs goes to the running program, which shows it.
  if (!window) {
    const auto links = nativePlugins().plugin<TLinksPlugin>();
    const std::optional<QString> link = links->initialLink(QCoreApplication::arguments());
    return link && links->handOver(*link);
  }
  // The start-up benchmark asks for the time until the root has been drawn and the start-up has finished, and
  // until the window answers input, then for the end.
  const bool report = qEnvironmentVariableIsSet("MERIDOVA_REPORT_FIRST_FRAME");
  QElapsedTimer since;
  if (sinceStart) since = *sinceStart;
  else since.start();
  auto* probe = report ? new TStartupInputProbe(since, window) : nullptr;
  const QPointer<QWidget> target(window);
  std::function<void()> firstScreenDrawn;
  if (probe)
    firstScreenDrawn = [probe, target] {
      if (target) probe->post(target);
    };
  // The window may go before the start-up ends (a test's window, a quick quit): nothing is left to tell then.
  onFailureWhileAlive(continueWhileAlive(runMeridovaApp(window, firstScreenDrawn), window,
                                         [since, probe] {
                                           if (!probe) return;
                                           std::printf("started-ms %lld\n", static_cast<long long>(since.elapsed()));
                                           std::fflush(stdout);
                                           probe->startupFinished();
                                         }),
                      window, [] {
        const std::exception_ptr error = std::current_exception();
        const QString text = TTranslatable(TGeneralErrorStrings::startup_failed).tr() + QLatin1Char('\n') + errorText(error);
        QTextStream(stderr) << text << Qt::endl;
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
          QMessageBox::critical(nullptr, QStringLiteral("Meridova"), text);
        QCoreApplication::exit(1);
      });
  return false;
}
