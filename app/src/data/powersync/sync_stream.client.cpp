/*
 * Keeps two loops going for one connection: rows come down over a WebSocket, and queued local
 * changes go up through the connector. A download passes from openStream (credentials) to
 * streamWith (stored checkpoint and socket) to onMessage (batches written to the database), and a
 * failure on the way leads to retryLater, which opens a new stream after a growing delay. Download
 * callbacks carry the generation they began under and do nothing once openStream or the destructor
 * has raised it. Uploads run one at a time, with their own retry timer, so a broken stream does
 * not hold them up.
 */
#include "data/powersync/sync_stream.client.h"

#include "data/database/database.schema.h"
#include "data/powersync/powersync.connector.h"
#include "data/powersync/powersync.database.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

constexpr int kSyncUploadRetryMs = 5000;

// The stream's address for an endpoint given as http(s) or ws(s).
QUrl syncStreamUrl(const QString& endpoint, qint64 after) {
  // An endpoint that already has a ws or wss scheme passes through unchanged.
  QUrl url(endpoint.trimmed());
  if (url.scheme() == QLatin1String("https")) url.setScheme(QStringLiteral("wss"));
  if (url.scheme() == QLatin1String("http")) url.setScheme(QStringLiteral("ws"));
  // Trailing slashes go first, so that the joined path has no double slash: "/api/" with after =
  // 42 ends up as "/api/sync/v1/stream?after=42".
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/sync/v1/stream"));
  url.setQuery(QUrlQuery{{QStringLiteral("after"), QString::number(after)}});
  return url;
}

TSyncBatch parseSyncBatch(const QString& message) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
  const QJsonObject o = document.object();
  // Text that is not JSON, or whose top level is not an object, yields an empty object and fails
  // here as well. A batch without a numeric checkpoint is refused whole, because there would be no
  // position to store with its rows.
  if (error.error != QJsonParseError::NoError || !o.value(QStringLiteral("checkpoint")).isDouble())
    throw std::runtime_error("Sync: malformed message from the stream");
  TSyncBatch batch{qint64(o.value(QStringLiteral("checkpoint")).toDouble()), o.value(QStringLiteral("complete")).toBool(), {}};
  // A missing "changes" list gives a batch with a checkpoint and no rows. Any "op" other than
  // "delete" counts as a write of the row in "data".
  for (const auto& value : o.value(QStringLiteral("changes")).toArray()) {
    const QJsonObject change = value.toObject();
    batch.changes << TSyncChange{change.value(QStringLiteral("table")).toString(), change.value(QStringLiteral("id")).toString(),
                                 change.value(QStringLiteral("op")).toString() == QLatin1String("delete"),
                                 change.value(QStringLiteral("data")).toObject().toVariantMap()};
  }
  return batch;
}

}  // namespace

TSyncStreamClient::TSyncStreamClient(TPowerSyncDatabase& db, std::shared_ptr<TPowerSyncBackendConnector> connector)
    : m_db(db), m_connector(std::move(connector)) {
  m_retry.setSingleShot(true);
  connect(&m_retry, &QTimer::timeout, this, &TSyncStreamClient::openStream);
  m_uploadRetry.setSingleShot(true);
  connect(&m_uploadRetry, &QTimer::timeout, this, &TSyncStreamClient::upload);
  // Every committed write to the queue is a reason to upload.
  connect(&m_db, &TPowerSyncDatabase::tablesChanged, this, [this](const QSet<QString>& tables) {
    if (tables.contains(QString::fromLatin1(TDataBaseSchema::uploadQueueTable))) upload();
  });
}

TSyncStreamClient::~TSyncStreamClient() {
  ++m_generation;
  // An upload under way stops after the transaction being sent. (Only an unfinished future is cancelled: Qt 6.4
  // walks the continuations of a cancelled future, and those of a finished one may be gone.)
  if (!m_upload.isFinished()) m_upload.cancel();
  if (m_socket) {
    // The signals are cut before the abort, because aborting an open socket itself emits
    // disconnected and this teardown must not look like a lost connection.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
  }
}

void TSyncStreamClient::start() {
  openStream();
  upload();
}

// Starts from the current status and changes two fields, so that the time of the last sync
// survives a reconnect.
void TSyncStreamClient::setConnected(bool connected, bool connecting) {
  TSyncStatus status = m_db.currentStatus();
  status.connected = connected;
  status.connecting = connecting;
  m_db.setStatus(status);
}

// Uses the present delay, then doubles it for the next failure: 500, 1000, 2000, 4000, 8000, then
// 10000 ms from there on. onMessage sets it back to the first value.
void TSyncStreamClient::retryLater() {
  setConnected(false, false);
  m_retry.start(m_retryMs);
  m_retryMs = std::min(m_retryMs * 2, maxRetryMs);
}

