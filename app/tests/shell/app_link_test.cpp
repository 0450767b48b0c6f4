// Links that reach the application: routes by scheme, the skip of a repeated route within two seconds,
// share links that wait for the chart settings, the app link of the stand-in's share page, and the local
// delivery of links to a running program.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <QWidget>

#include "shell/data/app_link/app_link.service.h"
#include "core/message/message.repository.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "core/errors/error.service.h"
#include "support/backend_process.h"
#include "support/test_support.h"
#include "core/utils/async.h"
#include "core/utils/timer.h"
#include "support/frames.h"

namespace {

// Feeds links to the notifier through a scripted service and records what comes out. An ordinary
// link ends as a route string given to a callback, a share link as a state that holds the chart or
// the event id, and a broken share link as a message on the bus. Time is stepped by a manual
// clock, so the window for repeated routes can be tested without waiting, and shared charts are
// held back until both the configuration and the theme are reported as loaded. The last test uses
// the real local service instead and hands it a link by name.
class TScriptedAppLinkService : public TAppLinkService {
 public:
  void start() override {
    // This failure is thrown straight out of start(), while a failed start link arrives through
    // the future of initialLink(); the notifier has to cope with both.
    if (unavailable) throw std::runtime_error("no link service");
  }
  QFuture<std::optional<QString>> initialLink() override {
    if (initialFails) return failedFuture<std::optional<QString>>(std::runtime_error("no start link"));
    return readyFuture(initial);
  }
  // The signal is emitted on the test's own thread, so the tests can check routes and state right
  // after this call.
  void deliver(const QString& link) { emit linkReceived(link); }

  // The notifier asks for these while it starts up, so a test sets them before it builds the
  // notifier that should see them.
  std::optional<QString> initial;
  bool unavailable = false;
  bool initialFails = false;
};

class AppLinkTest : public ::testing::Test {
 protected:
  std::shared_ptr<TMessageRepository> bus = std::make_shared<TMessageRepository>();
  std::shared_ptr<TErrorService> errors = std::make_shared<TErrorService>(bus);
  std::shared_ptr<TScriptedAppLinkService> service = std::make_shared<TScriptedAppLinkService>();
  // The notifier is not given this clock; advance() moves the time against which it measures
  // repeated routes.
  TManualClock clock;
  QStringList routes;
  QStringList posted;
  // Declared last and therefore destroyed first, while the service and the list that its callback
  // writes to still exist.
  std::unique_ptr<AppLinkNotifier> notifier;

