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

// Sends made-up crash events through the report filter, opens the bug-report page in a guest's
// shell, and follows reports and breadcrumbs to where they are recorded. The filter tests depend
// on two stored dates, the last report and the last overflow report, which the filter both reads
// and writes; they must be reset between runs. The page tests need a signed-in guest before the
// router is used, and replace the sending with a function of their own. Each event made here gets
// a new id, so a decision or an opened page can be traced back to its event.
TCrashEvent crashEvent(const char* level, const char* message) {
  return {TCrashReportingClient::newEventId(), QDateTime::currentDateTime(), level, "std::runtime_error", message, {}, {}};
}

// Each run with its own client, put back afterwards.
// The application's own router serves a guest, as after "Continue as guest".
void signInAsGuest(TGuestShell& guest) {
  // The finished login, the provider's guest state and the shell's start of the session are
  // separate moments; the tests navigate after the last of them.
  await(readProvider(authenticationProvider).loginAsGuest());
  ASSERT_TRUE(waitUntil([] { return readProvider(authenticationProvider).state().isGuest; }, "the guest"));
  waitForAFrame(guest.window);  // the shell has started the guest's session
}

// The member's initialiser runs before the constructor's body, so the client exists when it is
// installed. The destructor installs null, not the client that was there before, so two of these
// must not be nested.
struct TInstalledClient {
  TInstalledClient() { setCrashReporting(client); }
  ~TInstalledClient() { setCrashReporting(nullptr); }
  std::shared_ptr<TCrashReportingClient> client = std::make_shared<TCrashReportingClient>(QString());
};

