// Serves the backend over HTTP/1.1 and its change notices and sync stream over WebSocket.
// Connections are bounded: an idle keep-alive connection closes, a request head must arrive in time,
// bodies are limited before they are read (to what their function takes) and must keep arriving at a minimum pace,
// one client address holds a limited number of connections (its idle ones go first when it needs another), a
// stream socket takes messages of a limited size, and requests until answered, unsent replies and stream buffers
// share one memory budget (TClientBuffers).
#pragma once

#include "client_buffers.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class TBackend;
class TStreamSocket;
class TSyncStreams;
struct TReply;

class THttpFrontend : public QObject {
  Q_OBJECT
 public:
  // A signed-in user's body (a table write's rows), and feedback with its screenshot, whoever sends it.
  static constexpr qint64 maxBodyBytes = 1024 * 1024;
  static constexpr qint64 maxFeedbackBodyBytes = 8 * 1024 * 1024;
  // An anonymous caller writes no table rows: its bodies carry short fields and one text at its limit (64 Ki
  // characters, 3 bytes each at most in UTF-8), a sign-up two (its password and its metadata).
  static constexpr qint64 maxAnonymousTextBytes = 3 * 64 * 1024;
  static constexpr qint64 maxAnonymousBodyBytes = maxAnonymousTextBytes + 4096;
  static constexpr qint64 maxSignUpBodyBytes = 2 * maxAnonymousTextBytes + 4096;
  // A body must keep coming at this pace: it has request_body_seconds, and a second more for each such part come.
  static constexpr qint64 minBodyBytesPerSecond = 32 * 1024;
  static constexpr qint64 maxHeadBytes = 64 * 1024;
  // The largest message or frame a client may send on a stream socket; a larger one closes it with 1009 as soon
  // as its header announces it. The program's own clients send one message, their session's access token,
  // under 2 KiB even with the longest e-mail address.
  static constexpr qint64 maxStreamMessageBytes = 8 * 1024;

  explicit THttpFrontend(TBackend& backend, QObject* parent = nullptr);
  ~THttpFrontend() override;
  // The port listened on (the chosen one for port 0), or 0 when listening failed.
  quint16 listen(const QHostAddress& address, quint16 port);
  // The server stops: it accepts nothing more, answers the requests under way (each connection closed after its
  // answer, an idle one at once, one whose request has not all come with 503), closes the stream sockets with
  // 1001, and runs done once every connection has gone, or after deadlineMs whatever is left.
  void stop(int deadlineMs, std::function<void()> done);

 private:
  struct TConnection;
  struct TWatch;
  void acceptConnections();
  void readRequests(TConnection& connection);
  // answered: the hold of the request answered, given back once the answer counts as unsent.
  void answer(TConnection& connection, const TReply& reply, bool keepAlive, bool headOnly, bool linger = false,
              const std::shared_ptr<TMemoryHold>& answered = nullptr);
  // Reads on past a refused body, so that the client, once it has sent it, still gets the answer.
  void keepLingering(TConnection& connection, qint64 dropped);
  void drop(QTcpSocket* socket);
  // Answers a WebSocket upgrade (version: its request line's, "HTTP/1.1"), and hands its connection to the sync
  // streams or the change notices.
  void upgrade(TConnection& connection, const TRequest& request, const QByteArray& version);
  void acceptWatch(TStreamSocket* socket);
  void subscribe(TWatch& watch, const QString& message);
  void subscribed(TWatch& watch, const QString& userId, bool staff);
  void notifyWatches(const QString& table, const QSet<QString>& owners);
  void removeWatch(TStreamSocket* socket);
  void endWatchesOf(const QString& userId);
  // The sessions of the watches a change concerns are looked up beside the event loop, all in one check; a change
  // that comes meanwhile waits for the next one.
  struct TNoticeCheck;
  void checkWatch(const TWatch& watch, bool notify);
  void startNoticeCheck();
  void noticeCheckDone(const TNoticeCheck& check, std::exception_ptr failure);
  // Sends the notices a check let through, a few at a time: the event loop goes on with other work between them.
  void sendNoticesDue();
  static void closeForNow(TStreamSocket* socket);
  void countDown(const QString& peer);
  bool dropIdleConnectionOf(const QString& peer);
  // Answers a connection that gets no room 503 with Retry-After, and closes it once its client has read that.
  void turnAway(QTcpSocket* socket);
  void releaseBody(TConnection& connection);
  // The most a request may send, and whose memory its body is (its token's account, if any).
  qint64 bodyLimit(const TRequest& request, const QString& account) const;
  QString bodyAccount(const TRequest& request) const;
  // Takes the request's body when the budget has room, else answers; false when it was answered.
  bool admitBody(TConnection& connection, TRequest& request, qint64 length);
  void bodyArrived(TConnection& connection, qint64 bytes);
  void timedOut(QTcpSocket* socket);

  TBackend& m_backend;
  QTcpServer m_tcp;
  QHash<QTcpSocket*, std::shared_ptr<TConnection>> m_connections;
  QHash<QString, qint64> m_perClient;  // open connections (HTTP and WebSocket) per client address
  qint64 m_open = 0;
  qint64 m_maxOpen = 0;  // all clients together, below the open-file limit
  TClientBuffers m_buffers;
  std::vector<std::unique_ptr<TWatch>> m_watches;
  // The subscribed watches by user (anonymous ones under the empty id), so that a change reaches its own.
  QMultiHash<QString, TWatch*> m_watchesByUser;
  // Watches whose sessions the next check looks up (with whether a change is to be told), and whether one runs.
  struct TNoticeWanted {
    QPointer<TStreamSocket> socket;
    QString userId;
    QString sessionId;
    QString table;
    bool notify = false;
  };
  QHash<const TStreamSocket*, TNoticeWanted> m_noticesWanted;
  bool m_noticeCheckRunning = false;
  // The next check waits for it: the pace of checks, or a second after one the database could not answer.
  QTimer m_noticeCheckAgain;
  QList<TNoticeWanted> m_noticesDue;
  bool m_noticesQueued = false;  // the next few of them go in a turn of the event loop of their own
  std::unique_ptr<TSyncStreams> m_syncStreams;
  QTimer m_ping;
  // While stopping: checks whether everything has gone, until the deadline.
  bool m_stopping = false;
  std::function<void()> m_stopped;
  QTimer m_stopCheck;
  QDeadlineTimer m_stopDeadline;
  void checkStopped();
};
