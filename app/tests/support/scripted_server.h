// A tiny HTTP server for tests that answers from a script: each request takes the next answer (the last
// one repeats); an answer may be "no answer at all", to provoke time-outs, or held until the test releases it (a
// slow service). It records every request.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

struct TScriptedAnswer {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  bool silent = false;  // never answer
  bool held = false;    // answered once release() is called
};

struct TRecordedRequest {
  QByteArray method;
  QByteArray path;
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
};

class TScriptedServer : public QObject {
  Q_OBJECT
 public:
  explicit TScriptedServer(QList<TScriptedAnswer> script);
  QUrl url() const;
  const QList<TRecordedRequest>& requests() const { return m_requests; }
  // Sends the held answers of the requests so far.
  void release();

 private:
  void serve(QTcpSocket* socket);
  QTcpServer m_server;
  QList<TScriptedAnswer> m_script;
  QList<TRecordedRequest> m_requests;
  QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_held;
};
