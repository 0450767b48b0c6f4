/*
 * Drives the error service with failing, cancelled and successful operations and checks what comes
 * out: the answer, the log entry, the message posted to the user and the crash report. The fixture
 * joins a real message repository, whose posts it collects, to a crash reporter whose reports stay
 * open until a test finishes them, which makes the order of report and message visible.
 * Table-driven tests then go through how a failure is classified, which message it maps to and how
 * it reads in English and German. The crash reporter, the logger and the current language are set
 * for the whole process, so a test that changes one puts it back.
 */
#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/supabase.exceptions.h"
#include "core/message/message.repository.h"
#include "core/errors/error.service.h"
#include "core/errors/failure.h"
#include "core/errors/general_error.strings.h"
#include "core/errors/supabase_auth_error.h"
#include "core/providers/core_providers.h"
#include "support/test_support.h"
#include "core/locale/localization.h"
#include "core/utils/error_text.h"

#include <QJsonDocument>
#include <QPromise>
#include <stdexcept>

namespace {

// The exception is stored with the static type E, so pass the concrete class. An error passed
// through a reference to its base would be cut down to that base, and the checks that decide by
// type would see the wrong class.
template <class E>
std::exception_ptr ptr(E error) {
  return std::make_exception_ptr(std::move(error));
}

// Crash reporting whose capture the test finishes by hand.
class TManualCrashReporting : public TCrashReporting {
 public:
  // Records the call before it can fail, so a capture that throws is still listed. Each call that
  // succeeds puts a new promise in place of the last one; a test that wants to finish a report
  // must do so before the next capture.
  QFuture<void> captureException(const std::exception_ptr& error, const QString& stackTrace) override {
    captured << errorText(error);
    stacks << stackTrace;
    if (failing) throw std::runtime_error("capture unavailable");
    promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise->future();
  }
  QFuture<void> captureFeedback(const TUserFeedback&) override { return QtFuture::makeReadyFuture(); }
  QStringList captured, stacks;
  // Null until the first capture has started, which lets a test wait for that moment. The test
  // sets the outcome and finishes it; until then the report counts as running.
  std::shared_ptr<QPromise<void>> promise;
  // Makes the capture throw out of the call itself instead of returning a future that fails.
  bool failing = false;
};

// Gives each test its own repository, service and reporter. The service posts to messages, and
// every post lands in posted in the order it was sent.
class ErrorServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messages = std::make_shared<TMessageRepository>();
    service = std::make_shared<TErrorService>(messages);
    // Connected without a context object, so the lambda runs directly inside the post and posted
    // is filled when the posting call returns. The connection ends with the repository.
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, [this](const TMessage& m) { posted << m; });
    reporting = std::make_shared<TManualCrashReporting>();
    setCrashReporting(reporting);
  }
  // The reporter is set globally. Left in place, it would go on receiving the reports of later
  // tests in this process.
  void TearDown() override { setCrashReporting(nullptr); }

  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> service;
  std::shared_ptr<TManualCrashReporting> reporting;
  QList<TMessage> posted;
};

TEST_F(ErrorServiceTest, AsyncFailureIsLoggedWithBothStacksShownAndHandedToOnError) {
  TLogCapture log;
  QString seenError;
  auto result = waitFor(service->tryCallAsync(
      [] { return failedFuture<int>(std::runtime_error("disk full")); },
      {.onError = [&](const std::exception_ptr& e, const QString& stack) {
         seenError = errorText(e);
         EXPECT_FALSE(stack.isEmpty());
       }}));
  ASSERT_TRUE(result.isFinished());
  // The failure has been dealt with, so the future ends normally with an empty optional, and
  // result() does not throw.
  EXPECT_EQ(result.result(), std::nullopt);
  EXPECT_EQ(seenError, "disk full");
  ASSERT_EQ(posted.size(), 1);
  EXPECT_EQ(posted[0], (TMessage{TGeneralErrorStrings::internal, TMessageLevel::error, TMessageType::snackbar}));
  const QString entry = log.entries().at(0).message;
  EXPECT_EQ(log.entries().at(0).channel, "domain");
  EXPECT_EQ(log.entries().at(0).level, TLogLevel::error);
  EXPECT_TRUE(entry.startsWith("Caught error: disk full\n\nSTACK 1:\n\n#0 ")) << entry.left(200).toStdString();
  // Cuts the entry at its two headings: the inner call takes everything after the first, the outer
  // one keeps what stands before the second. The caller's stack is the rest after the second
  // heading.
  const QString failureStack = entry.section("\n\nSTACK 1:\n\n", 1).section("\n\nSTACK 2:\n\n", 0, 0);
  const QString callerStack = entry.section("\n\nSTACK 2:\n\n", 1);
  EXPECT_TRUE(callerStack.startsWith("#0 "));
  // Equal texts would mean that one trace was logged under both headings. The first belongs to the
  // failure, the second to the code that called the service.
  EXPECT_NE(callerStack, failureStack);
  // The caller's stack runs through the code that made the call.
  EXPECT_TRUE(callerStack.contains("(foundation_tests+0x"));
}

