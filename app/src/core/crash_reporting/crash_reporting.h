// Crash reporting: our own client of the crash-reporting service. It records events (a failure with its stack),
// the breadcrumbs that led there (route changes) and user feedback, and sends each as one envelope of the
// service's public format to the crash-report address configured at build time. Without an address nothing
// leaves the machine. Events carry no personal data (no user, no host name, no log lines, no screenshots); only
// feedback the user wrote carries what the user typed and the picture the user chose to attach.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

struct TBreadcrumb {
  QDateTime time;
  QString category;  // "navigation" for a route change
  QString message;
  QJsonObject data;  // for a route change: "from" and "to", paths without their query

  QJsonObject toJson() const;
};

struct TCrashEvent {
  QString id;  // 32 hex digits, the service's form of an event id
  QDateTime time;
  QString level;  // "error" for a captured failure, "fatal" for a crash
  QString type;   // the thrown object's type
  QString message;
  QString stackTrace;
  QList<TBreadcrumb> breadcrumbs;

  QJsonObject toJson() const;
  // The text the filter rules look into, lower case: the thrown object's text and "type value".
  QString errorTextLowercased() const;
  bool isFatal() const { return level == QLatin1String("fatal"); }
};

// Feedback a user wrote, with an optional picture; a bug report names the crash event it belongs to.
struct TUserFeedback {
  QString message;
  QString contactEmail;
  QString name;
  QByteArray attachment;  // PNG bytes; empty without a picture
  QString attachmentName;
  QString associatedEventId;

  // The feedback event of the envelope (without the picture, which travels as its own item).
  QJsonObject toJson(const QString& eventId, const QDateTime& time) const;
  // The message with the contact details and the crash event below it, for the backend's feedback mail.
  QString textWithDetails() const;
};

class TCrashReporting {
 public:
  virtual ~TCrashReporting() = default;
  // Hands the failure and its stack to the service; the future ends when the service has taken it.
  virtual QFuture<void> captureException(const std::exception_ptr& error, const QString& stackTrace) = 0;
  virtual QFuture<void> captureFeedback(const TUserFeedback& feedback) = 0;
  // A failure nothing handled: an event of the fatal level.
  virtual QFuture<void> captureFatal(const std::exception_ptr& error, const QString& stackTrace) {
    return captureException(error, stackTrace);
  }
  virtual void addBreadcrumb(const TBreadcrumb&) {}
  // Whether reports leave the machine (a crash-report address is configured).
  virtual bool sendsReports() const { return false; }
};

// Decides about an event before it is sent: the event (changed or not) sends it, none drops it.
using TBeforeSend = std::function<QFuture<std::optional<TCrashEvent>>(const TCrashEvent& event)>;

class TCrashReportingClient : public QObject, public TCrashReporting {
  Q_OBJECT
 public:
  static constexpr int maxKeptEvents = 200;
  static constexpr int maxBreadcrumbs = 100;

  // An empty address keeps every event on the machine. The address is the service's client key address
  // ("https://KEY@HOST/PROJECT"); an address without a key gets the envelopes as they are.
  explicit TCrashReportingClient(QString address, QObject* parent = nullptr);
  TCrashReportingClient();  // the build-time address

  QFuture<void> captureException(const std::exception_ptr& error, const QString& stackTrace) override;
  QFuture<void> captureFatal(const std::exception_ptr& error, const QString& stackTrace) override;
  QFuture<void> captureFeedback(const TUserFeedback& feedback) override;
  void addBreadcrumb(const TBreadcrumb& breadcrumb) override;
  bool sendsReports() const override { return !m_address.isEmpty(); }

  // A failure inside the hook (thrown or a failed future) is logged and the event sent unchanged.
  void setBeforeSend(TBeforeSend beforeSend) { m_beforeSend = std::move(beforeSend); }

  // The events that passed the filter and the feedback, newest last.
  const QList<TCrashEvent>& events() const { return m_events; }
  const QList<TUserFeedback>& feedback() const { return m_feedback; }
  const QList<TBreadcrumb>& breadcrumbs() const { return m_breadcrumbs; }
  const QString& address() const { return m_address; }
  // Where envelopes go, and the authentication header they carry (empty without a key).
  QUrl envelopeUrl() const;
  QString authHeader() const;

  static QByteArray eventEnvelope(const TCrashEvent& event);
  static QByteArray feedbackEnvelope(const TUserFeedback& feedback, const QString& eventId, const QDateTime& time);
  static QString newEventId();

 private:
  QFuture<void> capture(const std::exception_ptr& error, const QString& stackTrace, const QString& level);
  QFuture<void> send(const TCrashEvent& event);
  QFuture<void> post(const QByteArray& envelope);

  QString m_address;
  TBeforeSend m_beforeSend;
  QList<TCrashEvent> m_events;
  QList<TUserFeedback> m_feedback;
  QList<TBreadcrumb> m_breadcrumbs;
  QPointer<QNetworkAccessManager> m_network;
};

// The name tests and older code use.
using TCrashReportingStandIn = TCrashReportingClient;

// The crash reporting of the run: the one configured at start, else a client with the build-time address.
TCrashReporting& crashReporting();
void setCrashReporting(std::shared_ptr<TCrashReporting> reporting);
bool isCrashReportingInstalled();
