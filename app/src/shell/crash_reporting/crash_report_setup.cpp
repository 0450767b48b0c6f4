/*
 * Decides which crash events are sent and opens the bug-report page for fatal ones. An event
 * enters through operator(), is dropped when offline, and otherwise goes to decide, which removes
 * noise and applies two throttles whose dates live in the app settings. A fatal event that passes
 * and is not a layout overflow also opens the page, as a dialog or as a route.
 * installCrashReporting puts the filter in place, while recordRouteBreadcrumbs and
 * reportUncaughtFailure feed the installed reporting.
 */
#include "shell/crash_reporting/crash_report_setup.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <initializer_list>

#include "core/app_settings/app_settings.repository.h"
#include "core/providers/core_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/connection/connection.h"
#include "data/data_providers.h"
#include "shell/domain/router/router.h"
#include "shell/ui/error_feedback.page.h"
#include "shell/ui/meridova_app.widget.h"
#include "uikit/image/window_screenshot.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/dialog.widget.h"

namespace {

constexpr int kBugReportDialogWidth = 600;

// The event text is lower-cased but the parts are not, so a part containing a capital letter would
// never match.
bool crashErrorContainsAny(const TCrashEvent& event, std::initializer_list<QLatin1String> parts) {
  const QString text = event.errorTextLowercased();
  for (const QLatin1String part : parts)
    if (text.contains(part)) return true;
  return false;
}

bool crashErrorContainsAll(const TCrashEvent& event, std::initializer_list<QLatin1String> parts) {
  const QString text = event.errorTextLowercased();
  for (const QLatin1String part : parts)
    if (!text.contains(part)) return false;
  return true;
}

// Absent means never; a clock that lies ahead counts as recent.
bool crashClockAllows(const std::optional<QDateTime>& last, int seconds) {
  // With a limit of 2 seconds and a last report at 12:00:00, a crash at 12:00:01 compares 12:00:00
  // with 11:59:59 and is held back, while one at 12:00:03 passes. Exactly 2 seconds is still too
  // early.
  return !last || *last < QDateTime::currentDateTime().addSecs(-seconds);
}

// The application root the pages and dialogs open over.
QWidget* crashRootContext() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // The application widget may itself be the top-level window or sit inside one. findChild does
    // not test the widget it is called on, so both checks are needed.
    if (auto* root = qobject_cast<TMeridovaApp*>(top)) return root;
    if (auto* root = top->findChild<TMeridovaApp*>()) return root;
  }
  return nullptr;
}

}  // namespace

bool isHostLookupError(const TCrashEvent& event) { return crashErrorContainsAny(event, {QLatin1String("host lookup")}); }
bool isSessionExpiredError(const TCrashEvent& event) { return crashErrorContainsAny(event, {QLatin1String("expired")}); }
bool isKeyDownDispatchedEvent(const TCrashEvent& event) {
  return crashErrorContainsAny(event, {QLatin1String("a keydownevent is dispatched")}) ||
         crashErrorContainsAll(event, {QLatin1String("keydownevent"), QLatin1String("dispatched")});
}
bool isUIOverflowError(const TCrashEvent& event) { return crashErrorContainsAny(event, {QLatin1String("overflow")}); }

QFuture<std::optional<TCrashEvent>> TCrashReportFilter::operator()(const TCrashEvent& event) const {
  // Very early in start-up nothing below exists yet.
  if (!(hasContainer ? hasContainer() : hasGlobalContainer())) return readyFuture(std::optional<TCrashEvent>(event));
  QFuture<bool> reachable = online ? online() : readProvider(connectionProvider).hasInternetAccess();
  // The answer may arrive after this filter object is gone, so the continuation works on a copy.
  const TCrashReportFilter filter = *this;
  // Naming the application object as context runs the continuation in its thread. decide may open
  // widgets and take a screenshot, which Qt allows only in the GUI thread.
  return reachable.then(QCoreApplication::instance(), [filter, event](bool isOnline) -> std::optional<TCrashEvent> {
    if (!isOnline) {
      logger().app().d(QStringLiteral("Sentry beforeSend: offline, event dropped"));
      return std::nullopt;
    }
    return filter.decide(event);
  });
}

