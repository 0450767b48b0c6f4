/*
 * Turns exceptions and user feedback into JSON envelopes and posts them to the configured address.
 * An exception runs through capture, which adds the breadcrumbs gathered so far and lets
 * m_beforeSend change or drop the event, and then through send to post. Feedback skips that filter
 * and has an envelope of its own, with an optional attachment. Both are put in a bounded list
 * before the address is checked, so they are kept even when nothing can be sent. One reporter
 * serves the whole process: it is created at first use unless another was installed before.
 */
#include "core/crash_reporting/crash_reporting.h"

#include "core/config/build_config.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/stack_trace.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSysInfo>
#include <QUuid>
#include <stdexcept>

namespace {

// Times are converted to UTC here, so callers may pass local ones: 14:00:00.250 at two hours ahead
// of UTC becomes 12:00:00.250Z.
QString crashTimestamp(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QJsonObject crashSdk() {
  return {{QStringLiteral("name"), QStringLiteral("meridova.crash-reporting")},
          {QStringLiteral("version"), QStringLiteral(MERIDOVA_VERSION)}};
}

// What the service needs to group reports: the release and the operating system's kind, nothing of the user
// or the machine's name.
QJsonObject crashContexts() {
  return {{QStringLiteral("os"), QJsonObject{{QStringLiteral("name"), QSysInfo::productType()},
                                             {QStringLiteral("version"), QSysInfo::productVersion()}}}};
}

// Oldest frame first, as the service reads them; our stack text has the innermost frame first.
QJsonArray crashFrames(const QString& stackTrace) {
  QJsonArray frames;
  const QStringList lines = stackTrace.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The lines are walked backwards, so a stack text of "inner", "outer" gives the frames "outer",
  // "inner".
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    frames.append(QJsonObject{{QStringLiteral("function"), it->trimmed()}});
  return frames;
}

// An item is a header line followed by its payload. The length counts the payload's bytes without
// the closing line break, so "{}" gives 2; a reader needs it because an attachment may itself
// contain line break bytes.
QByteArray crashItem(const QJsonObject& header, const QByteArray& payload) {
  QJsonObject h = header;
  h.insert(QStringLiteral("length"), payload.size());
  return QJsonDocument(h).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

QByteArray crashEnvelopeHeader(const QString& eventId) {
  return QJsonDocument(QJsonObject{{QStringLiteral("event_id"), eventId},
                                   {QStringLiteral("sent_at"), crashTimestamp(QDateTime::currentDateTimeUtc())},
                                   {QStringLiteral("sdk"), crashSdk()}})
             .toJson(QJsonDocument::Compact) +
         '\n';
}

// Drops from the front once the limit is passed: with a limit of 3, adding d to a, b, c leaves b,
// c, d.
template <class T>
void crashKeepNewest(QList<T>& list, const T& value, int limit) {
  list.append(value);
  while (list.size() > limit) list.removeFirst();
}

}  // namespace

QJsonObject TBreadcrumb::toJson() const {
  // Only the category "navigation" doubles as the type; any other category is sent with the type
  // "default".
  QJsonObject o{{QStringLiteral("timestamp"), crashTimestamp(time)},
                {QStringLiteral("type"), category == QLatin1String("navigation") ? category : QStringLiteral("default")},
                {QStringLiteral("category"), category}};
  if (!message.isEmpty()) o.insert(QStringLiteral("message"), message);
  if (!data.isEmpty()) o.insert(QStringLiteral("data"), data);
  return o;
}

QJsonObject TCrashEvent::toJson() const {
  QJsonArray crumbs;
  for (const TBreadcrumb& b : breadcrumbs) crumbs.append(b.toJson());
  QJsonObject exception{{QStringLiteral("type"), type}, {QStringLiteral("value"), message}};
  // An event without a stack text leaves out the whole stacktrace entry rather than sending an
  // empty list of frames.
  if (!stackTrace.isEmpty())
    exception.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), crashFrames(stackTrace)}});
  QJsonObject o{
      {QStringLiteral("event_id"), id},
      {QStringLiteral("timestamp"), crashTimestamp(time)},
      {QStringLiteral("platform"), QStringLiteral("native")},
      {QStringLiteral("level"), level},
      {QStringLiteral("release"), QStringLiteral(MERIDOVA_VERSION)},
      {QStringLiteral("sdk"), crashSdk()},
      {QStringLiteral("contexts"), crashContexts()},
      {QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}},
  };
  if (!crumbs.isEmpty()) o.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), crumbs}});
  return o;
}

// The leading space lets a search for a word with a space before it match the first word too: the
// type "IoError" with the message "Disk full" gives " disk full ioerror disk full".
QString TCrashEvent::errorTextLowercased() const {
  return (QLatin1Char(' ') + message + QLatin1Char(' ') + type + QLatin1Char(' ') + message).toLower();
}

