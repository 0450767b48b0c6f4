// Limits on failed sign-ins and on feedback hold for all server processes over one PostgreSQL database together,
// not for each process alone. These run when the tests run on PostgreSQL (MERIDOVA_TEST_POSTGRES=1).
#include "two_backends.h"
#include "support/postgres_cluster.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

QByteArray limitsCredentials(const QString& email, const QString& password) {
  return QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}).toJson(QJsonDocument::Compact);
}

const QString limitsSignInPath = QStringLiteral("/auth/v1/token?grant_type=password");

// Posts sent together, each to its server, as clients of both would; the statuses in the order sent.
QList<int> limitsPostTogether(const QList<std::pair<const TBackendProcess*, QByteArray>>& posts, const QString& path) {
  QNetworkAccessManager network;
  QList<QNetworkReply*> replies;
  for (const auto& [server, body] : posts) {
    QNetworkRequest request(server->url().resolved(QUrl(path)));
    request.setRawHeader("apikey", server->anonKey().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    replies << network.post(request, body);
  }
  waitUntil([&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); });
  QList<int> statuses;
  for (QNetworkReply* r : replies) {
    statuses << r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r->deleteLater();
  }
  return statuses;
}

using PostgresLimits = TwoPostgresBackends;

TEST_F(PostgresLimits, FailedSignInsThroughEitherProcessCountTogether) {
  const QString email = QStringLiteral("guessed-pg@example.com");
  a->createUser(email);
  // Sign-ins that succeed do not count, wherever they were made.
  for (int i = 0; i < 3; ++i) {
    for (const TBackendProcess* server : {a.get(), b.get()}) {
      EXPECT_EQ(server->request("POST", limitsSignInPath, limitsCredentials(email, QStringLiteral("password1"))).status, 200);
    }
  }

  // Guesses through both at once: five of them in all are let through.
  QList<std::pair<const TBackendProcess*, QByteArray>> guesses;
  for (int i = 0; i < 8; ++i) guesses.append({i % 2 ? b.get() : a.get(), limitsCredentials(email, QStringLiteral("guess-%1").arg(i))});
  const QList<int> statuses = limitsPostTogether(guesses, limitsSignInPath);
  EXPECT_EQ(statuses.count(400), 5);
  EXPECT_EQ(statuses.count(429), 3);

  // Then even the right password waits, through either process.
  for (const TBackendProcess* server : {a.get(), b.get()}) {
    const TBackendReply refused = server->request("POST", limitsSignInPath, limitsCredentials(email, QStringLiteral("password1")));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.object().value(QStringLiteral("error_code")).toString(), QStringLiteral("over_request_rate_limit"));
    const int retryAfter = refused.headers.value("retry-after").toInt();
    EXPECT_GT(retryAfter, 14 * 60);
    EXPECT_LE(retryAfter, 15 * 60);
  }

  // The database holds the counts, not the address they count.
  EXPECT_EQ(a->request("POST", limitsSignInPath, limitsCredentials(QStringLiteral("nobody-pg@example.com"), QStringLiteral("x"))).status, 400);
  EXPECT_FALSE(a->storedBytes().contains("nobody-pg@example.com"));
  // Only the server reaches the counts, never a caller's role.
  EXPECT_EQ(a->queryValue(QStringLiteral("SELECT has_table_privilege('meridova_caller', 'request_marks', 'SELECT, INSERT, UPDATE, DELETE')")),
            QStringLiteral("f"));
}

TEST_F(PostgresLimits, TheFeedbackAllowanceIsSharedByTheProcesses) {
  const QString token = a->createUser(QStringLiteral("writer-pg@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_FALSE(token.isEmpty());
  const auto send = [&](const TBackendProcess& server, int i) {
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("feedbackText"), QStringLiteral("note %1").arg(i)}}).toJson();
    return server.request("POST", QStringLiteral("/functions/v1/feedback-send-feedback"), body, token).status;
  };
  // A mark long expired: b's first count sweeps it away (a's sign-in above already swept).
  ASSERT_TRUE(TThrowawayCluster::instance().run(a->databaseUrl(),
                                                QStringLiteral("INSERT INTO request_marks (scope, key, at, attempt) VALUES ('feedback', 'stale', 0, 1)")));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(send(i % 2 ? *b : *a, i), 200) << i;
  EXPECT_EQ(send(*a, 20), 429);
  EXPECT_EQ(send(*b, 21), 429);
  EXPECT_EQ(a->queryValue(QStringLiteral("SELECT count(*) FROM request_marks WHERE key = 'stale'")), QStringLiteral("0"));
}

}  // namespace
