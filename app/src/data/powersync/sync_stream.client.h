// The sync engine's connection while a user is signed in: downloads the account's rows over the
// backend's change stream (resuming after the stored checkpoint) and uploads the queued local changes
// through the connector. Lost connections are retried; the status of the database follows.
#pragma once

#include <QFuture>
#include <QObject>
#include <QTimer>
#include <memory>

class QWebSocket;
class TPowerSyncBackendConnector;
class TPowerSyncDatabase;
struct TPowerSyncCredentials;

class TSyncStreamClient : public QObject {
  Q_OBJECT
 public:
  static constexpr int firstRetryMs = 500;
  static constexpr int maxRetryMs = 10000;

  TSyncStreamClient(TPowerSyncDatabase& db, std::shared_ptr<TPowerSyncBackendConnector> connector);
  ~TSyncStreamClient() override;

  void start();
  TPowerSyncBackendConnector* connector() const { return m_connector.get(); }

 private:
  void openStream();
  void streamWith(const TPowerSyncCredentials& credentials);
  void onMessage(const QString& message);
  void onClosed();
  void retryLater();
  void setConnected(bool connected, bool connecting);
  void upload();

  TPowerSyncDatabase& m_db;
  std::shared_ptr<TPowerSyncBackendConnector> m_connector;
  QWebSocket* m_socket = nullptr;
  quint64 m_generation = 0;  // a newer stream ignores what an older one still delivers
  int m_retryMs = firstRetryMs;
  QTimer m_retry;
  bool m_uploading = false;
  bool m_uploadAgain = false;
  QFuture<void> m_upload;
  QTimer m_uploadRetry;
};