  void SetUp() override {
    // The English text is recorded, so the expected messages do not depend on the language in use.
    QObject::connect(bus.get(), &TMessageRepository::messagePosted, bus.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    notifier = std::make_unique<AppLinkNotifier>(service, errors, [this](const QString& r) { routes << r; });
  }
  static QString shareLink(const THoroscopeQuery& query) {
    QUrlQuery q;
    // Values are percent-encoded before they go in, because QUrlQuery leaves characters such as
    // "+" as they are and reads percent signs as existing escapes. "Ada & Co" goes in as
    // "Ada%20%26%20Co", so its "&" cannot split the query.
    for (auto it = query.cbegin(); it != query.cend(); ++it) q.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    return "meridova://horoscopes/share?" + q.toString(QUrl::FullyEncoded);
  }
  static THoroscope ada() {
    return THoroscope(THoroscopeInit{.name = "Ada & Co", .timeStamp = TAstroDateTime(1990, 1, 15, 9, 41),
                                     .timezone = "Europe/Berlin", .location = "Berlin", .latitude = 52.52,
                                     .longitude = 13.4});
  }
};

TEST_F(AppLinkTest, EachSchemeBecomesItsRoute) {
  // A file link is decoded into a plain path, so "My%20Charts" becomes "My Charts", while a
  // content link is kept whole. For the app's own scheme host and path together form the route,
  // with "/horoscopes" when both are empty. The query stays encoded, since decoding "%26" would
  // cut the token short. In a web link a fragment such as "#/events" is the route; without one the
  // path is.
  const QList<std::pair<QString, QString>> cases{
      {"file:///home/u/My%20Charts.aaf", "/horoscopes/import?file=/home/u/My Charts.aaf"},
      {"content://com.example.files/doc/12", "/horoscopes/import?file=content://com.example.files/doc/12"},
      {"meridova://horoscopes", "/horoscopes"},
      {"meridova:///events", "/events"},
      {"meridova://", "/horoscopes"},
      {"meridova://verify-signup?token=a%2Bb%26c", "/verify-signup?token=a%2Bb%26c"},
      {"meridova://settings/theme", "/settings/theme"},
      {"https://meridova.app/#/events", "/events"},
      {"https://meridova.app/password-reset?token=t1", "/password-reset?token=t1"},
      {"https://meridova.app", "/"},
  };
  for (const auto& [link, route] : cases) {
    routes.clear();
    // Two full seconds pass before each link, so no case can be taken for a repeat of an earlier
    // one.
    clock.advance(2000);
    notifier->handleIncomingLink(link);
    EXPECT_EQ(routes, QStringList{route}) << link.toStdString();
  }
}

TEST_F(AppLinkTest, TheSameRouteIsTakenOnceWithinTwoSeconds) {
  const QString a = "meridova://horoscopes", b = "meridova:///events";
  service->deliver(a);
  clock.advance(1500);
  service->deliver(a);  // skipped, and the skip does not extend the two seconds
  clock.advance(500);
  // This is 2000 ms after the first link but only 500 ms after the skipped one. It is taken, so
  // the window runs from the last route that was handled and has closed at exactly two seconds.
  service->deliver(a);
  EXPECT_EQ(routes, (QStringList{"/horoscopes", "/horoscopes"}));

  routes.clear();
  clock.advance(2000);
  // No time passes between these three. The second "/horoscopes" is still taken because "/events"
  // came in between: only the latest route counts as a repeat.
  for (const QString& link : {a, b, a}) service->deliver(link);
  EXPECT_EQ(routes, (QStringList{"/horoscopes", "/events", "/horoscopes"}));
}

// Account mails' tokens still work while the log is read: the log shows every link and route without them.
TEST_F(AppLinkTest, TheLogShowsLinksWithTheirSecretsMarked) {
  TLogCapture log;
  // Parameter names are matched whatever their case, as "Code" shows, and harmless ones such as
  // lang stay readable.
  const QList<std::pair<QString, QString>> cases{
      {"meridova://verify-signup?token=s3cr3t-a&lang=de", "uri: meridova://verify-signup?token=***&lang=de"},
      {"https://meridova.app/#/password-reset?token=s3cr3t-b", "uri: https://meridova.app/#/password-reset?token=***"},
      {"meridova://complete-email-change?Code=s3cr3t-c&token_hash=s3cr3t-d",
       "uri: meridova://complete-email-change?Code=***&token_hash=***"},
      // The id of a shared configuration or theme opens it to whoever has the link.
      {"meridova://settings/configuration/import?id=s3cr3t-e", "uri: meridova://settings/configuration/import?id=***"},
      {"https://meridova.app/#/settings/theme/import?id=s3cr3t-f", "uri: https://meridova.app/#/settings/theme/import?id=***"},
  };
  for (const auto& [link, logged] : cases) {
    clock.advance(2000);
    service->deliver(link);
    // The repeat takes another path through the notifier, one that logs the route instead of the
    // link, so the masking has to work there too.
    service->deliver(link);  // skipped as a duplicate, and logged so
    EXPECT_TRUE(log.contains(logged)) << logged.toStdString();
  }
  EXPECT_EQ(routes.first(), "/verify-signup?token=s3cr3t-a&lang=de");  // the page still gets its token
  EXPECT_TRUE(log.contains("Handling link: meridova://settings/configuration/import?id=***"));
  EXPECT_TRUE(log.contains("Skipping duplicate link: /settings/configuration/import?id=***"));
  EXPECT_TRUE(routes.contains("/settings/configuration/import?id=s3cr3t-e"));  // the page still gets its id
  // Here the secret is a segment of the path and not a parameter; the query behind it is kept.
  EXPECT_EQ(AppLinkNotifier::forLog("https://meridova.app/share/s3cr3t-g?x=1"), "https://meridova.app/share/***?x=1");
  // The id of a shared event is not masked, so eid must not be caught by the rule for id.
  EXPECT_EQ(AppLinkNotifier::forLog("/horoscopes/share?ty=event&eid=ev-7"), "/horoscopes/share?ty=event&eid=ev-7");
  // The planted secrets all begin with the same text, so one search over every captured line finds
  // a leak wherever it was logged.
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();
}

TEST_F(AppLinkTest, ShareLinksWaitForConfigurationAndThemeAndEachArrivalIsNew) {
  int changes = 0;
  QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(), [&] { ++changes; });
  THoroscope first = ada();
  THoroscope second = first.copyWith({.name = QStringLiteral("Grace")});
  service->deliver(shareLink(first.toQueryParameters()));
  // The second link replaces the first one that is still waiting, so a single change for "Grace"
  // is expected later.
  service->deliver(shareLink(second.toQueryParameters()));
  notifier->notifyHoroscopeConfigurationLoaded();
  // The configuration alone is not enough; the waiting link is released only when the theme has
  // loaded as well.
  EXPECT_EQ(changes, 0);
  notifier->notifyHoroscopeThemeLoaded();
  ASSERT_EQ(changes, 1);  // only the last link waited
  const auto* received = std::get_if<TAppLinkHoroscopeReceived>(&notifier->state());
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->horoscope.name(), "Grace");
  EXPECT_FALSE(received->transitHoroscope.has_value());

