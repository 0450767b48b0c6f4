// Serves the backend over HTTP (Qt HttpServer) and its change notices over WebSocket.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <memory>
#include <vector>

class QHttpServer;
class QWebSocket;
class TBackend;
class TSyncStreams;

class THttpFrontend : public QObject {
  Q_OBJECT
 public:
  explicit THttpFrontend(TBackend& backend, QObject* parent = nullptr);
  ~THttpFrontend() override;
  // The port listened on (the chosen one for port 0), or 0 when listening failed.
  quint16 listen(const QHostAddress& address, quint16 port);

 private:
  void acceptWebSocket();

  struct TWatch;
  TBackend& m_backend;
  std::unique_ptr<QHttpServer> m_server;
  std::vector<std::unique_ptr<TWatch>> m_watches;
  std::unique_ptr<TSyncStreams> m_syncStreams;
};
