// The assistant chat against the backend stand-in: the state holder's sends with the tool exchange, titles,
// failures and resets; the repository's rows (sealed, synced, deleted); the backend's access rules probed
// with raw requests; and the forwarding to a language model's endpoint (a loopback fake).
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include "chat/chat_fixture.h"
#include "data/powersync/powersync.database.h"
#include "support/local_zone.h"
#include "support/scripted_server.h"

namespace {

QString chatTestId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray chatBody(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QStringList roles(const QList<TChatMessage>& messages) {
  QStringList out;
  for (const TChatMessage& m : messages) out << chatMessageRoleName(m.role) + ':' + (m.role == TChatMessageRole::assistant ? "" : m.content);
  return out;
}

QList<QJsonObject> serverRows(const TBackendProcess& backend, const QString& table, const QString& token) {
  QList<QJsonObject> out;
  for (const auto& row : backend.request("GET", "/rest/v1/" + table + "?select=*", {}, token).json().array()) out << row.toObject();
  return out;
}

// The device's database as it lies on disk, its journal included.
QByteArray deviceBytes(const QString& folder) {
  QByteArray all;
  for (const QString& name : {QStringLiteral("powersync.db"), QStringLiteral("powersync.db-wal")}) {
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::ReadOnly)) all += file.readAll();
  }
  return all;
}

class ChatStandIn : public WithBackend<::testing::Test> {
 protected:
  // An account with assistant access unless `access` is false; its access token.
  static QString account(const QString& email, bool access = true) {
    const QString token = backend->createUser(email)["access_token"].toString();
    if (access) EXPECT_TRUE(backend->grantRole(email, "tester"));
    return token;
  }
  QTemporaryDir folder;
};

