// The server's own view of a request and an answer, independent of the HTTP library.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <utility>

class TMemoryHold;

struct TRequest {
  QString method;  // upper case: GET, POST, PATCH, DELETE ...
  QString path;    // decoded path, e.g. /rest/v1/horoscopes
  QUrlQuery query;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QString peer;  // the client's address
  // What the request holds of the server's memory budget until it is answered (its body, and a read's answer as
  // it is made); none outside the HTTP server.
  std::shared_ptr<TMemoryHold> hold;

  QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
  // The query's value for a key, fully decoded.
  QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
};

struct TReply {
  int status = 200;
  QByteArray body;
  QByteArray contentType;
  QList<QPair<QByteArray, QByteArray>> headers;

  static TReply json(const QJsonDocument& document, int status = 200) {
    return {status, document.toJson(QJsonDocument::Compact), "application/json", {}};
  }
  static TReply json(const QJsonObject& object, int status = 200) { return json(QJsonDocument(object), status); }
  static TReply json(const QJsonArray& array, int status = 200) { return json(QJsonDocument(array), status); }
  static TReply empty(int status = 204) { return {status, {}, {}, {}}; }
  // The same answer, telling the client how many seconds to wait before it asks again.
  TReply retryAfter(qint64 seconds) && {
    headers.append(qMakePair(QByteArray("Retry-After"), QByteArray::number(seconds)));
    return std::move(*this);
  }
};

// Receives the answer of a request, at once or later (work done off the event loop).
using TReplyDone = std::function<void(TReply)>;

// Thrown by handlers: becomes the answer as it stands.
struct TReplyError {
  TReply reply;
};
