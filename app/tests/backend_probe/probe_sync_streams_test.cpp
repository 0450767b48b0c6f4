// One account's many sync streams and change-notice sockets against everybody else: their number is bounded per
// account, a change is read once for all the streams open, not once for each, and the sessions of the notice
// sockets a change concerns are looked up together.
#include "backend_probe/probe_fixture.h"

#include <QRegularExpression>

namespace {

QByteArray oneHoroscope(const QString& name) { return json(QJsonArray{QJsonObject{{QStringLiteral("id"), newId()}, {QStringLiteral("name"), name}}}); }

// Whether the stream has had a change of the row named so.
bool hasChange(const TBackendStream& stream, const QString& name) {
  for (const QJsonObject& batch : stream.messages)
    for (const QJsonValue change : batch.value(QStringLiteral("changes")).toArray())
      if (change.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString() == name) return true;
  return false;
}

// One account's streams are bounded: past the bound a stream is closed once it names its session, while another
// account's, and one of the first account's once another has closed, still open.
TEST(ProbeSyncStreams, OneAccountsStreamsAreBounded) {
  constexpr int kStreams = 2;
  TBackendProcess backend(TBackendOptions{.settings = QJsonObject{{QStringLiteral("sync_streams_per_account"), kStreams}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount many = probeAccount(backend, QStringLiteral("many-s@example.com"), {});
  const TProbeAccount other = probeAccount(backend, QStringLiteral("other-s@example.com"), {});
  std::vector<std::unique_ptr<TBackendStream>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<TBackendStream>(backend, many.token));
    ASSERT_TRUE(streams.back()->waitReady()) << "stream " << i;
  }
  TBackendStream over(backend, many.token);
  EXPECT_FALSE(over.waitReady());
  EXPECT_EQ(over.closeCode, 1008);
  EXPECT_TRUE(over.socket.closeReason().contains(QStringLiteral("Too many"))) << over.socket.closeReason().toStdString();
  TBackendStream others(backend, other.token);
  EXPECT_TRUE(others.waitReady());
  // The streams within the bound get the account's changes.
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), oneHoroscope(QStringLiteral("bounded")), many.token).status, 201);
  for (const auto& stream : streams) EXPECT_TRUE(waitUntil([&] { return hasChange(*stream, QStringLiteral("bounded")); }, "the change"));

  streams.front()->socket.close();
  ASSERT_TRUE(waitUntil([&] { return streams.front()->closed; }, "the stream to close"));
  // Its place comes free once the server has seen it go.
  ASSERT_TRUE(waitUntil([&] {
    TBackendStream again(backend, many.token);
    return again.waitReady();
  }, "a stream in the freed place"));
}

struct TStreamReads {
  int catchingUp = 0;         // reads of one stream catching up
  int followingReads = 0;     // reads for all the streams that caught up, that found changes
  int followingStatements = 0;
};

// What the server's reads for its sync streams were after the log's first `from` bytes (its test build logs them).
TStreamReads streamReadsSince(const QByteArray& log, qsizetype from) {
  static const QRegularExpression line(QStringLiteral("Sync stream read \\(([^)]*)\\): (\\d+) statements, (\\d+) changes"));
  TStreamReads reads;
  for (auto it = line.globalMatch(QString::fromUtf8(log.mid(from))); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1) == QLatin1String("catching up")) ++reads.catchingUp;
    if (m.captured(1).startsWith(QLatin1String("following")) && m.captured(3).toInt() > 0) {
      ++reads.followingReads;
      reads.followingStatements += m.captured(2).toInt();
    }
  }
  return reads;
}

