// The calling convention of the server functions against a server that fails on purpose: retries of
// transient failures with their delays, one idempotency key per call, the error texts.
#include "core/errors/network.exceptions.h"
#include "data/supabase/backend_functions.h"
#include "data/supabase/supabase.data_source.h"
#include "core/errors/supabase.exceptions.h"
#include "support/scripted_server.h"
#include "support/test_support.h"
#include "data/connection/connection.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Runs server function calls against a local server that plays back scripted answers, then
// compares the outcome with what the server recorded and what was logged. A test hands its answers
// to against(), which starts the server and returns it with a data source already initialised on
// its address. The call then goes through the data source, callFailure() turns its end into a
// text, and the recorded requests show how many attempts were made and what they carried. A script
// with one entry answers repeated attempts too, so a single 503 is enough to exhaust the retries.
struct TCall {
  // Declared before the source because members are destroyed in reverse order: the server is still
  // there while the data source goes.
  std::unique_ptr<TScriptedServer> server;
  std::shared_ptr<TSupabaseDataSource> source;
};

// The base delay sets the first wait and the second is twice as long: 10 gives 10 and 20 ms, 2000
// gives 2 and 4 s. Tests that don't measure the delays keep the small default so that three
// attempts stay quick.
TCall against(QList<TScriptedAnswer> script, int retryBaseMs = 10) {
  TCall call{std::make_unique<TScriptedServer>(std::move(script)),
             std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>())};
  // The source must have finished initialising before a test calls a function through it. The key
  // given here comes back later in the apikey header and, with nobody signed in, as the bearer
  // token.
  waitFor(call.source->initialize(call.server->url(), QStringLiteral("public-key")));
  call.source->setRetryBaseDelayMs(retryBaseMs);
  return call;
}

// The last value is the silent flag: false means the server does reply. Tests that need a server
// which takes the request and never answers build the TScriptedAnswer themselves.
TScriptedAnswer answer(int status, const QByteArray& body = {}) { return {status, body, "application/json", false}; }

// The failure's text, or "" on success; retries take longer than the default limit.
template <class T>
QString callFailure(QFuture<T> future) {
  return failureOf(std::move(future));
}

