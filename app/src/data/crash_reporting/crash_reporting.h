// Crash reporting: the capture of a failure with its stack. The stand-in keeps the events on the machine and posts
// them only when a crash-report address was configured at build time.
#pragma once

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

class TCrashReporting {
 public:
  virtual ~TCrashReporting() = default;
  // Hands the failure and its stack to the service; the future ends when the service has taken it.
  virtual QFuture<void> captureException(const std::exception_ptr& error, const QString& stackTrace) = 0;
};

class TCrashReportingStandIn : public QObject, public TCrashReporting {
  Q_OBJECT
 public:
  static constexpr int maxKeptEvents = 200;

  // An empty address keeps every event on the machine.
  explicit TCrashReportingStandIn(QString address, QObject* parent = nullptr);
  TCrashReportingStandIn();  // the build-time address

  QFuture<void> captureException(const std::exception_ptr& error, const QString& stackTrace) override;

  // The newest events, oldest first.
  const QList<TCrashEvent>& events() const { return m_events; }
  const QString& address() const { return m_address; }

 private:
  QFuture<void> post(const TCrashEvent& event);

  QString m_address;
  QList<TCrashEvent> m_events;
  QNetworkAccessManager* m_network = nullptr;
};

// The crash reporting of the run: the one configured at start, else a stand-in with the build-time address.
TCrashReporting& crashReporting();
void setCrashReporting(std::shared_ptr<TCrashReporting> reporting);