TEST_F(ErrorServiceTest, TranslatableFailureShowsItsOwnTextAndLogsItsEnglishForm) {
  TLogCapture log;
  // German is in force while the failure is handled, so the English line found in the log shows
  // that the log does not follow the user's language.
  TLocalization::setCurrent(QLocale(QLocale::German));
  auto result = waitFor(service->tryCallAsync(
      [] { return failedFuture<void>(TSupabaseAuthError::fromCode("invalid_credentials")); }));
  // Put back before the first assertion, because a failed ASSERT leaves the test at once and later
  // tests would run in German.
  TLocalization::setCurrent(QLocale(QLocale::English));
  // An operation without a value answers true or false, where one with a value answers an
  // optional.
  EXPECT_FALSE(result.result());
  ASSERT_EQ(posted.size(), 1);
  EXPECT_TRUE(posted[0].text.is(TSupabaseAuthErrorStrings::invalid_credentials));
  EXPECT_EQ(posted[0].type, TMessageType::snackbar);
  EXPECT_TRUE(log.contains("Caught error: Invalid login credentials."));
}

TEST_F(ErrorServiceTest, SuccessAnswersTheResultAndAFailingOnSuccessCountsAsFailure) {
  int seen = 0;
  auto ok = waitFor(service->tryCallAsync([] { return readyFuture(42); }, {.onSuccess = [&](const int& v) { seen = v; }}));
  EXPECT_EQ(ok.result(), 42);
  EXPECT_EQ(seen, 42);
  EXPECT_TRUE(posted.isEmpty());

  bool onErrorCalled = false;
  // onSuccess runs under the same guard as the operation. Although the operation itself succeeded,
  // the throw leads to onError, a message and the answer false.
  auto failed = waitFor(service->tryCallAsync(
      [] { return readyFuture(); },
      {.onError = [&](const std::exception_ptr&, const QString&) { onErrorCalled = true; },
       .onSuccess = [] { throw std::runtime_error("handler broke"); }}));
  EXPECT_FALSE(failed.result());
  EXPECT_TRUE(onErrorCalled);
  EXPECT_EQ(posted.size(), 1);

  // An operation that throws before it returns a future is handled the same way.
  auto early = waitFor(service->tryCallAsync([]() -> QFuture<QString> { throw std::runtime_error("early"); }));
  EXPECT_EQ(early.result(), std::nullopt);
  // One message from the failing onSuccess and one from the early throw; the successful call
  // posted none.
  EXPECT_EQ(posted.size(), 2);
}

// showError takes away the message only. The answer is still empty and the log entry is still
// written.
TEST_F(ErrorServiceTest, ShowErrorFalseStaysSilentButStillLogs) {
  TLogCapture log;
  auto result = waitFor(service->tryCallAsync([] { return failedFuture<int>(std::runtime_error("quiet")); },
                                              {.showError = false}));
  EXPECT_EQ(result.result(), std::nullopt);
  EXPECT_TRUE(posted.isEmpty());
  EXPECT_TRUE(log.contains("Caught error: quiet"));
}

TEST_F(ErrorServiceTest, ACancelledOperationIsNothingToDo) {
  // Its owner went while it ran: the answer is cancelled too, and nothing is shown or handed to onError.
  QPromise<int> work;
  // Started, cancelled and finished without a result, the future holds neither a value nor an
  // exception of its own. Cancellation has to be noticed before a result is read, because there is
  // none to read.
  work.start();
  work.future().cancel();
  work.finish();
  bool onErrorCalled = false;
  auto result = waitFor(service->tryCallAsync([&] { return work.future(); },
                                              {.onError = [&](const std::exception_ptr&, const QString&) { onErrorCalled = true; }}));
  EXPECT_TRUE(result.isCanceled());
  EXPECT_FALSE(onErrorCalled);
  EXPECT_TRUE(posted.isEmpty());
}