TEST(CrashReportFilter, DropsNoiseAndOfflineEventsAndThrottlesCrashes) {
  TGuestShell guest;
  TAppSettingsRepository& prefs = readProvider(appSettingsRepositoryProvider);
  TSharedPrefsDataSource& stored = readProvider(sharedPrefsDataSourceProvider);
  struct Case {
    const char* name;
    const char* level;
    const char* message;
    bool online;
    // Empty means that no such report was ever stored; 0 means one stored at this very moment.
    std::optional<int> lastReportAgo, lastOverflowAgo;  // seconds before the case runs
    // Whether the filter hands the event back, and whether it opens the bug report; an overflow is
    // sent without a page.
    bool sent, page;
  };
  // The crash throttle lies between 1 and 3 seconds: a report 1 s old holds the next crash back,
  // one 3 s old does not. The overflow throttle is far longer: 3600 s still blocks, 172800 s (two
  // days) does not. The last row shows that an overflow must also pass the crash throttle, as it
  // is dropped with no earlier overflow stored.
  const Case cases[] = {
      {"offline crash", "fatal", "boom", false, {}, {}, false, false},
      {"expired anywhere", "error", "Flow state expired", true, {}, {}, false, false},
      {"host lookup", "fatal", "Failed host lookup: 'api.example'", true, {}, {}, false, false},
      {"key-down noise", "fatal", "A KeyDownEvent is dispatched, but the state shows", true, {}, {}, false, false},
      {"key-down words apart", "error", "KeyDownEvent was dispatched twice", true, {}, {}, false, false},
      {"below fatal is never throttled", "error", "boom", true, 0, {}, true, false},
      {"first crash", "fatal", "boom", true, {}, {}, true, true},
      {"crash 1 s after another", "fatal", "boom", true, 1, {}, false, false},
      {"crash 3 s after another", "fatal", "boom", true, 3, {}, true, true},
      {"first overflow", "fatal", "A RenderFlex overflowed by 12 pixels", true, {}, {}, true, false},
      {"overflow within the day", "fatal", "bottomOverflowed", true, {}, 3600, false, false},
      {"overflow a day later", "fatal", "bottomOverflowed", true, {}, 2 * 86400, true, false},
      {"overflow right after a crash", "fatal", "bottomOverflowed", true, 1, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that sends a fatal event leaves its dates behind. Without the removal, "first
    // overflow" would find the report date written by the crash just before it and be dropped.
    waitFor(stored.remove("lastSentryReportDate"));
    waitFor(stored.remove("lastUIOverflowSentryReportDate"));
    // The throttles compare with the wall clock: the earlier reports are dated from the case's own moment,
    // however long the cases before took.
    const QDateTime now = QDateTime::currentDateTime();
    if (c.lastReportAgo) waitFor(prefs.setLastSentryReportDate(now.addSecs(-*c.lastReportAgo)));
    if (c.lastOverflowAgo) waitFor(prefs.setLastUIOverflowSentryReportDate(now.addSecs(-*c.lastOverflowAgo)));
    QStringList pages;
    const TCrashReportFilter filter{.online = [&c] { return readyFuture(c.online); },
                                    .openBugReport = [&pages](const TCrashEvent& e) { pages << e.id; }};
    const TCrashEvent event = crashEvent(c.level, c.message);
    // An empty result means the event was dropped. The wait also keeps the case and the page list
    // alive for as long as the filter's functions refer to them.
    const std::optional<TCrashEvent> decided = waitFor(filter(event)).result();
    EXPECT_EQ(decided.has_value(), c.sent);
    if (decided) EXPECT_EQ(decided->id, event.id);
    EXPECT_EQ(pages.size(), c.page ? 1 : 0);
    const bool fatalSent = c.sent && QLatin1String(c.level) == QLatin1String("fatal");
    // Proves that the date was rewritten and not merely kept: in the case of a crash 3 s after
    // another, the old date is now - 3 s and would fail against now - 1 s.
    if (fatalSent) EXPECT_GT(*prefs.getLastSentryReportDate(), now.addSecs(-1));
    // Among the fatal events that are sent, those without a page are the overflows, so the table
    // needs no column of its own for them.
    const bool overflowSent = fatalSent && !c.page;
    if (overflowSent) EXPECT_GT(*prefs.getLastUIOverflowSentryReportDate(), now.addSecs(-1));
  }

  // Two crashes in a row: the clock is written before the first one's page opens.
  waitFor(stored.remove("lastSentryReportDate"));
  int pages = 0;
  const TCrashReportFilter filter{.online = [] { return readyFuture(true); },
                                  .openBugReport = [&pages](const TCrashEvent&) { ++pages; }};
  // Both calls are made before either result is awaited, so the second crash has to find the date
  // left by the first. Were the date written only after the page had opened, both could pass and
  // two pages would appear.
  auto first = filter(crashEvent("fatal", "one"));
  auto second = filter(crashEvent("fatal", "two"));
  EXPECT_TRUE(waitFor(first).result().has_value());
  EXPECT_FALSE(waitFor(second).result().has_value());
  EXPECT_EQ(pages, 1);
}

TEST(CrashReportFilter, BeforeTheContainerExistsSendsEverythingUnchanged) {
  bool asked = false;
  // The offline answer and the word "expired" in the message would each drop the event on the
  // ordinary path, so its arrival shows that no rule was applied.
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
  signInAsGuest(guest);
  TRouter& router = readProvider(routerProvider);
  auto& screen = readProvider(screenProvider);
  router.go("/settings");
  ASSERT_TRUE(waitUntil([&] { return router.currentRoutePath() == "/settings"; }, "the settings"));
  const QString before = router.currentRoutePath();
  const QByteArray png = captureAppScreenshot();
  EXPECT_TRUE(png.startsWith("\x89PNG"));

  screen.setConstraints({420, 800});
  openBugReportAfterCrash("event-1", png);
  EXPECT_TRUE(waitUntil([&] { return router.currentRouteName() == "error_feedback"; }, "the bug report's page"));
  const auto* route = router.current()->arguments.as<TErrorFeedbackRoute>();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->associatedEventId, "event-1");
  EXPECT_EQ(route->returnLocation, before);
  EXPECT_EQ(route->screenshot, png);
  // A second crash replaces the page instead of stacking another.
  const qsizetype depth = router.rootStack().size();
  openBugReportAfterCrash("event-2", png);
  // The route's name is already error_feedback from the first crash, so the wait has to look at
  // the event id to notice the second.
  EXPECT_TRUE(waitUntil([&] {
    const auto* shown = router.current()->arguments.as<TErrorFeedbackRoute>();
    return shown && shown->associatedEventId == "event-2";
  }, "the second crash's page"));
  EXPECT_EQ(router.rootStack().size(), depth);
  router.go(before);
  ASSERT_TRUE(waitUntil([&] { return router.currentRoutePath() == before; }, "the page before"));

  screen.setConstraints({1400, 900});
  openBugReportAfterCrash("event-3", png);
  TErrorFeedbackPage* page = nullptr;
  // The dialog is no route of its own, so it is looked for among the window's widgets and the
  // router's path must stay as it was.
  ASSERT_TRUE(waitUntil([&] {
    for (TErrorFeedbackPage* candidate : guest.window.findChildren<TErrorFeedbackPage*>())
      if (candidate->isVisible()) page = candidate;
    return page != nullptr;
  }, "the bug report's dialog"));
  EXPECT_EQ(router.currentRoutePath(), before);
  EXPECT_LE(page->width(), 600);
  // Without a return location, Cancel closes the dialog.
  QPointer<TErrorFeedbackPage> shown = page;
  // Closing may delete the page. The QPointer turns null in that case, so a deleted page and a
  // hidden one both count as closed.
  page->goBack();
  EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
}