TEST_F(ChatStandIn, AQuestionAboutTheChartGetsTheChartAnAnswerAndATitleAndSurvivesARestartSealed) {
  const QString token = account("chat-ada@example.com");
  const QString horoscope = chatTestId();
  QString chatId;
  QString answer;
  {
    TChatClient client(folder.path(), *backend);
    client.signIn("chat-ada@example.com");
    // With the history switched off the chat is temporary.
    TUserSettings settings = await(client.userSettings->getOrCreateForCurrentUser());
    await(client.userSettings->updateUserSettings(settings.copyWith(false)));

    TLogCapture log;
    await(client.chat->sendMessage("Tell me about my chart", "fast", sampleChatChart(horoscope)));
    // Nothing of the chart, the question or the answer reaches the log.
    for (const QString& secret : {"Tell me", "Aries", "Trine", "No language model"}) EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    const TChatState& state = client.chat->state();
    EXPECT_EQ(state.status, TChatStatus::loaded);
    ASSERT_EQ(roles(state.messages), QStringList({"system:initial_horoscope_data", "user:Tell me about my chart",
                                                  "tool:get_current_horoscope_data", "assistant:"}));
    EXPECT_EQ(state.messages[0].data->value("horoscope_id"), horoscope);
    const TChatChart chart = sampleChatChart(horoscope);
    EXPECT_EQ(state.messages[2].data, buildChartPayload(chart.configuration, chart.chartData, chart.aspectData, std::nullopt, std::nullopt));
    answer = state.messages[3].content;
    EXPECT_TRUE(answer.contains("No language model is configured")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Sun in Aries (15° 30')")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Ascendant in Cancer")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Sun Trine Moon (orb 0° 15')")) << answer.toStdString();
    EXPECT_EQ(state.messages[3].data->value("provider"), "meridova-local");
    ASSERT_TRUE(state.currentChat.has_value());
    EXPECT_TRUE(state.currentChat->isTemporary);
    chatId = state.currentChat->id;
    // Four messages: the chat is titled at once.
    ASSERT_EQ(state.chats.size(), 1);
    EXPECT_EQ(state.chats[0].title, "Tell me about my chart");
    EXPECT_TRUE(client.posted.isEmpty());

    // The device stores the marker; title and content are sealed.
    const auto messages = client.rows("SELECT content_enc FROM messages WHERE chat_id = ? AND role = 'system'", {chatId});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].value("content_enc").toString().startsWith("\\x"));
    const auto chats = client.rows("SELECT title_enc, is_temporary FROM chats WHERE id = ?", {chatId});
    ASSERT_EQ(chats.size(), 1);
    EXPECT_FALSE(chats[0].value("title_enc").toString().contains("Tell me"));
    EXPECT_EQ(chats[0].value("is_temporary").toInt(), 1);
    ASSERT_TRUE(client.uploaded());
    const auto stored = serverRows(*backend, "chats", token);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0]["title"].isNull());
    EXPECT_TRUE(stored[0]["title_enc"].toString().startsWith("\\x"));
    // The backend stores the question, the chart it read and its answer, sealed for the user.
    const auto conversation = serverRows(*backend, "messages", token);
    ASSERT_EQ(conversation.size(), 4);
    for (const QJsonObject& row : conversation) {
      EXPECT_TRUE(row["content"].isNull());
      EXPECT_FALSE(row["content_enc"].toString().contains("Tell me"));
      EXPECT_TRUE(row["data"].isNull());
    }
    // The chart the assistant read lies sealed in both databases, the device's once the conversation came down.
    EXPECT_TRUE(waitUntil([&] { return client.rows("SELECT id FROM messages WHERE chat_id = ?", {chatId}).size() == 4; }, "the conversation"));
    for (const QString& plain : {QStringLiteral("\"planets\""), QStringLiteral("Aries")}) {
      EXPECT_FALSE(deviceBytes(folder.path()).contains(plain.toUtf8())) << plain.toStdString();
      EXPECT_FALSE(backend->storedBytes().contains(plain.toUtf8())) << plain.toStdString();
    }
  }
  {
    // The next start restores the session and opens the sealed title with the cached keyring.
    TChatClient restarted(folder.path(), *backend);
    ASSERT_TRUE(restarted.services.powerSync->isSignedIn());
    await(restarted.services.powerSync->waitForInitialSync());
    const QList<TChat> list = await(restarted.repository->getChatList(horoscope));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].title, "Tell me about my chart");
    EXPECT_EQ(list[0].id, chatId);
    // Reopened, the chat shows its question and answer in the order they were said.
    const QList<TChatMessage> history = await(restarted.repository->getConversationHistory(chatId));
    ASSERT_EQ(roles(history), QStringList({"system:initial_horoscope_data", "user:Tell me about my chart",
                                           "tool:get_current_horoscope_data", "assistant:"}));
    EXPECT_EQ(history[3].content, answer);
    EXPECT_EQ(history[3].data->value("provider"), "meridova-local");
    const TChatChart chart = sampleChatChart(horoscope);
    EXPECT_EQ(history[2].data, buildChartPayload(chart.configuration, chart.chartData, chart.aspectData, std::nullopt, std::nullopt));

    await(restarted.chat->loadChatList(horoscope));
    ASSERT_EQ(restarted.chat->state().chats.size(), 1);
    await(restarted.chat->deleteConversation(restarted.chat->state().chats[0]));
    EXPECT_TRUE(restarted.chat->state().chats.isEmpty());
    EXPECT_FALSE(await(restarted.repository->chatExists(chatId)));
    ASSERT_EQ(restarted.posted.size(), 1);
    EXPECT_EQ(restarted.posted[0].type, TMessageType::toast);
    ASSERT_TRUE(restarted.uploaded());
    EXPECT_TRUE(serverRows(*backend, "chats", token).isEmpty());
    EXPECT_TRUE(serverRows(*backend, "messages", token).isEmpty());
  }
}