// What onError throws is not swallowed: it becomes the failure of the returned future, or leaves
// tryCall directly. The two exception types tell the cases apart, since logic_error can only come
// from the handler and runtime_error only from the operation.
TEST_F(ErrorServiceTest, AFailingOnErrorReachesTheCaller) {
  auto result = waitFor(service->tryCallAsync(
      [] { return failedFuture<int>(std::runtime_error("first")); },
      {.onError = [](const std::exception_ptr&, const QString&) { throw std::logic_error("handler failed"); }}));
  EXPECT_THROW(result.waitForFinished(), std::logic_error);
  EXPECT_THROW(service->tryCall([]() -> int { throw std::runtime_error("first"); },
                                {.onError = [](const std::exception_ptr&, const QString&) {
                                  throw std::logic_error("handler failed");
                                }}),
               std::logic_error);
}

TEST_F(ErrorServiceTest, TheMessageWaitsForTheCrashReport) {
  auto result = service->tryCallAsync([] { return failedFuture<int>(std::runtime_error("report me")); },
                                      {.reportToSentry = true});
  // The promise appears once the capture has been called. From here the report is under way and
  // stays so until the test finishes it.
  ASSERT_TRUE(waitUntil([&] { return reporting->promise != nullptr; }));
  // Gives a message sent too early the chance to arrive. Without this the empty list below would
  // prove little.
  drainEvents();
  EXPECT_TRUE(posted.isEmpty());
  EXPECT_FALSE(result.isFinished());
  // Ends the report with a failure rather than a success, so one pass shows both that the message
  // waits and that the report's outcome does not matter to it.
  reporting->promise->setException(std::make_exception_ptr(std::runtime_error("service down")));
  reporting->promise->finish();
  waitFor(result);
  EXPECT_EQ(result.result(), std::nullopt);
  EXPECT_EQ(reporting->captured, QStringList{"report me"});
  EXPECT_EQ(posted.size(), 1);  // a failed report changes nothing for the user

  // A capture that cannot even start is ignored as well.
  reporting->failing = true;
  // Here the capture throws before there is a future to wait for. The message must still come,
  // which makes it the second.
  waitFor(service->tryCallAsync([] { return failedFuture<int>(std::runtime_error("again")); },
                                {.reportToSentry = true}));
  EXPECT_EQ(posted.size(), 2);
}

TEST_F(ErrorServiceTest, SynchronousTwinAnswersAbsentAndDoesNotWaitForTheReport) {
  EXPECT_EQ(service->tryCall([] { return 7; }), 7);
  EXPECT_TRUE(service->tryCall([] {}));
  TLogCapture log;
  // Nothing in this test ever finishes the report's promise, so a call that waited for it would
  // not return.
  EXPECT_EQ(service->tryCall([]() -> int { throw std::runtime_error("sync failure"); }, {.reportToSentry = true}),
            std::nullopt);
  EXPECT_FALSE(service->tryCall([] { throw std::runtime_error("void failure"); }, {.showError = false}));
  // The second failure did not ask for a report, so only the first one is captured.
  EXPECT_EQ(reporting->captured, QStringList{"sync failure"});
  EXPECT_FALSE(reporting->promise->future().isFinished());  // started, not awaited
  // Only the first failure shows a message, as the second was called with showError false. Both
  // are in the log.
  EXPECT_EQ(posted.size(), 1);
  EXPECT_TRUE(log.contains("Caught error: sync failure"));
  EXPECT_TRUE(log.contains("Caught error: void failure"));
}