QString TUserFeedback::textWithDetails() const {
  QString text = message;
  QStringList details;
  if (!name.isEmpty()) details << QStringLiteral("Name: ") + name;
  if (!contactEmail.isEmpty()) details << QStringLiteral("Email: ") + contactEmail;
  if (!associatedEventId.isEmpty()) details << QStringLiteral("Crash report: ") + associatedEventId;
  // The blank line is added only when there are details, so a message without them comes back
  // unchanged.
  if (!details.isEmpty()) text += QStringLiteral("\n\n") + details.join(QLatin1Char('\n'));
  return text;
}

// eventId is the id of the feedback itself; associatedEventId points to an earlier crash report
// and is left out when there is none.
QJsonObject TUserFeedback::toJson(const QString& eventId, const QDateTime& time) const {
  QJsonObject feedback{{QStringLiteral("message"), message}};
  if (!contactEmail.isEmpty()) feedback.insert(QStringLiteral("contact_email"), contactEmail);
  if (!name.isEmpty()) feedback.insert(QStringLiteral("name"), name);
  if (!associatedEventId.isEmpty()) feedback.insert(QStringLiteral("associated_event_id"), associatedEventId);
  return {{QStringLiteral("event_id"), eventId},
          {QStringLiteral("timestamp"), crashTimestamp(time)},
          {QStringLiteral("platform"), QStringLiteral("native")},
          {QStringLiteral("level"), QStringLiteral("info")},
          {QStringLiteral("release"), QStringLiteral(MERIDOVA_VERSION)},
          {QStringLiteral("sdk"), crashSdk()},
          {QStringLiteral("contexts"), QJsonObject{{QStringLiteral("feedback"), feedback}}}};
}

// Trimming makes an address of only spaces empty, and an empty address turns sending off.
TCrashReportingClient::TCrashReportingClient(QString address, QObject* parent)
    : QObject(parent), m_address(address.trimmed()) {}

TCrashReportingClient::TCrashReportingClient() : TCrashReportingClient(QStringLiteral(MERIDOVA_CRASH_REPORT_URL)) {}

// Id128 gives 32 hexadecimal digits without braces or dashes.
QString TCrashReportingClient::newEventId() { return QUuid::createUuid().toString(QUuid::Id128); }

QUrl TCrashReportingClient::envelopeUrl() const {
  QUrl url(m_address);
  // An address without a user part is taken as the complete target and used as it stands.
  if (url.userName().isEmpty()) return url;
  // "https://KEY@HOST/PREFIX/PROJECT" sends to "https://HOST/PREFIX/api/PROJECT/envelope/".
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  // The last path segment is the project: "/42" gives "/api/42/envelope/", and "/prefix/42" gives
  // "/prefix/api/42/envelope/". Closing slashes were cut off before, or the project would come out
  // empty.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString project = path.mid(slash + 1);
  url.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
  // The key leaves the address here and travels in the header from authHeader instead.
  url.setUserInfo(QString());
  return url;
}

QString TCrashReportingClient::authHeader() const {
  const QString key = QUrl(m_address).userName();
  if (key.isEmpty()) return {};
  // Both values are filled in by one arg call, so a percent sign in the key is not taken for
  // another placeholder.
  return QStringLiteral("Sentry sentry_version=7, sentry_client=meridova/%1, sentry_key=%2")
      .arg(QStringLiteral(MERIDOVA_VERSION), key);
}

QByteArray TCrashReportingClient::eventEnvelope(const TCrashEvent& event) {
  return crashEnvelopeHeader(event.id) +
         crashItem({{QStringLiteral("type"), QStringLiteral("event")},
                    {QStringLiteral("content_type"), QStringLiteral("application/json")}},
                   QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact));
}

QByteArray TCrashReportingClient::feedbackEnvelope(const TUserFeedback& feedback, const QString& eventId,
                                                   const QDateTime& time) {
  // The same event id stands in the envelope header and in the feedback item, so the two have to
  // be given the same value.
  QByteArray envelope = crashEnvelopeHeader(eventId) +
                        crashItem({{QStringLiteral("type"), QStringLiteral("feedback")},
                                   {QStringLiteral("content_type"), QStringLiteral("application/json")}},
                                  QJsonDocument(feedback.toJson(eventId, time)).toJson(QJsonDocument::Compact));
  // The attachment is a second item in the same envelope, sent as raw bytes rather than inside the
  // JSON.
  if (!feedback.attachment.isEmpty()) {
    envelope += crashItem(
        {{QStringLiteral("type"), QStringLiteral("attachment")},
         {QStringLiteral("filename"),
          feedback.attachmentName.isEmpty() ? QStringLiteral("screenshot.png") : feedback.attachmentName},
         {QStringLiteral("content_type"), QStringLiteral("image/png")}},
        feedback.attachment);
  }
  return envelope;
}

QFuture<void> TCrashReportingClient::captureException(const std::exception_ptr& error, const QString& stackTrace) {
  return capture(error, stackTrace, QStringLiteral("error"));
}

QFuture<void> TCrashReportingClient::captureFatal(const std::exception_ptr& error, const QString& stackTrace) {
  return capture(error, stackTrace, QStringLiteral("fatal"));
}

