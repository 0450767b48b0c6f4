/*
 * Builds the HTTP requests to the backend, turns the answers into JSON values or typed exceptions,
 * and opens the WebSocket for change notices. Table requests go through sendRest() and server
 * functions through invoke(); both meet in send(), which hands back a refusal as an ordinary
 * answer with its status and leaves it to the caller to judge. restAll() repeats sendRest() with a
 * moving offset until the Content-Range names no further rows. The access token is read from the
 * session anew for each of these requests, so a refreshed session counts from the next one on.
 */
#include "data/supabase/supabase.client.h"

#include "core/errors/network.exceptions.h"
#include "data/supabase/supabase.auth.h"
#include "core/errors/supabase.exceptions.h"
#include "core/utils/async.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

// TSupabaseAuth receives *this while the client is still being built. m_network is declared before
// m_auth, so the network manager exists before the authentication part and is destroyed after it.
TSupabaseClient::TSupabaseClient(QUrl url, QString anonKey, std::shared_ptr<TSessionStore> sessionStore, QObject* parent)
    : QObject(parent),
      m_url(std::move(url)),
      m_anonKey(std::move(anonKey)),
      m_network(std::make_unique<QNetworkAccessManager>()),
      m_auth(std::make_unique<TSupabaseAuth>(*this, std::move(sessionStore))) {}

// Defined here, where QNetworkAccessManager and TSupabaseAuth are complete; the header merely
// forward-declares them, and a unique_ptr cannot delete an incomplete type.
TSupabaseClient::~TSupabaseClient() = default;

QByteArray TSupabaseClient::bearer() const {
  const auto session = m_auth->currentSession();
  return "Bearer " + (session ? session->accessToken : m_anonKey).toUtf8();
}

QFuture<THttpResponse> TSupabaseClient::send(const QByteArray& method, const QString& pathAndQuery,
                                             const QMap<QByteArray, QByteArray>& headers, const QByteArray& body, int timeoutMs) {
  // Trailing slashes go because pathAndQuery brings its own; otherwise the two would meet as
  // "//rest/v1/...". The joined text is taken as already percent-encoded, so callers encode names
  // and queries first.
  QString base = m_url.toString(QUrl::FullyEncoded);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QUrl target = QUrl::fromEncoded((base + pathAndQuery).toUtf8());
  QNetworkRequest request(target);
  request.setRawHeader("apikey", m_anonKey.toUtf8());
  // setRawHeader() replaces a header of the same name, so a caller's value wins over the one set
  // above.
  for (auto it = headers.begin(); it != headers.end(); ++it) request.setRawHeader(it.key(), it.value());
  if (!body.isEmpty() && !headers.contains("Content-Type")) request.setRawHeader("Content-Type", "application/json");

  // Once this method has returned, the reply's finished handler holds the promise. If the reply is
  // destroyed unfinished, for instance with the network manager, the promise goes too and the
  // future ends cancelled instead of waiting on.
  auto promise = std::make_shared<QPromise<THttpResponse>>();
  promise->start();
  QNetworkReply* reply = m_network->sendCustomRequest(request, method, body);
  auto timedOut = std::make_shared<bool>(false);
  if (timeoutMs > 0) {
    // With the reply as context, the timer does nothing once the reply is deleted. The flag is set
    // before abort(), because abort() emits finished() itself and the handler must tell a timeout
    // from a lost connection.
    QTimer::singleShot(timeoutMs, reply, [reply, timedOut] {
      *timedOut = true;
      reply->abort();
    });
  }
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, timedOut, timeoutMs] {
    reply->deleteLater();
    // A status exists as soon as the server answered over HTTP, so a 404 or 500 becomes a result
    // here and not an exception.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut) {
      promise->setException(std::make_exception_ptr(TTimeoutException(timeoutMs)));
    } else if (!status.isValid()) {
      promise->setException(std::make_exception_ptr(TSocketException(reply->errorString())));
    } else {
      promise->addResult(THttpResponse{status.toInt(), reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                                       reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                       reply->rawHeader("Content-Range")});
    }
    promise->finish();
  });
  return promise->future();
}

namespace {

// The rows (or the object) of a table answer; a refusal throws TPostgrestException.
QJsonValue restAnswer(const THttpResponse& response) {
  // Parsed before the status is checked, since a refusal may be an object with message, code,
  // details and hint. If there is no such object, the raw body serves as the message.
  const QJsonDocument document = QJsonDocument::fromJson(response.body);
  if (response.status < 200 || response.status > 299) {
    const QJsonObject o = document.object();
    const auto text = [&o](const char* key) {
      const QJsonValue v = o.value(QLatin1String(key));
      return v.isString() ? v.toString() : QString();
    };
    throw TPostgrestException(o.isEmpty() ? QString::fromUtf8(response.body) : text("message"), text("code"), text("details"),
                              text("hint"));
  }
  if (document.isArray()) return QJsonValue(document.array());
  if (document.isObject()) return QJsonValue(document.object());
  // A successful answer with an empty body ends here as a null value.
  return QJsonValue();
}

// Where the rows after an answer start; none when it holds none or names the total ("0-41/42": the end was reached).
std::optional<qint64> restNextOffset(const QByteArray& contentRange) {
  const qsizetype slash = contentRange.indexOf('/');
  const qsizetype dash = contentRange.indexOf('-');
  if (slash < 0 || dash < 0 || dash > slash || contentRange.mid(slash + 1) != "*") return std::nullopt;
  bool ok = false;
  const qint64 last = contentRange.mid(dash + 1, slash - dash - 1).toLongLong(&ok);
  return ok ? std::optional(last + 1) : std::nullopt;
}

}  // namespace

