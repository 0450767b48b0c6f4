// The backend's connections under clients that send too much or read too little: stream messages over their
// limit, replies never read, and random frames on both stream sockets.
#include "backend_probe/probe_fixture.h"

#include <QFile>
#include <QtEndian>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class StreamMessageLimits : public WithBackend<::testing::TestWithParam<bool>> {};

// A message or frame over the limit closes the socket with 1009 as soon as its header announces it, signed in or
// not; the program's own message, with room to spare, passes.
TEST_P(StreamMessageLimits, OversizedMessagesCloseTheSocketWith1009) {
  const bool sync = GetParam();
  const QString token = backend->createUser(QStringLiteral("limits-%1@example.com").arg(sync)).value(QStringLiteral("access_token")).toString();
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const QByteArray piece(4000, 'a');
  QByteArray fragments = wsFrame(1, false, piece);
  for (int i = 0; i < 10; ++i) fragments += wsFrame(0, false, piece);
  const Case cases[] = {
      {"300 MB announced in the 64-bit form, nothing of it sent", wsFrame(1, false, {}, 300ull << 20)},
      {"a whole 9,000-byte message in the 16-bit form", wsFrame(1, true, QByteArray(9000, 'b'))},
      {"an unfinished message of 4,000-byte fragments", fragments},
      {"binary, 60,000 bytes announced in the 16-bit form, 1,000 sent", wsFrame(2, true, QByteArray(1000, 'c'), 60000)},
  };
  for (const bool signedIn : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (signedIn ? ", signed in" : ", no session");
      TRawStream stream(*backend, sync);
      ASSERT_TRUE(stream.upgraded()) << what << ": " << stream.received.toStdString();
      if (signedIn) {
        // Padded to 7,000 bytes: the session message is far below the limit.
        stream.send(wsFrame(1, true, sessionMessage(token, 7000 - sessionMessage(token).size())));
        ASSERT_TRUE(stream.waitText("the stream ready")) << what;
      }
      stream.send(c.bytes);
      EXPECT_TRUE(stream.waitClose("the server to close the socket")) << what;
      EXPECT_EQ(stream.closeCode, 1009) << what;
    }
  }
  EXPECT_TRUE(backend->isAlive());
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamMessageLimits, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SyncStream" : "ChangeNotices"; });

// An upgrade is answered as the protocol says (a version other than 13 with 426 and the version the server speaks,
// a key that is none a client makes with 400), and once upgraded a ping gets its payload back in a pong and a
// close gets the client's own code back.
TEST(StreamProtocol, UpgradesPingsAndClosesAreAnsweredAsTheProtocolSays) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  struct Case {
    const char* what;
    QByteArray headers;
    int status;
    QByteArray answerHeader;
  };
  const Case cases[] = {
      {"version 13", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13", 101,
       "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="},
      {"version 8", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8", 426, "Sec-WebSocket-Version: 13"},
      {"no key", "Sec-WebSocket-Version: 13", 400, {}},
      {"a key of 15 bytes", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25j\r\nSec-WebSocket-Version: 13", 400, {}},
  };
  for (const Case& c : cases) {
    TRawConnection connection(backend.url());
    connection.send("GET /sync/v1/stream?after=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
                    c.headers + "\r\n\r\n");
    EXPECT_EQ(connection.firstStatus(), c.status) << c.what;
    EXPECT_TRUE(connection.received.contains(c.answerHeader)) << c.what << ": " << connection.received.toStdString();
  }

  TRawStream stream(backend, false);
  ASSERT_TRUE(stream.upgraded());
  stream.send(wsFrame(9, true, "hello"));
  EXPECT_TRUE(waitUntil([&] { return stream.take(), stream.received.contains("\x8a\x05hello") || stream.closed(); }, "the pong"));
  stream.send(wsFrame(8, true, QByteArray("\x0f\xa0", 2)));
  EXPECT_TRUE(stream.waitClose("the close answered"));
  EXPECT_EQ(stream.closeCode, 4000);
}

// An upgrade the WebSocket handshake does not allow (not HTTP/1.1, no host, two keys, the protocol or the connection's
// upgrade not named as a token of its header) is refused with 400 and its connection closed; it was switched.
TEST(StreamProtocol, UpgradesTheHandshakeRefusesAreAnswered400AndClosed) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QByteArray key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const QByteArray rest = "Sec-WebSocket-Version: 13\r\n\r\n";
  const QByteArray host = "Host: 127.0.0.1\r\n";
  const QByteArray protocol = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
  const struct {
    const char* what;
    QByteArray version;
    QByteArray headers;
    int status;
  } cases[] = {
      {"a good upgrade", "HTTP/1.1", host + protocol + key, 101},
      {"tokens in lists, case aside", "HTTP/1.1", host + "Upgrade: h2c, WebSocket\r\nConnection: keep-alive, upgrade\r\n" + key, 101},
      {"HTTP/1.0", "HTTP/1.0", host + protocol + key, 400},
      {"no host", "HTTP/1.1", protocol + key, 400},
      {"two different keys", "HTTP/1.1", host + protocol + key + "Sec-WebSocket-Key: AQIDBAUGBwgJCgsMDQ4PEA==\r\n", 400},
      {"another protocol", "HTTP/1.1", host + "Upgrade: websocketx\r\nConnection: Upgrade\r\n" + key, 400},
      {"the protocol inside a token", "HTTP/1.1", host + "Upgrade: not-websocket\r\nConnection: Upgrade\r\n" + key, 400},
      {"no upgrade token", "HTTP/1.1", host + "Upgrade: websocket\r\nConnection: upgraded\r\n" + key, 400},
  };
  for (const auto& c : cases) {
    TRawConnection connection(backend.url());
    connection.send("GET /sync/v1/stream?after=0 " + c.version + "\r\n" + c.headers + rest);
    EXPECT_EQ(connection.firstStatus(), c.status) << c.what << ": " << connection.received.left(300).toStdString();
    if (c.status == 400) EXPECT_TRUE(connection.closes()) << c.what;
  }
  EXPECT_TRUE(backend.isAlive());
}

