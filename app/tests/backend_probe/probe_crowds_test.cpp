// The backend under many clients at once: accounts taking turns at the database threads, anonymous stream sockets
// beside signed-in users' streams, and a stop with requests and streams under way.
#include "backend_probe/probe_fixture.h"

#include <QElapsedTimer>
#include <csignal>

namespace {

// Whether the account's requests are all under way: its next one is refused for them (with
// requests_in_flight_per_account 1, as these tests set it, one request).
bool underWay(const TBackendProcess& backend, const TProbeAccount& account) {
  return rawRequest(backend, QStringLiteral("127.0.0.200"), "GET", QStringLiteral("/rest/v1/horoscopes?select=id&limit=1"), {}, account.token)
             .status == 429;
}

void release(const QString& file) {
  QFile released(file);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
}

// A test build whose table work waits on its thread until the release file is written; one request at a time per
// account, so that a second one shows the first is under way.
TBackendOptions holdingTableWork(const QString& releaseFile) {
  return TBackendOptions{.settings = {{QStringLiteral("requests_in_flight_per_account"), 1}},
                         .arguments = {QStringLiteral("--test-hold-table-work"), releaseFile},
                         .testBuild = true};
}

const QString oneRowRead = QStringLiteral("/rest/v1/horoscopes?select=id,name&limit=1");

// With six of the eight threads held by quick reads, an account whose reads were slow, and an account never seen
// before, each still have their turn on the two threads left: neither counts as long work that only waits.
TEST(ProbeCrowds, SlowAndNewAccountsHaveTheirTurnBesideQuickWork) {
  QTemporaryDir folder;
  const QString releaseFile = folder.filePath(QStringLiteral("release"));
  TBackendProcess backend(holdingTableWork(releaseFile));
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount slow = probeAccount(backend, QStringLiteral("turn-slow@example.com"), {});
  const TProbeAccount newcomer = probeAccount(backend, QStringLiteral("turn-new@example.com"), {});
  QList<TProbeAccount> crowd;
  for (int i = 0; i < 6; ++i) {
    crowd << probeAccount(backend, QStringLiteral("turn-crowd%1@example.com").arg(i), {});
    ASSERT_EQ(rawRequest(backend, QStringLiteral("127.0.0.%1").arg(211 + i), "GET", oneRowRead, {}, crowd.last().token).status, 200);
  }
  // The slow account's read takes far longer than quick work does: held on its thread a while (the work made slow,
  // as a busy host makes it).
  TRawBatch first(backend);
  first.addBytes(QStringLiteral("127.0.0.201"), heldRequest(backend, "GET", oneRowRead, {}, slow.token));
  ASSERT_TRUE(waitUntil([&] { return underWay(backend, slow); }, "the slow read under way"));
  QElapsedTimer held;
  held.start();
  ASSERT_TRUE(waitUntil([&] { return held.elapsed() > 400; }, "the slow read held well past the quick mark"));
  release(releaseFile);
  ASSERT_EQ(first.wait().first().status, 200);
  ASSERT_TRUE(QFile::remove(releaseFile));
  // Six threads held by the crowd's quick reads.
  TRawBatch crowdReads(backend);
  for (int i = 0; i < 6; ++i) crowdReads.addBytes(QStringLiteral("127.0.0.%1").arg(211 + i), heldRequest(backend, "GET", oneRowRead, {}, crowd[i].token));
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(crowd.begin(), crowd.end(), [&](const TProbeAccount& a) { return underWay(backend, a); });
  }, "the crowd's reads under way"));
  TRawBatch turns(backend);
  turns.add(QStringLiteral("127.0.0.202"), "GET", oneRowRead, {}, slow.token);
  turns.add(QStringLiteral("127.0.0.203"), "GET", oneRowRead, {}, newcomer.token);
  EXPECT_TRUE(waitUntil([&] { return turns.answered() == 2; }, "the slow and the new account's reads"));
  EXPECT_EQ(crowdReads.answered(), 0) << "the crowd's reads are still held";
  for (const TRawReply& reply : turns.wait()) EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
  release(releaseFile);
  for (const TRawReply& reply : crowdReads.wait()) EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

// An account waiting for a thread goes before the accounts that came after it, however many of them come: with every
// thread held, one address's read waits, sixty other addresses' reads come after it, and once the threads are let
// go it is answered among the first, not behind them all.
TEST(ProbeCrowds, AnAccountWaitingGoesBeforeThoseThatCameAfterIt) {
  QTemporaryDir folder;
  const QString releaseFile = folder.filePath(QStringLiteral("release"));
  TBackendProcess backend(holdingTableWork(releaseFile));
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString read = QStringLiteral("/rest/v1/app_versions?select=id&limit=1");
  // Whether the address's read is under way: its next one is refused for it.
  const auto waiting = [&](const QString& from) { return rawRequest(backend, from, "GET", read).status == 429; };
  QStringList holders;
  for (int i = 0; i < 8; ++i) {
    holders << QStringLiteral("127.0.1.%1").arg(101 + i);
    ASSERT_EQ(rawRequest(backend, holders.last(), "GET", read).status, 200);  // known since to read little
  }
  TRawBatch held(backend);
  for (const QString& from : std::as_const(holders)) held.addBytes(from, heldRequest(backend, "GET", read, {}, {}));
  ASSERT_TRUE(waitUntil([&] { return std::all_of(holders.begin(), holders.end(), waiting); }, "every thread held"));
  const QString first = QStringLiteral("127.0.1.100");
  TRawBatch firstRead(backend);
  firstRead.add(first, "GET", read);
  ASSERT_TRUE(waitUntil([&] { return waiting(first); }, "the first read waiting"));
  QStringList later;
  TRawBatch laterReads(backend);
  for (int i = 0; i < 60; ++i) {
    later << QStringLiteral("127.0.1.%1").arg(1 + i);
    laterReads.add(later.last(), "GET", read);
  }
  ASSERT_TRUE(waitUntil([&] { return std::all_of(later.begin(), later.end(), waiting); }, "the later reads waiting"));
  release(releaseFile);
  int answeredBefore = 0;
  ASSERT_TRUE(waitUntil([&] {
    answeredBefore = laterReads.answered();
    return firstRead.answered() == 1;
  }, "the first read"));
  // Those started with it on the threads let go may be answered first, more of them while its own thread waits for a
  // core on a busy machine; behind the later ones, sixty would.
  EXPECT_LE(answeredBefore, 30);
  EXPECT_EQ(firstRead.wait().first().status, 200);
  for (const TRawReply& reply : laterReads.wait()) EXPECT_EQ(reply.status, 200);
  for (const TRawReply& reply : held.wait()) EXPECT_EQ(reply.status, 200);
}