TEST(FunctionCalls, AnswersAndTheirErrorTexts) {
  const struct {
    // Printed with a failed expectation, since all cases share the same lines below.
    const char* what;
    TScriptedAnswer answer;
    // Only the start of the text is compared, so a case may leave out the details that follow, as
    // "FunctionException" does for the 400.
    QString failure;  // "" = success
    // Requests the server must have seen: 1 means no retry, 3 means the first try and two retries.
    int attempts;
  } cases[] = {
      {"success true", answer(200, R"({"success":true,"x":1})"), {}, 1},
      {"a list", answer(200, "[1,2]"), {}, 1},
      {"success false with its error", answer(200, R"({"success":false,"error":"Token expired"})"), QStringLiteral("Token expired"), 1},
      {"no success, no error", answer(200, R"({"x":1})"), QStringLiteral("Feedback service failed"), 1},
      {"204", answer(204), QStringLiteral("Feedback service failed with status: 204"), 1},
      {"201 with an object", answer(201, R"({"a":1})"), QStringLiteral("Unknown error"), 1},
      {"404", answer(404, R"({"code":"NOT_FOUND"})"),
       QStringLiteral("Feedback service is not available. Please try again later or contact support."), 1},
      {"400 is not retried", answer(400, R"({"success":false,"error":"Bad input"})"), QStringLiteral("FunctionException"), 1},
      {"503 three times", answer(503, R"({"error":"busy"})"), QStringLiteral("FunctionException(status: 503"), 3},
  };
  for (const auto& c : cases) {
    // A new server for each case, so the request count starts at zero.
    TCall call = against({c.answer});
    TLogCapture log;
    const QString failure = callFailure(call.source->callEdgeFunction(QStringLiteral("Feedback"), QStringLiteral("feedback-send-feedback"),
                                                                    QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(call.server->requests().size(), c.attempts) << c.what;
    // The empty text needs its own comparison, because every string starts with an empty one and a
    // failure would pass as success.
    if (c.failure.isEmpty()) {
      EXPECT_EQ(failure, QString()) << c.what;
    } else {
      EXPECT_TRUE(failure.startsWith(c.failure)) << c.what << ": " << failure.toStdString();
      int errors = 0;
      // Adds 1 for each entry at error level. The 503 case makes three attempts and must still
      // reach a sum of 1, so the retry messages have to be logged at another level.
      for (const auto& e : log.entries()) errors += e.level == TLogLevel::error;
      EXPECT_EQ(errors, 1) << c.what;  // the failure is logged once
    }
  }
}

TEST(FunctionCalls, TransientFailuresAreRetriedAfterTwoAndFourSecondsWithOneKey) {
  TCall call = against({answer(503), answer(502), answer(200, R"({"success":true})")}, 2000);
  TLogCapture log;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(callFailure(call.source->callEdgeFunction(QStringLiteral("Feedback"), QStringLiteral("feedback-send-feedback"))), QString());
  // The waits add up to 2000 + 4000 = 6000 ms; the bound leaves 50 ms for timers that fire
  // slightly early.
  EXPECT_GE(clock.elapsed(), 5950);
  ASSERT_EQ(call.server->requests().size(), 3);
  const QByteArray key = call.server->requests().first().headers.value("idempotency-key");
  // Without this check the loop below would also pass if no request had the header, since the
  // missing values are all equal.
  EXPECT_FALSE(key.isEmpty());
  for (const auto& r : call.server->requests()) EXPECT_EQ(r.headers.value("idempotency-key"), key);
  EXPECT_TRUE(log.contains(QStringLiteral("Transient error calling feedback-send-feedback (attempt 1/2), retrying in 2s: ")));
  EXPECT_TRUE(log.contains(QStringLiteral("Transient error calling feedback-send-feedback (attempt 2/2), retrying in 4s: ")));
  // A new call gets a new key.
  TCall next = against({answer(200, R"({"success":true})")});
  // The result is of no interest here; callFailure() only waits until the request has been made.
  callFailure(next.source->callEdgeFunction(QStringLiteral("Feedback"), QStringLiteral("feedback-send-feedback")));
  EXPECT_NE(next.server->requests().first().headers.value("idempotency-key"), key);
}

TEST(FunctionCalls, ThreeTimeOutsFailWithTheLastTimeOut) {
  // A silent answer, so each try can end only by its time-out.
  TCall call = against({TScriptedAnswer{200, {}, {}, true}});
  TLogCapture log;
  // The last argument is the limit in milliseconds for a single try, not for the whole call: the
  // log reports 0:00:00.200 after three of them.
  auto future = call.source->callEdgeFunction(QStringLiteral("AI Chat"), QStringLiteral("chat-call-agent"), std::nullopt, {}, 200);
  waitFor(future);
  // The future is already finished, so this doesn't block; it rethrows the exception stored in it.
  EXPECT_THROW(future.waitForFinished(), TTimeoutException);
  // Three tries; on a loaded machine a try may time out before its request has reached the server.
  EXPECT_TRUE(log.contains(QStringLiteral("Transient error calling chat-call-agent (attempt 1/2)")));
  EXPECT_TRUE(log.contains(QStringLiteral("Transient error calling chat-call-agent (attempt 2/2)")));
  EXPECT_LE(call.server->requests().size(), 3);
  EXPECT_TRUE(log.contains(QStringLiteral("Error calling edge function chat-call-agent: TimeoutException after 0:00:00.200")));
}

// A call whose data source goes while it waits, for the answer or for its retry, ends cancelled: nothing keeps
// its attempts, its promise or the futures chained on it.
TEST(FunctionCalls, ACallWhoseDataSourceGoesWhileItWaitsEndsCancelled) {
  const struct {
    const char* what;
    TScriptedAnswer answer;
  } cases[] = {{"the answer", TScriptedAnswer{.silent = true}}, {"the retry", answer(503)}};
  for (const auto& c : cases) {
    // A base delay of 600000 ms is ten minutes, so the planned retry can't start before the source
    // is dropped.
    TCall call = against({c.answer}, 600000);
    TLogCapture log;
    // The test watches the chained future and not the call's own, which shows that the
    // cancellation reaches continuations as well.
    QFuture<QJsonValue> chained =
        call.source->callEdgeFunction(QStringLiteral("AI Chat"), QStringLiteral("chat-call-agent")).then([](const TFunctionResponse& r) {
          return r.data;
        });
    ASSERT_TRUE(waitUntil([&] { return call.server->requests().size() == 1; }, "the server reached")) << c.what;
    // The server counts the request before the client has handled the 503. Only the log line
    // proves that the call has moved on to waiting for its retry.
    if (!c.answer.silent) {
      ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Transient error calling chat-call-agent (attempt 1/2)")); },
                            "the retry planned"))
          << c.what;
    }
    call.source.reset();
    EXPECT_TRUE(waitUntil([&] { return chained.isFinished(); }, "the call ended")) << c.what;
    EXPECT_TRUE(chained.isCanceled()) << c.what;
  }
}

