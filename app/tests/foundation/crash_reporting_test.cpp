// Our crash-reporting client: what it keeps, the envelopes it sends to a loopback receiver (one per report, no
// personal data), and the filter hook with its failures.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <stdexcept>

#include "core/crash_reporting/crash_reporting.h"
#include "core/utils/async.h"
#include "core/utils/timer.h"
#include "support/scripted_server.h"
#include "support/test_support.h"

namespace {

struct TEnvelopeItem {
  QJsonObject header;
  QByteArray payload;
  QJsonObject json() const { return QJsonDocument::fromJson(payload).object(); }
};

struct TEnvelope {
  QJsonObject header;
  QList<TEnvelopeItem> items;
};

// Reads an envelope as the service does: a header line, then items of a header line and `length` bytes.
TEnvelope parseEnvelope(const QByteArray& body) {
  TEnvelope envelope;
  // The envelope's own header is the first line. The items start right after its newline, which
  // ++at steps over.
  qsizetype at = body.indexOf('\n');
  envelope.header = QJsonDocument::fromJson(body.left(at)).object();
  ++at;
  while (at < body.size()) {
    const qsizetype end = body.indexOf('\n', at);
    // A rest without a newline is no item header. Without this break, end + 1 would be 0 and the
    // payload would be read from the start of the body again.
    if (end < 0) break;
    TEnvelopeItem item{QJsonDocument::fromJson(body.mid(at, end - at)).object(), {}};
    // The default of -1 makes a missing length fail the expectation below, while 0 stays valid for
    // an empty payload. It is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    const int length = item.header.value("length").toInt(-1);
    EXPECT_GE(length, 0);
    item.payload = body.mid(end + 1, length);
    envelope.items << item;
    // Steps over the payload and the newline that closes it. With the header's newline at 60 and a
    // length of 10, the payload takes bytes 61 to 70, its newline is byte 71 and the next header
    // starts at 72. The payload is never searched for newlines, so binary data stays whole.
    at = end + 1 + length + 1;
  }
  return envelope;
}

std::exception_ptr crashOf(const char* text) { return std::make_exception_ptr(std::runtime_error(text)); }

// Turns the receiver's own address into a client address: the key stands as the user name and the
// project as the path. The tests find both again in the request, as sentry_key=publickey and
// /api/42/envelope/.
QString keyAddress(const TScriptedServer& server) {
  QUrl url = server.url();
  url.setUserName("publickey");
  url.setPath("/42");
  return url.toString();
}

// An empty address only turns the sending off: both captures still finish, and the event is kept
// with its type, message, level and a 32-character id.
TEST(CrashReportingClient, WithoutAnAddressKeepsEventsAndSendsNothing) {
  TCrashReportingClient local{QString()};
  EXPECT_FALSE(local.sendsReports());
  waitFor(local.captureException(crashOf("bad input"), "#0      f (x+0x1)"));
  waitFor(local.captureFeedback({.message = "Nice"}));
  ASSERT_EQ(local.events().size(), 1);
  EXPECT_EQ(local.events()[0].type, "std::runtime_error");
  EXPECT_EQ(local.events()[0].message, "bad input");
  EXPECT_EQ(local.events()[0].level, "error");
  EXPECT_EQ(local.events()[0].id.size(), 32);
  EXPECT_EQ(local.feedback().size(), 1);
}

TEST(CrashReportingClient, EachReportIsExactlyOneEnvelopeWithoutPersonalData) {
  TScriptedServer server({{200, "{}"}});
  TCrashReportingClient client{keyAddress(server)};
  ASSERT_TRUE(client.sendsReports());
  // Added before the capture, so that the event below can be checked for carrying it.
  client.addBreadcrumb({QDateTime::currentDateTime(), "navigation", {}, QJsonObject{{"from", "/horoscopes"}, {"to", "/chart"}}});

  // waitFor returns the finished future without throwing its failure. Only waitForFinished
  // rethrows it, so the next line tells an accepted report from a refused one.
  auto sent = waitFor(client.captureFatal(crashOf("chart broke"), "#0 inner\n#1 outer"));
  EXPECT_NO_THROW(sent.waitForFinished());
  ASSERT_EQ(server.requests().size(), 1);
  const TRecordedRequest& request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/42/envelope/");
  EXPECT_EQ(request.headers.value("content-type"), "application/x-sentry-envelope");
  EXPECT_TRUE(request.headers.value("x-sentry-auth").contains("sentry_key=publickey"));

  const TEnvelope envelope = parseEnvelope(request.body);
  ASSERT_EQ(envelope.items.size(), 1);
  // The same id stands in the envelope's header, in the event and in the client's own record. The
  // feedback below uses it to name the crash it belongs to.
  EXPECT_EQ(envelope.header.value("event_id").toString(), client.events()[0].id);
  EXPECT_EQ(envelope.items[0].header.value("type").toString(), "event");
  const QJsonObject event = envelope.items[0].json();
  EXPECT_EQ(event.value("event_id").toString(), client.events()[0].id);
  EXPECT_EQ(event.value("level").toString(), "fatal");
  const QJsonObject exception = event["exception"]["values"][0].toObject();
  EXPECT_EQ(exception.value("value").toString(), "chart broke");
  // Oldest frame first.
  EXPECT_EQ(exception["stacktrace"]["frames"][0]["function"].toString(), "#1 outer");
  const QJsonObject crumb = event["breadcrumbs"]["values"][0].toObject();
  EXPECT_EQ(crumb["data"]["to"].toString(), "/chart");
  // Checks the event's top-level keys only. The feedback further down does carry a name and an
  // address, because they were passed in with it.
  for (const char* personal : {"user", "server_name", "request", "logentry", "attachments"})
    EXPECT_FALSE(event.contains(personal)) << personal;

  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a00");
  waitFor(client.captureFeedback({.message = "It froze",
                                  .contactEmail = "ann@example.com",
                                  .name = "Ann",
                                  .attachment = png,
                                  .attachmentName = "screenshot.png",
                                  .associatedEventId = client.events()[0].id}));
  // The attachment travels as a second item of the same envelope, so the count grows from one to
  // two and not to three.
  ASSERT_EQ(server.requests().size(), 2);
  const TEnvelope feedback = parseEnvelope(server.requests()[1].body);
  ASSERT_EQ(feedback.items.size(), 2);
  EXPECT_EQ(feedback.items[0].header.value("type").toString(), "feedback");
  const QJsonObject context = feedback.items[0].json().value("contexts").toObject().value("feedback").toObject();
  EXPECT_EQ(context.value("message").toString(), "It froze");
  EXPECT_EQ(context.value("contact_email").toString(), "ann@example.com");
  EXPECT_EQ(context.value("name").toString(), "Ann");
  EXPECT_EQ(context.value("associated_event_id").toString(), client.events()[0].id);
  EXPECT_EQ(feedback.items[1].header.value("type").toString(), "attachment");
  EXPECT_EQ(feedback.items[1].header.value("filename").toString(), "screenshot.png");
  EXPECT_EQ(feedback.items[1].payload, png);
}

// The refusal must end up in the returned future: the capture call and waitFor pass without
// throwing, and the exception appears when the future is asked for it.
TEST(CrashReportingClient, ARefusedEnvelopeFailsTheReport) {
  TScriptedServer server({{500, "{}"}});
  TCrashReportingClient client{keyAddress(server)};
  auto sent = waitFor(client.captureFeedback({.message = "It froze"}));
  EXPECT_THROW(sent.waitForFinished(), std::exception);
}

// An empty answer from the filter drops the event. A filter that throws, or whose future fails,
// lets the event through and leaves a line in the log, so a faulty filter loses no report.
TEST(CrashReportingClient, TheFilterDropsOrPassesAndItsFailuresNeverCostTheReport) {
  TScriptedServer server({{200, "{}"}});
  struct Case {
    const char* name;
    TBeforeSend filter;
    int sent;
    bool logged;
  };
  const Case cases[] = {
      {"drops", [](const TCrashEvent&) { return readyFuture(std::optional<TCrashEvent>()); }, 0, false},
      {"passes later",
       [](const TCrashEvent& e) {
         // Shared between the timer's callback and this function, because QPromise cannot be
         // copied and must live until the callback has run. The event is captured by value, as the
         // reference e need not outlive the call.
         auto p = std::make_shared<QPromise<std::optional<TCrashEvent>>>();
         p->start();
         TTimer::singleShot(10, qApp, [p, e] {
           p->addResult(std::optional(e));
           p->finish();
         });
         return p->future();
       },
       1, false},
      {"throws", [](const TCrashEvent&) -> QFuture<std::optional<TCrashEvent>> { throw std::runtime_error("filter bug"); }, 1, true},
      {"fails", [](const TCrashEvent&) { return failedFuture<std::optional<TCrashEvent>>(std::runtime_error("filter bug")); }, 1, true},
  };
  // The four cases share one server, whose list of requests keeps growing. Each case therefore
  // counts only what it added: 0, 1, 1 and 1.
  qsizetype before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    // A new client for each case, so its events are this case's alone. A dropped event must be
    // missing from them as well as from the server.
    TCrashReportingClient client{keyAddress(server)};
    client.setBeforeSend(c.filter);
    waitFor(client.captureException(crashOf("boom"), {}));
    EXPECT_EQ(server.requests().size() - before, c.sent);
    EXPECT_EQ(client.events().size(), c.sent);
    EXPECT_EQ(log.contains("Error in beforeSend: filter bug"), c.logged);
    before = server.requests().size();
  }
}

}  // namespace
