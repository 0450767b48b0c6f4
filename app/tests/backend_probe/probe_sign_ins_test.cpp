// Many sign-ins at once: each password check takes 64 MiB while it runs, so the server runs a fixed few of them at
// a time, however many cores the machine has, and the rest wait their turn.
#include "backend_probe/probe_fixture.h"

#include <QTemporaryDir>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kHashBytes = 64 * kMiB;

// A sign-in from a client address of its own, on a connection the server closes after answering.
struct TSignInFrom {
  TSignInFrom(const TBackendProcess& backend, const QString& from, const QString& email) {
    socket.bind(QHostAddress(from));
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(backend.url().port()));
    const QByteArray body = json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}});
    socket.write("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\napikey: " +
                 backend.anonKey().toLatin1() + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
  }
  bool answered() {
    received += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  }
  int status() const { return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0; }

  QTcpSocket socket;
  QByteArray received;
};

// Sixty-four sign-ins at once, eight accounts from eight client addresses each (so that no limit of an address
// or an account refuses them): every one is answered, signed in or refused for load, and meanwhile the server's
// memory grows by less than three checks' worth: two at a time.
TEST(ProbeSignIns, SixtyFourAtOnceAreCheckedTwoAtATime) {
  TBackendProcess backend(TBackendOptions{.settings = QJsonObject{{QStringLiteral("sign_ups_per_client_hour"), 100}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  QStringList emails;
  for (int i = 0; i < 8; ++i) {
    emails << QStringLiteral("many-signins-%1@example.com").arg(i);
    ASSERT_FALSE(backend.createUser(emails.last()).value(QStringLiteral("access_token")).toString().isEmpty());
  }
  const qint64 floor = resetPeakMemory(backend);
  std::vector<std::unique_ptr<TSignInFrom>> signIns;
  for (int address = 2; address < 10; ++address)
    for (const QString& email : emails) signIns.push_back(std::make_unique<TSignInFrom>(backend, QStringLiteral("127.0.0.%1").arg(address), email));
  // Two at a time they take long on a slow or sanitized build: the wait is for each next answer, not for all.
  const auto answered = [&] { return std::count_if(signIns.begin(), signIns.end(), [](const auto& s) { return s->answered(); }); };
  for (qsizetype done = answered(); done < qsizetype(signIns.size());) {
    ASSERT_TRUE(waitUntil([&] { return answered() > done; }, "the next sign-in answered")) << done << " answered";
    done = answered();
  }
  int signedIn = 0;
  for (const auto& signIn : signIns) {
    EXPECT_TRUE(signIn->status() == 200 || signIn->status() == 429 || signIn->status() == 503) << signIn->received.left(300).toStdString();
    signedIn += signIn->status() == 200;
  }
  EXPECT_GT(signedIn, 0);
  if (kPeaksTellTheServersMemory) EXPECT_LT(peakMemory(backend) - floor, 3 * kHashBytes) << "the server's peak over the floor of " << floor;
  EXPECT_TRUE(backend.isAlive());
}

// Ten client addresses each keep eight sign-ins for unknown e-mail addresses under way, more than the password queue
// holds; another user signing in from an address of their own meanwhile is let in every time, never refused for
// load: the flooding addresses' newest waiting checks make room, and the queue takes its clients in turns.
TEST(ProbeSignIns, AFloodFromTenAddressesNeverRefusesAnotherUsersSignIn) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString owner = QStringLiteral("flooded-owner@example.com");
  ASSERT_FALSE(backend.createUser(owner).value(QStringLiteral("access_token")).toString().isEmpty());
  struct TFloodGrant {
    QString from;
    std::unique_ptr<TSignInFrom> signIn;
  };
  std::vector<TFloodGrant> flood;
  int sent = 0;
  int refusedForLoad = 0;
  const auto grantFrom = [&](const QString& from) {
    return std::make_unique<TSignInFrom>(backend, from, QStringLiteral("nobody-%1@example.com").arg(++sent));
  };
  for (int address = 110; address < 120; ++address)
    for (int i = 0; i < 8; ++i) flood.push_back({QStringLiteral("127.0.0.%1").arg(address), nullptr});
  // Each answered grant goes again from its address, until the address has had its failed attempts.
  const auto keepUp = [&] {
    for (TFloodGrant& grant : flood) {
      if (grant.signIn && !grant.signIn->answered()) continue;
      const int status = grant.signIn ? grant.signIn->status() : 0;
      refusedForLoad += status == 503;
      if (status != 429) grant.signIn = grantFrom(grant.from);
    }
  };
  ASSERT_TRUE(waitUntil([&] {
    keepUp();
    return refusedForLoad > 0;
  }, "the flood to fill the password queue"));
  for (int i = 0; i < 8; ++i) {
    TSignInFrom signIn(backend, QStringLiteral("127.0.0.60"), owner);
    ASSERT_TRUE(waitUntil([&] {
      keepUp();
      return signIn.answered();
    }, "the owner's sign-in")) << i;
    EXPECT_EQ(signIn.status(), 200) << "sign-in " << i << ": " << signIn.received.left(300).toStdString();
  }
  EXPECT_TRUE(backend.isAlive());
}

// A right password refused for load, because the account's requests in flight fill its share, is no failed attempt:
// six such refusals in a row lock nobody out, and once the share is free the next sign-in goes through.
TEST(ProbeSignIns, ARightPasswordRefusedForLoadIsNoFailedAttempt) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  TBackendProcess backend(TBackendOptions{.settings = QJsonObject{{QStringLiteral("requests_in_flight_per_account"), 1}},
                                          .arguments = {QStringLiteral("--test-hold-table-work"), release},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString email = QStringLiteral("busy-sign-in@example.com");
  const QString token = backend.createUser(email).value(QStringLiteral("access_token")).toString();
  ASSERT_FALSE(token.isEmpty());
  // The account's one request in flight, held on its database thread.
  QNetworkAccessManager network;
  QNetworkRequest held(backend.url().resolved(QUrl(QStringLiteral("/rest/v1/horoscopes?select=id"))));
  held.setRawHeader("apikey", backend.anonKey().toLatin1());
  held.setRawHeader("Authorization", "Bearer " + token.toLatin1());
  held.setRawHeader("X-Test-Hold", "1");
  QNetworkReply* holding = network.get(held);
  // On a loaded machine a probe below may reach the server first: the held request, refused for it, goes again.
  ASSERT_TRUE(waitUntil([&] {
    if (holding->isFinished()) {
      EXPECT_EQ(holding->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 429);
      holding->deleteLater();
      holding = network.get(held);
      return false;
    }
    return backend.request("GET", QStringLiteral("/rest/v1/horoscopes?select=id"), {}, token).status == 429;
  }, "the account's share to fill"));
  const QByteArray rightPassword = json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}});
  for (int i = 0; i < 6; ++i) {
    const TBackendReply refused = backend.request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), rightPassword);
    EXPECT_EQ(refused.status, 429) << i;
    EXPECT_TRUE(refused.headers.contains("retry-after")) << i;
  }
  QFile(release).open(QIODevice::WriteOnly);
  ASSERT_TRUE(waitUntil([&] { return holding->isFinished(); }, "the held request"));
  holding->deleteLater();
  // The refusals' attempts are dropped on the client's own share of the threads, so a sign-in just after them may
  // be refused for load once more; never as a guess too many.
  TBackendReply signedIn;
  ASSERT_TRUE(waitUntil([&] {
    signedIn = backend.request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), rightPassword);
    return !(signedIn.status == 429 && signedIn.body.contains("under way"));
  }, "a sign-in not refused for load"));
  EXPECT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
}

}  // namespace
