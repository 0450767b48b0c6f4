// A language model that fails is asked once for one question: the client's retries of the failed call get
// the backend's first answer instead of asking the model again; the question shows while the model is asked.
// A retry of a call still under way waits for its first attempt's answer, and so does one whose first attempt met
// a busy database after the model had answered.
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUuid>
#include <sqlite3.h>

#include "chat/chat_fixture.h"
#include "support/scripted_server.h"

namespace {

QByteArray modelSays(const QString& text) {
  return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", text}}}}}}})
      .toJson(QJsonDocument::Compact);
}

// A question to the assistant, sent by hand with its retry key: on a connection of its own (which the test may cut),
// or through a network manager.
struct TAgentCall {
  TAgentCall(TBackendProcess& backend, const QString& token) : backend(backend), token(token) {
    body = QJsonDocument(QJsonObject{{"chat_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"message", "Why?"}, {"model", "fast"}})
               .toJson(QJsonDocument::Compact);
  }
  void sendRaw(QTcpSocket& socket) const {
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(backend.url().port()));
    waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, "the connection");
    socket.write("POST /functions/v1/chat-call-agent HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() +
                 "\r\nAuthorization: Bearer " + token.toLatin1() + "\r\nIdempotency-Key: " + key +
                 "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  }
  QNetworkReply* send() {
    QNetworkRequest request(backend.url().resolved(QUrl("/functions/v1/chat-call-agent")));
    request.setRawHeader("apikey", backend.anonKey().toLatin1());
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Idempotency-Key", key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return network.post(request, body);
  }
  TBackendProcess& backend;
  QString token;
  QByteArray body;
  QByteArray key = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
  QNetworkAccessManager network;
};

QString tester(TBackendProcess& backend, const QString& email) {
  const QString token = backend.createUser(email)["access_token"].toString();
  EXPECT_TRUE(backend.grantRole(email, "tester"));
  return token;
}

// A slow model, and the caller's connection gone while it is asked: the retry with the same key waits for the first
// attempt's answer and gets it; the model is asked once.
TEST(ChatModelFailure, ARetryWhileTheModelIsAskedWaitsForTheFirstAnswer) {
  TScriptedServer model({{.status = 200, .body = modelSays("From the slow model"), .held = true}, {.status = 200, .body = modelSays("Asked again")}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  TAgentCall call(backend, tester(backend, "chat-slow@example.com"));
  {
    QTcpSocket first;
    call.sendRaw(first);
    ASSERT_TRUE(waitUntil([&] { return model.requests().size() == 1; }, "the model to be asked"));
    first.abort();
  }
  QNetworkReply* retry = call.send();
  ASSERT_TRUE(waitUntil([&] { return model.requests().size() > 1 || backend.log().contains("waits for its first attempt"); },
                        "the retry to wait for the first attempt"));
  model.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return retry->isFinished(); }, "the retry's answer"));
  EXPECT_EQ(retry->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  EXPECT_EQ(QJsonDocument::fromJson(retry->readAll()).object().value("message").toString(), "From the slow model");
  EXPECT_EQ(model.requests().size(), 1);
}

// The model answered, and the statements after it met a busy database (SQLite's write lock, held by a writer
// elsewhere, as the client's own uploads hold it for a moment): whatever the first attempt answered is the answer
// of its retry, and the model is not asked again.
TEST(ChatModelFailure, AnAnswerAfterTheModelIsKeptWhateverItIs) {
  if (TBackendProcess::usesPostgres()) GTEST_SKIP() << "SQLite's one write lock";
  TScriptedServer model({{.status = 500, .body = R"({"error":"overloaded"})", .held = true}, {.status = 200, .body = modelSays("Asked again")}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  TAgentCall call(backend, tester(backend, "chat-busy@example.com"));
  QNetworkReply* first = call.send();
  ASSERT_TRUE(waitUntil([&] { return model.requests().size() == 1; }, "the model to be asked"));
  sqlite3* writer = nullptr;
  const QByteArray file = QDir(backend.dataDir()).filePath("backend.db").toUtf8();
  ASSERT_EQ(sqlite3_open_v2(file.constData(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  model.releaseHeld();
  const bool answered = waitUntil([&] { return first->isFinished(); }, "the first attempt's answer");
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  ASSERT_TRUE(answered);
  const int status = first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  ASSERT_NE(status, 0) << "the server went: " << backend.log().toStdString();
  QNetworkReply* retry = call.send();
  ASSERT_TRUE(waitUntil([&] { return retry->isFinished(); }, "the retry's answer"));
  EXPECT_EQ(retry->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
  EXPECT_EQ(model.requests().size(), 1);
  EXPECT_TRUE(backend.isAlive());
}

TEST(ChatModelFailure, AFailingModelIsAskedOnceAndTheQuestionShowsAtOnce) {
  TScriptedServer model({{500, R"({"error":"overloaded"})"}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  backend.createUser("chat-failing@example.com");
  ASSERT_TRUE(backend.grantRole("chat-failing@example.com", "tester"));

  QTemporaryDir folder;
  TChatClient client(folder.path(), backend);
  client.signIn("chat-failing@example.com");
  client.services.supabase->setRetryBaseDelayMs(10);

  bool questionShownWhileAsking = false;
  QObject::connect(client.chat.get(), &TNotifierBase::changed, client.chat.get(), [&] {
    const TChatState& state = client.chat->state();
    if (state.status != TChatStatus::sending) return;
    for (const TChatMessage& m : state.messages)
      if (m.role == TChatMessageRole::user && m.content == "Why?") questionShownWhileAsking = true;
  });
  await(client.chat->sendMessage("Why?", "fast", sampleChatChart(QUuid::createUuid().toString(QUuid::WithoutBraces))));
  EXPECT_TRUE(questionShownWhileAsking);
  const TChatState& state = client.chat->state();
  EXPECT_EQ(state.status, TChatStatus::loaded);
  ASSERT_FALSE(state.messages.isEmpty());
  EXPECT_EQ(state.messages.last().role, TChatMessageRole::system);  // the failure line
  EXPECT_EQ(model.requests().size(), 1);
}

// The holder may go while its question is still with the model: the failure that comes later reaches nobody.
TEST(ChatModelFailure, AHolderThatGoesWhileItsQuestionFailsIsNotCalledBack) {
  TScriptedServer model({{500, R"({"error":"overloaded"})"}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  backend.createUser("chat-gone@example.com");
  ASSERT_TRUE(backend.grantRole("chat-gone@example.com", "tester"));

  QTemporaryDir folder;
  TChatClient client(folder.path(), backend);
  client.signIn("chat-gone@example.com");
  client.services.supabase->setRetryBaseDelayMs(10);
  QFuture<void> sent = client.chat->sendMessage("Why?", "fast", sampleChatChart(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  ASSERT_FALSE(sent.isFinished());
  client.chat.reset();
  EXPECT_TRUE(waitFor(sent).isCanceled());
}

}  // namespace