TEST(FunctionCalls, TransientErrorsAreRecognised) {
  // The generic parameter keeps the concrete exception type, which make_exception_ptr would
  // otherwise slice to a base class.
  const auto transient = [](auto error) { return TSupabaseDataSource::isTransientEdgeFunctionError(std::make_exception_ptr(error)); };
  EXPECT_TRUE(transient(TTimeoutException(1000)));
  EXPECT_TRUE(transient(TSocketException(QStringLiteral("Connection refused"))));
  EXPECT_TRUE(transient(TFunctionException(500)));
  // Same type as the line above, so here the status decides: 500 and 502 are transient, 400 is
  // not.
  EXPECT_FALSE(transient(TFunctionException(400, QVariantMap{{QStringLiteral("error"), QStringLiteral("Invalid input")}})));
  EXPECT_TRUE(transient(TFunctionException(502)));
  EXPECT_TRUE(transient(TSocketException(QStringLiteral("ECONNRESET by peer"))));
  EXPECT_FALSE(transient(std::runtime_error("Chat service failed with status: 204")));
  // Only the type counts, never the wording.
  EXPECT_FALSE(transient(std::runtime_error("socket timeout: network connection failed with status: 503")));
  EXPECT_FALSE(transient(TFunctionException(400, QVariantMap{{QStringLiteral("error"), QStringLiteral("Connection timeout")}})));
}

TEST(FunctionCalls, CallsCarryTheirBodyAndAuthorisation) {
  TCall call = against({answer(200, R"({"success":true})")});
  callFailure(TBackendFunctions(call.source).sendFeedback(QStringLiteral("Hi"), QByteArray("\x01\x02")));
  const TRecordedRequest& r = call.server->requests().first();
  EXPECT_EQ(r.path, "/functions/v1/feedback-send-feedback");
  EXPECT_EQ(r.headers.value("apikey"), "public-key");
  EXPECT_EQ(r.headers.value("authorization"), "Bearer public-key");  // nobody signed in
  const QJsonObject body = QJsonDocument::fromJson(r.body).object();
  // QJsonObject keeps its keys sorted, so the expected list is alphabetical whatever order the
  // sender used.
  EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("email"), QStringLiteral("feedbackText"), QStringLiteral("language"),
                                      QStringLiteral("screenshot")}));
  EXPECT_EQ(body.value(QStringLiteral("email")).toString(), QStringLiteral("Anonymous"));
  // Base64 of the two bytes 01 02: the bits 000000 010000 001000 give A, Q and I, and one = pads
  // the group.
  EXPECT_EQ(body.value(QStringLiteral("screenshot")).toString(), QStringLiteral("AQI="));
}

TEST(FunctionCalls, UrlProxyAnswers) {
  const struct {
    QByteArray answer;
    QString result;  // compact JSON, or the failure's start
  } cases[] = {
      {R"({"success":true,"data":{"a":1}})", QStringLiteral(R"({"a":1})")},
      {R"({"suggestions":[]})", QStringLiteral(R"({"suggestions":[]})")},
      {R"({"success":true,"data":null,"b":2})", QStringLiteral(R"({"b":2,"data":null,"success":true})")},
      {"[1]", QStringLiteral("Failed to fetch data: ")},
  };
  // An object with success true and a data value that isn't null is reduced to that value. Other
  // objects come back whole, also when data is null, and a list is a failure.
  for (const auto& c : cases) {
    TCall call = against({answer(200, c.answer)});
    // The address is only an argument of the call: the request itself arrives at the scripted
    // server.
    auto future = call.source->getDataFromUrl(QStringLiteral("https://places.googleapis.com/v1/places/x"), {});
    // Passes a copy of the future, because its result is still read on the next line.
    const QString failure = callFailure(future);
    const QString got = failure.isEmpty() ? QString::fromUtf8(QJsonDocument(future.result()).toJson(QJsonDocument::Compact)) : failure;
    EXPECT_TRUE(got.startsWith(c.result)) << got.toStdString();
    EXPECT_EQ(call.server->requests().size(), 1);  // never retried
  }
}

}  // namespace
