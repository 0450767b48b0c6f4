// The crash reporting of the running application: the filter and its throttles, the bug-report page a crash
// opens (route on narrow windows, dialog on wide ones), the page's sending, and what is recorded on the way.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "core/app_settings/app_settings.repository.h"
#include "core/message/message.repository.h"
#include "core/providers/core_providers.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/utils/async.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "shell/crash_reporting/crash_report_setup.h"
#include "shell/guest_shell.h"
#include "shell/ui/error_feedback.page.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

TCrashEvent crashEvent(const char* level, const char* message) {
  return {TCrashReportingClient::newEventId(), QDateTime::currentDateTime(), level, "std::runtime_error", message, {}, {}};
}

// Each run with its own client, put back afterwards.
// The application's own router serves a guest, as after "Continue as guest".
void signInAsGuest() {
  await(readProvider(authenticationProvider).loginAsGuest());
  spin(50);
}

struct TInstalledClient {
  TInstalledClient() { setCrashReporting(client); }
  ~TInstalledClient() { setCrashReporting(nullptr); }
  std::shared_ptr<TCrashReportingClient> client = std::make_shared<TCrashReportingClient>(QString());
};

TEST(CrashReportFilter, DropsNoiseAndOfflineEventsAndThrottlesCrashes) {
  TGuestShell guest;
  TAppSettingsRepository& prefs = readProvider(appSettingsRepositoryProvider);
  TSharedPrefsDataSource& stored = readProvider(sharedPrefsDataSourceProvider);
  const QDateTime now = QDateTime::currentDateTime();
  struct Case {
    const char* name;
    const char* level;
    const char* message;
    bool online;
    std::optional<QDateTime> lastReport, lastOverflow;
    bool sent, page;
  };
  const Case cases[] = {
      {"offline crash", "fatal", "boom", false, {}, {}, false, false},
      {"expired anywhere", "error", "Flow state expired", true, {}, {}, false, false},
      {"host lookup", "fatal", "Failed host lookup: 'api.example'", true, {}, {}, false, false},
      {"key-down noise", "fatal", "A KeyDownEvent is dispatched, but the state shows", true, {}, {}, false, false},
      {"key-down words apart", "error", "KeyDownEvent was dispatched twice", true, {}, {}, false, false},
      {"below fatal is never throttled", "error", "boom", true, now, {}, true, false},
      {"first crash", "fatal", "boom", true, {}, {}, true, true},
      {"crash 1 s after another", "fatal", "boom", true, now.addSecs(-1), {}, false, false},
      {"crash 3 s after another", "fatal", "boom", true, now.addSecs(-3), {}, true, true},
      {"first overflow", "fatal", "A RenderFlex overflowed by 12 pixels", true, {}, {}, true, false},
      {"overflow within the day", "fatal", "bottomOverflowed", true, {}, now.addSecs(-3600), false, false},
      {"overflow a day later", "fatal", "bottomOverflowed", true, {}, now.addDays(-2), true, false},
      {"overflow right after a crash", "fatal", "bottomOverflowed", true, now.addSecs(-1), {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    waitFor(stored.remove("lastSentryReportDate"));
    waitFor(stored.remove("lastUIOverflowSentryReportDate"));
    if (c.lastReport) waitFor(prefs.setLastSentryReportDate(*c.lastReport));
    if (c.lastOverflow) waitFor(prefs.setLastUIOverflowSentryReportDate(*c.lastOverflow));
    QStringList pages;
    const TCrashReportFilter filter{.online = [&c] { return readyFuture(c.online); },
                                    .openBugReport = [&pages](const TCrashEvent& e) { pages << e.id; }};
    const TCrashEvent event = crashEvent(c.level, c.message);
    const std::optional<TCrashEvent> decided = waitFor(filter(event)).result();
    EXPECT_EQ(decided.has_value(), c.sent);
    if (decided) EXPECT_EQ(decided->id, event.id);
    EXPECT_EQ(pages.size(), c.page ? 1 : 0);
    const bool fatalSent = c.sent && QLatin1String(c.level) == QLatin1String("fatal");
    if (fatalSent) EXPECT_GT(*prefs.getLastSentryReportDate(), now.addSecs(-1));
    const bool overflowSent = fatalSent && !c.page;
    if (overflowSent) EXPECT_GT(*prefs.getLastUIOverflowSentryReportDate(), now.addSecs(-1));
  }

  // Two crashes in a row: the clock is written before the first one's page opens.
  waitFor(stored.remove("lastSentryReportDate"));
  int pages = 0;
  const TCrashReportFilter filter{.online = [] { return readyFuture(true); },
                                  .openBugReport = [&pages](const TCrashEvent&) { ++pages; }};
  auto first = filter(crashEvent("fatal", "one"));
  auto second = filter(crashEvent("fatal", "two"));
  EXPECT_TRUE(waitFor(first).result().has_value());
  EXPECT_FALSE(waitFor(second).result().has_value());
  EXPECT_EQ(pages, 1);
}

TEST(CrashReportFilter, BeforeTheContainerExistsSendsEverythingUnchanged) {
  bool asked = false;
  const TCrashReportFilter filter{.hasContainer = [] { return false; },
                                  .online = [&asked] { asked = true; return readyFuture(false); }};
  const TCrashEvent event = crashEvent("fatal", "token expired");
  const auto decided = waitFor(filter(event)).result();
  ASSERT_TRUE(decided.has_value());
  EXPECT_EQ(decided->message, event.message);
  EXPECT_FALSE(asked);
}

TEST(CrashReporting, ACrashOpensTheBugReportAsARouteWhenNarrowAndAsADialogWhenWide) {
  TGuestShell guest;
  signInAsGuest();
  TRouter& router = readProvider(routerProvider);
  auto& screen = readProvider(screenProvider);
  router.go("/settings");
  spin(20);
  const QString before = router.currentRoutePath();
  const QByteArray png = captureAppScreenshot();
  EXPECT_TRUE(png.startsWith("\x89PNG"));

  screen.setConstraints({420, 800});
  openBugReportAfterCrash("event-1", png);
  spin(20);
  EXPECT_EQ(router.currentRouteName(), "error_feedback");
  const auto* route = router.current()->arguments.as<TErrorFeedbackRoute>();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->associatedEventId, "event-1");
  EXPECT_EQ(route->returnLocation, before);
  EXPECT_EQ(route->screenshot, png);
  // A second crash replaces the page instead of stacking another.
  const qsizetype depth = router.rootStack().size();
  openBugReportAfterCrash("event-2", png);
  spin(20);
  EXPECT_EQ(router.rootStack().size(), depth);
  router.go(before);
  spin(20);

  screen.setConstraints({1400, 900});
  openBugReportAfterCrash("event-3", png);
  spin(50);
  EXPECT_EQ(router.currentRoutePath(), before);
  TErrorFeedbackPage* page = nullptr;
  for (TErrorFeedbackPage* candidate : guest.window.findChildren<TErrorFeedbackPage*>())
    if (candidate->isVisible()) page = candidate;
  ASSERT_NE(page, nullptr);
  EXPECT_LE(page->width(), 600);
  // Without a return location, Cancel closes the dialog.
  QPointer<TErrorFeedbackPage> shown = page;
  page->goBack();
  EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
}

TEST(ErrorFeedbackPage, SendsOnlyADescribedReportWithTheScreenshotOnlyWhenAskedAndTellsTheOutcome) {
  TGuestShell guest;
  signInAsGuest();
  TRouter& router = readProvider(routerProvider);
  QStringList posted;
  QObject::connect(&readProvider(messageRepositoryProvider), &TMessageRepository::messagePosted, &guest.window,
                   [&posted](const TMessage& m) { posted << m.text.en(); });
  const QByteArray png = captureAppScreenshot();
  QList<TUserFeedback> sent;
  bool failing = false;
  auto send = [&](const TUserFeedback& report) -> QFuture<void> {
    if (failing) return failedFuture<void>(std::runtime_error("refused"));
    sent << report;
    return readyFuture();
  };
  auto open = [&] {
    router.pushOrReplace(TErrorFeedbackRoute{"event-9", png, "/settings"});
    return std::make_unique<TErrorFeedbackPage>(TErrorFeedbackRoute{"event-9", png, "/settings"}, send);
  };
  auto fields = [](TErrorFeedbackPage& page) { return page.findChildren<TTextField*>(); };

  // An empty description is not sent and says why.
  auto page = open();
  page->submit();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(fields(*page)[2]->errorText(), std::optional<QString>("Please type in something"));

  // Name and e-mail are optional; the screenshot stays unless switched on.
  fields(*page)[2]->setText("The chart went blank");
  page->submit();
  spin(20);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].message, "The chart went blank");
  EXPECT_EQ(sent[0].associatedEventId, "event-9");
  EXPECT_TRUE(sent[0].attachment.isEmpty());
  EXPECT_TRUE(sent[0].name.isEmpty());
  EXPECT_EQ(posted, QStringList{"Bug report sent. Thank you!"});
  EXPECT_EQ(router.currentRoutePath(), "/settings");

  page = open();
  fields(*page)[0]->setText("Ann");
  fields(*page)[2]->setText("Again");
  page->findChild<TSwitchControl*>("TErrorFeedbackAttachScreenshot")->click();
  page->submit();
  spin(20);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1].name, "Ann");
  EXPECT_EQ(sent[1].attachment, png);

  // A report that did not arrive is told as such, and the page keeps its text.
  posted.clear();
  failing = true;
  page = open();
  fields(*page)[2]->setText("Third time");
  page->submit();
  spin(20);
  EXPECT_EQ(posted, QStringList{"The bug report could not be sent. Please try again."});
  EXPECT_EQ(fields(*page)[2]->text(), "Third time");
  EXPECT_EQ(router.currentRouteName(), "error_feedback");
}

TEST(CrashReporting, RouteChangesBecomeBreadcrumbsAndUncaughtFailuresFatalEvents) {
  TInstalledClient installed;
  TGuestShell guest;
  signInAsGuest();
  TRouter& router = readProvider(routerProvider);
  router.go("/settings");
  spin(20);
  ASSERT_FALSE(installed.client->breadcrumbs().isEmpty());
  const TBreadcrumb& crumb = installed.client->breadcrumbs().last();
  EXPECT_EQ(crumb.category, "navigation");
  EXPECT_EQ(crumb.data.value("to").toString(), "/settings");

  const std::exception_ptr error = std::make_exception_ptr(std::runtime_error("handler broke"));
  installed.client->setBeforeSend({});
  meridovaUncaughtFailure(&error);
  spin(20);
  ASSERT_FALSE(installed.client->events().isEmpty());
  EXPECT_EQ(installed.client->events().last().level, "fatal");
  EXPECT_EQ(installed.client->events().last().message, "handler broke");
  EXPECT_EQ(installed.client->events().last().breadcrumbs.last().data.value("to").toString(), "/settings");
}

}  // namespace