std::optional<TCrashEvent> TCrashReportFilter::decide(const TCrashEvent& event) const {
  logger().app().d(QStringLiteral("Sentry beforeSend: ") + event.level + QLatin1Char(' ') + event.type);
  // Noise is removed before the throttles, so a dropped event of this kind never uses up the time
  // slot of a real crash.
  if (isKeyDownDispatchedEvent(event) || isSessionExpiredError(event) || isHostLookupError(event)) return std::nullopt;
  // Events that are not fatal are sent without a throttle and without opening a page.
  if (!event.isFatal()) return event;

  // The settings function, when given, must return a non-null pointer because it is dereferenced
  // directly.
  TAppSettingsRepository& prefs = settings ? *settings() : readProvider(appSettingsRepositoryProvider);
  if (!crashClockAllows(prefs.getLastSentryReportDate(), reportThrottleSeconds)) return std::nullopt;
  // Written before any page opens, so a second crash right after is held back.
  prefs.setLastSentryReportDate(QDateTime::currentDateTime());

  // An overflow has to pass the daily limit as well. It has already renewed the general date
  // above, even if it is dropped here, and it never opens the bug-report page.
  if (isUIOverflowError(event)) {
    if (!crashClockAllows(prefs.getLastUIOverflowSentryReportDate(), overflowThrottleSeconds)) return std::nullopt;
    prefs.setLastUIOverflowSentryReportDate(QDateTime::currentDateTime());
    logger().app().d(QStringLiteral("Sentry beforeSend: layout overflow reported"));
    return event;
  }
  // The screenshot is taken before the page opens, so it shows the window without the report page
  // on top.
  if (openBugReport) openBugReport(event);
  else openBugReportAfterCrash(event.id, captureAppScreenshot());
  return event;
}

QByteArray captureAppScreenshot() {
  QWidget* root = crashRootContext();
  return windowScreenshotPng(root ? root : QApplication::activeWindow());
}

void openBugReportAfterCrash(const QString& eventId, const QByteArray& screenshot) {
  try {
    QWidget* context = crashRootContext();
    if (context && hasGlobalContainer() && readProvider(screenProvider).state().isDesktop) {
      // The values are captured by copy because the dialog builds its page through this function.
      // QWIDGETSIZE_MAX leaves the height unlimited.
      TDialog::show(
          context, [eventId, screenshot] { return new TErrorFeedbackPage({eventId, screenshot, QString()}); },
          QSize(kBugReportDialogWidth, QWIDGETSIZE_MAX));
      return;
    }
  } catch (...) {
    // The route below serves as well.
  }
  // Control also arrives here after an exception above, so the container is checked again before
  // the router is read.
  if (!hasGlobalContainer()) return;
  TRouter& router = readProvider(routerProvider);
  if (!router.isInitialized()) return;
  router.pushOrReplace(TErrorFeedbackRoute{eventId, screenshot, router.currentRoutePath()});
}

void installCrashReporting() {
  if (isCrashReportingInstalled()) return;
  auto client = std::make_shared<TCrashReportingClient>();
  // The filter is set before the client is installed, so no event can reach the installed client
  // unfiltered.
  client->setBeforeSend(TCrashReportFilter{});
  setCrashReporting(client);
}

void recordRouteBreadcrumbs(TRouter& router) {
  // The last path is shared between calls of the handler, which compares against it and then
  // replaces it. It starts empty when the router is not initialized yet.
  auto previous = std::make_shared<QString>(router.isInitialized() ? router.currentRoutePath() : QString());
  QPointer<TRouter> source(&router);
  QObject::connect(&router, &TRouter::changed, &router, [source, previous] {
    if (!source) return;
    // Paths only: queries may carry what the user typed.
    const QString to = source->currentRoutePath();
    // The signal can arrive without a new path, and such a change leaves no breadcrumb.
    if (to == *previous) return;
    crashReporting().addBreadcrumb({QDateTime::currentDateTime(), QStringLiteral("navigation"), QString(),
                                    QJsonObject{{QStringLiteral("from"), *previous}, {QStringLiteral("to"), to}}});
    *previous = to;
  });
}

void reportUncaughtFailure(const std::exception_ptr& error, const QString& stackTrace) {
  // Logging comes first, so the failure is logged even when the filter later drops the event.
  logAppErrorSafe(QStringLiteral("Uncaught error: ") + errorText(error), stackTrace);
  crashReporting().captureFatal(error, stackTrace);
}