TEST_F(ChatStandIn, AChangedChartIsMarkedUntilTheAssistantHasReadIt) {
  account("chat-marker@example.com");
  TChatClient client(folder.path(), *backend);
  client.signIn("chat-marker@example.com");
  const QString horoscope = chatTestId();
  await(client.chat->sendMessage("First", "fast", sampleChatChart(horoscope)));
  // Now with a transit chart: the assistant is told, and reads the chart again.
  await(client.chat->sendMessage("Second", "fast", sampleChatChart(horoscope, true)));
  EXPECT_EQ(roles(client.chat->state().messages).mid(4),
            QStringList({"system:horoscope_data_changed", "user:Second", "tool:get_current_horoscope_data", "assistant:"}));
  EXPECT_EQ(client.chat->state().messages[4].data->value("transit_time"), "2026-03-01T12:00:00.000Z");
  EXPECT_TRUE(client.chat->state().messages.last().content.contains("Tightest transit aspects: Sun Opposition Sun"));
  // The same chart again: no marker.
  await(client.chat->sendMessage("Third", "fast", sampleChatChart(horoscope, true)));
  EXPECT_EQ(roles(client.chat->state().messages).mid(8).first(), "user:Third");
  // The device stores its two markers; the backend's question, chart and answer of each send arrive by sync.
  const QString chatId = client.chat->state().currentChat->id;
  EXPECT_EQ(client.rows("SELECT id FROM messages WHERE chat_id = ? AND role = 'system'", {chatId}).size(), 2);
  EXPECT_TRUE(waitUntil([&] { return client.rows("SELECT id FROM messages WHERE chat_id = ?", {chatId}).size() == 11; }));
}

TEST_F(ChatStandIn, ARefusedRequestEndsInAFailureLineWithoutAMessageToTheUser) {
  account("chat-nobody@example.com", false);
  TChatClient client(folder.path(), *backend);
  client.signIn("chat-nobody@example.com");
  await(client.chat->sendMessage("Hello", "fast", sampleChatChart(chatTestId())));
  const TChatState& state = client.chat->state();
  EXPECT_EQ(state.status, TChatStatus::loaded);
  EXPECT_EQ(roles(state.messages), QStringList({"system:initial_horoscope_data", "user:Hello", "system:error"}));
  EXPECT_TRUE(client.posted.isEmpty());
  EXPECT_EQ(client.rows("SELECT id FROM messages WHERE chat_id = ?", {state.currentChat->id}).size(), 2);
}

TEST_F(ChatStandIn, AResetDropsWhatASendWouldStillShow) {
  account("chat-reset@example.com");
  TChatClient client(folder.path(), *backend);
  client.signIn("chat-reset@example.com");
  QFuture<void> sending = client.chat->sendMessage("Hello", "fast", sampleChatChart(chatTestId()));
  client.chat->reset();
  await(sending);
  EXPECT_EQ(client.chat->state(), TChatState{});
}

