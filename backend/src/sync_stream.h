// The download side of synchronisation: a change log of every data table, and a WebSocket stream at
// /sync/v1/stream that sends a signed-in user the changes of the rows that user may read.
//
// Protocol: the client opens /sync/v1/stream?after=<checkpoint> and sends {"access_token": ...} first.
// The server answers with batches {"checkpoint": N, "complete": bool, "changes": [...]}, each change being
// {"table", "op": "put" | "delete", "id", "data"} (data: the whole row, for put; a table with a reader's view,
// the announcements, sends every reader, staff included, that view, and "delete" for a row not meant for them). A client that stores a
// batch's rows and its checkpoint together resumes after a broken connection without gaps or repeats.
// The first batch that reaches the end of the log carries "complete": true; later batches follow changes.
// A batch holds at most batchSize changes and stops after the change that takes it past maxBatchBytes; the next
// one goes once the client has read enough of those sent (TClientBuffers).
// An ended session closes the stream with the policy-violation code, and so does a first message without
// a valid session that does not come in time. Open streams are kept alive by pings.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class QWebSocket;
class TBackend;
class TClientBuffers;
class TDatabase;
class TDatabaseError;

// Creates the change log and the triggers that fill it (idempotent).
void createSyncLog(TDatabase& db);

class TSyncStreams : public QObject {
  Q_OBJECT
 public:
  static constexpr int batchSize = 200;
  static constexpr qsizetype maxBatchBytes = 1024 * 1024;

  // buffers: counts what the streams have not sent yet.
  TSyncStreams(TBackend& backend, TClientBuffers& buffers, QObject* parent = nullptr);
  ~TSyncStreams() override;

  // Takes an upgraded connection whose path is /sync/v1/stream.
  void accept(std::unique_ptr<QWebSocket> socket);

 private:
  struct TStream;
  // Sends what the stream has not had yet; a database that is away leaves the stream waiting.
  void flush(TStream& stream);
  void sendChanges(TStream& stream);
  void databaseAway(const TDatabaseError& error);
  void flushAll();
  void remove(QWebSocket* socket);

  TBackend& m_backend;
  TClientBuffers& m_buffers;
  std::vector<std::unique_ptr<TStream>> m_streams;
  QTimer m_poll;
  QTimer m_ping;
  bool m_databaseAway = false;  // said once in the log, until a flush gets through again
};