QFuture<THttpResponse> TSupabaseClient::sendRest(const TRestRequest& r) {
  QMap<QByteArray, QByteArray> headers{{"Authorization", bearer()}};
  if (!r.prefer.isEmpty()) headers.insert("Prefer", r.prefer.join(QLatin1Char(',')).toUtf8());
  if (r.single) headers.insert("Accept", "application/vnd.pgrst.object+json");
  QString path = QStringLiteral("/rest/v1/") + QString::fromUtf8(QUrl::toPercentEncoding(r.table));
  if (!r.query.isEmpty()) path += QLatin1Char('?') + r.query.toString(QUrl::FullyEncoded);
  QByteArray body;
  // Anything but an array is written as an object.
  if (r.body) body = r.body->isArray() ? QJsonDocument(r.body->toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(r.body->toObject()).toJson(QJsonDocument::Compact);
  return send(r.method, path, headers, body, r.timeoutMs);
}

QFuture<QJsonValue> TSupabaseClient::rest(const TRestRequest& r) {
  return continueWhileAlive(sendRest(r), this, [](const THttpResponse& response) { return restAnswer(response); });
}

QFuture<QJsonArray> TSupabaseClient::restAll(TRestRequest request) {
  const QString offsetKey = QStringLiteral("offset");
  const QString limitKey = QStringLiteral("limit");
  if (!request.query.hasQueryItem(QStringLiteral("order"))) request.query.addQueryItem(QStringLiteral("order"), QStringLiteral("id"));
  // Shared, because the page callbacks run after this method has returned. A missing "offset"
  // converts to 0.
  auto offset = std::make_shared<qint64>(request.query.queryItemValue(offsetKey).toLongLong());
  const std::optional<qint64> limit =
      request.query.hasQueryItem(limitKey) ? std::optional(request.query.queryItemValue(limitKey).toLongLong()) : std::nullopt;
  // Removed from the template, so that a page's own values do not stand beside the original ones.
  request.query.removeAllQueryItems(offsetKey);
  request.query.removeAllQueryItems(limitKey);
  auto rows = std::make_shared<QJsonArray>();
  const QFuture<void> pages = repeatWhileAlive(this, [this, request, offset, limit, rows, offsetKey, limitKey](int) {
    TRestRequest page = request;
    page.query.addQueryItem(offsetKey, QString::number(*offset));
    // Asks for what is left: with a limit of 1500 and 1000 rows to an answer, the first page asks
    // for 1500 and the second for 500.
    if (limit) page.query.addQueryItem(limitKey, QString::number(*limit - rows->size()));
    return continueWhileAlive(sendRest(page), this, [offset, limit, rows](const THttpResponse& response) {
      for (const QJsonValue& row : restAnswer(response).toArray()) rows->append(row);
      const std::optional<qint64> next = restNextOffset(response.contentRange);
      // False ends the loop. Without the limit check, a filled limit would lead to one more
      // request, for 0 rows.
      if (!next || (limit && rows->size() >= *limit)) return false;
      *offset = *next;
      return true;
    });
  });
  return continueWhileAlive(pages, this, [rows] { return *rows; });
}

QFuture<TFunctionResponse> TSupabaseClient::invoke(const QString& name, const std::optional<QJsonObject>& body,
                                                   const QMap<QString, QString>& headers, int timeoutMs) {
  QMap<QByteArray, QByteArray> raw{{"Authorization", bearer()}};
  // insert() replaces an equal key, so a caller's "Authorization" takes the place of the default
  // bearer.
  for (auto it = headers.begin(); it != headers.end(); ++it) raw.insert(it.key().toUtf8(), it.value().toUtf8());
  const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
  return continueWhileAlive(send("POST", QStringLiteral("/functions/v1/") + name, raw, payload, timeoutMs), this, [](const THttpResponse& response) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
        // Declared type and successful parse are both required; otherwise the body is passed on as
        // text, also inside the exception below.
        const bool isJson = response.contentType.contains("json") && error.error == QJsonParseError::NoError;
        QJsonValue data = QString::fromUtf8(response.body);
        if (isJson) data = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        if (response.status < 200 || response.status > 299) {
          throw TFunctionException(response.status, data.toVariant(), response.reasonPhrase);
        }
        return TFunctionResponse{response.status, data};
      });
}

QWebSocket* TSupabaseClient::openChangeNotices(const QString& table, QObject* parent) {
  QUrl url = m_url;
  // A backend reached over https gets an encrypted socket too; other schemes get the plain one.
  url.setScheme(m_url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  url.setPath(QStringLiteral("/realtime/v1/websocket"));
  url.setQuery(QUrlQuery{{QStringLiteral("apikey"), m_anonKey}, {QStringLiteral("table"), table}});
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
  // The session goes in the first message, not in the address.
  const auto& session = m_auth->currentSession();
  const QString token = session ? session->accessToken : QString();
  connect(socket, &QWebSocket::connected, socket, [socket, token] {
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("access_token"), token}}).toJson(QJsonDocument::Compact)));
  });
  socket->open(url);
  return socket;
}
