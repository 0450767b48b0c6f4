// The server's side of a WebSocket (the change notices and the sync stream), spoken here rather than by Qt's
// QWebSocket, which answers every ping at once into its connection's buffer: a client that pings and never reads
// would make the server keep a pong for each ping. Here at most one pong waits (a later ping replaces it, as the
// protocol allows), a frame or message over its limit closes the socket with 1009 as soon as its header announces
// it, nothing more is read while the socket holds more unsent than a connection may (TClientBuffers), and a socket
// whose client has taken nothing of what waits for it, in the process or in the system's buffers, for the stall
// time is closed.
#pragma once

#include <QElapsedTimer>
#include <QAbstractSocket>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocketProtocol>

class QTcpSocket;

class TStreamSocket : public QObject {
  Q_OBJECT
 public:
  // The Sec-WebSocket-Accept of an upgrade's Sec-WebSocket-Key; empty when the key is none a client makes.
  static QByteArray acceptKey(const QByteArray& key);

  // Takes the connection once the server has answered its upgrade (frames may follow in its read buffer).
  // maxMessageBytes: the largest frame or message taken from the client.
  TStreamSocket(QTcpSocket* socket, const QUrl& requestUrl, qint64 maxMessageBytes, QObject* parent = nullptr);
  ~TStreamSocket() override;

  QUrl requestUrl() const { return m_requestUrl; }
  QAbstractSocket::SocketState state() const;
  // What waits to be sent: the connection's unsent bytes and a pong not written yet.
  qint64 bytesToWrite() const;
  void flush();

  void sendTextMessage(const QString& message);
  void ping();
  // Sends the close frame, then ends the connection once what waits has gone.
  void close(QWebSocketProtocol::CloseCode code, const QString& reason = {});
  void abort();

 signals:
  void textMessageReceived(const QString& message);
  void bytesWritten(qint64 bytes);
  // Frames the socket answered by itself (pongs, a close) changed what waits to be sent.
  void answered();
  void disconnected();

 private:
  void readFrames();
  // One whole frame from the read buffer: false while it has not all come, or when reading stops.
  bool readFrame();
  void received(int opcode, bool final, QByteArray payload);
  void closeReceived(const QByteArray& payload);
  void writeFrame(int opcode, const QByteArray& payload);
  void writePong();
  void progressed(qint64 bytes);
  // Bytes the client's system has taken so far, counted from an arbitrary start.
  qint64 taken() const;
  void watchStall();
  void checkStall();

  QTcpSocket* m_socket;
  const QUrl m_requestUrl;
  const qint64 m_maxMessageBytes;
  QByteArray m_message;  // a message's fragments so far
  int m_messageOpcode = 0;  // its opcode; 0: none under way
  QByteArray m_pong;     // the payload of the ping to answer
  bool m_pongWaits = false;
  bool m_closeSent = false;
  bool m_readingHeld = false;  // reading stopped while it held back
  qint64 m_written = 0;  // bytes handed to the system
  // While bytes wait for the client, in the process or in the system, how much it had taken and since when.
  QTimer m_stall;
  qint64 m_taken = 0;
  QElapsedTimer m_sinceTaken;
};