// Stream sockets take at most half of the memory budget, however many addresses they come from: past it they are
// refused with 503, and a body, which the other half is for, still finds room.
TEST(StreamBudget, StreamSocketsLeaveBodiesTheirPartOfTheBudget) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("body_memory_bytes"), 1 << 20},
                                                       {QStringLiteral("stream_session_seconds"), 600}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser(QStringLiteral("stream-budget@example.com")).value(QStringLiteral("access_token")).toString();
  // Each holds 40 KiB of the budget while open: 28 would take all but a little of 1 MiB.
  std::vector<std::unique_ptr<TRawStream>> streams;
  int refused = 0;
  for (int i = 0; i < 28; ++i) {
    streams.push_back(std::make_unique<TRawStream>(backend, i % 2 == 0, QStringLiteral("127.0.0.%1").arg(191 + i / 5)));
    if (!streams.back()->upgraded()) {
      EXPECT_TRUE(streams.back()->received.startsWith("HTTP/1.1 503")) << streams.back()->received.left(100).toStdString();
      ++refused;
    }
  }
  EXPECT_GE(refused, 28 - 13);
  QJsonArray rows;
  for (int i = 0; i < 3; ++i) rows.append(QJsonObject{{QStringLiteral("name"), QString(60000, QLatin1Char('s'))}});
  const TBackendReply posted = backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(rows), token);
  EXPECT_EQ(posted.status, 201) << posted.body.toStdString();
}

// A user whose whole read of events is a few megabytes: rows of 60,000-character names, sixteen a request.
QString bulkyReader(const TBackendProcess& backend, const QString& email, int rows, QChar letter = QLatin1Char('n')) {
  const QString token = backend.createUser(email).value(QStringLiteral("access_token")).toString();
  const QString name(60000, letter);
  // Eight rows a request keep within the body limit, with letters of two bytes too.
  for (int done = 0; done < rows; done += 8) {
    QJsonArray batch;
    for (int i = 0; i < 8; ++i) batch.append(QJsonObject{{QStringLiteral("name"), name}});
    EXPECT_EQ(backend.request("POST", QStringLiteral("/rest/v1/events"), json(batch), token).status, 201);
  }
  return token;
}

QByteArray bulkyRead(const TBackendProcess& backend, const QString& token) {
  return "GET /rest/v1/events?select=name HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anonKey().toLatin1() +
         "\r\nAuthorization: Bearer " + token.toLatin1() + "\r\n\r\n";
}

