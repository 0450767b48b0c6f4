// Whether the internet (in practice: the backend) can be reached.
#pragma once

#include <QFuture>
#include <QUrl>
#include <memory>

class QObject;

class TConnection {
 public:
  // Probes the backend's host; an empty address probes the build-time backend address.
  explicit TConnection(QUrl probe = {}, int timeoutMs = 3000);
  // A probe still running ends cancelled: its socket goes with the connection, never past the application.
  virtual ~TConnection();

  virtual QFuture<bool> hasInternetAccess();

 private:
  QUrl m_probe;
  int m_timeoutMs;
  std::unique_ptr<QObject> m_probes;  // parent of the running probes' sockets
};
