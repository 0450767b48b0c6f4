// The crash reporting of the running application: the filter every event passes before it is sent (what is
// dropped as noise or offline, the throttles of crash reports), the bug-report page a crash opens, the route
// changes recorded as breadcrumbs and the hand-over of failures nothing else handled.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

#include "core/crash_reporting/crash_reporting.h"

class TAppSettingsRepository;
class TRouter;

bool isHostLookupError(const TCrashEvent& event);
bool isSessionExpiredError(const TCrashEvent& event);
bool isKeyDownDispatchedEvent(const TCrashEvent& event);
bool isUIOverflowError(const TCrashEvent& event);

// The filter; each part reads the application when not given.
struct TCrashReportFilter {
  static constexpr int reportThrottleSeconds = 2;
  static constexpr int overflowThrottleSeconds = 86400;

  std::function<bool()> hasContainer;
  std::function<QFuture<bool>()> online;
  std::function<TAppSettingsRepository*()> settings;
  // Opens the bug-report page for a crash (not awaited).
  std::function<void(const TCrashEvent& event)> openBugReport;

  // The event to send, or none to drop it.
  QFuture<std::optional<TCrashEvent>> operator()(const TCrashEvent& event) const;

 private:
  std::optional<TCrashEvent> decide(const TCrashEvent& event) const;
};

// A picture of the application's window as PNG bytes; empty without a window.
QByteArray captureAppScreenshot();
// The bug-report page for the crash: a dialog at most 600 wide over the application on a desktop-sized window,
// else the route "/error-feedback" with the current path to return to.
void openBugReportAfterCrash(const QString& eventId, const QByteArray& screenshot);

// Configures the crash reporting of the run (before start-up): the client with the build-time address and the
// filter. A reporting installed before (a test's) is kept as it is.
void installCrashReporting();
// Records each change of the router's path as a breadcrumb of later reports.
void recordRouteBreadcrumbs(TRouter& router);
// A failure nothing handled: a fatal event.
void reportUncaughtFailure(const std::exception_ptr& error, const QString& stackTrace = {});
