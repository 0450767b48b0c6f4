#include "core/crash_reporting/crash_reporting.h"

#include "core/config/build_config.h"
#include "core/utils/error_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUuid>
#include <stdexcept>

QJsonObject TCrashEvent::toJson() const {
  return QJsonObject{
      {QStringLiteral("event_id"), id},
      {QStringLiteral("timestamp"), time.toUTC().toString(Qt::ISODateWithMs)},
      {QStringLiteral("level"), level},
      {QStringLiteral("release"), QStringLiteral(MERIDOVA_VERSION)},
      {QStringLiteral("exception"),
       QJsonObject{{QStringLiteral("type"), type},
                   {QStringLiteral("value"), message},
                   {QStringLiteral("stacktrace"), stackTrace}}},
  };
}

QJsonObject TUserFeedback::toJson() const {
  QJsonObject o{{QStringLiteral("message"), message},
                {QStringLiteral("contact_email"), contactEmail},
                {QStringLiteral("name"), name}};
  if (!attachment.isEmpty()) {
    o.insert(QStringLiteral("attachments"),
             QJsonArray{QJsonObject{{QStringLiteral("filename"), attachmentName},
                                    {QStringLiteral("content_type"), QStringLiteral("image/png")},
                                    {QStringLiteral("data"), QString::fromLatin1(attachment.toBase64())}}});
  }
  return o;
}

TCrashReportingStandIn::TCrashReportingStandIn(QString address, QObject* parent)
    : QObject(parent), m_address(address.trimmed()) {}

TCrashReportingStandIn::TCrashReportingStandIn() : TCrashReportingStandIn(QStringLiteral(MERIDOVA_CRASH_REPORT_URL)) {}

QFuture<void> TCrashReportingStandIn::captureException(const std::exception_ptr& error, const QString& stackTrace) {
  TCrashEvent event{QUuid::createUuid().toString(QUuid::WithoutBraces),
                    QDateTime::currentDateTime(),
                    QStringLiteral("error"),
                    errorTypeName(error),
                    errorText(error),
                    stackTrace};
  m_events.append(event);
  while (m_events.size() > maxKeptEvents) m_events.removeFirst();
  if (m_address.isEmpty()) return QtFuture::makeReadyFuture();
  return post(event.toJson());
}

QFuture<void> TCrashReportingStandIn::captureFeedback(const TUserFeedback& feedback) {
  m_feedback.append(feedback);
  while (m_feedback.size() > maxKeptEvents) m_feedback.removeFirst();
  if (m_address.isEmpty()) return QtFuture::makeReadyFuture();
  return post(QJsonObject{{QStringLiteral("user_feedback"), feedback.toJson()}});
}

QFuture<void> TCrashReportingStandIn::post(const QJsonObject& body) {
  if (!m_network) m_network = new QNetworkAccessManager(this);
  QNetworkRequest request{QUrl(m_address)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(30000);
  QNetworkReply* reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  connect(reply, &QNetworkReply::finished, this, [reply, promise] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
      promise->setException(std::make_exception_ptr(
          std::runtime_error(("Crash report not sent: " + reply->errorString()).toStdString())));
    }
    promise->finish();
  });
  return promise->future();
}

namespace {
std::shared_ptr<TCrashReporting>& installedReporting() {
  static std::shared_ptr<TCrashReporting> reporting;
  return reporting;
}
}  // namespace

TCrashReporting& crashReporting() {
  auto& reporting = installedReporting();
  if (!reporting) reporting = std::make_shared<TCrashReportingStandIn>();
  return *reporting;
}

void setCrashReporting(std::shared_ptr<TCrashReporting> reporting) { installedReporting() = std::move(reporting); }