// Each failure goes through two ways that must agree: the message that is posted and the one
// messageForException answers without posting.
TEST_F(ErrorServiceTest, FailuresMapToUserTexts) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<TMessage> expected;  // absent: suppressed
  };
  auto snackbar = [](TTranslatable text) { return TMessage{text, TMessageLevel::error, TMessageType::snackbar}; };
  // Being offline is shown as a toast, while the other mapped failures come as a snackbar.
  const TMessage offline{TGeneralErrorStrings::no_internet_connection, TMessageLevel::error, TMessageType::toast};
  const TMessage internal = snackbar(TGeneralErrorStrings::internal);
  using Kind = TAuthException::Kind;
  // A text under "error" wins over "message" and is trimmed, so the user sees "Quota exceeded".
  const QVariantMap errorEntry{{"error", "  Quota exceeded  "}, {"message", "ignored"}};
  const QVariantMap messageOnly{{"message", "Only a message"}};
  // An "error" that is present but not a text ends the search: "message" is not tried and the
  // general internal text is shown. formatUserFacingError, tested at the end, does use "message"
  // here.
  const QVariantMap errorNotText{{"error", 5}, {"message", "not used"}};
  // A refresh that got no answer from the network is suppressed, but the same kind of failure with
  // a 503 from the server is shown. A known auth code selects its translatable text; an unknown
  // one falls back to the server's trimmed message, and a blank message to the internal text.
  const std::vector<Case> cases = {
      // Decided by type: the texts say nothing of the kind.
      {"socket failure", ptr(TSocketException("Something went wrong")), offline},
      {"time-out", ptr(TTimeoutException(1000)), offline},
      {"offline refresh", ptr(TAuthException::retryable(TSocketException("Unexpected trouble"))), std::nullopt},
      {"refresh timed out", ptr(TAuthException::retryable(TTimeoutException(5000))), std::nullopt},
      {"network words in a plain error", ptr(std::runtime_error("SocketException: Connection refused")), internal},
      {"refresh failing online", ptr(TAuthException("Server busy", "503", {}, Kind::retryableFetch)),
       snackbar(asTranslatable("Server busy"))},
      {"auth code", ptr(TAuthException("Invalid login credentials", "400", "invalid_credentials", Kind::api)),
       snackbar(TSupabaseAuthErrorStrings::invalid_credentials)},
      {"auth code unknown", ptr(TAuthException("  Something odd ", "400", "brand_new_code", Kind::api)),
       snackbar(asTranslatable("Something odd"))},
      {"auth blank message", ptr(TAuthException("  ")), internal},
      {"auth without an answer", ptr(TAuthException("Unavailable", {}, "request_timeout", Kind::generic, TNoAnswer::timedOut)),
       offline},
      {"function error entry", ptr(TFunctionException(400, errorEntry)), snackbar(asTranslatable("Quota exceeded"))},
      {"function message entry", ptr(TFunctionException(400, messageOnly)), snackbar(asTranslatable("Only a message"))},
      {"function error not text", ptr(TFunctionException(400, errorNotText)), internal},
      {"function text details", ptr(TFunctionException(500, QString(" Broken "))), snackbar(asTranslatable("Broken"))},
      {"function blank details", ptr(TFunctionException(500, QString("   "))), internal},
      {"table error", ptr(TPostgrestException(" duplicate key value ", "23505")),
       snackbar(asTranslatable("duplicate key value"))},
      {"translatable keeps its text", ptr(TSupabaseAuthError::fromCode("weak_password")),
       snackbar(TSupabaseAuthErrorStrings::weak_password)},
      {"anything else", ptr(std::logic_error("index out of range")), internal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's list spans the whole test, so it is emptied to count the messages of this case
    // alone.
    posted.clear();
    TLogCapture log;
    service->sendErrorForException(c.error);
    EXPECT_EQ(TErrorService::messageForException(c.error), c.expected);
    if (c.expected) {
      ASSERT_EQ(posted.size(), 1);
      EXPECT_EQ(posted[0], *c.expected);
      // A log line reads channel, level, text. The text is the English form of the message, and it
      // is the only line logged.
      EXPECT_EQ(log.lines(), QStringList{"domain|ERROR|" + c.expected->text.en()});
    } else {
      // A suppressed failure leaves no trace at all, neither a message nor a log entry.
      EXPECT_TRUE(posted.isEmpty());
      EXPECT_TRUE(log.entries().empty());
    }
  }
}