// A client that sends its requests and reads nothing (until it drains): what the server sends it stays unsent.
struct TUnreadConnection {
  TUnreadConnection(const TBackendProcess& backend, const QByteArray& requests) {
    socket.setReadBufferSize(1);
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(backend.url().port()));
    socket.write(requests);
  }
  bool sent() const { return socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() == 0; }
  // Reads on, counting whole answers without keeping them.
  void drain() {
    socket.setReadBufferSize(0);
    for (;;) {
      pending += socket.readAll();
      if (bodyLeft > 0) {
        const qsizetype used = std::min<qsizetype>(bodyLeft, pending.size());
        pending.remove(0, used);
        bodyLeft -= used;
        if (bodyLeft > 0) return;
        ++answers;
      }
      const qsizetype end = pending.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = pending.left(end).toLower();
      const qsizetype at = head.indexOf("content-length:");
      if (!head.startsWith("http/1.1 200") || at < 0) {
        failed = true;
        return;
      }
      bodyLeft = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
      pending.remove(0, end + 4);
      if (bodyLeft == 0) ++answers;
    }
  }

  QTcpSocket socket;
  QByteArray pending;
  qint64 bodyLeft = 0;
  int answers = 0;
  bool failed = false;
};

// Connections that pipeline reads of megabytes and read nothing: each holds back after an answer or two instead of
// piling up all of them, another user's read is answered meanwhile, and once drained each gets all its answers.
TEST(UnreadReplies, AConnectionThatReadsNothingHoldsFewAnswersAndOthersAreServed) {
  // The unread connections must outlive the test's pause, however slow the machine.
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("idle_seconds"), 600}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString owner = bulkyReader(backend, QStringLiteral("bulky@example.com"), 64);
  const QString other = backend.createUser(QStringLiteral("other-reader@example.com")).value(QStringLiteral("access_token")).toString();
  // One whole read first, with no attack: its peak is the floor.
  resetPeakMemory(backend);
  const TBackendReply whole = backend.request("GET", QStringLiteral("/rest/v1/events?select=name"), {}, owner);
  ASSERT_EQ(whole.status, 200);
  ASSERT_GT(whole.body.size(), 3 << 20);
  const qint64 floor = peakMemory(backend);

  constexpr int pipelined = 10;
  std::vector<std::unique_ptr<TUnreadConnection>> unread;
  for (int i = 0; i < 4; ++i) unread.push_back(std::make_unique<TUnreadConnection>(backend, bulkyRead(backend, owner).repeated(pipelined)));
  ASSERT_TRUE(waitUntil([&] { return std::all_of(unread.begin(), unread.end(), [](const auto& c) { return c->sent(); }); },
                        "the pipelined requests sent"));
  const TBackendReply read = backend.request("GET", QStringLiteral("/rest/v1/horoscopes?select=id"), {}, other);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();

  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(unread.begin(), unread.end(), [](const auto& c) {
      c->drain();
      return c->answers == pipelined || c->failed || c->socket.state() != QAbstractSocket::ConnectedState;
    });
  }, "every answer read"));
  for (const auto& c : unread) EXPECT_EQ(c->answers, pipelined);
  // Forty answers of ~4 MB held at once would be over 150 MB; a few held and sent one after another are not.
  if (kPeaksTellTheServersMemory) EXPECT_LT(peakMemory(backend) - floor, 64 << 20) << "the server's peak over the floor of " << floor;
}

// Unsent answers count against the memory budget, each against its client's address. A client that has stopped
// reading gives up its room when a body needs it: its connection is closed, and the body is taken.
TEST(UnreadReplies, AClientThatStoppedReadingGivesUpItsRoom) {
  // A quarter of the budget, an address's share, holds one whole answer.
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("idle_seconds"), 600},
                                                       {QStringLiteral("body_memory_bytes"), 36 << 20}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  // Eight megabytes: more than the kernel's buffers take off the server's hands. An answer holds about 4 million
  // characters, here of two bytes each.
  const QString owner = bulkyReader(backend, QStringLiteral("budget@example.com"), 128, QChar(0x00e9));
  const TBackendReply whole = backend.request("GET", QStringLiteral("/rest/v1/events?select=name"), {}, owner);
  ASSERT_EQ(whole.status, 200);
  TUnreadConnection unread(backend, bulkyRead(backend, owner));
  ASSERT_TRUE(waitUntil([&] { return unread.socket.bytesAvailable() > 0; }, "the answer begun"));
  // Feedback of 8 MiB from the same address does not fit beside the unread answer; it is taken once that client
  // has read nothing for a while.
  const QByteArray text = R"({"feedbackText":"room")";
  const QByteArray feedback = text + QByteArray((8 << 20) - text.size() - 1, ' ') + '}';
  int status = 0;
  ASSERT_TRUE(waitUntil([&] {
    TRawConnection connection(backend.url());
    connection.send("POST /functions/v1/feedback-send-feedback HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() +
                    "\r\nExpect: 100-continue\r\nContent-Length: " + QByteArray::number(feedback.size()) + "\r\n\r\n");
    if (connection.firstStatus() != 100) return false;
    connection.received.clear();
    connection.send(feedback);
    status = connection.firstStatus();
    return true;
  }, "the feedback taken"));
  EXPECT_EQ(status, 200);
  // Read on to see it closed: what had come before the close is read first; left open, the whole answer would come.
  unread.socket.setReadBufferSize(0);
  qint64 read = 0;
  EXPECT_TRUE(waitUntil([&] {
    read += unread.socket.readAll().size();
    return unread.socket.state() == QAbstractSocket::UnconnectedState;
  }, "the unread connection closed"));
  EXPECT_LT(read, qint64(whole.body.size())) << "the whole answer came";
}

