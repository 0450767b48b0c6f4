// Several clients writing at once: a chat deleted with its messages while other accounts write and refresh their
// sessions, and one account's writes racing for the last of its storage allowance.
#include "backend_probe/probe_fixture.h"

#include <functional>

namespace {

// Requests of several clients under way together; each client sends its next request once the one before it is
// answered, as a client that waits for its answers does.
class TRequestChains {
 public:
  using TAnswered = std::function<void(int status, const QByteArray& body)>;
  explicit TRequestChains(const TBackendProcess& backend) : m_backend(backend) {}
  void send(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token, TAnswered then) {
    QNetworkRequest request(m_backend.url().resolved(QUrl(path)));
    request.setRawHeader("apikey", m_backend.anonKey().toLatin1());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
    ++m_underWay;
    QObject::connect(reply, &QNetworkReply::finished, &m_network, [this, reply, then = std::move(then)] {
      --m_underWay;
      reply->deleteLater();
      then(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
    });
  }
  bool idle() const { return m_underWay == 0; }

 private:
  const TBackendProcess& m_backend;
  QNetworkAccessManager m_network;
  int m_underWay = 0;
};

// Four accounts each loop "a chat, three messages, the chat deleted" while a fifth refreshes its session. The
// deletion counted the messages' characters with the connection of the server's event loop from a database
// thread: on PostgreSQL the fifth's refreshes answered 500 or hung the server, on SQLite some answered 500
// ("database is locked"). Every answer is the one asked for, and nothing is left of the chats.
TEST(ProbeConcurrentWrites, ChatsDeletedWithTheirMessagesWhileOthersRefreshTheirSessions) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  constexpr int kWriters = 4;
  constexpr int kLoops = 6;
  QList<TProbeAccount> writers;
  for (int i = 0; i < kWriters; ++i) writers << probeAccount(backend, QStringLiteral("chat-loop-%1@example.com").arg(i), {});
  QString refreshToken = backend.createUser(QStringLiteral("refresher@example.com")).value(QStringLiteral("refresh_token")).toString();
  ASSERT_FALSE(refreshToken.isEmpty());

  TRequestChains chains(backend);
  QStringList wrong;
  const auto expect = [&wrong](const QString& what, int expected, int status, const QByteArray& body) {
    if (status != expected) wrong << QStringLiteral("%1: %2 %3").arg(what).arg(status).arg(QString::fromUtf8(body.left(200)));
    return status == expected;
  };
  int writersDone = 0;
  // Step 0 posts the chat, 1-3 its messages, 4 deletes it; then the next loop.
  std::function<void(int writer, int loop, int step, const QString& chat)> next = [&](int writer, int loop, int step, const QString& chat) {
    if (loop == kLoops) return void(++writersDone);
    const QString what = QStringLiteral("account %1, loop %2, step %3").arg(writer).arg(loop).arg(step);
    const auto then = [&, writer, loop, step, chat, what](int expected) {
      return [&, writer, loop, step, chat, what, expected](int status, const QByteArray& body) {
        if (!expect(what, expected, status, body)) return void(++writersDone);
        if (step == 4) return next(writer, loop + 1, 0, newId());
        next(writer, loop, step + 1, chat);
      };
    };
    const QString token = writers[writer].token;
    if (step == 0) return chains.send("POST", QStringLiteral("/rest/v1/chats"), json(QJsonObject{{QStringLiteral("id"), chat}}), token, then(201));
    if (step < 4) {
      return chains.send("POST", QStringLiteral("/rest/v1/messages"),
                         json(QJsonObject{{QStringLiteral("chat_id"), chat}, {QStringLiteral("content"), QStringLiteral("message %1").arg(step)}}),
                         token, then(201));
    }
    chains.send("DELETE", QStringLiteral("/rest/v1/chats?id=eq.") + chat, {}, token, then(204));
  };
  int refreshes = 0;
  std::function<void()> refresh = [&] {
    chains.send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                json(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}), {}, [&](int status, const QByteArray& body) {
                  if (!expect(QStringLiteral("refresh %1").arg(refreshes), 200, status, body)) return;
                  ++refreshes;
                  refreshToken = QJsonDocument::fromJson(body).object().value(QStringLiteral("refresh_token")).toString();
                  if (writersDone < kWriters) refresh();
                });
  };
  for (int i = 0; i < kWriters; ++i) next(i, 0, 0, newId());
  refresh();
  ASSERT_TRUE(waitUntil([&] { return writersDone == kWriters && chains.idle(); }, "the loops"));
  EXPECT_EQ(wrong, QStringList{});
  EXPECT_GT(refreshes, 0);
  EXPECT_TRUE(backend.isAlive()) << backend.log().right(2000).toStdString();
  for (const TProbeAccount& writer : writers) {
    EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/chats?select=id"), {}, writer.token).json().array().size(), 0);
    EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/messages?select=id"), {}, writer.token).json().array().size(), 0);
  }
}