// The kind comes from the type and its fields; the same words in a plain error classify as nothing.
TEST(FailureClassification, DecidesByTypeNeverByWording) {
  using K = TFailureKind;
  using Kind = TAuthException::Kind;
  // status is 0 and code is empty where the failure carries none; a status given as text, such as
  // "400", comes out as the number 400. Only the session_not_found row counts as a refused
  // session. Only the two refreshes without an answer are marked as retried by the auth client;
  // the 503, which is an answer, is not.
  const struct {
    const char* name;
    std::exception_ptr error;
    TFailureKind kind;
    int status;
    QString code;
    bool sessionRefused, retriedByAuthClient;
  } cases[] = {
      {"socket", ptr(TSocketException("x")), K::network, 0, {}, false, false},
      {"time-out", ptr(TTimeoutException(10)), K::timeout, 0, {}, false, false},
      {"refresh without an answer", ptr(TAuthException::retryable(TSocketException("x"))), K::network, 0, {}, false, true},
      {"refresh out of time", ptr(TAuthException::retryable(TTimeoutException(10))), K::timeout, 0, {}, false, true},
      {"auth refusal", ptr(TAuthException("x", "400", "session_not_found", Kind::api)), K::auth, 400, "session_not_found", true, false},
      {"auth server failure", ptr(TAuthException("x", "503", {}, Kind::retryableFetch)), K::auth, 503, {}, false, false},
      {"function", ptr(TFunctionException(404, QVariantMap{{"code", "NOT_FOUND"}})), K::refused, 404, "NOT_FOUND", false, false},
      {"table", ptr(TPostgrestException("x", "23505")), K::refused, 0, "23505", false, false},
      {"translatable", ptr(TSupabaseAuthError::fromCode("weak_password")), K::translatable, 0, {}, false, false},
      {"network words", ptr(std::runtime_error("SocketException: Failed host lookup, connection timed out")), K::other, 0, {}, false,
       false},
      {"nothing thrown", std::exception_ptr(), K::other, 0, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last row passes a null pointer. Rethrowing one is undefined, so it has to be recognised
    // first, and it is classified as other.
    const TFailure failure = classifyFailure(c.error);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.sessionRefused, c.sessionRefused);
    EXPECT_EQ(failure.retriedByAuthClient, c.retriedByAuthClient);
  }
}

TEST_F(ErrorServiceTest, SendersChooseLevelTypeAndChannel) {
  struct Case {
    // Run inside the loop and not while the table is built, so that posted and the log capture see
    // one call at a time. The lambdas hold text by reference, which outlives them.
    std::function<void()> send;
    TMessage expected;
    QString logLine;
  };
  const TTranslatable text = asTranslatable("Saved");
  // Two rows show more than a plain pass-through. A stack given to sendError moves the log line
  // from the channel domain to domainS. An info message sent with the type snackbar is still
  // posted as a toast, so the type passed to sendMessage does not decide for that level.
  const std::vector<Case> cases = {
      {[&] { service->sendError(text); }, {text, TMessageLevel::error, TMessageType::snackbar}, "domain|ERROR|Saved"},
      {[&] { service->sendError(text, "#0 frame", TMessageType::toast); },
       {text, TMessageLevel::error, TMessageType::toast}, "domainS|ERROR|Saved"},
      {[&] { service->sendWarning(text); }, {text, TMessageLevel::warning, TMessageType::snackbar}, "domain|WARN|Saved"},
      {[&] { service->sendInfo(text); }, {text, TMessageLevel::info, TMessageType::toast}, "domain|INFO|Saved"},
      {[&] { service->sendMessage({text, TMessageLevel::info, TMessageType::snackbar}); },
       {text, TMessageLevel::info, TMessageType::toast}, "domain|INFO|Saved"},
  };
  for (const Case& c : cases) {
    posted.clear();
    TLogCapture log;
    c.send();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0], c.expected);
    EXPECT_EQ(log.lines(), QStringList{c.logLine});
  }

  // Without a logger the message still goes out.
  auto saved = loggerInstance();
  setGlobalLogger(nullptr);
  posted.clear();
  service->sendWarning(text);
  setGlobalLogger(saved);
  EXPECT_EQ(posted.size(), 1);
}

TEST_F(ErrorServiceTest, ProviderUsesTheContainersMessageBus) {
  // The override hands the container the fixture's repository. The service read from the container
  // is not the fixture's own, so the message reaches posted only if the provider builds its
  // service on that repository.
  TServiceContainer container{messageRepositoryProvider.overrideWith(messages)};
  container.read(errorServiceProvider).sendInfo(asTranslatable("hello"));
  ASSERT_EQ(posted.size(), 1);
  EXPECT_EQ(posted[0].text.en(), "hello");
}