TEST_F(ChatStandIn, RepositoryKeepsTheNewestMessagesListsUnreadableTitlesAndDeletesByHoroscope) {
  account("chat-repo@example.com");
  TChatClient client(folder.path(), *backend);
  TChatRepository& repository = *client.repository;
  // Nobody signed in: no chat.
  EXPECT_EQ(failureOf(repository.createNewChat("h", "natal", std::nullopt, false)), "User must be authenticated to create a chat");
  client.signIn("chat-repo@example.com");
  // Offline: what the test writes into the rows is not overtaken by their way through the backend.
  await(client.services.powerSync->database()->disconnect());

  const TChat long_ = await(repository.createNewChat("h1", "natal", std::nullopt, false));
  EXPECT_EQ(long_.lastActiveAt, long_.createdAt);
  EXPECT_TRUE(long_.title.isEmpty());
  for (int i = 0; i < 60; ++i) {
    const TChatMessage m{chatTestId(), long_.id, QString("message %1").arg(i), TChatMessageRole::system, QDateTime::currentDateTimeUtc(), {}, {}};
    await(repository.addMessage(m));
    client.rows("UPDATE messages SET created_at = ? WHERE id = ?", {QString("2026-01-01T00:%1:00.000Z").arg(i, 2, 10, QChar('0')), m.id});
  }
  const QList<TChatMessage> history = await(repository.getConversationHistory(long_.id));
  ASSERT_EQ(history.size(), 50);
  EXPECT_EQ(history.first().content, "message 10");
  EXPECT_EQ(history.last().content, "message 59");

  // Data is sealed; a row from before, with its data in the clear, still reads; sealed data that does not open reads as none.
  const TChat withData = await(repository.createNewChat("h3", "natal", std::nullopt, false));
  const auto dataMessage = [&](const QString& id, int minute) {
    await(repository.addMessage({id, withData.id, "x", TChatMessageRole::system, QDateTime::currentDateTimeUtc(), QJsonObject{{"horoscope_id", "h3"}}, {}}));
    client.rows("UPDATE messages SET created_at = ? WHERE id = ?", {QString("2026-01-01T00:0%1:00.000Z").arg(minute), id});
  };
  const QString sealed = chatTestId(), older = chatTestId(), misplaced = chatTestId();
  dataMessage(sealed, 1);
  dataMessage(older, 2);
  dataMessage(misplaced, 3);
  const auto stored = client.rows("SELECT data, data_enc FROM messages WHERE id = ?", {sealed});
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[0].value("data").isNull());
  EXPECT_TRUE(stored[0].value("data_enc").toString().startsWith("\\x"));
  EXPECT_FALSE(stored[0].value("data_enc").toString().contains("h3"));
  client.rows("UPDATE messages SET data = '{\"horoscope_id\":\"h3\"}', data_enc = NULL WHERE id = ?", {older});
  client.rows("UPDATE messages SET data_enc = (SELECT data_enc FROM messages WHERE id = ?) WHERE id = ?", {sealed, misplaced});
  const QList<TChatMessage> withDataHistory = await(repository.getConversationHistory(withData.id));
  ASSERT_EQ(withDataHistory.size(), 3);
  EXPECT_EQ(withDataHistory[0].data, QJsonObject({{"horoscope_id", "h3"}}));
  EXPECT_EQ(withDataHistory[1].data, QJsonObject({{"horoscope_id", "h3"}}));
  EXPECT_FALSE(withDataHistory[2].data.has_value());  // sealed for another message
  await(repository.deleteChat(withData.id));

  const TChat broken = await(repository.createNewChat("h1", "transit", QDateTime::currentDateTimeUtc(), false));
  const TChat other = await(repository.createNewChat("h2", "natal", std::nullopt, false));
  const TChat empty = await(repository.createNewChat("h1", "natal", std::nullopt, false));
  for (const TChat& chat : {broken, other}) {
    await(repository.addMessage({chatTestId(), chat.id, "x", TChatMessageRole::system, QDateTime::currentDateTimeUtc(), {}, {}}));
  }
  client.rows("UPDATE chats SET title_enc = ? WHERE id = ?", {"\\x0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d", broken.id});
  const QList<TChat> list = await(repository.getChatList("h1"));
  ASSERT_EQ(list.size(), 2);  // the chat without messages is not listed
  QStringList titles{list[0].title, list[1].title};
  EXPECT_TRUE(titles.contains("Title cannot be read")) << titles.join('|').toStdString();

  await(repository.deleteAllUserChats(QString("h1")));
  EXPECT_FALSE(await(repository.chatExists(long_.id)));
  EXPECT_FALSE(await(repository.chatExists(empty.id)));
  EXPECT_TRUE(await(repository.chatExists(other.id)));
  EXPECT_EQ(client.rows("SELECT id FROM messages").size(), 1);
  await(repository.deleteAllUserChats());
  EXPECT_TRUE(client.rows("SELECT id FROM chats").isEmpty());
  EXPECT_TRUE(client.rows("SELECT id FROM messages").isEmpty());
}

