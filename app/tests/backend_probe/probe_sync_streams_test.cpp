// One account's many sync streams against everybody else: their number is bounded per account, and a change is
// read once for all the streams open, not once for each.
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

}  // namespace