// A client that pings a stream socket as fast as it can and reads nothing once the socket is ready: a bare socket
// with the smallest receive buffer the system allows, so that what the server sends it soon waits for it.
class TPingFlood {
 public:
  // token: the session named in the first message (empty: none, the anon key alone).
  TPingFlood(const TBackendProcess& backend, const QByteArray& path, const QString& token)
      : m_fd(::socket(AF_INET, SOCK_STREAM, 0)), m_pings(wsFrame(9, true, QByteArray(125, 'p')).repeated(512)) {
    const int smallest = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(quint16(backend.url().port()));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connected at once on the loopback; from then on nothing waits.
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) m_closed = true;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_out = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    m_session = wsFrame(1, true, sessionMessage(token));
  }
  ~TPingFlood() { ::close(m_fd); }
  TPingFlood(const TPingFlood&) = delete;
  TPingFlood& operator=(const TPingFlood&) = delete;

  // Upgrades and names the session once upgraded; true once subscribed (or, on a sync stream, caught up). Nothing
  // is read after.
  bool ready() {
    return waitUntil([this] {
      if (const ssize_t sent = m_out.isEmpty() ? 0 : send(m_out.constData(), m_out.size()); sent > 0) m_out.remove(0, sent);
      char buffer[4096];
      const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (got > 0) m_received.append(buffer, got);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) m_closed = true;
      if (!m_session.isEmpty() && m_received.contains("\r\n\r\n")) m_out += std::exchange(m_session, {});
      return m_closed || m_received.contains("\"subscribed\"") || m_received.contains("\"complete\":true");
    }, "the stream ready") && !m_closed;
  }
  // Pings while the connection takes them, up to `bytes` of them in all.
  void pour(qint64 bytes) {
    while (!m_closed && m_poured < bytes) {
      const qsizetype at = qsizetype(m_poured % m_pings.size());
      const ssize_t sent = send(m_pings.constData() + at, std::min<qint64>(m_pings.size() - at, bytes - m_poured));
      if (sent <= 0) return;
      m_poured += sent;
    }
  }
  qint64 poured() const { return m_poured; }
  // Whether the server has closed the connection: one ping more finds out (the server's system resets it).
  bool closed() {
    pour(m_poured + 131);
    pollfd state{m_fd, 0, 0};
    if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLERR | POLLHUP))) m_closed = true;
    return m_closed;
  }

 private:
  ssize_t send(const char* data, qint64 size) {
    const ssize_t sent = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) m_closed = true;
    return sent;
  }

  int m_fd;
  const QByteArray m_pings;  // 512 masked pings of 125 bytes, sent over and over
  QByteArray m_out;      // the upgrade, then the session, until sent
  QByteArray m_session;  // sent once upgraded
  QByteArray m_received;
  qint64 m_poured = 0;
  bool m_closed = false;
};

