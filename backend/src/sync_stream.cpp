#include "sync_stream.h"

#include "backend.h"
#include "client_buffers.h"
#include "database.h"
#include "table_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

QString syncQuoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Whose row it is, as SQL over the trigger's NEW or OLD row; NULL for rows everybody reads.
QString syncOwnerExpression(const TTableDef& table, const QString& row) {
  switch (table.access) {
    case TTableAccess::owner:
    case TTableAccess::ownerReadStaffWrite:
      return row + QLatin1Char('.') + syncQuoted(table.ownerColumn);
    case TTableAccess::parentOwner: {
      const TTableDef* parent = findTable(table.parentTable);
      return QStringLiteral("(SELECT %1 FROM %2 WHERE id = %3.%4)")
          .arg(syncQuoted(parent->ownerColumn), syncQuoted(parent->name), row, syncQuoted(table.parentKey));
    }
    case TTableAccess::publicReadStaffWrite:
      break;
  }
  return QStringLiteral("NULL");
}

QString syncLogEntry(const TTableDef& table, const QString& row, bool deleted) {
  // One entry per row: the newest change replaces the older one, so a resumed stream sends each row once.
  return QStringLiteral("DELETE FROM sync_log WHERE table_name = '%1' AND row_id = %2.id;\n"
                        "  INSERT INTO sync_log (table_name, row_id, owner, deleted) VALUES ('%1', %2.id, %3, %4);\n")
      .arg(table.name, row, syncOwnerExpression(table, row), deleted ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList syncSharedTables() {
  QStringList names;
  for (const auto& table : tableRegistry())
    if (table.access == TTableAccess::publicReadStaffWrite) names << QLatin1Char('\'') + table.name + QLatin1Char('\'');
  return names;
}

}  // namespace

void createSyncLog(TDatabase& db) {
  db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS sync_log (seq INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT NOT NULL, "
      "row_id TEXT NOT NULL, owner TEXT, deleted INTEGER NOT NULL);\n"
      "CREATE UNIQUE INDEX IF NOT EXISTS sync_log_row ON sync_log (table_name, row_id);\n"
      "CREATE INDEX IF NOT EXISTS sync_log_owner ON sync_log (owner, seq)"));
  for (const auto& table : tableRegistry()) {
    const QString name = syncQuoted(table.name);
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN\n  %3END")
                .arg(syncQuoted(table.name + QStringLiteral("__sync_insert")), name, syncLogEntry(table, QStringLiteral("NEW"), false)));
    // A changed id ends the old row and starts a new one.
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 BEGIN\n"
                           "  %3  %4END")
                .arg(syncQuoted(table.name + QStringLiteral("__sync_update")), name,
                     QStringLiteral("DELETE FROM sync_log WHERE table_name = '%1' AND row_id = OLD.id AND OLD.id IS NOT NEW.id;\n"
                                    "  INSERT INTO sync_log (table_name, row_id, owner, deleted) SELECT '%1', OLD.id, %2, 1 "
                                    "WHERE OLD.id IS NOT NEW.id;\n")
                         .arg(table.name, syncOwnerExpression(table, QStringLiteral("OLD"))),
                     syncLogEntry(table, QStringLiteral("NEW"), false)));
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN\n  %3END")
                .arg(syncQuoted(table.name + QStringLiteral("__sync_delete")), name, syncLogEntry(table, QStringLiteral("OLD"), true)));
  }
}

struct TSyncStreams::TStream {
  std::unique_ptr<QWebSocket> socket;
  QTimer sessionDeadline;
  QString token;
  QString userId;
  qint64 checkpoint = 0;
  bool announcedComplete = false;
  bool heldBack = false;  // the client has not read enough of what was sent: the next batch waits
};

TSyncStreams::TSyncStreams(TBackend& backend, TClientBuffers& buffers, QObject* parent)
    : QObject(parent), m_backend(backend), m_buffers(buffers) {
  connect(&m_backend, &TBackend::tableChanged, this, [this] { flushAll(); });
  connect(&m_backend, &TBackend::changesNumbered, this, [this] { flushAll(); });
  // Writers that announce nothing (account removal, staff tools) reach the streams within a second.
  m_poll.setInterval(1000);
  connect(&m_poll, &QTimer::timeout, this, [this] { flushAll(); });
  m_poll.start();
  m_ping.setInterval(int(std::max<qint64>(1, m_backend.settings().idleSeconds / 2) * 1000));
  connect(&m_ping, &QTimer::timeout, this, [this] {
    for (const auto& stream : m_streams)
      if (stream->socket->state() == QAbstractSocket::ConnectedState) stream->socket->ping();
  });
  m_ping.start();
}

TSyncStreams::~TSyncStreams() = default;

