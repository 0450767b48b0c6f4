// Accounts probed from outside: pending sign-ups of one address, sessions after a password reset, what
// sign-up and sign-in reveal about an address, address forms, and the limits on failed sign-ins.
#include "backend_probe/probe_fixture.h"

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace {

class ProbeAccounts : public WithBackend<::testing::Test> {
 protected:
  static TBackendReply signUp(const QString& email, const QString& password) {
    return backend->request("POST", QStringLiteral("/auth/v1/signup"), credentials(email, password));
  }
  static TBackendReply signIn(const QString& email, const QString& password) {
    return backend->request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), credentials(email, password));
  }
  static int mailsOf(const QString& kind, const QString& to) {
    const auto all = backend->mails();
    return int(std::count_if(all.begin(), all.end(), [&](const QJsonObject& m) {
      return m.value(QStringLiteral("kind")).toString() == kind && m.value(QStringLiteral("to")).toString() == to;
    }));
  }
};

TEST_F(ProbeAccounts, APasswordResetEndsEverySession) {
  const QString email = QStringLiteral("reset-ends@example.com");
  const QJsonObject session = backend->createUser(email);
  const QString access = session.value(QStringLiteral("access_token")).toString();
  const QString refresh = session.value(QStringLiteral("refresh_token")).toString();
  ASSERT_EQ(backend->request("GET", QStringLiteral("/auth/v1/user"), {}, access).status, 200);

  backend->request("POST", QStringLiteral("/functions/v1/account-request-password-reset"), json(QJsonObject{{QStringLiteral("email"), email}}));
  const TBackendReply reset = backend->request(
      "POST", QStringLiteral("/functions/v1/account-complete-password-reset"),
      json(QJsonObject{{QStringLiteral("token"), backend->linkToken(QStringLiteral("recovery"), email)}, {QStringLiteral("newPassword"), QStringLiteral("new-pass-1")}}));
  ASSERT_EQ(reset.status, 200) << reset.body.toStdString();

  EXPECT_EQ(backend->request("GET", QStringLiteral("/auth/v1/user"), {}, access).status, 401);
  EXPECT_EQ(backend->request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                             json(QJsonObject{{QStringLiteral("refresh_token"), refresh}})).status, 400);
  EXPECT_EQ(signIn(email, QStringLiteral("new-pass-1")).status, 200);
}

// A sign-up of an address with an account answers as any pending sign-up (the client shows "check your
// mail") and mails the owner a notice instead of a link.
TEST_F(ProbeAccounts, ASignUpOfAKnownAddressAnswersLikeANewOne) {
  const QString known = QStringLiteral("known@example.com");
  backend->createUser(known);
  const TBackendReply again = signUp(known, QStringLiteral("another-pass"));
  const TBackendReply fresh = signUp(QStringLiteral("unknown@example.com"), QStringLiteral("another-pass"));
  EXPECT_EQ(again.status, fresh.status);
  EXPECT_EQ(again.object().keys(), fresh.object().keys());
  EXPECT_FALSE(again.object().value(QStringLiteral("id")).toString().isEmpty());
  EXPECT_EQ(mailsOf(QStringLiteral("account_exists"), known), 1);
  EXPECT_EQ(mailsOf(QStringLiteral("signup"), known), 1);  // only the one of the real sign-up
  EXPECT_EQ(signIn(known, QStringLiteral("password1")).status, 200);
  EXPECT_EQ(signIn(known, QStringLiteral("another-pass")).status, 400);
}

// A wrong password costs the same time whether or not the address has an account.
TEST_F(ProbeAccounts, AWrongPasswordTakesAsLongForAnUnknownAddress) {
  // Two addresses of each kind: each takes four tries, below its limit of failed sign-ins.
  const QStringList known{QStringLiteral("timed1@example.com"), QStringLiteral("timed2@example.com")};
  for (const QString& email : known) backend->createUser(email);
  const auto timedMs = [](const QString& email) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(signIn(email, QStringLiteral("wrong-pass")).status, 400);
    return double(std::max<qint64>(1, clock.elapsed()));
  };
  // The tries alternate, so a burst of load on the machine hits both of a pair alike; the median of the pairs'
  // ratios is then the cost of one against the other.
  std::vector<double> ratios;
  for (int i = 0; i < 8; ++i) {
    const double knownMs = timedMs(known[i % 2]);
    const double unknownMs = timedMs(QStringLiteral("nobody-timed%1@example.com").arg(i % 2));
    ratios.push_back(knownMs / unknownMs);
  }
  std::sort(ratios.begin(), ratios.end());
  const double median = (ratios[3] + ratios[4]) / 2;
  EXPECT_LT(median, 3.0) << "known/unknown time, median of " << ratios.size() << " pairs";
}

TEST_F(ProbeAccounts, AddressesWithControlCharactersAreRefusedAndCaseMakesNoSecondAccount) {
  for (const QString& bad : {QStringLiteral("nul\u0000x@example.com"), QStringLiteral("bell\u0007@example.com"),
                             QStringLiteral("del\u007f@example.com"), QStringLiteral("esc@exa\u001bmple.com")}) {
    EXPECT_EQ(signUp(bad, QStringLiteral("password1")).status, 400) << bad.toUtf8().toHex().toStdString();
  }
  const QString owner = QStringLiteral("jürgen.ölmann@example.com");
  const QString ownerId = backend->createUser(owner).value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
  ASSERT_FALSE(ownerId.isEmpty());
  const QString shouted = QStringLiteral("JÜRGEN.ÖLMANN@EXAMPLE.COM");
  EXPECT_EQ(signUp(shouted, QStringLiteral("password2")).status, 200);
  EXPECT_EQ(mailsOf(QStringLiteral("signup"), shouted), 0);
  EXPECT_EQ(mailsOf(QStringLiteral("account_exists"), owner), 1);
  const TBackendReply signedIn = signIn(shouted, QStringLiteral("password1"));
  ASSERT_EQ(signedIn.status, 200);
  EXPECT_EQ(signedIn.object().value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(), ownerId);
}

// Its own server: the limits count per server run.
TEST(ProbeSignInLimits, FailedSignInsAreLimitedPerAddressAndPerClient) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning());
  backend.createUser(QStringLiteral("guessed@example.com"));
  const QString token = QStringLiteral("/auth/v1/token?grant_type=password");
  QList<QPair<QString, QByteArray>> guesses;
  for (int i = 0; i < 5; ++i) guesses << qMakePair(token, credentials(QStringLiteral("guessed@example.com"), QStringLiteral("guess-%1").arg(i)));
  for (const auto& reply : sendTogether(backend, guesses)) EXPECT_EQ(reply.status, 400);
  // The sixth, even with the right password, waits for the window to end.
  const TBackendReply limited = backend.request("POST", token, credentials(QStringLiteral("guessed@example.com"), QStringLiteral("password1")));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.object().value(QStringLiteral("error_code")).toString(), QStringLiteral("over_request_rate_limit"));
  EXPECT_FALSE(limited.headers.value("retry-after").isEmpty());

  // 20 failures from one client address in a minute, whatever the addresses.
  guesses.clear();
  for (int i = 0; i < 16; ++i) guesses << qMakePair(token, credentials(QStringLiteral("other-%1@example.com").arg(i), QStringLiteral("guess")));
  int refused = 0;
  for (const auto& reply : sendTogether(backend, guesses)) refused += reply.status == 429;
  EXPECT_EQ(refused, 1);  // 5 + 15 failed, the 21st is refused
  // The counts are kept without the addresses they count.
  EXPECT_FALSE(backend.storedBytes().contains("other-0@example.com"));
}

}  // namespace
