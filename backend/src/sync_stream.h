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
// a valid session that does not come in time, and a stream past the account's bound (sync_streams_per_account).
// Open streams are kept alive by pings.
//
// The event loop runs no statement for a stream. A stream catching up (from its client's checkpoint, or after its
// client read too slowly) reads on the database threads under its account's share. Streams that have caught up
// follow together: each change is read once, on a database thread, for all of them, and handed to the streams of
// its owner (shared rows: to all), so a change costs the same however many streams are open. Sessions are looked up
// again each second, all in one statement there too.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <exception>
#include <memory>
#include <unordered_map>

class TStreamSocket;
class TBackend;
class TClientBuffers;
class TDatabase;
class TDatabaseError;

// Creates the change log and the triggers that fill it (idempotent).
void createSyncLog(TDatabase& db);
// The sessions among these that still hold, with their users, a few hundred to a statement (counted in statements).
QHash<QString, QString> sessionHolders(TDatabase& db, const QStringList& sessions, int& statements);

class TSyncStreams : public QObject {
  Q_OBJECT
 public:
  static constexpr int batchSize = 200;
  static constexpr qsizetype maxBatchBytes = 1024 * 1024;

  // buffers: counts what the streams have not sent yet.
  TSyncStreams(TBackend& backend, TClientBuffers& buffers, QObject* parent = nullptr);
  ~TSyncStreams() override;

  // Takes an upgraded connection whose path is /sync/v1/stream.
  void accept(std::unique_ptr<TStreamSocket> socket);
  // The server stops: every stream is closed with 1001 (going away).
  void closeAll();
  bool isEmpty() const { return m_streams.empty(); }

 private:
  struct TStream;
  struct TOwnRead;
  struct TRound;
  void signIn(TStream& stream, const QString& message);
  // The stream's own next batch, read beside the event loop (with its session, the first time).
  void readOwn(TStream& stream);
  void ownReadDone(TStream& stream, const TOwnRead& read);
  // A stream that has caught up follows the changes with the others, or reads on when they are past it.
  void follow(TStream& stream);
  void unfollow(TStream& stream);
  // Those that caught up while a read for the followers ran follow now.
  void followWaiting();
  // Asks for a round beside the event loop: the changes after the followed end (read), the sessions (check).
  void wantRound(bool read, bool check);
  void startRound();
  void roundDone(const TRound& round);
  void handOut(const TRound& round);
  void poll();
  void send(TStream& stream, const QByteArray& changes, qint64 checkpoint, bool complete);
  void close(TStream& stream, int code, const QString& reason);
  void databaseAway(const TDatabaseError& error);
  // Whether work beside the event loop got through. A failure is logged: a database away once, until something
  // gets through again (*database then tells it was that).
  bool survived(std::exception_ptr failure, const QString& what, bool* database = nullptr);
  void logRead(const QString& what, int statements, int changes);
  void remove(TStreamSocket* socket);

  TBackend& m_backend;
  TClientBuffers& m_buffers;
  std::unordered_map<const TStreamSocket*, std::unique_ptr<TStream>> m_streams;
  QMultiHash<QString, TStream*> m_byUser;  // streams that named a session, by its user
  QSet<QString> m_users;                   // their users
  QSet<TStream*> m_following;              // streams that have caught up
  QSet<TStream*> m_waiting;
  // The changes up to here have gone to every following stream (a following stream's checkpoint may be past it).
  qint64 m_followedEnd = 0;
  bool m_roundRunning = false;
  bool m_roundReads = false;
  QSet<QString> m_roundReaders;
  bool m_readWanted = false;
  bool m_checkWanted = false;
  QTimer m_poll;
  QTimer m_ping;
  bool m_databaseAway = false;  // said once in the log, until a read gets through again
};