TEST(ErrorFeedbackPage, SendsOnlyADescribedReportWithTheScreenshotOnlyWhenAskedAndTellsTheOutcome) {
  TGuestShell guest;
  signInAsGuest(guest);
  TRouter& router = readProvider(routerProvider);
  QStringList posted;
  QObject::connect(&readProvider(messageRepositoryProvider), &TMessageRepository::messagePosted, &guest.window,
                   [&posted](const TMessage& m) { posted << m.text.en(); });
  const QByteArray png = captureAppScreenshot();
  QList<TUserFeedback> sent;
  bool failing = false;
  // Stands in for the real sending and holds the flag and the list by reference, so changing the
  // flag later also affects a page that is already open. A refused report is not added to the
  // list.
  auto send = [&](const TUserFeedback& report) -> QFuture<void> {
    if (failing) return failedFuture<void>(std::runtime_error("refused"));
    sent << report;
    return readyFuture();
  };
  // The route gives the router something to leave again, while the page under test is a second
  // one, built by hand so that it uses the replaced sending.
  auto open = [&] {
    router.pushOrReplace(TErrorFeedbackRoute{"event-9", png, "/settings"});
    return std::make_unique<TErrorFeedbackPage>(TErrorFeedbackRoute{"event-9", png, "/settings"}, send);
  };
  // Index 0 is the name and index 2 the description; the tests rely on this order of the page's
  // text fields.
  auto fields = [](TErrorFeedbackPage& page) { return page.findChildren<TTextField*>(); };

  // An empty description is not sent and says why.
  auto page = open();
  page->submit();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(fields(*page)[2]->errorText(), std::optional<QString>("Please type in something"));

  // Name and e-mail are optional; the screenshot stays unless switched on.
  fields(*page)[2]->setText("The chart went blank");
  page->submit();
  ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, "the report's outcome"));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].message, "The chart went blank");
  EXPECT_EQ(sent[0].associatedEventId, "event-9");
  EXPECT_TRUE(sent[0].attachment.isEmpty());
  EXPECT_TRUE(sent[0].name.isEmpty());
  // The list was not cleared since the start, so this also shows that the refused empty report
  // posted no message.
  EXPECT_EQ(posted, QStringList{"Bug report sent. Thank you!"});
  EXPECT_EQ(router.currentRoutePath(), "/settings");

  page = open();
  fields(*page)[0]->setText("Ann");
  fields(*page)[2]->setText("Again");
  page->findChild<TSwitchControl*>("TErrorFeedbackAttachScreenshot")->click();
  // Without this the wait below would end at once on the first report's message.
  posted.clear();
  page->submit();
  ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, "the report's outcome"));
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1].name, "Ann");
  EXPECT_EQ(sent[1].attachment, png);

  // A report that did not arrive is told as such, and the page keeps its text.
  posted.clear();
  failing = true;
  page = open();
  fields(*page)[2]->setText("Third time");
  page->submit();
  ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, "the report's outcome"));
  EXPECT_EQ(posted, QStringList{"The bug report could not be sent. Please try again."});
  EXPECT_EQ(fields(*page)[2]->text(), "Third time");
  // A failure leaves the route in place, whereas a sent report went back to the return location.
  EXPECT_EQ(router.currentRouteName(), "error_feedback");
}

TEST(CrashReporting, RouteChangesBecomeBreadcrumbsAndUncaughtFailuresFatalEvents) {
  // Declared before the shell, so it is installed when the first navigation happens and removed
  // after the shell is gone.
  TInstalledClient installed;
  TGuestShell guest;
  signInAsGuest(guest);
  TRouter& router = readProvider(routerProvider);
  router.go("/settings");
  ASSERT_TRUE(waitUntil([&] {
    return !installed.client->breadcrumbs().isEmpty() &&
           installed.client->breadcrumbs().last().data.value("to").toString() == "/settings";
  }, "the route's breadcrumb"));
  const TBreadcrumb& crumb = installed.client->breadcrumbs().last();
  EXPECT_EQ(crumb.category, "navigation");
  EXPECT_EQ(crumb.data.value("to").toString(), "/settings");

  const std::exception_ptr error = std::make_exception_ptr(std::runtime_error("handler broke"));
  // With an empty hook no filter decides on the event, so neither a throttle nor the connection
  // can keep it from being recorded.
  installed.client->setBeforeSend({});
  meridovaUncaughtFailure(&error);
  ASSERT_TRUE(waitUntil([&] { return !installed.client->events().isEmpty(); }, "the fatal event"));
  ASSERT_FALSE(installed.client->events().isEmpty());
  EXPECT_EQ(installed.client->events().last().level, "fatal");
  EXPECT_EQ(installed.client->events().last().message, "handler broke");
  // The event carries the trail of breadcrumbs recorded before the failure, ending with the latest
  // route.
  EXPECT_EQ(installed.client->events().last().breadcrumbs.last().data.value("to").toString(), "/settings");
}

}  // namespace
