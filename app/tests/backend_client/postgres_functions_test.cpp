// The server functions on PostgreSQL run under the callers' role like the table interface: with the server's own
// checks switched off, the database alone keeps one user's rows from another. PostgreSQL runs only.
#include "support/backend_process.h"

#include <QJsonArray>

namespace {

// Runs one scenario on a backend process of its own: three accounts are made, one of them builds
// up data, and the other two then try to reach it through the function endpoints. The fixture
// decides only whether the scenario runs; the process and its users live in the test body. Order
// matters, since the owner's own calls must succeed first: they supply the ids, the message count
// and the marker words that the later checks look for.
class PostgresFunctions : public ::testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so no backend is started on SQLite.
  void SetUp() override {
    if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  }
};

// A reply without an access_token gives an empty string rather than a failure at this point.
QString functionsTestToken(const TBackendProcess& backend, const QString& email) {
  return backend.createUser(email).value(QStringLiteral("access_token")).toString();
}

}  // namespace

TEST_F(PostgresFunctions, TheDatabaseKeepsOtherUsersRowsFromTheFunctionsWhenTheServersChecksAreOff) {
  TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-skip-owner-check")}, .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString ada = functionsTestToken(backend, QStringLiteral("ada@example.com"));
  const QString bob = functionsTestToken(backend, QStringLiteral("bob@example.com"));
  const QString eve = functionsTestToken(backend, QStringLiteral("eve@example.com"));
  // Ada and Bob hold the same role, so a difference in role can't explain why Bob is kept out of
  // her chat; Eve is left without one for the staff functions.
  ASSERT_TRUE(backend.grantRole(QStringLiteral("ada@example.com"), QStringLiteral("tester")));
  ASSERT_TRUE(backend.grantRole(QStringLiteral("bob@example.com"), QStringLiteral("tester")));
  const QString adaId = backend.request("GET", QStringLiteral("/auth/v1/user"), {}, ada).object().value(QStringLiteral("id")).toString();
  const auto call = [&](const QString& token, const QString& name, const QJsonObject& body) {
    return backend.request("POST", QStringLiteral("/functions/v1/") + name, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
  };
  // An empty object is sent as no body at all, which suits the GETs. The Prefer header makes a
  // POST answer with the stored row, from which the chat's id is read.
  const auto rest = [&](const QByteArray& method, const QString& path, const QString& token, const QJsonObject& body = {}) {
    return backend.request(method, QStringLiteral("/rest/v1/") + path, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                           token, {{"Prefer", "return=representation"}});
  };

  // Ada's chat with one exchange, kept for the model and stored as messages; a horoscope of hers.
  ASSERT_EQ(call(ada, QStringLiteral("encryption-get-key"), {}).status, 200);
  // Bob gets a key just as Ada does, so his later refusal can't be put down to lacking one.
  ASSERT_EQ(call(bob, QStringLiteral("encryption-get-key"), {}).status, 200);
  const TBackendReply chat = rest("POST", QStringLiteral("chats"), ada, {{QStringLiteral("title"), QStringLiteral("Mine")}});
  ASSERT_EQ(chat.status, 201) << chat.body.toStdString();
  const QString chatId = chat.json().array().first().toObject().value(QStringLiteral("id")).toString();
  const QJsonObject question{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message"), QStringLiteral("Ada's secret question")},
                             {QStringLiteral("model"), QStringLiteral("fast")},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("chart"), QJsonObject{{QStringLiteral("planets"), QJsonObject{}}}}}}};
  const TBackendReply answered = call(ada, QStringLiteral("chat-call-agent"), question);
  ASSERT_EQ(answered.status, 200) << answered.body.toStdString();
  // The baseline is taken after Ada's exchange and before Bob's attempt; requiring more than zero
  // shows that her messages were stored and that she can read them.
  const qsizetype adasMessages = rest("GET", QStringLiteral("messages"), ada).json().array().size();
  ASSERT_GT(adasMessages, 0);
  ASSERT_EQ(rest("POST", QStringLiteral("horoscopes"), ada, {{QStringLiteral("name"), QStringLiteral("Ada")}}).status, 201);
  const TBackendReply title = call(ada, QStringLiteral("chat-generate-title"), {{QStringLiteral("chat_id"), chatId}});
  // Shows that a title made from this chat does carry the marker word; otherwise its absence from
  // Bob's answer would prove nothing.
  ASSERT_TRUE(title.object().value(QStringLiteral("title")).toString().contains(QStringLiteral("secret"))) << title.body.toStdString();

  // Bob names Ada's chat: the conversation kept for it does not open to him, nor does her chat take his messages.
  const TBackendReply bobsTitle = call(bob, QStringLiteral("chat-generate-title"), {{QStringLiteral("chat_id"), chatId}});
  // The body is checked rather than the status, so a refusal and a title without her words both
  // pass.
  EXPECT_FALSE(bobsTitle.body.contains("secret")) << bobsTitle.body.toStdString();
  QJsonObject bobsQuestion = question;
  bobsQuestion.remove(QStringLiteral("data"));
  bobsQuestion[QStringLiteral("message")] = QStringLiteral("Bob's words");
  EXPECT_NE(call(bob, QStringLiteral("chat-call-agent"), bobsQuestion).status, 200);
  // Counted with Ada's token, as she sees the chat.
  EXPECT_EQ(rest("GET", QStringLiteral("messages"), ada).json().array().size(), adasMessages);

  // Eve holds no staff role: the accounts and Ada's horoscopes stay hidden from the staff functions.
  const TBackendReply users = call(eve, QStringLiteral("admin-list-users"), {});
  EXPECT_FALSE(users.body.contains("ada@example.com")) << users.body.toStdString();
  const TBackendReply horoscopes = call(eve, QStringLiteral("admin-list-user-horoscopes"), {{QStringLiteral("userId"), adaId}});
  // The quotes match the name only as a whole JSON string.
  EXPECT_FALSE(horoscopes.body.contains("\"Ada\"")) << horoscopes.body.toStdString();
  const TBackendReply roles = call(eve, QStringLiteral("admin-list-user-roles"), {});
  EXPECT_FALSE(roles.body.contains("ada@example.com")) << roles.body.toStdString();
  EXPECT_NE(call(eve, QStringLiteral("admin-delete-user"), {{QStringLiteral("userId"), adaId}}).status, 200);
  // Ada's token still being answered shows that the account survived; deletion is tried last
  // because the earlier checks need her data.
  EXPECT_EQ(backend.request("GET", QStringLiteral("/auth/v1/user"), {}, ada).status, 200);
}
