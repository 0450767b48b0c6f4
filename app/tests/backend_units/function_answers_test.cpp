// A server function's answer kept for the retries of its call: with the call's own work, so that no moment lies
// between the two where an ended process leaves the work done and its answer unknown.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include "database.h"
#include "support/backend_process.h"
#include "support/test_support.h"

namespace {

QByteArray functionAnswersJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A process ends after its call's work was committed; once the call's claim has lapsed (as it does ten minutes after
// its process ended), the retry gets the first answer and runs nothing again. A test switch holds any answer kept
// apart from its call's work, so that the process ends between the two where they are apart.
TEST(FunctionAnswers, AnAnswerIsKeptWithTheWorkOfItsCall) {
  QTemporaryDir folder;
  TBackendProcess first(TBackendOptions{.arguments = {QStringLiteral("--test-hold-answer-store"), folder.filePath(QStringLiteral("never"))},
                                        .testBuild = true});
  ASSERT_TRUE(first.isRunning()) << first.error().toStdString();
  const QByteArray share = functionAnswersJson(
      QJsonObject{{QStringLiteral("input"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")}, {QStringLiteral("latitude"), 51.5}}},
                  {QStringLiteral("options"), QJsonObject{{QStringLiteral("ttlDays"), 7}}}});
  const QString path = QStringLiteral("/functions/v1/share-create");
  const QByteArray key = "share-once";

  QNetworkAccessManager network;
  QNetworkRequest request(first.url().resolved(QUrl(path)));
  request.setRawHeader("apikey", first.anonKey().toLatin1());
  request.setRawHeader("Idempotency-Key", key);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QNetworkReply* call = network.post(request, share);
  const QString shares = QStringLiteral("SELECT count(*) FROM chart_shares");
  ASSERT_TRUE(waitUntil([&] { return first.queryValue(shares) == QLatin1String("1"); }, "the call's work committed"));
  first.kill();
  call->deleteLater();

  {
    TDatabase db(TBackendProcess::usesPostgres() ? first.databaseUrl() : QDir(first.dataDir()).filePath(QStringLiteral("backend.db")));
    db.query(QStringLiteral("UPDATE function_replies SET created_at = created_at - 3600"));
  }
  TBackendProcess second(TBackendOptions{.sameStorageAs = &first});
  ASSERT_TRUE(second.isRunning()) << second.error().toStdString();
  const TBackendReply retried = second.request("POST", path, share, {}, {{"Idempotency-Key", key}});
  EXPECT_EQ(retried.status, 200) << retried.body.toStdString();
  EXPECT_EQ(retried.headers.value("idempotent-replayed"), "true") << retried.body.toStdString();
  EXPECT_EQ(second.queryValue(shares), QStringLiteral("1")) << "the call ran again";
}

}  // namespace