// Clients that ping their stream sockets without end and read nothing: a change-notice socket with a session, one
// with the anon key alone, and a sync stream. The server keeps at most one pong for each (a pong kept for every
// ping would take as much memory as the pings sent), answers another client meanwhile, and closes each socket once
// its client has read nothing for the stall time.
TEST(UnreadPongs, PingsNeverReadHoldLittleAndTheSocketCloses) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser(QStringLiteral("pings@example.com")).value(QStringLiteral("access_token")).toString();
  const QByteArray notices = "/realtime/v1/websocket?table=horoscopes&apikey=" + backend.anonKey().toLatin1();
  // Anonymous, of a table everyone reads: one of another table could never be told anything, and is closed.
  const QByteArray publicNotices = "/realtime/v1/websocket?table=app_versions&apikey=" + backend.anonKey().toLatin1();
  struct Case {
    const char* what;
    QByteArray path;
    QString token;
  };
  const Case cases[] = {{"a change-notice socket", notices, token},
                        {"an anonymous change-notice socket", publicNotices, {}},
                        {"a sync stream", "/sync/v1/stream?after=0", token}};
  std::vector<std::unique_ptr<TPingFlood>> floods;
  for (const Case& c : cases) {
    floods.push_back(std::make_unique<TPingFlood>(backend, c.path, c.token));
    ASSERT_TRUE(floods.back()->ready()) << c.what;
  }
  // The floor once the place list, which loads beside the first requests, is in memory.
  const QJsonObject placeSearch{{QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
                                {QStringLiteral("method"), QStringLiteral("POST")},
                                {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), QStringLiteral("Par")}}}};
  ASSERT_EQ(backend.request("POST", QStringLiteral("/functions/v1/utils-get-data-from-url"), json(placeSearch)).status, 200);
  ASSERT_EQ(backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
  const qint64 floor = resetPeakMemory(backend);

  // Fewer under a sanitizer, whose memory says nothing of the server's.
  constexpr qint64 kPingBytes = kPeaksTellTheServersMemory ? 32 << 20 : 8 << 20;
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(floods.begin(), floods.end(), [&](const auto& flood) {
      flood->pour(kPingBytes);
      return flood->poured() >= kPingBytes || flood->closed();
    });
  }, "the pings sent"));
  EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200) << "another client's request";
  for (std::size_t i = 0; i < floods.size(); ++i)
    EXPECT_TRUE(waitUntil([&] { return floods[i]->closed(); }, "the flooding socket closed")) << cases[i].what;
  // A pong kept for every ping would take about 100 MiB.
  if (kPeaksTellTheServersMemory)
    EXPECT_LT(peakMemory(backend) - floor, 16 << 20) << "the server's peak over the floor of " << floor;
  EXPECT_TRUE(backend.isAlive());
}

// Random bytes for a stream socket after its upgrade: frames of every opcode (the reserved ones too), with and
// without a mask, reserved bits, fragments, the three length forms (some announcing more than follows),
// control frames of allowed and forbidden sizes, bare garbage, and sometimes a valid session first.
QByteArray randomFrames(std::mt19937& random, const QString& token) {
  const auto below = [&](quint64 n) { return quint64(random() % n); };
  const auto bytes = [&](qsizetype n) {
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out) c = char(random());
    return out;
  };
  QByteArray out;
  if (below(3) == 0) out += wsFrame(1, true, sessionMessage(token));
  const int frames = 1 + int(below(12));
  for (int i = 0; i < frames; ++i) {
    switch (below(8)) {
      case 0:  // garbage
        out += bytes(qsizetype(below(64)));
        break;
      case 1: {  // a control frame, sometimes too long or fragmented
        const int opcode = 8 + int(below(3));
        out += wsFrame(opcode, below(5) != 0, bytes(qsizetype(below(140))), std::nullopt, below(6) != 0);
        break;
      }
      case 2:  // a length in the 64-bit form, anything up to its top bit set, little of it sent
        out += wsFrame(int(below(16)), below(2) == 0, bytes(qsizetype(below(200))), (quint64(random()) << 32) | random());
        break;
      case 3:  // the 16-bit form, around the message limit
        out += wsFrame(int(below(3)), below(2) == 0, bytes(qsizetype(126 + below(12000))));
        break;
      default: {  // a small data frame, its reserved bits or opcode at random now and then
        QByteArray frame = wsFrame(int(below(4) == 0 ? below(16) : below(3)), below(3) != 0, bytes(qsizetype(below(126))),
                                   std::nullopt, below(8) != 0);
        if (below(6) == 0) frame[0] = char(frame[0] | char(0x10 << below(3)));
        out += frame;
      }
    }
  }
  return out;
}

// A server and what its clients did to it in the stream test below.
struct TFramedServer {
  TBackendProcess backend;
  QString token;
  qint64 floor = 0;
  std::vector<std::unique_ptr<TRawStream>> kept;  // open to the end