  // Loaded: at once, twice for the same link, never routed.
  service->deliver(shareLink(first.toQueryParameters()));
  service->deliver(shareLink(first.toQueryParameters()));
  // The count goes from 1 to 3. The same link twice in a row gives two changes, so neither the
  // two-second skip nor the equality of the two states may suppress the second.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(std::get<TAppLinkHoroscopeReceived>(notifier->state()).horoscope.name(), "Ada & Co");
  EXPECT_TRUE(routes.isEmpty());
}

// The "Open in Meridova" link of the stand-in's share page, with blanks written as "+", opens the same chart.
TEST_F(AppLinkTest, TheSharePagesAppLinkOpensTheSharedChart) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  // The name contains a real "+". As the link writes blanks as "+", the two can be told apart only
  // if the page encodes the real one and the reader decodes in the right order.
  const QJsonObject input{{"name", "Zo\u00EB+Ada"},
                          {"lastName", "O'Brien & Co"},
                          {"birthDate", "1990-01-15"},
                          {"birthTime", "09:41"},
                          {"birthPlace", "S\u00E3o Paulo, SP"},
                          {"latitude", -23.5505},
                          {"longitude", -46.6333},
                          {"timezone", "America/Sao_Paulo"},
                          {"timeUnknown", false},
                          {"locationUnknown", false}};
  const QJsonObject body{{"input", input}, {"options", QJsonObject{{"size", 4096}, {"ttlDays", 1}}}};
  const TBackendReply created = backend.request("POST", "/functions/v1/share-create", QJsonDocument(body).toJson());
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const TBackendReply page = backend.request("GET", created.object().value("shareUrl").toString());
  // The raw string needs the delimiter "re" because the pattern itself contains a closing
  // parenthesis followed by a quote, which would otherwise end it.
  const auto href = QRegularExpression(R"re(href="(meridova:[^"]*)")re").match(QString::fromUtf8(page.body));
  ASSERT_TRUE(href.hasMatch()) << page.body.toStdString();
  // Inside the HTML attribute each "&" is written as "&amp;". Left like that, the parameters after
  // the first would get names beginning with "amp;".
  const QString link = href.captured(1).replace("&amp;", "&");

  notifier->notifyHoroscopeConfigurationLoaded();
  notifier->notifyHoroscopeThemeLoaded();
  service->deliver(link);
  // Checked before the state, so that a refused link fails with the text of its message.
  ASSERT_TRUE(posted.isEmpty()) << posted.join(", ").toStdString();
  const auto* received = std::get_if<TAppLinkHoroscopeReceived>(&notifier->state());
  ASSERT_NE(received, nullptr) << link.toStdString();
  const THoroscope& h = received->horoscope;
  EXPECT_EQ(h.horoscopeType(), THoroscopeType::natal);
  EXPECT_EQ(h.name(), "Zo\u00EB+Ada");
  EXPECT_EQ(h.lastName(), "O'Brien & Co");
  // The birth time stays the local time of the birth place: 09:41 goes in and 09:41 comes out,
  // with the zone carried beside it.
  EXPECT_EQ(h.timeStamp(), TAstroDateTime(1990, 1, 15, 9, 41));
  EXPECT_FALSE(h.timeUnknown());
  EXPECT_EQ(h.timezone(), "America/Sao_Paulo");
  EXPECT_EQ(h.location(), "S\u00E3o Paulo, SP");
  // The coordinates are compared exactly, so they must pass through JSON and the link's text
  // without being rounded.
  EXPECT_EQ(h.latitude(), -23.5505);
  EXPECT_EQ(h.longitude(), -46.6333);
  EXPECT_FALSE(received->transitHoroscope.has_value());
  EXPECT_TRUE(routes.isEmpty());
}

TEST_F(AppLinkTest, BrokenShareLinksSayInvalidLinkAndABrokenTransitIsDropped) {
  notifier->notifyHoroscopeConfigurationLoaded();
  notifier->notifyHoroscopeThemeLoaded();
  THoroscopeQuery withTransit = ada().toQueryParameters();
  const THoroscope transit(THoroscopeInit{.horoscopeType = THoroscopeType::transit, .name = "Now",
                                          .timeStamp = TAstroDateTime(2026, 12, 14, 12, 0), .timezone = "UTC"});
  // The transit's parameters have keys of their own, such as "tts" beside the chart's "ts", so
  // both charts fit into one query.
  withTransit.insert(transit.toQueryParameters());
  service->deliver(shareLink(withTransit));
  ASSERT_TRUE(std::get<TAppLinkHoroscopeReceived>(notifier->state()).transitHoroscope.has_value());

  THoroscopeQuery brokenTransit = withTransit;
  // Only the transit's time is made unreadable. The previous state had a transit, so its absence
  // shows that this link was accepted and replaced that state.
  brokenTransit["tts"] = "not a time";
  service->deliver(shareLink(brokenTransit));
  EXPECT_FALSE(std::get<TAppLinkHoroscopeReceived>(notifier->state()).transitHoroscope.has_value());

  service->deliver("meridova://events/share?ty=event&eid=ev-7");
  EXPECT_EQ(std::get<TAppLinkEventReceived>(notifier->state()).eventId, "ev-7");
  EXPECT_TRUE(posted.isEmpty());

  THoroscopeQuery noTime = ada().toQueryParameters();
  noTime.remove("ts");
  // The links lack, in turn, the event's id, everything but the name, and just the time. Each must
  // post exactly one message, which is why the list is cleared before every delivery.
  for (const QString& link : {QString("meridova://events/share?ty=event"), QString("meridova://horoscopes/share?nm=Ada"),
                              shareLink(noTime)}) {
    posted.clear();
    service->deliver(link);
    EXPECT_EQ(posted, QStringList{"Invalid link."}) << link.toStdString();
  }
  EXPECT_TRUE(routes.isEmpty());
}

TEST_F(AppLinkTest, TheStartLinkIsHandledAfterTheFirstFrameAndAMissingServiceHandlesNothing) {
  TLogCapture log;
  service->initial = "meridova://settings/theme/import?id=s3cr3t-h";
  // The fixture's notifier was built before the start link was set and writes to the same list.
  // The "start " prefix shows that the route comes from this second one.
  AppLinkNotifier started(service, errors, [this](const QString& r) { routes << "start " + r; });
  // Building the notifier must not route yet; the window below supplies the frame that the start
  // link waits for.
  EXPECT_TRUE(routes.isEmpty());
  QWidget window;
  window.show();
  window.update();
  ASSERT_TRUE(waitUntil([&] { return !routes.isEmpty(); }));
  EXPECT_EQ(routes, QStringList{"start /settings/theme/import?id=s3cr3t-h"});
  EXPECT_TRUE(log.contains("Found initial link: meridova://settings/theme/import?id=***"));
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();

  auto unavailable = std::make_shared<TScriptedAppLinkService>();
  unavailable->unavailable = true;
  unavailable->initial = "meridova://horoscopes";
  routes.clear();
  AppLinkNotifier without(unavailable, errors, [this](const QString& r) { routes << r; });
  // The service emits the link all the same, but a notifier whose service failed to start must not
  // act on it.
  unavailable->deliver("meridova:///events");
  waitForAFrame(window);  // a start link would have been handled after it
  EXPECT_TRUE(routes.isEmpty());
}

TEST_F(AppLinkTest, AFailedStartLinkIsLoggedAndRoutesNothing) {
  TLogCapture log;
  service->initialFails = true;
  AppLinkNotifier started(service, errors, [this](const QString& r) { routes << r; });
  // No events are processed before this check: the future has already failed when the notifier
  // receives it, so the entry is written while the notifier is being built.
  EXPECT_TRUE(log.contains("Error handling initial link: "));
  EXPECT_TRUE(routes.isEmpty());
}

TEST(LocalAppLinkService, TakesTheLinkArgumentAndReceivesLinksHandedOver) {
  // The first argument is the program's own name and is passed over even if it looks like a link.
  // After it the first argument with a supported scheme wins, so options, plain file names and
  // foreign schemes are ignored.
  const QList<std::pair<QStringList, std::optional<QString>>> arguments{
      {{"meridova", "--verbose", "meridova://verify-signup?token=x"}, "meridova://verify-signup?token=x"},
      {{"meridova", "https://meridova.app/#/events", "file:///a.aaf"}, "https://meridova.app/#/events"},
      {{"meridova", "file:///tmp/a.aaf"}, "file:///tmp/a.aaf"},
      {{"meridova://horoscopes"}, std::nullopt},  // the program itself
      {{"meridova", "notes.txt", "ftp://host/x", "javascript:alert(1)"}, std::nullopt},
  };
  for (const auto& [args, link] : arguments)
    EXPECT_EQ(TLocalAppLinkService::linkFromArguments(args), link) << args.join(' ').toStdString();

  // A random part in the name keeps this test apart from other runs and from a program that is
  // already listening on the same machine.
  const QString name = "meridova-links-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  // Nobody listens under this name yet, so the hand-over must report failure; this has to be
  // checked before start().
  EXPECT_FALSE(TLocalAppLinkService::handOver("meridova://horoscopes", name));
  TLocalAppLinkService running({"meridova", "meridova://horoscopes"}, name);
  running.start();
  // The link from the program's own arguments is returned here, while links handed over later
  // arrive through the signal.
  EXPECT_EQ(await(running.initialLink()), std::optional<QString>("meridova://horoscopes"));
  QStringList received;
  QObject::connect(&running, &TAppLinkService::linkReceived, &running, [&](const QString& l) { received << l; });
  EXPECT_TRUE(TLocalAppLinkService::handOver("meridova://verify-signup?token=a%2Bb", name));
  // A successful hand-over only means that the link was passed on. The signal comes once the
  // receiving side has processed its events, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
  // The link arrives character for character, with "%2B" still encoded.
  EXPECT_EQ(received, QStringList{"meridova://verify-signup?token=a%2Bb"});
}

}  // namespace
