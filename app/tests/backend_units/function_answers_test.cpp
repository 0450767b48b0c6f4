// A server function's answer kept for the retries of its call: with the call's own work, so that no moment lies
// between the two where an ended process leaves the work done and its answer unknown.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>

#include "database.h"
#include "support/backend_process.h"
#include "support/scripted_server.h"
#include "support/test_support.h"

namespace {

QByteArray functionAnswersJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QString functionAnswersId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray functionAnswersModelSays(const QString& text) {
  return functionAnswersJson(
      QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", text}}}}}}});
}

// The claims and answers kept on the server's database are an hour older: a claim left without an answer then counts
// as abandoned, as it does ten minutes after its process ended.
void functionAnswersAgeClaims(const TBackendProcess& backend) {
  TDatabase db(TBackendProcess::usesPostgres() ? backend.databaseUrl() : QDir(backend.dataDir()).filePath(QStringLiteral("backend.db")));
  db.query(QStringLiteral("UPDATE function_replies SET created_at = created_at - 3600"));
}

// A process ends after its call's work was committed; once the call's claim has lapsed (as it does ten minutes after
// its process ended), the retry gets the first answer and runs nothing again. A test switch holds any answer kept
// apart from its call's work, so that the process ends between the two where they are apart.
TEST(FunctionAnswers, AnAnswerIsKeptWithTheWorkOfItsCall) {
  QTemporaryDir folder;
  TBackendProcess first(TBackendOptions{.arguments = {QStringLiteral("--test-hold-answer-store"), folder.filePath(QStringLiteral("never"))},
                                        .testBuild = true});
  ASSERT_TRUE(first.isRunning()) << first.error().toStdString();
  const QByteArray share = functionAnswersJson(
      QJsonObject{{QStringLiteral("input"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")}, {QStringLiteral("latitude"), 51.5}}},
                  {QStringLiteral("options"), QJsonObject{{QStringLiteral("ttlDays"), 7}}}});
  const QString path = QStringLiteral("/functions/v1/share-create");
  const QByteArray key = "share-once";

  QNetworkAccessManager network;
  QNetworkRequest request(first.url().resolved(QUrl(path)));
  request.setRawHeader("apikey", first.anonKey().toLatin1());
  request.setRawHeader("Idempotency-Key", key);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QNetworkReply* call = network.post(request, share);
  const QString shares = QStringLiteral("SELECT count(*) FROM chart_shares");
  ASSERT_TRUE(waitUntil([&] { return first.queryValue(shares) == QLatin1String("1"); }, "the call's work committed"));
  first.kill();
  call->deleteLater();

  functionAnswersAgeClaims(first);
  TBackendProcess second(TBackendOptions{.sameStorageAs = &first});
  ASSERT_TRUE(second.isRunning()) << second.error().toStdString();
  const TBackendReply retried = second.request("POST", path, share, {}, {{"Idempotency-Key", key}});
  EXPECT_EQ(retried.status, 200) << retried.body.toStdString();
  EXPECT_EQ(retried.headers.value("idempotent-replayed"), "true") << retried.body.toStdString();
  EXPECT_EQ(second.queryValue(shares), QStringLiteral("1")) << "the call ran again";
}

// A call whose work spans several steps, each a transaction of its own: what the calls of a test send, and a value
// of the database that tells whether its work is done (and not done twice).
struct TStepsCall {
  QString function;
  QJsonObject body;
  QString token;  // the caller's; none: an anonymous caller (following a mailed link)
  QString work;
  QString workDone;
};

// The server of a test of calls of several steps: its assistant asks a model that answers at once or when released.
TBackendOptions functionAnswersServer(const TScriptedServer& model, const QStringList& arguments = {}) {
  return TBackendOptions{.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}},
                         .arguments = arguments,
                         .testBuild = !arguments.isEmpty()};
}

// A chat question of a tester whose key the conversation is stored under: two messages once answered.
TStepsCall functionAnswersChatCall(const TBackendProcess& backend, const QString& email) {
  const QString token = backend.createUser(email).value(QStringLiteral("access_token")).toString();
  EXPECT_TRUE(backend.grantRole(email, QStringLiteral("tester")));
  EXPECT_EQ(backend.request("POST", QStringLiteral("/functions/v1/encryption-get-key"), {}, token).status, 200);
  const QString chat = functionAnswersId();
  EXPECT_EQ(backend.request("POST", QStringLiteral("/rest/v1/chats"), functionAnswersJson({{"id", chat}}), token).status, 201);
  return {QStringLiteral("chat-call-agent"),
          {{"chat_id", chat}, {"message", "Why?"}, {"model", "fast"}},
          token,
          QStringLiteral("SELECT count(*) FROM messages"),
          QStringLiteral("2")};
}

TBackendReply functionAnswersSend(const TBackendProcess& backend, const TStepsCall& call, const QByteArray& key) {
  return backend.request("POST", QStringLiteral("/functions/v1/") + call.function, functionAnswersJson(call.body), call.token,
                         {{"Idempotency-Key", key}});
}

// The model answered and the chat's messages were stored, the caller had its answer, and the process ended before an
// answer kept apart from the work (held by a test switch) was stored: once the claim has lapsed, the retry on the next
// process gets the first answer and runs nothing again. So for the account functions and the deletions, whose last
// step follows steps of their own.
TEST(FunctionAnswers, ACallOfSeveralStepsKeepsItsAnswerWithItsLastCommit) {
  const auto userOf = [](const TBackendProcess& backend, const QString& email) {
    return backend.createUser(email).value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
  };
  const auto accountGone = [](const QString& email) {
    return QStringLiteral("SELECT count(*) FROM auth_users WHERE email = '%1'").arg(email);
  };
  const struct {
    const char* name;
    std::function<TStepsCall(const TBackendProcess&)> prepare;
  } cases[] = {
      {"the assistant's answer, its model asked between two steps",
       [](const TBackendProcess& backend) { return functionAnswersChatCall(backend, QStringLiteral("chat-kept@example.com")); }},
      {"a password reset by its mailed link",
       [](const TBackendProcess& backend) {
         const QString email = QStringLiteral("reset-kept@example.com");
         backend.createUser(email);
         EXPECT_EQ(backend.request("POST", QStringLiteral("/functions/v1/account-request-password-reset"),
                                   functionAnswersJson({{"email", email}})).status, 200);
         return TStepsCall{QStringLiteral("account-complete-password-reset"),
                           {{"token", backend.linkToken(QStringLiteral("recovery"), email)}, {"newPassword", "password2"}},
                           {},
                           QStringLiteral("SELECT count(*) FROM auth_link_tokens WHERE kind = 'recovery'"),
                           QStringLiteral("0")};
       }},
      {"an account's deletion by its mailed link",
       [accountGone](const TBackendProcess& backend) {
         const QString email = QStringLiteral("leaving-kept@example.com");
         const QString token = backend.createUser(email).value(QStringLiteral("access_token")).toString();
         EXPECT_EQ(backend.request("POST", QStringLiteral("/functions/v1/account-request-account-deletion"), {}, token).status, 200);
         return TStepsCall{QStringLiteral("account-complete-account-deletion"),
                           {{"token", backend.linkToken(QStringLiteral("deletion"), email)}},
                           {},
                           accountGone(email),
                           QStringLiteral("0")};
       }},
      {"an account's deletion by staff",
       [userOf, accountGone](const TBackendProcess& backend) {
         const QString admin = QStringLiteral("admin-kept@example.com");
         const QString token = backend.createUser(admin).value(QStringLiteral("access_token")).toString();
         EXPECT_TRUE(backend.grantRole(admin, QStringLiteral("admin")));
         const QString doomed = QStringLiteral("doomed-kept@example.com");
         return TStepsCall{QStringLiteral("admin-delete-user"), {{"userId", userOf(backend, doomed)}}, token, accountGone(doomed),
                           QStringLiteral("0")};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedServer model({{.status = 200, .body = functionAnswersModelSays(QStringLiteral("Kept"))}});
    QTemporaryDir folder;
    TBackendProcess first(functionAnswersServer(model, {QStringLiteral("--test-hold-answer-store"), folder.filePath(QStringLiteral("never"))}));
    ASSERT_TRUE(first.isRunning()) << first.error().toStdString();
    const TStepsCall call = c.prepare(first);
    const TBackendReply answered = functionAnswersSend(first, call, "steps-once");
    ASSERT_EQ(answered.status, 200) << answered.body.toStdString();
    ASSERT_EQ(first.queryValue(call.work), call.workDone);
    first.kill();
    functionAnswersAgeClaims(first);
    TBackendProcess second(TBackendOptions{.sameStorageAs = &first});
    ASSERT_TRUE(second.isRunning()) << second.error().toStdString();
    const TBackendReply retried = functionAnswersSend(second, call, "steps-once");
    EXPECT_EQ(retried.status, 200) << retried.body.toStdString();
    EXPECT_EQ(retried.headers.value("idempotent-replayed"), "true") << retried.body.toStdString();
    EXPECT_EQ(retried.body, answered.body);
    EXPECT_EQ(second.queryValue(call.work), call.workDone) << "the call ran again";
  }
}

// A retry that reaches another process while its first attempt still asks the model answers 409 and runs nothing;
// once the first attempt's last step is committed, the retry there gets its answer at once.
TEST(FunctionAnswers, ARetryOnAnotherProcessWaitsForTheFirstAttemptsLastStep) {
  TScriptedServer model({{.status = 200, .body = functionAnswersModelSays(QStringLiteral("Slow")), .held = true}});
  TBackendProcess first(functionAnswersServer(model));
  ASSERT_TRUE(first.isRunning()) << first.error().toStdString();
  const TStepsCall call = functionAnswersChatCall(first, QStringLiteral("chat-elsewhere@example.com"));
  QNetworkAccessManager network;
  QNetworkRequest request(first.url().resolved(QUrl(QStringLiteral("/functions/v1/") + call.function)));
  request.setRawHeader("apikey", first.anonKey().toLatin1());
  request.setRawHeader("Authorization", "Bearer " + call.token.toLatin1());
  request.setRawHeader("Idempotency-Key", "elsewhere-once");
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QNetworkReply* asked = network.post(request, functionAnswersJson(call.body));
  ASSERT_TRUE(waitUntil([&] { return model.requests().size() == 1; }, "the model to be asked"));

  TBackendProcess second(TBackendOptions{.sameStorageAs = &first});
  ASSERT_TRUE(second.isRunning()) << second.error().toStdString();
  const TBackendReply meanwhile = functionAnswersSend(second, call, "elsewhere-once");
  EXPECT_EQ(meanwhile.status, 409) << meanwhile.body.toStdString();
  EXPECT_TRUE(meanwhile.headers.contains("retry-after"));
  model.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return asked->isFinished(); }, "the first attempt's answer"));
  ASSERT_EQ(asked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  const QByteArray answer = asked->readAll();
  asked->deleteLater();

  const TBackendReply retried = functionAnswersSend(second, call, "elsewhere-once");
  EXPECT_EQ(retried.status, 200) << retried.body.toStdString();
  EXPECT_EQ(retried.headers.value("idempotent-replayed"), "true");
  EXPECT_EQ(retried.body, answer);
  EXPECT_EQ(second.queryValue(call.work), call.workDone);
  EXPECT_EQ(model.requests().size(), 1);
}

}  // namespace
