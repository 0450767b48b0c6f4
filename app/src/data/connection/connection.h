// Whether the internet (in practice: the backend) can be reached.
#pragma once

#include <QFuture>
#include <QUrl>

class TConnection {
 public:
  // Probes the backend's host; an empty address probes the build-time backend address.
  explicit TConnection(QUrl probe = {}, int timeoutMs = 3000);
  virtual ~TConnection() = default;

  virtual QFuture<bool> hasInternetAccess();

 private:
  QUrl m_probe;
  int m_timeoutMs;
};
