/*
 * Accepts connections on a local port and answers HTTP requests from a fixed list. Each arrival of
 * data calls serve(), which joins it to what the socket had left over, takes out every complete
 * request, records it and writes, holds or leaves out the answer. The number of recorded requests
 * is also the position in the script, shared by all connections.
 */
#include "support/scripted_server.h"

#include <QTcpSocket>
#include <utility>

TScriptedServer::TScriptedServer(QList<TScriptedAnswer> script) : m_script(std::move(script)) {
  // Port 0 lets the system pick a free one, which url() reads back, so test programs can run side
  // by side.
  m_server.listen(QHostAddress::LocalHost, 0);
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
  });
}

QUrl TScriptedServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

void TScriptedServer::serve(QTcpSocket* socket) {
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) break;
    TRecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // The body is not all there yet: nothing has been removed, so the next arrival parses this
    // request again from its start.
    if (buffer.size() < headerEnd + 4 + length) break;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    // Taken before the request is recorded: with two answers, requests 1 to 4 get answers 1, 2, 2,
    // 2. An empty script gives index -1 and so a default answer.
    const TScriptedAnswer answer = m_script.value(std::min<qsizetype>(m_requests.size(), m_script.size() - 1));
    m_requests.append(request);
    if (answer.silent) continue;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    if (!answer.contentType.isEmpty() && answer.status != 204) response += "Content-Type: " + answer.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(answer.status == 204 ? 0 : answer.body.size()) + "\r\n\r\n";
    if (answer.status != 204) response += answer.body;
    if (answer.held) m_held.append({socket, response});
    else socket->write(response);
  }
  socket->setProperty("buffer", buffer);
}

void TScriptedServer::releaseHeld() {
  for (const auto& [socket, response] : std::exchange(m_held, {}))
    if (socket) socket->write(response);
}