TEST(AuthErrorTexts, CodesAnswerInBothLanguagesAndUnknownCodesStayEnglish) {
  struct Case {
    QString code, en, de;
  };
  // Codes are matched with their case: "Invalid_Credentials" is unknown although its lower-case
  // form is the first row. An unknown code gives "Error: " followed by the code in both languages,
  // and an empty code leaves just the prefix.
  const std::vector<Case> cases = {
      {"invalid_credentials", "Invalid login credentials.", "Ungültige Anmeldedaten."},
      {"weak_password", "The password is too weak. Please choose a stronger password.",
       "Das Passwort ist zu schwach. Bitte wähle ein stärkeres Passwort."},
      {"identity_already_exists", "This identity is already linked to an account.",
       "Diese Identität ist bereits mit einem Konto verknüpft."},
      {"anonymous_provider_disabled", "Anonymous sign-ins are disabled.", "Anonyme Anmeldungen sind deaktiviert."},
      {"Invalid_Credentials", "Error: Invalid_Credentials", "Error: Invalid_Credentials"},
      {"", "Error: ", "Error: "},
  };
  for (const Case& c : cases) {
    const TTranslatable text = TSupabaseAuthError::fromCode(c.code).text();
    EXPECT_EQ(text.trLocale(QLocale(QLocale::English)), c.en) << c.code.toStdString();
    EXPECT_EQ(text.trLocale(QLocale(QLocale::German)), c.de) << c.code.toStdString();
  }
  // Pins the size of the table, so adding or removing a text must be matched here.
  EXPECT_EQ(TStringsTraits<TSupabaseAuthErrorStrings>::count, 76);
  // A table error keeps the server's message and not its code. That message has no translation, so
  // German shows the same words.
  const TTranslatable table = TSupabaseAuthError::fromException(TPostgrestException("row not found", "PGRST116")).text();
  EXPECT_EQ(table.trLocale(QLocale(QLocale::German)), "row not found");
}

TEST(UserFacingError, FormatsEveryKindOfFailure) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString english;
    QString german;  // empty: as English
  };
  const QVariantMap errorNotText{{"error", 5}, {"message", " The message "}};
  // The rows run from structured failures to plain text. Maps and typed errors give their trimmed
  // message, and a text with a braced part gives what stands in the braces, even inside a longer
  // function error. Text that looks technical, such as a class name with brackets or a printed
  // stack, gives way to a general sentence, as does a blank one. What is left is shown without its
  // "Exception: " prefix.
  const std::vector<Case> cases = {
      {"translatable", ptr(TSupabaseAuthError::fromCode("invalid_credentials")), "Invalid login credentials.",
       "Ungültige Anmeldedaten."},
      {"thrown map", ptr(QVariantMap{{"error", " Token expired "}}), "Token expired", {}},
      {"thrown map with message", ptr(errorNotText), "The message", {}},
      {"function details error", ptr(TFunctionException(400, QVariantMap{{"error", "Link expired"}})), "Link expired", {}},
      // Unlike the message mapping, "message" counts whenever "error" is not a text.
      {"function details message", ptr(TFunctionException(400, errorNotText)), "The message", {}},
      {"function text details", ptr(TFunctionException(400, QString("Too late"))), "Too late", {}},
      {"auth message", ptr(TAuthException(" Email not confirmed ")), "Email not confirmed", {}},
      {"table message", ptr(TPostgrestException("permission denied")), "permission denied", {}},
      {"braced error", ptr(std::runtime_error("Exception: {error: Invalid token}")), "Invalid token", {}},
      {"braced message", ptr(std::runtime_error("{message: Try later}")), "Try later", {}},
      {"wrapped function text",
       ptr(std::runtime_error("Exception: FunctionException(status: 400, details: {error: Bad code}, reasonPhrase: x)")),
       "Bad code", {}},
      {"technical class text", ptr(std::runtime_error("StateError[no element]")), "An error occurred.",
       "Ein Fehler ist aufgetreten."},
      {"printed stack", ptr(std::runtime_error("boom\n#0      main (meridova+0x1f)")), "An error occurred.",
       "Ein Fehler ist aufgetreten."},
      {"blank", ptr(std::runtime_error("   ")), "An error occurred.", "Ein Fehler ist aufgetreten."},
      {"plain", ptr(std::runtime_error("  Exception: The link was already used  ")), "The link was already used", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatUserFacingError(c.error, QLocale(QLocale::English)), c.english);
    // Rows without a German text expect the English one again, since words taken from the failure
    // itself are not translated.
    EXPECT_EQ(formatUserFacingError(c.error, QLocale(QLocale::German)), c.german.isEmpty() ? c.english : c.german);
  }
}

}  // namespace