  explicit TFramedServer(const char* email) {
    if (!backend.isRunning()) return;
    token = backend.createUser(QString::fromLatin1(email)).value(QStringLiteral("access_token")).toString();
    {
      TBackendStream notices(backend, token, QStringLiteral("horoscopes"));
      TBackendStream sync(backend, token);
      EXPECT_TRUE(notices.waitReady() && sync.waitReady());
    }
    // The floor includes a database thread at work (its connection and its allocator's arena), as each round's read has.
    EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
    floor = resetPeakMemory(backend);
  }
  qint64 growth() const { return peakMemory(backend) - floor; }
};

// One round of stream sockets on a server, sync streams and change notices alike: eight short-lived ones and two
// signed-in ones kept open to the end. Hostile (random given): the eight send random frames and the two an
// unfinished text message of a megabyte in fragments of up to 64 KiB; else the eight do what a client does (name
// their session now and then, then close) and the two name theirs and send one small message.
void streamRound(TFramedServer& server, std::mt19937* random, int round) {
  std::vector<std::unique_ptr<TRawStream>> streams;
  for (int i = 0; i < 8; ++i) streams.push_back(std::make_unique<TRawStream>(server.backend, random ? (*random)() % 2 == 0 : i % 2 == 0));
  for (std::size_t i = 0; i < streams.size(); ++i) {
    ASSERT_TRUE(streams[i]->upgraded()) << "round " << round << ": " << streams[i]->received.left(200).toStdString();
    if (random) {
      streams[i]->send(randomFrames(*random, server.token));
    } else {
      if (i % 3 == 0) streams[i]->send(wsFrame(1, true, sessionMessage(server.token)));
      streams[i]->send(wsFrame(8, true, QByteArray("\x03\xe8", 2)));
    }
  }
  for (int i = 0; i < 2; ++i) {
    auto kept = std::make_unique<TRawStream>(server.backend, random ? (*random)() % 2 == 0 : i == 0);
    ASSERT_TRUE(kept->upgraded());
    kept->send(wsFrame(1, true, sessionMessage(server.token)));
    if (random) {
      QByteArray fragments = wsFrame(1, false, QByteArray(1000, 'f'));
      while (fragments.size() < (1 << 20)) fragments += wsFrame(0, false, QByteArray(qsizetype(1000 + (*random)() % 64000), 'f'));
      kept->send(fragments);
    } else {
      kept->send(wsFrame(1, true, QByteArray(1000, 'f')));
    }
    server.kept.push_back(std::move(kept));
  }
  ASSERT_TRUE(waitUntil([&] {
    const auto sent = [](const auto& s) { return s->socket.bytesToWrite() == 0 || s->closed(); };
    return std::all_of(streams.begin(), streams.end(), sent) && std::all_of(server.kept.begin(), server.kept.end(), sent);
  }, "the frames sent"));
  ASSERT_EQ(server.backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200) << "round " << round;
  ASSERT_TRUE(server.backend.isAlive()) << "round " << round;
}

// Random frames from a fixed seed on both stream sockets, a few of them long unfinished messages from signed-in
// clients left open to the end: the server stays up, answers, and its memory stays bounded. Its memory is weighed
// against a second server's, to which the same number of clients did what clients do, round by round beside it:
// on a busy machine both hold more connections at once, and only what the frames themselves cost is compared.
TEST(StreamFrames, RandomFramesLeaveTheServerUpAndItsMemoryBounded) {
  TFramedServer attacked("frames@example.com");
  ASSERT_TRUE(attacked.backend.isRunning()) << attacked.backend.error().toStdString();
  TFramedServer quiet("quiet-frames@example.com");
  ASSERT_TRUE(quiet.backend.isRunning()) << quiet.backend.error().toStdString();
  std::mt19937 random(20240611);
  for (int round = 0; round < 24; ++round) {
    ASSERT_NO_FATAL_FAILURE(streamRound(quiet, nullptr, round));
    ASSERT_NO_FATAL_FAILURE(streamRound(attacked, &random, round));
  }
  // Forty-eight megabytes of unfinished messages would take all of that even as raw bytes, twice that as text;
  // refused, they take next to nothing beyond what the same clients' connections take.
  if (kPeaksTellTheServersMemory)
    EXPECT_LT(attacked.growth() - quiet.growth(), 24 << 20) << "growth over the floor: " << attacked.growth() << " attacked, " << quiet.growth() << " quiet";
  EXPECT_TRUE(attacked.backend.isAlive());
}

}  // namespace
