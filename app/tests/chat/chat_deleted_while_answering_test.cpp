// A chat deleted while the language model writes the assistant's answer. Deleted before the answer is stored,
// the call ends with "Chat not found" (it answered 500 on PostgreSQL, the store refused by the row policies, and
// on SQLite it stored the answer for a chat that was gone); deleted as the answer arrives, the call may still be
// answered. Either way nothing of the chat stays on the server: no message (its owner could neither read nor
// delete one left behind) and nothing of the conversation kept for the model.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include "chat/chat_fixture.h"
#include "support/scripted_server.h"

namespace {

// What the server still holds of the chat, by table ("messages:2"); empty when nothing.
std::string chatLeftovers(const TBackendProcess& backend, const QString& chatId) {
  QStringList left;
  for (const QString& table : {QStringLiteral("messages"), QStringLiteral("assistant_turns"), QStringLiteral("assistant_chats")}) {
    const QString count = backend.queryValue(QStringLiteral("SELECT count(*) FROM %1 WHERE chat_id = '%2'").arg(table, chatId));
    if (count != QLatin1String("0")) left << table + QLatin1Char(':') + count;
  }
  return left.join(QLatin1Char(' ')).toStdString();
}

TEST(ChatDeletedWhileAnswering, NothingOfTheChatStaysAndACallThatFindsItGoneEndsWithChatNotFound) {
  TScriptedServer model({TScriptedAnswer{.body = R"({"choices":[{"message":{"role":"assistant","content":"Because of the trine."}}]})",
                                         .held = true}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "held-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser("chat-deleted@example.com")["access_token"].toString();
  ASSERT_TRUE(backend.grantRole("chat-deleted@example.com", "tester"));
  ASSERT_EQ(backend.request("POST", "/functions/v1/encryption-get-key", "{}", token).status, 200);  // messages are stored under it
  const TChatChart sample = sampleChatChart("h");
  const QJsonObject chart = buildChartPayload(sample.configuration, sample.chartData, sample.aspectData, std::nullopt, std::nullopt);

  QNetworkAccessManager network;
  const auto send = [&](const QByteArray& method, const QString& path, const QJsonObject& body) {
    QNetworkRequest request(backend.url().resolved(QUrl(path)));
    request.setRawHeader("apikey", backend.anonKey().toLatin1());
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return network.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
  };
  const auto statusOf = [](QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  const struct {
    const char* what;
    bool deletedFirst;  // else the DELETE goes as the model's answer is let go
    int rounds;
  } cases[] = {{"deleted while the model writes", true, 2}, {"deleted as the answer arrives", false, 6}};
  for (const auto& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(QStringLiteral("%1, round %2").arg(QLatin1String(c.what)).arg(round).toStdString());
      const QString chat = QUuid::createUuid().toString(QUuid::WithoutBraces);
      ASSERT_EQ(backend.request("POST", "/rest/v1/chats", QJsonDocument(QJsonObject{{"id", chat}, {"initial_horoscope_id", "h"}}).toJson(),
                                token).status,
                201);
      const qsizetype asked = model.requests().size();
      QNetworkReply* call = send("POST", "/functions/v1/chat-call-agent",
                                 {{"message", "Why?"}, {"chat_id", chat}, {"model", "fast"}, {"data", chart}});
      ASSERT_TRUE(waitUntil([&] { return model.requests().size() > asked; }, "the model asked"));
      QNetworkReply* deletion = nullptr;
      if (c.deletedFirst) {
        deletion = send("DELETE", "/rest/v1/chats?id=eq." + chat, {});
        ASSERT_TRUE(waitUntil([&] { return deletion->isFinished(); }, "the chat deleted"));
        model.releaseHeld();
      } else {
        model.releaseHeld();
        deletion = send("DELETE", "/rest/v1/chats?id=eq." + chat, {});
      }
      ASSERT_TRUE(waitUntil([&] { return call->isFinished() && deletion->isFinished(); }, "the call and the deletion"));
      EXPECT_EQ(statusOf(deletion), 204);
      const int status = statusOf(call);
      const QJsonObject answer = QJsonDocument::fromJson(call->readAll()).object();
      if (c.deletedFirst || status != 200) {
        EXPECT_EQ(status, 404);
        EXPECT_EQ(answer["error"].toString().toStdString(), "Chat not found");
      }
      EXPECT_EQ(chatLeftovers(backend, chat), "");
      call->deleteLater();
      deletion->deleteLater();
    }
  }
}

}  // namespace