void TSyncStreamClient::openStream() {
  setConnected(false, true);
  // Raising the number makes callbacks of an earlier attempt stale, whether they wait for
  // credentials, the checkpoint or a socket.
  const quint64 generation = ++m_generation;
  // Cached credentials become a finished future, so both cases go through the same continuation
  // below.
  QFuture<std::optional<TPowerSyncCredentials>> credentials =
      m_connector->cachedCredentials() ? readyFuture(m_connector->cachedCredentials())
                                       : guarded<std::optional<TPowerSyncCredentials>>([this] { return m_connector->prefetchCredentials(); });
  continueWhileAlive(credentials, this, [this, generation](QFuture<std::optional<TPowerSyncCredentials>> fetched) {
    if (generation != m_generation) return;
    if (auto error = errorOf(fetched)) {
      logger().data().w(QStringLiteral("Sync: credentials failed: ") + errorText(error));
      retryLater();
      return;
    }
    const auto credentials = fetched.result();
    if (!credentials) {
      // Nobody signed in: nothing to download until a connect brings a session.
      setConnected(false, false);
      return;
    }
    streamWith(*credentials);
  });
}

void TSyncStreamClient::streamWith(const TPowerSyncCredentials& credentials) {
  const quint64 generation = m_generation;
  continueWhileAlive(m_db.syncCheckpoint(credentials.userId), this, [this, generation, credentials](QFuture<qint64> stored) {
    if (generation != m_generation) return;
    if (auto error = errorOf(stored)) {
      logger().data().e(QStringLiteral("Sync: download position unreadable: ") + errorText(error));
      retryLater();
      return;
    }
    // onClosed leaves the old socket in m_socket; it is retired here, just before its successor
    // takes the place.
    if (m_socket) {
      m_socket->disconnect(this);
      m_socket->abort();
      m_socket->deleteLater();
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket* socket = m_socket;
    const QString token = credentials.token;
    // The token travels in the first message, never in the address.
    connect(socket, &QWebSocket::connected, this, [socket, token] {
      socket->sendTextMessage(
          QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("access_token"), token}}).toJson(QJsonDocument::Compact)));
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, generation](const QString& message) {
      if (generation == m_generation) onMessage(message);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, generation] {
      if (generation == m_generation) onClosed();
    });
    // Opened last, when the handlers are in place. The status stays "connecting" even after the
    // socket connects; the first stored batch changes it.
    socket->open(syncStreamUrl(credentials.endpoint, stored.result()));
  });
}

void TSyncStreamClient::onMessage(const QString& message) {
  TSyncBatch batch;
  try {
    batch = parseSyncBatch(message);
  } catch (...) {
    logger().data().e(errorText(std::current_exception()));
    // The abort closes the stream, which brings onClosed and its delayed retry; nothing of this
    // message is stored.
    m_socket->abort();
    return;
  }
  const quint64 generation = m_generation;
  // Batches are stored in the order they came: the database runs its work one after another.
  continueWhileAlive(m_db.applySyncBatch(batch), this, [this, generation, complete = batch.complete](QFuture<void> applied) {
    // A newer stream may have opened while the batch was being written; an old result must then
    // change neither its status nor its retry delay.
    if (generation != m_generation) return;
    if (auto error = errorOf(applied)) {
      // The checkpoint stayed where it was: a new stream sends the batch again.
      logger().data().e(QStringLiteral("Sync: storing downloaded rows failed: ") + errorText(error));
      if (m_socket) m_socket->abort();
      return;
    }
    // The delay is reset by a stored batch, not by an open socket, so a service that accepts
    // connections and drops them at once still meets growing waits.
    m_retryMs = firstRetryMs;
    TSyncStatus status = m_db.currentStatus();
    status.connected = true;
    status.connecting = false;
    if (complete) status.lastSyncedAt = QDateTime::currentDateTime();
    m_db.setStatus(status);
  });
}

void TSyncStreamClient::onClosed() {
  if (m_socket && m_socket->closeCode() == QWebSocketProtocol::CloseCodePolicyViolated) {
    // The service refused the session: ask for renewed credentials.
    logger().data().i(QStringLiteral("Sync: stream refused the session (") + m_socket->closeReason() + QLatin1Char(')'));
    // openStream prefers cached credentials, so the refused ones have to go before the retry.
    m_connector->forgetCachedCredentials();
    m_connector->invalidateCredentials();
  }
  retryLater();
}

// Requests that arrive during a run are merged: three of them lead to one further run, not three.
void TSyncStreamClient::upload() {
  if (m_uploading) {
    m_uploadAgain = true;
    return;
  }
  m_uploading = true;
  // Cleared before the run starts, so that a request made during the run is not lost.
  m_uploadAgain = false;
  m_upload = m_db.uploadPending(m_connector);
  continueWhileAlive(m_upload, this, [this](QFuture<void> done) {
    m_uploading = false;
    if (auto error = errorOf(done)) {
      // The transaction stays queued; it is tried again later.
      logger().data().w(QStringLiteral("Sync: upload failed, retrying later: ") + errorText(error));
      // m_uploadAgain needs no look here, since the retry starts a new run anyway. A queue write
      // may start one sooner.
      m_uploadRetry.start(kSyncUploadRetryMs);
      return;
    }
    if (m_uploadAgain) upload();
  });
}