// Anonymous change-notice sockets from a few addresses hold a part of their own: a signed-in user's sync stream and
// notice socket open however many of them come (the oldest of the address holding the most gives way, closed with
// 1013), and an anonymous socket on a table only its owners read, which could never be told anything, is closed.
TEST(ProbeCrowds, SignedInStreamsOpenWhateverAnonymousSocketsHold) {
  // A small budget: its anonymous stream sockets' part holds 25 of them, the streams' part 51.
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("body_memory_bytes"), 4 << 20}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser(QStringLiteral("crowded-streams@example.com")).value(QStringLiteral("access_token")).toString();
  std::vector<std::unique_ptr<TRawStream>> anonymous;
  for (int i = 0; i < 60; ++i) {
    anonymous.push_back(std::make_unique<TRawStream>(backend, false, QStringLiteral("127.0.0.%1").arg(221 + i % 3), "app_versions"));
    if (anonymous.back()->upgraded()) {
      anonymous.back()->send(wsFrame(1, true, "{}"));
      ASSERT_TRUE(anonymous.back()->waitText("the anonymous socket subscribed or closed"));
    }
  }
  TBackendStream sync(backend, token);
  EXPECT_TRUE(sync.waitReady()) << "closed with " << sync.closeCode;
  TBackendStream notices(backend, token, QStringLiteral("horoscopes"));
  EXPECT_TRUE(notices.waitReady()) << "closed with " << notices.closeCode;
  int open = 0;
  int gaveWay = 0;
  for (const auto& stream : anonymous) {
    stream->take();
    open += !stream->closed() && stream->closeCode == 0 && stream->received.startsWith("HTTP/1.1 101");
    gaveWay += stream->closeCode == 1013;
  }
  EXPECT_LE(open, 25);
  EXPECT_GT(gaveWay, 0);
  TRawStream owned(backend, false, QStringLiteral("127.0.0.224"), "horoscopes");
  ASSERT_TRUE(owned.upgraded());
  owned.send(wsFrame(1, true, "{}"));
  EXPECT_TRUE(owned.waitClose("the anonymous socket on an owned table closed"));
  EXPECT_EQ(owned.closeCode, 1008);
}

// SIGTERM with requests and streams under way: the server stops accepting, answers every request under way, closes
// every stream socket with 1001 (going away), and exits with 0.
TEST(ProbeStop, AStopAnswersWhatIsUnderWayAndClosesStreamsGoingAway) {
  QTemporaryDir folder;
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("requests_in_flight_per_account"), 1}},
                                          .arguments = {QStringLiteral("--test-hold-table-work"), folder.filePath(QStringLiteral("release"))},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser(QStringLiteral("stopping-streams@example.com")).value(QStringLiteral("access_token")).toString();
  std::vector<std::unique_ptr<TBackendStream>> streams;
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<TBackendStream>(backend, token, i % 2 ? QStringLiteral("horoscopes") : QString()));
    ASSERT_TRUE(streams.back()->waitReady());
  }
  QList<TProbeAccount> writers;
  TRawBatch writes(backend);
  for (int i = 0; i < 4; ++i) {
    writers << probeAccount(backend, QStringLiteral("stopping-writer%1@example.com").arg(i), {});
    writes.addBytes(QStringLiteral("127.0.0.%1").arg(231 + i), heldRequest(backend, "POST", QStringLiteral("/rest/v1/horoscopes"),
                                                                            json(QJsonObject{{QStringLiteral("name"), QStringLiteral("in flight")}}),
                                                                            writers.last().token));
  }
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(writers.begin(), writers.end(), [&](const TProbeAccount& a) { return underWay(backend, a); });
  }, "the writes under way"));
  ASSERT_EQ(::kill(pid_t(backend.processId()), SIGTERM), 0);
  for (const TRawReply& reply : writes.wait()) EXPECT_EQ(reply.status, 201) << reply.head.toStdString();
  for (const auto& stream : streams) {
    EXPECT_TRUE(waitUntil([&] { return stream->closed; }, "the stream closed"));
    EXPECT_EQ(stream->closeCode, 1001);
  }
  ASSERT_TRUE(waitUntil([&] { return !backend.isAlive(); }, "the server's exit"));
  EXPECT_EQ(backend.exitCode(), std::optional<int>(0));
}

}  // namespace
