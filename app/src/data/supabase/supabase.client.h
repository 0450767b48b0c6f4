// Our client of the backend's public HTTP interface (what a backend client library offers): the session
// (auth()), table requests under /rest/v1, server functions under /functions/v1 and table change notices.
// Every request carries the public key; the Authorization header carries the session's access token, or the
// public key when nobody is signed in.
#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QWebSocket;
class TSupabaseAuth;
class TSessionStore;

struct THttpResponse {
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  QString reasonPhrase;
  QByteArray contentRange;  // of a table read: "first-last/total", the total "*" while more rows may follow
};

// One request of the REST interface: a table, filters and options as query items, an optional JSON body.
struct TRestRequest {
  QByteArray method = "GET";
  QString table;
  QUrlQuery query;
  std::optional<QJsonValue> body;
  QStringList prefer;   // e.g. "return=representation"
  bool single = false;  // exactly one row expected, answered as an object
  int timeoutMs = 0;    // 0 waits as long as the network does
};

struct TFunctionResponse {
  int status = 0;
  QJsonValue data;  // decoded when the answer is JSON, else the answer's text
};

class TSupabaseClient : public QObject {
  Q_OBJECT
 public:
  TSupabaseClient(QUrl url, QString anonKey, std::shared_ptr<TSessionStore> sessionStore = {}, QObject* parent = nullptr);
  ~TSupabaseClient() override;

  const QUrl& url() const { return m_url; }
  const QString& anonKey() const { return m_anonKey; }
  TSupabaseAuth& auth() { return *m_auth; }

  // A request to the backend with the public key and the given headers; timeoutMs 0 waits as long as the
  // network does. No answer: TSocketException or TTimeoutException.
  QFuture<THttpResponse> send(const QByteArray& method, const QString& pathAndQuery, const QMap<QByteArray, QByteArray>& headers,
                              const QByteArray& body = {}, int timeoutMs = 0);

  // The decoded rows (an array, or an object for single). A refusal fails with TPostgrestException.
  QFuture<QJsonValue> rest(const TRestRequest& request);

  // Every row a read matches, a page at a time (the server answers a limited number of rows at once), from its
  // "offset" on and at most its "limit" in all. Without an "order" the rows go by id, so that pages neither repeat
  // nor miss a row.
  QFuture<QJsonArray> restAll(TRestRequest request);

  // POST /functions/v1/<name> with the body as JSON. A status outside 200..299 fails with TFunctionException.
  QFuture<TFunctionResponse> invoke(const QString& name, const std::optional<QJsonObject>& body = std::nullopt,
                                    const QMap<QString, QString>& headers = {}, int timeoutMs = 0);

  // A WebSocket that receives a notice each time rows of the table that the caller may see change.
  QWebSocket* openChangeNotices(const QString& table, QObject* parent);

  // "Bearer " with the session's access token, or with the public key without a session.
  QByteArray bearer() const;

 private:
  QFuture<THttpResponse> sendRest(const TRestRequest& request);

  QUrl m_url;
  QString m_anonKey;
  std::unique_ptr<QNetworkAccessManager> m_network;
  std::unique_ptr<TSupabaseAuth> m_auth;
};