// The device writes each question, the server the chart it read and its answer: a reopened chat lists them in
// the order they were said on any device clock (east of UTC the device's own clock once wrote later texts than
// the server's answer, west of it earlier texts than the answer before).
TEST_F(ChatStandIn, AReopenedChatListsTheDevicesAndTheServersMessagesInTheOrderTheyWereWritten) {
  account("chat-clock@example.com");
  TChatClient client(folder.path(), *backend);
  client.signIn("chat-clock@example.com");
  const QString horoscope = chatTestId();
  {
    const TLocalZone east("Asia/Kolkata");
    await(client.chat->sendMessage("First question", "fast", sampleChatChart(horoscope)));
  }
  ASSERT_TRUE(client.chat->state().currentChat.has_value());
  const QString chatId = client.chat->state().currentChat->id;
  {
    const TLocalZone west("America/New_York");
    await(client.chat->sendMessage("Second question", "fast", sampleChatChart(horoscope)));
  }
  const qsizetype said = client.chat->state().messages.size();
  ASSERT_TRUE(waitUntil([&] { return client.rows("SELECT id FROM messages WHERE chat_id = ?", {chatId}).size() == said; },
                        "the conversation on the device"));
  const QStringList history = roles(await(client.repository->getConversationHistory(chatId)));
  const qsizetype first = history.indexOf("user:First question"), second = history.indexOf("user:Second question");
  const qsizetype firstAnswer = history.indexOf("assistant:"), lastAnswer = history.lastIndexOf("assistant:");
  EXPECT_TRUE(first >= 0 && first < firstAnswer && firstAnswer < second && second < lastAnswer) << history.join(" | ").toStdString();
}

TEST_F(ChatStandIn, AnOpenHistoryShowsMessagesStoredAfterItWasRead) {
  account("chat-follow@example.com");
  TChatClient client(folder.path(), *backend);
  client.signIn("chat-follow@example.com");
  TChatRepository& repository = *client.repository;
  const TChat chat = await(repository.createNewChat("h1", "natal", std::nullopt, false));
  const auto message = [&](const QString& text) {
    return TChatMessage{chatTestId(), chat.id, text, TChatMessageRole::user, QDateTime::currentDateTimeUtc(), {}, {}};
  };
  await(repository.addMessage(message("first")));
  await(client.chat->loadHistory(chat));
  ASSERT_EQ(client.chat->state().messages.size(), 1);

  // As the sync stream writes them: into the table, past the state holder. (The order of rows written within a
  // millisecond is not the test's business.)
  await(repository.addMessage(message("second")));
  await(repository.addMessage(message("third")));
  const auto contents = [&] {
    QStringList shown;
    for (const TChatMessage& m : client.chat->state().messages) shown << m.content;
    shown.sort();
    return shown;
  };
  EXPECT_TRUE(waitUntil([&] { return contents() == QStringList({"first", "second", "third"}); }, "the delivered messages"))
      << contents().join('|').toStdString();

  // Another conversation shown: the old chat's rows no longer reach it.
  client.chat->newConversation();
  await(repository.addMessage(message("fourth")));
  await(client.chat->loadHistory(chat));
  EXPECT_EQ(client.chat->state().messages.size(), 4);
  client.chat->newConversation();
  await(repository.addMessage(message("fifth")));
  await(repository.getConversationHistory(chat.id));  // the change went through the database
  drainEvents();
  EXPECT_TRUE(client.chat->state().messages.isEmpty());
}

// On a second device the history of chats is open before the sync has delivered anything of a chat: the
// chat appears once its messages arrive, and its conversation, opened, goes on following them.
TEST_F(ChatStandIn, AnOpenHistoryOnAnotherDeviceFollowsWhatTheSyncDelivers) {
  account("chat-devices@example.com");
  QTemporaryDir otherFolder;
  TChatClient writer(folder.path(), *backend);
  writer.signIn("chat-devices@example.com");
  TChatClient reader(otherFolder.path(), *backend);
  reader.signIn("chat-devices@example.com");
  const QString horoscope = chatTestId();
  await(reader.chat->loadChatList(horoscope));
  ASSERT_TRUE(reader.chat->state().chats.isEmpty());

  const TChat chat = await(writer.repository->createNewChat(horoscope, "natal", std::nullopt, false));
  const auto message = [&](const QString& text) {
    return TChatMessage{chatTestId(), chat.id, text, TChatMessageRole::user, QDateTime::currentDateTimeUtc(), {}, {}};
  };
  await(writer.repository->addMessage(message("first")));
  const auto listed = [&] {
    QStringList ids;
    for (const TChat& c : reader.chat->state().chats) ids << c.id;
    return ids;
  };
  ASSERT_TRUE(waitUntil([&] { return listed() == QStringList{chat.id}; }, "the chat in the open list"));

  await(reader.chat->loadHistory(reader.chat->state().chats.first()));
  await(writer.repository->addMessage(message("second")));
  const auto contents = [&] {
    QStringList shown;
    for (const TChatMessage& m : reader.chat->state().messages) shown << m.content;
    shown.sort();
    return shown;
  };
  EXPECT_TRUE(waitUntil([&] { return contents() == QStringList({"first", "second"}); }, "the delivered message"))
      << contents().join('|').toStdString();
}