// Streams of three accounts are open and caught up; a change of one account is read once for all of them (its
// log entry and its row: two statements), reaches that account's streams only, and no stream reads by itself.
TEST(ProbeSyncStreams, AChangeIsReadOnceForEveryStreamOpen) {
  constexpr int kStreamsEach = 8;
  TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-log-stream-reads")}, .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString emails[] = {QStringLiteral("once-a@example.com"), QStringLiteral("once-b@example.com"), QStringLiteral("once-c@example.com")};
  std::vector<std::unique_ptr<TBackendStream>> streams;
  QString writer;
  for (const QString& email : emails) {
    const TProbeAccount account = probeAccount(backend, email, {});
    if (writer.isEmpty()) writer = account.token;
    ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), oneHoroscope(QStringLiteral("before")), account.token).status, 201);
    for (int i = 0; i < kStreamsEach; ++i) streams.push_back(std::make_unique<TBackendStream>(backend, account.token));
  }
  ASSERT_TRUE(backend.waitForChangesNumbered());
  for (const auto& stream : streams) ASSERT_TRUE(stream->waitReady());
  // Every stream has caught up once a read for all of them has run after the last one's own read.
  qsizetype mark = 0;
  ASSERT_TRUE(waitUntil([&] {
    const QByteArray log = backend.log();
    const qsizetype lastOwn = log.lastIndexOf("Sync stream read (catching up)");
    const qsizetype lastFollowing = log.lastIndexOf(QByteArray("Sync stream read (following, ") + QByteArray::number(streams.size()) + " streams)");
    mark = log.size();
    return lastOwn >= 0 && lastFollowing > lastOwn;
  }, "every stream caught up"));

  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), oneHoroscope(QStringLiteral("once")), writer).status, 201);
  for (int i = 0; i < kStreamsEach; ++i) ASSERT_TRUE(waitUntil([&] { return hasChange(*streams[i], QStringLiteral("once")); }, "the change"));
  ASSERT_TRUE(waitUntil([&] { return streamReadsSince(backend.log(), mark).followingReads > 0; }, "the read logged"));
  const TStreamReads reads = streamReadsSince(backend.log(), mark);
  EXPECT_EQ(reads.followingReads, 1);
  EXPECT_EQ(reads.followingStatements, 2);
  EXPECT_EQ(reads.catchingUp, 0);
  for (std::size_t i = kStreamsEach; i < streams.size(); ++i) EXPECT_FALSE(hasChange(*streams[i], QStringLiteral("once"))) << "stream " << i;
}

// What the server's session checks for its change-notice sockets were after the log's first `from` bytes: the
// sockets checked and the statements it took, one pair per check.
QList<std::pair<int, int>> noticeChecksSince(const QByteArray& log, qsizetype from) {
  static const QRegularExpression line(QStringLiteral("Change notice check \\((\\d+) sockets\\): (\\d+) statements"));
  QList<std::pair<int, int>> checks;
  for (auto it = line.globalMatch(QString::fromUtf8(log.mid(from))); it.hasNext();) {
    const auto m = it.next();
    checks.append({m.captured(1).toInt(), m.captured(2).toInt()});
  }
  return checks;
}

// An account's 64 change-notice sockets (the bound), over eight sessions: a change of its rows reaches all of them
// after one statement looking up every session; signing one session out closes that session's sockets (looked up
// together as well) and no other.
TEST(ProbeSyncStreams, AChangesNoticeSocketsAreCheckedInOneStatement) {
  constexpr int kSessions = 8;
  constexpr int kSocketsEach = 8;
  TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-log-stream-reads")}, .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString email = QStringLiteral("noticed@example.com");
  backend.createUser(email);
  const QByteArray password = json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}});
  QStringList tokens;
  std::vector<std::unique_ptr<TBackendStream>> sockets;
  for (int session = 0; session < kSessions; ++session) {
    tokens << backend.request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), password).object().value(QStringLiteral("access_token")).toString();
    ASSERT_FALSE(tokens.last().isEmpty());
    for (int i = 0; i < kSocketsEach; ++i) {
      sockets.push_back(std::make_unique<TBackendStream>(backend, tokens.last(), QStringLiteral("horoscopes")));
      ASSERT_TRUE(sockets.back()->waitReady()) << "socket " << sockets.size();
    }
  }
  qsizetype mark = backend.log().size();
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), oneHoroscope(QStringLiteral("noticed")), tokens.first()).status, 201);
  for (const auto& socket : sockets) ASSERT_TRUE(waitUntil([&] { return socket->notices() >= 1; }, "the change notice"));
  ASSERT_TRUE(waitUntil([&] { return !noticeChecksSince(backend.log(), mark).isEmpty(); }, "the check logged"));
  EXPECT_EQ(noticeChecksSince(backend.log(), mark), (QList<std::pair<int, int>>{{kSessions * kSocketsEach, 1}}));

  mark = backend.log().size();
  ASSERT_EQ(backend.request("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, tokens[1]).status, 204);
  for (int i = 0; i < kSocketsEach; ++i) {
    TBackendStream& socket = *sockets[kSocketsEach + i];
    ASSERT_TRUE(waitUntil([&] { return socket.closed; }, "the signed-out session's socket to close"));
    EXPECT_EQ(socket.closeCode, 1008);
  }
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), oneHoroscope(QStringLiteral("again")), tokens.first()).status, 201);
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    if (i / kSocketsEach == 1) continue;
    ASSERT_TRUE(waitUntil([&] { return sockets[i]->notices() >= 2; }, "the second change notice"));
    EXPECT_FALSE(sockets[i]->closed) << "socket " << i;
  }
  for (const auto& [checked, statements] : noticeChecksSince(backend.log(), mark)) EXPECT_EQ(statements, 1) << checked << " sockets";
}

}  // namespace