// One account's writes sent together, at the edge of its allowance: the allowance holds whichever of them
// commits first. Four writers once stored some 933,000 characters past it (each read the count, checked it, then
// added its own). A round of six rows of 30,000 characters against 100,000 stores three, whichever they are, the
// first round's writers finding no count yet.
TEST(ProbeConcurrentWrites, WritesSentTogetherStayWithinTheStorageAllowance) {
  constexpr qint64 kAllowance = 100000;
  constexpr int kRowChars = 30000;
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("account_storage_bytes"), kAllowance}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount user = probeAccount(backend, QStringLiteral("allowance-race@example.com"), {});
  for (int round = 0; round < 6; ++round) {
    TRequestChains chains(backend);
    QList<int> statuses;
    for (int i = 0; i < 6; ++i) {
      chains.send("POST", QStringLiteral("/rest/v1/horoscopes"),
                  json(QJsonObject{{QStringLiteral("id"), newId()}, {QStringLiteral("name"), QString(kRowChars, QLatin1Char('r'))}, {QStringLiteral("description"), QStringLiteral("race")}}),
                  user.token,
                  [&statuses](int status, const QByteArray&) { statuses << status; });
    }
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == 6; }, "the writes"));
    for (int status : std::as_const(statuses)) EXPECT_TRUE(status == 201 || status == 413) << "round " << round << ": " << status;
    const qsizetype stored = backend.request("GET", QStringLiteral("/rest/v1/horoscopes?select=id"), {}, user.token).json().array().size();
    EXPECT_LE(stored * kRowChars, kAllowance) << "round " << round << ": " << stored << " rows stored";
    EXPECT_EQ(statuses.count(201), 3) << "round " << round;
    EXPECT_EQ(stored, statuses.count(201)) << "round " << round;
    ASSERT_EQ(backend.request("DELETE", QStringLiteral("/rest/v1/horoscopes?description=eq.race"), {}, user.token).status, 204);
  }
}

// One refresh token sent in 2 to 4 grants at once, alternating between two processes over one PostgreSQL database
// (one process on SQLite), round after round with a token the round before gave. A grant that read the token
// while another used it went on to insert a token for the session a third grant had ended as copied (500, a
// foreign key); on SQLite every grant after the first took the token for a copy and ended the session. Each
// grant answers 200 or 400, never 500, and the session goes on: grants of one token within the reuse window each
// get a token of the session.
TEST(ProbeConcurrentWrites, RefreshesOfOneTokenSentTogetherKeepTheSession) {
  TBackendProcess first;
  ASSERT_TRUE(first.isRunning()) << first.error().toStdString();
  const std::unique_ptr<TBackendProcess> second = secondProcessOf(first);
  if (second) ASSERT_TRUE(second->isRunning());
  TRequestChains onFirst(first);
  TRequestChains onSecond(second ? *second : first);
  TRequestChains* const processes[] = {&onFirst, &onSecond};
  QString token = first.createUser(QStringLiteral("refresh-race@example.com")).value(QStringLiteral("refresh_token")).toString();
  constexpr int kRounds = 24;
  for (int round = 0; round < kRounds; ++round) {
    const int together = 2 + round % 3;
    QList<std::pair<int, QByteArray>> answers;
    for (int i = 0; i < together; ++i) {
      processes[(round + i) % 2]->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                       json(QJsonObject{{QStringLiteral("refresh_token"), token}}), {},
                                       [&answers](int status, const QByteArray& body) { answers.append({status, body}); });
    }
    ASSERT_TRUE(waitUntil([&] { return answers.size() == together; }, "the grants"));
    QStringList given;
    for (const auto& [status, body] : answers) {
      EXPECT_TRUE(status == 200 || status == 400) << "round " << round << ": " << status << ' ' << body.left(200).toStdString();
      if (status == 200) given << QJsonDocument::fromJson(body).object().value(QStringLiteral("refresh_token")).toString();
    }
    ASSERT_FALSE(given.isEmpty()) << "round " << round << ": no grant answered with a token";
    token = given.at(round % given.size());
  }
  EXPECT_TRUE(first.isAlive()) << first.log().right(2000).toStdString();
}

}  // namespace