TEST_F(ChatStandIn, TheAssistantServesOnlyUsersWithAccessAndEachOnlyTheirOwnChats) {
  const QString ada = account("chat-probe-ada@example.com");
  const QString bob = account("chat-probe-bob@example.com");
  const QString eve = account("chat-probe-eve@example.com", false);
  const QString chat = chatTestId();
  const auto call = [&](const QString& token, const QJsonObject& body, const QString& function = "chat-call-agent") {
    return backend->request("POST", "/functions/v1/" + function, chatBody(body), token);
  };
  const QJsonObject question{{"message", "Hi"}, {"chat_id", chat}, {"model", "fast"}, {"language", "de"}};
  ASSERT_EQ(call(ada, {}, "encryption-get-key").status, 200);  // the key the conversation is stored under

  const TBackendReply asked = call(ada, question);
  ASSERT_EQ(asked.status, 200) << asked.body.toStdString();
  EXPECT_EQ(asked.object()["tool_calls"][0]["function"]["name"], "get_current_horoscope_data");

  struct Refusal {
    const char* what;
    QString token;
    QJsonObject body;
    QString function;
    int status;
  };
  QJsonObject emptyMessage = question;
  emptyMessage["message"] = "  ";
  QJsonObject listData = question;
  listData["data"] = QJsonArray{};
  const QList<Refusal> refusals{
      {"another user's chat", bob, question, "chat-call-agent", 404},
      {"another user's title", bob, QJsonObject{{"chat_id", chat}}, "chat-generate-title", 404},
      {"no assistant access", eve, question, "chat-call-agent", 403},
      {"nobody signed in", QString(), question, "chat-call-agent", 401},
      {"an empty message", ada, emptyMessage, "chat-call-agent", 400},
      {"data that is no object", ada, listData, "chat-call-agent", 400},
      {"no chat id", ada, QJsonObject{{"message", "Hi"}, {"model", "fast"}}, "chat-call-agent", 400},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(call(r.token, r.body, r.function).status, r.status) << r.what;

  // With the chart the answer comes, in the caller's language; then the chat has a title.
  QJsonObject withChart = question;
  const TChatChart sample = sampleChatChart("h");
  withChart["data"] = buildChartPayload(sample.configuration, sample.chartData, sample.aspectData, std::nullopt, std::nullopt);
  const TBackendReply answered = call(ada, withChart);
  ASSERT_EQ(answered.status, 200);
  EXPECT_TRUE(answered.object()["message"].toString().contains("Sonne im Zeichen Widder")) << answered.body.toStdString();
  const TBackendReply title = call(ada, {{"chat_id", chat}}, "chat-generate-title");
  EXPECT_EQ(title.object()["title"], "Hi");

  // The chat's row is the claimant's too: another user can neither read nor take it. The conversation stored
  // before the row came is its owner's from then on.
  EXPECT_TRUE(serverRows(*backend, "messages", ada).isEmpty());
  ASSERT_EQ(backend->request("POST", "/rest/v1/chats", chatBody({{"id", chat}, {"initial_horoscope_id", "h"}}), ada).status, 201);
  EXPECT_EQ(serverRows(*backend, "messages", ada).size(), 3);
  EXPECT_TRUE(serverRows(*backend, "messages", bob).isEmpty());
  EXPECT_TRUE(backend->request("GET", "/rest/v1/chats?id=eq." + chat, {}, bob).json().array().isEmpty());
  EXPECT_NE(backend->request("POST", "/rest/v1/chats", chatBody({{"id", chat}}), bob).status, 201);
  // Once its row is gone, the conversation kept for it goes too.
  ASSERT_LT(backend->request("DELETE", "/rest/v1/chats?id=eq." + chat, {}, ada).status, 300);
  EXPECT_EQ(call(ada, {{"chat_id", chat}}, "chat-generate-title").status, 404);
}

// A deleted account takes what the assistant kept of its chats along: of the chat whose row came from the device,
// and of one claimed by a question whose row never came (its messages waited for that row).
TEST_F(ChatStandIn, ADeletedAccountTakesItsConversationsAlong) {
  const QString leaver = account("chat-leaver@example.com");
  const QString staff = account("chat-leaver-staff@example.com", false);
  ASSERT_TRUE(backend->grantRole("chat-leaver-staff@example.com", "admin"));
  ASSERT_EQ(backend->request("POST", "/functions/v1/encryption-get-key", "{}", leaver).status, 200);
  const QString synced = chatTestId();
  const QString claimed = chatTestId();
  ASSERT_EQ(backend->request("POST", "/rest/v1/chats", chatBody({{"id", synced}}), leaver).status, 201);
  const TChatChart sample = sampleChatChart("h");
  const QJsonObject chart = buildChartPayload(sample.configuration, sample.chartData, sample.aspectData, std::nullopt, std::nullopt);
  for (const QString& chat : {synced, claimed}) {
    ASSERT_EQ(backend->request("POST", "/functions/v1/chat-call-agent",
                               chatBody({{"message", "Why?"}, {"chat_id", chat}, {"model", "fast"}, {"data", chart}}), leaver).status,
              200);
  }
  const QString userId = backend->request("GET", "/auth/v1/user", {}, leaver).object()["id"].toString();
  ASSERT_EQ(backend->request("POST", "/functions/v1/admin-delete-user", chatBody({{"userId", userId}}), staff).status, 200);
  for (const QString& chat : {synced, claimed}) {
    for (const QString& table : {QStringLiteral("messages"), QStringLiteral("assistant_turns"), QStringLiteral("assistant_chats")}) {
      EXPECT_EQ(backend->queryValue(QStringLiteral("SELECT count(*) FROM %1 WHERE chat_id = '%2'").arg(table, chat)), "0")
          << table.toStdString() << (chat == synced ? " of the synced chat" : " of the claimed chat");
    }
  }
}

// A position is read as degrees and minutes within a sign: one outside that is refused before any arithmetic
// (a degree of 400 digits made the orb no number, answered as "orb -2147483648° -2147483648'").
TEST_F(ChatStandIn, AChartWhosePositionsLieOutsideASignIsRefused) {
  const QString ada = account("chat-positions-ada@example.com");
  const QString chat = chatTestId();
  const auto ask = [&](const QString& sun) {
    const QJsonObject chart{{"planets", QJsonObject{{"Sun", QJsonArray{"Aries", sun}}, {"Moon", QJsonArray{"Cancer", "29° 59'"}}}}};
    const QJsonObject data{{"chart", chart}, {"aspects", QJsonObject{{"aspects", QJsonArray{QJsonArray{"Sun", "Moon", "Square"}}}}}};
    return backend->request("POST", "/functions/v1/chat-call-agent",
                            chatBody({{"message", "Hi"}, {"chat_id", chat}, {"model", "fast"}, {"data", data}}), ada);
  };
  ASSERT_EQ(backend->request("POST", "/functions/v1/encryption-get-key", "{}", ada).status, 200);
  for (const QString& sun : {QString(400, QLatin1Char('9')) + "° 00'", QString("30° 00'"), QString("12° 60'"),
                             QString("4294967296° 00'"), QString("12° ") + QString(400, QLatin1Char('9')) + "'"}) {
    const TBackendReply refused = ask(sun);
    EXPECT_EQ(refused.status, 400) << sun.left(20).toStdString() << " " << refused.body.left(200).toStdString();
  }
  const TBackendReply answered = ask("29° 59'");
  ASSERT_EQ(answered.status, 200) << answered.body.toStdString();
  EXPECT_TRUE(answered.object()["message"].toString().contains("Sun Square Moon (orb 0° 00')")) << answered.body.toStdString();
}

// The stand-in forwards to an OpenAI-compatible endpoint (here a loopback fake) when it is given one.
TEST(ChatLanguageModel, TheConversationAndTheToolExchangeGoToTheConfiguredEndpoint) {
  const QByteArray toolCall = R"({"choices":[{"message":{"role":"assistant","content":null,
      "tool_calls":[{"id":"call_1","type":"function","function":{"name":"get_current_horoscope_data","arguments":"{}"}}]}}],
      "usage":{"prompt_tokens":5,"completion_tokens":1,"total_tokens":6}})";
  const QByteArray final = R"({"choices":[{"message":{"role":"assistant","content":"Your Sun is in Aries."}}],
      "usage":{"prompt_tokens":9,"completion_tokens":4,"total_tokens":13}})";
  TScriptedServer model({{200, toolCall}, {200, final}});
  const QByteArray previous = qgetenv("MERIDOVA_ASSISTANT_API_KEY");
  qputenv("MERIDOVA_ASSISTANT_API_KEY", "sk-test-secret");
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}}});
  qputenv("MERIDOVA_ASSISTANT_API_KEY", previous);
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser("chat-model@example.com")["access_token"].toString();
  ASSERT_TRUE(backend.grantRole("chat-model@example.com", "tester"));

  QTemporaryDir folder;
  TChatClient client(folder.path(), backend);
  client.signIn("chat-model@example.com");
  const QString horoscope = chatTestId();
  await(client.chat->sendMessage("What about my Sun?", "fast", sampleChatChart(horoscope)));
  const TChatState& state = client.chat->state();
  ASSERT_EQ(roles(state.messages).size(), 4);
  EXPECT_EQ(state.messages[3].content, "Your Sun is in Aries.");
  EXPECT_EQ(state.messages[3].data->value("provider"), "openai-compatible:test-model");
  EXPECT_EQ(state.messages[3].data->value("usage")["total_tokens"], 13);

  ASSERT_EQ(model.requests().size(), 2);
  const TRecordedRequest& first = model.requests()[0];
  EXPECT_EQ(first.path, "/v1/chat/completions");
  EXPECT_EQ(first.headers.value("authorization"), "Bearer sk-test-secret");
  const QJsonObject firstBody = QJsonDocument::fromJson(first.body).object();
  EXPECT_EQ(firstBody["model"], "test-model");
  EXPECT_EQ(firstBody["tools"][0]["function"]["name"], "get_current_horoscope_data");
  EXPECT_EQ(firstBody["messages"].toArray().last()["content"], "What about my Sun?");
  // The application's language travels with the request.
  EXPECT_TRUE(firstBody["messages"][0]["content"].toString().endsWith("Answer in English."));
  const QJsonArray second = QJsonDocument::fromJson(model.requests()[1].body).object()["messages"].toArray();
  const QJsonObject tool = second.last().toObject();
  EXPECT_EQ(tool["role"], "tool");
  EXPECT_EQ(tool["tool_call_id"], "call_1");
  EXPECT_EQ(QJsonDocument::fromJson(tool["content"].toString().toUtf8()).object().keys(), QStringList({"aspects", "chart"}));
  EXPECT_EQ(second.at(second.size() - 2)["tool_calls"][0]["id"], "call_1");

  // The key lives in the environment only: the settings file never holds it.
  QFile settings(backend.dataDir() + "/settings.json");
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_FALSE(settings.readAll().contains("sk-test-secret"));

  // The model's answer reopens with the chat: the device's marker and the backend's question, chart and answer.
  ASSERT_TRUE(client.uploaded());
  EXPECT_EQ(serverRows(backend, "messages", token).size(), 4);
}

}  // namespace