void TSyncStreams::accept(std::unique_ptr<QWebSocket> socket) {
  auto stream = std::make_unique<TStream>();
  bool ok = true;
  stream->checkpoint = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("after")).toLongLong(&ok);
  if (!ok || stream->checkpoint < 0) stream->checkpoint = 0;
  stream->socket = std::move(socket);
  QWebSocket* raw = stream->socket.get();
  TStream* s = stream.get();
  // The session comes in the first message, never in the address.
  connect(raw, &QWebSocket::textMessageReceived, this, [this, s](const QString& message) {
    if (!s->userId.isEmpty()) return;
    const QString token = QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("access_token")).toString();
    QString why = QStringLiteral("A session is required");
    std::optional<TCaller> caller;
    try {
      if (!token.isEmpty()) caller = m_backend.callerOf(m_backend.settings().anonKey.toLatin1(), "Bearer " + token.toLatin1(), &why);
    } catch (const TDatabaseError& error) {
      // Not a refused session: the client comes back once the database is there again.
      databaseAway(error);
      s->socket->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("The database is not reachable; try again shortly"));
      return;
    }
    if (!caller || !caller->isUser()) {
      s->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
      return;
    }
    s->token = token;
    s->userId = caller->userId;
    flush(*s);
  });
  connect(raw, &QWebSocket::bytesWritten, this, [this, s] {
    if (s->heldBack && !TClientBuffers::holdsBack(s->socket->bytesToWrite())) flush(*s);
  });
  // Removal waits for the event loop: a close inside the loop over all streams must not change the list.
  connect(raw, &QWebSocket::disconnected, this, [this, raw] { remove(raw); }, Qt::QueuedConnection);
  s->sessionDeadline.setSingleShot(true);
  connect(&s->sessionDeadline, &QTimer::timeout, raw, [s] {
    if (s->userId.isEmpty()) s->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("A session is required"));
  });
  s->sessionDeadline.start(int(m_backend.settings().streamSessionSeconds * 1000));
  m_streams.push_back(std::move(stream));
}

void TSyncStreams::remove(QWebSocket* socket) {
  for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
    if ((*it)->socket.get() == socket) {
      (*it)->socket.release()->deleteLater();
      m_streams.erase(it);
      return;
    }
  }
}

void TSyncStreams::flushAll() {
  // flush may close a stream; its removal comes later from the event loop, so the list holds still here.
  QList<TStream*> open;
  for (auto& stream : m_streams)
    if (!stream->userId.isEmpty()) open.append(stream.get());
  for (TStream* stream : open) flush(*stream);
}

void TSyncStreams::flush(TStream& stream) {
  // While the database is away the stream waits: the poll tries again each second, and the client keeps its
  // checkpoint, so nothing is skipped when it is back.
  try {
    sendChanges(stream);
    if (m_databaseAway) {
      m_databaseAway = false;
      logLine(QStringLiteral("Sync streams: the database is back"));
    }
  } catch (const TDatabaseError& error) {
    databaseAway(error);
  }
}

void TSyncStreams::databaseAway(const TDatabaseError& error) {
  if (m_databaseAway) return;
  m_databaseAway = true;
  logLine(QStringLiteral("Sync streams wait for the database: %1").arg(QString::fromUtf8(error.what())));
}

void TSyncStreams::sendChanges(TStream& stream) {
  if (stream.socket->state() != QAbstractSocket::ConnectedState) return;
  stream.heldBack = TClientBuffers::holdsBack(stream.socket->bytesToWrite());
  if (stream.heldBack) return;
  // A session that ended (sign-out, removed account) ends the stream; the client comes back with a new one.
  const auto caller = m_backend.callerOf(m_backend.settings().anonKey.toLatin1(), "Bearer " + stream.token.toLatin1());
  if (!caller || caller->userId != stream.userId) {
    stream.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session ended"));
    return;
  }
  static const QString shared = syncSharedTables().join(QLatin1Char(','));
  TDatabase& db = m_backend.db();
  while (!stream.heldBack) {
    const qint64 end = db.scalar(QStringLiteral("SELECT coalesce(max(seq), 0) FROM sync_log")).toLongLong();
    const auto entries = db.query(QStringLiteral("SELECT seq, table_name, row_id, deleted FROM sync_log "
                                                 "WHERE seq > ? AND seq <= ? AND (owner = ? OR table_name IN (%1)) "
                                                 "ORDER BY seq LIMIT %2")
                                      .arg(shared)
                                      .arg(batchSize),
                                  {stream.checkpoint, end, stream.userId});
    QByteArray changes;
    qsizetype taken = 0;
    for (const auto& entry : entries) {
      if (changes.size() >= maxBatchBytes) break;
      ++taken;
      const QString tableName = entry.value(QStringLiteral("table_name")).toString();
      const QString id = entry.value(QStringLiteral("row_id")).toString();
      const TTableDef* table = findTable(tableName);
      if (!table) continue;
      QJsonObject change{{QStringLiteral("table"), tableName}, {QStringLiteral("id"), id}};
      const auto rows = entry.value(QStringLiteral("deleted")).toInt() != 0
                            ? QList<QVariantMap>{}
                            : db.query(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(syncQuoted(tableName)), {id});
      // A row not meant for this reader (any longer) goes from the device as a deleted one would.
      const std::optional<QVariantMap> row = rows.isEmpty()          ? std::nullopt
                                             : table->readerView ? table->readerView(rows.first(), stream.userId)
                                                                 : std::optional(rows.first());
      if (!row) {
        change.insert(QStringLiteral("op"), QStringLiteral("delete"));
      } else {
        change.insert(QStringLiteral("op"), QStringLiteral("put"));
        change.insert(QStringLiteral("data"), restRowJson(*table, *row));
      }
      changes += (changes.isEmpty() ? "" : ",") + QJsonDocument(change).toJson(QJsonDocument::Compact);
    }
    const bool complete = taken == entries.size() && entries.size() < batchSize;
    const qint64 checkpoint = complete ? end : entries[taken - 1].value(QStringLiteral("seq")).toLongLong();
    if (!changes.isEmpty() || (complete && !stream.announcedComplete)) {
      stream.socket->sendTextMessage(QString::fromUtf8("{\"changes\":[" + changes + "],\"checkpoint\":" + QByteArray::number(checkpoint) +
                                                       ",\"complete\":" + (complete ? "true" : "false") + '}'));
      if (complete) stream.announcedComplete = true;
      m_buffers.wrote(stream.socket.get());
      stream.heldBack = TClientBuffers::holdsBack(stream.socket->bytesToWrite());
    }
    stream.checkpoint = checkpoint;
    if (complete) return;
  }
}
