// Crash reporting: the capture of a failure with its stack. The stand-in keeps the events on the machine and posts
// them only when a crash-report address was configured at build time.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>

class QNetworkAccessManager;

struct TCrashEvent {
  QString id;  // UUID without braces
  QDateTime time;
  QString level;  // "error" for a captured failure, "fatal" for a crash
  QString type;   // the thrown object's type
  QString message;
  QString stackTrace;

  QJsonObject toJson() const;
};

// Feedback a user wrote, with an optional picture.
struct TUserFeedback {
  QString message;
  QString contactEmail;
  QString name;
  QByteArray attachment;  // PNG bytes; empty without a picture
  QString attachmentName;

  QJsonObject toJson() const;
};

class TCrashReporting {
 public:
  virtual ~TCrashReporting() = default;
  // Hands the failure and its stack to the service; the future ends when the service has taken it.
  virtual QFuture<void> captureException(const std::exception_ptr& error, const QString& stackTrace) = 0;
  virtual QFuture<void> captureFeedback(const TUserFeedback& feedback) = 0;
};

class TCrashReportingStandIn : public QObject, public TCrashReporting {
  Q_OBJECT
 public:
  static constexpr int maxKeptEvents = 200;

  // An empty address keeps every event on the machine.
  explicit TCrashReportingStandIn(QString address, QObject* parent = nullptr);
  TCrashReportingStandIn();  // the build-time address

  QFuture<void> captureException(const std::exception_ptr& error, const QString& stackTrace) override;
  QFuture<void> captureFeedback(const TUserFeedback& feedback) override;

  // The newest events, oldest first.
  const QList<TCrashEvent>& events() const { return m_events; }
  const QList<TUserFeedback>& feedback() const { return m_feedback; }
  const QString& address() const { return m_address; }

 private:
  QFuture<void> post(const QJsonObject& body);

  QString m_address;
  QList<TCrashEvent> m_events;
  QList<TUserFeedback> m_feedback;
  QNetworkAccessManager* m_network = nullptr;
};

// The crash reporting of the run: the one configured at start, else a stand-in with the build-time address.
TCrashReporting& crashReporting();
void setCrashReporting(std::shared_ptr<TCrashReporting> reporting);