QFuture<void> TCrashReportingClient::capture(const std::exception_ptr& error, const QString& stackTrace,
                                             const QString& level) {
  // The event takes its own copy of the breadcrumbs, so those added while the filter is still
  // deciding are not part of it.
  TCrashEvent event{newEventId(),  QDateTime::currentDateTime(), level, errorTypeName(error), errorText(error),
                    stackTrace, m_breadcrumbs};
  if (!m_beforeSend) return send(event);
  QFuture<std::optional<TCrashEvent>> decided =
      guarded<std::optional<TCrashEvent>>([&] { return m_beforeSend(event); });
  // The event is captured by value because this may run after capture has returned.
  return continueWhileAlive(decided, this, [this, event](QFuture<std::optional<TCrashEvent>> done) -> QFuture<void> {
           std::optional<TCrashEvent> toSend = event;
           // The failure has to be looked at first: Qt also reports a failed future as canceled,
           // so with the checks swapped a failing filter would drop the report. After a failure
           // toSend still holds the unfiltered event.
           if (const std::exception_ptr failure = errorOf(done)) {
             // A failing filter never costs the report.
             logAppErrorSafe(QStringLiteral("Error in beforeSend: ") + errorText(failure),
                             TStackTrace::capture().toString());
           } else if (done.isCanceled()) {
             return readyFuture();
           } else {
             toSend = done.result();
           }
           // No event means that the filter dropped it; it is then neither sent nor kept in
           // m_events.
           if (!toSend) return readyFuture();
           return send(*toSend);
         })
      .unwrap();
}

QFuture<void> TCrashReportingClient::send(const TCrashEvent& event) {
  // What is kept is the event as the filter left it, and only the newest maxKeptEvents of them.
  crashKeepNewest(m_events, event, maxKeptEvents);
  if (m_address.isEmpty()) return readyFuture();
  return post(eventEnvelope(event));
}

QFuture<void> TCrashReportingClient::captureFeedback(const TUserFeedback& feedback) {
  crashKeepNewest(m_feedback, feedback, maxKeptEvents);
  if (m_address.isEmpty()) return readyFuture();
  return post(feedbackEnvelope(feedback, newEventId(), QDateTime::currentDateTime()));
}

void TCrashReportingClient::addBreadcrumb(const TBreadcrumb& breadcrumb) {
  crashKeepNewest(m_breadcrumbs, breadcrumb, maxBreadcrumbs);
}

QFuture<void> TCrashReportingClient::post(const QByteArray& envelope) {
  // The manager belongs to the application, so no network object outlives it.
  if (!m_network) {
    QObject* owner = QCoreApplication::instance();
    // Without an application there is no owner for the manager, so the caller gets a failed
    // future.
    if (!owner) return failedFuture<void>(std::runtime_error("Crash report not sent: no application"));
    m_network = new QNetworkAccessManager(owner);
  }
  QNetworkRequest request(envelopeUrl());
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-sentry-envelope"));
  if (const QString auth = authHeader(); !auth.isEmpty()) request.setRawHeader("X-Sentry-Auth", auth.toUtf8());
  // In milliseconds: a transfer that makes no progress for 30 seconds is aborted, and the future
  // then fails like any other.
  request.setTransferTimeout(30000);
  QNetworkReply* reply = m_network->post(request, envelope);
  // Shared with the handler below, so the promise lives on after this function returns, until the
  // reply has finished.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
    reply->deleteLater();
    // An HTTP error status such as 404 counts as an error here too, not only a broken connection.
    if (reply->error() != QNetworkReply::NoError) {
      promise->setException(std::make_exception_ptr(
          std::runtime_error(("Crash report not sent: " + reply->errorString()).toStdString())));
    }
    // Reached on success and on failure alike; without it the future would never end.
    promise->finish();
  });
  return promise->future();
}

namespace {
// The static is made at the first call, and the reference lets the functions below replace or
// clear it.
std::shared_ptr<TCrashReporting>& installedReporting() {
  static std::shared_ptr<TCrashReporting> reporting;
  return reporting;
}
}  // namespace

// The reference is good only until another reporter is installed or the application ends, so ask
// again for each use rather than keep it.
TCrashReporting& crashReporting() {
  auto& reporting = installedReporting();
  if (!reporting) setCrashReporting(std::make_shared<TCrashReportingClient>());
  return *reporting;
}

void setCrashReporting(std::shared_ptr<TCrashReporting> reporting) {
  // The client is a Qt object and must not outlive the application: it goes with it, as the services do.
  static bool releasedWithApplication = false;
  // Without an application the flag stays false, so a later call can still register the release.
  if (reporting && !releasedWithApplication && QCoreApplication::instance()) {
    releasedWithApplication = true;
    // Clears whatever is installed when the application goes, not just the reporter given here, so
    // registering once is enough.
    qAddPostRoutine([] { installedReporting().reset(); });
  }
  installedReporting() = std::move(reporting);
}

// Only looks and creates nothing, unlike crashReporting().
bool isCrashReportingInstalled() { return installedReporting() != nullptr; }
