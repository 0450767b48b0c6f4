#include "sync_stream.h"

#include "backend.h"
#include "client_buffers.h"
#include "crypto.h"
#include "database.h"
#include "stream_socket.h"
#include "table_registry.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <atomic>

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


namespace {

// The account the followers' shared work runs under on the database threads: no user id or address has a blank.
const QString followersAccount = QStringLiteral(" sync streams");
// Rows of the log's entries are read this many at a time (a statement for each table among them): a batch stops
// once it passes maxBatchBytes, so what it reads past that stays small even with rows of a megabyte.
constexpr int rowsAtOnce = 8;
// Sessions looked up in one statement.
constexpr int sessionsAtOnce = 500;

bool isShared(const TTableDef& table) { return table.access == TTableAccess::publicReadStaffWrite; }

struct TEntry {
  qint64 seq = 0;
  const TTableDef* table = nullptr;  // none: a table this server no longer has
  QString id;
  QString owner;
  bool deleted = false;
};

QList<TEntry> entriesOf(const QList<QVariantMap>& rows) {
  QList<TEntry> entries;
  entries.reserve(rows.size());
  for (const QVariantMap& row : rows) {
    entries.append({row.value(QStringLiteral("seq")).toLongLong(), findTable(row.value(QStringLiteral("table_name")).toString()),
                    row.value(QStringLiteral("row_id")).toString(), row.value(QStringLiteral("owner")).toString(),
                    row.value(QStringLiteral("deleted")).toInt() != 0});
  }
  return entries;
}

// Table -> id -> row.
using TRows = QHash<const TTableDef*, QHash<QString, QVariantMap>>;

// The stored rows of the entries (those not deleted), each table's in one statement.
TRows rowsOf(TDatabase& db, const QList<const TEntry*>& entries, int& statements) {
  QHash<const TTableDef*, QVariantList> ids;
  for (const TEntry* entry : entries)
    if (!entry->deleted) ids[entry->table].append(entry->id);
  TRows rows;
  for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
    const QString marks = QStringList(it.value().size(), QStringLiteral("?")).join(QLatin1Char(','));
    ++statements;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM %1 WHERE id IN (%2)").arg(syncQuoted(it.key()->name), marks), it.value()))
      rows[it.key()].insert(row.value(QStringLiteral("id")).toString(), row);
  }
  return rows;
}

const QVariantMap* rowOf(const TRows& rows, const TEntry& entry) {
  const auto table = rows.constFind(entry.table);
  if (table == rows.cend()) return nullptr;
  const auto row = table->constFind(entry.id);
  return row == table->cend() ? nullptr : &*row;
}

// One change as a reader gets it: a row gone, or not meant for the reader (any longer), goes as a deletion.
QByteArray changeJson(const TTableDef& table, const QString& id, const QVariantMap* row, const QString& readerId) {
  QJsonObject change{{QStringLiteral("table"), table.name}, {QStringLiteral("id"), id}};
  const std::optional<QVariantMap> seen = !row ? std::nullopt : table.readerView ? table.readerView(*row, readerId) : std::optional(*row);
  if (!seen) {
    change.insert(QStringLiteral("op"), QStringLiteral("delete"));
  } else {
    change.insert(QStringLiteral("op"), QStringLiteral("put"));
    change.insert(QStringLiteral("data"), restRowJson(table, *seen));
  }
  return QJsonDocument(change).toJson(QJsonDocument::Compact);
}

}  // namespace

// What reads beside the event loop hand back to it (named outside the file's own namespace: the streams' types
// hold them).
namespace sync_reads {

// The changes of a batch, comma-separated, and how far it reached.
struct TBatch {
  QByteArray changes;
  int count = 0;
  qint64 checkpoint = 0;
  bool complete = false;
};

// A change read once for every follower: its text when it reads the same for all, else the row for each one's view.
struct TFollowedChange {
  qint64 seq = 0;
  const TTableDef* table = nullptr;
  QString id;
  QString owner;  // empty: a shared row, every follower's
  QByteArray json;
  std::optional<QVariantMap> row;  // a table with a reader's view: the stored row, if any
};

struct TTail {
  QList<TFollowedChange> changes;
  qint64 reached = 0;
  bool complete = true;
};

}  // namespace sync_reads

using sync_reads::TBatch;
using sync_reads::TFollowedChange;
using sync_reads::TTail;

namespace {

// The next batch of one reader after its checkpoint.
TBatch readerBatch(TDatabase& db, qint64 from, const QString& userId, int& statements) {
  static const QString shared = syncSharedTables().join(QLatin1Char(','));
  const qint64 end = db.scalar(QStringLiteral("SELECT coalesce(max(seq), 0) FROM sync_log")).toLongLong();
  const QList<TEntry> entries = entriesOf(db.query(QStringLiteral("SELECT seq, table_name, row_id, deleted FROM sync_log "
                                                                  "WHERE seq > ? AND seq <= ? AND (owner = ? OR table_name IN (%1)) "
                                                                  "ORDER BY seq LIMIT %2")
                                                       .arg(shared)
                                                       .arg(TSyncStreams::batchSize),
                                                   {from, end, userId}));
  statements += 2;
  TBatch batch;
  qsizetype taken = 0;  // entries handled, sent or passed over
  while (taken < entries.size() && batch.changes.size() < TSyncStreams::maxBatchBytes) {
    const qsizetype groupEnd = std::min<qsizetype>(entries.size(), taken + rowsAtOnce);
    QList<const TEntry*> group;
    for (qsizetype i = taken; i < groupEnd; ++i)
      if (entries[i].table) group.append(&entries[i]);
    const auto rows = rowsOf(db, group, statements);
    for (; taken < groupEnd && batch.changes.size() < TSyncStreams::maxBatchBytes; ++taken) {
      const TEntry& entry = entries[taken];
      if (!entry.table) continue;
      batch.changes += (batch.changes.isEmpty() ? "" : ",") + changeJson(*entry.table, entry.id, rowOf(rows, entry), userId);
      ++batch.count;
    }
  }
  batch.complete = taken == entries.size() && entries.size() < TSyncStreams::batchSize;
  batch.checkpoint = batch.complete ? end : entries[taken - 1].seq;
  return batch;
}

// The changes after `from` for the followers, who are of the users `readers`: entries of nobody of them are passed
// over without reading their rows.
TTail followedTail(TDatabase& db, qint64 from, const QSet<QString>& readers, int& statements) {
  const QList<TEntry> entries = entriesOf(db.query(QStringLiteral("SELECT seq, table_name, row_id, owner, deleted FROM sync_log "
                                                                  "WHERE seq > ? ORDER BY seq LIMIT %1")
                                                       .arg(TSyncStreams::batchSize),
                                                   {from}));
  ++statements;
  TTail tail;
  tail.reached = from;
  tail.complete = entries.size() < TSyncStreams::batchSize;
  qint64 bytes = 0;
  QList<const TEntry*> group;
  const auto readGroup = [&] {
    const auto rows = rowsOf(db, group, statements);
    for (const TEntry* entry : group) {
      const QVariantMap* row = rowOf(rows, *entry);
      TFollowedChange change{entry->seq, entry->table, entry->id, isShared(*entry->table) ? QString() : entry->owner, {}, {}};
      if (entry->table->readerView) {
        if (row) change.row = *row;
        bytes += row ? QJsonDocument(restRowJson(*entry->table, *row)).toJson(QJsonDocument::Compact).size() : 0;
      } else {
        change.json = changeJson(*entry->table, entry->id, row, {});
        bytes += change.json.size();
      }
      tail.changes.append(std::move(change));
    }
    tail.reached = group.last()->seq;
    group.clear();
  };
  for (const TEntry& entry : entries) {
    if (entry.table && (isShared(*entry.table) || readers.contains(entry.owner))) group.append(&entry);
    if (group.size() < rowsAtOnce) continue;
    readGroup();
    if (bytes >= TSyncStreams::maxBatchBytes && tail.reached < entries.last().seq) {
      tail.complete = false;
      return tail;
    }
  }
  if (!group.isEmpty()) readGroup();
  if (!entries.isEmpty()) tail.reached = entries.last().seq;
  return tail;
}


}  // namespace

QHash<QString, QString> sessionHolders(TDatabase& db, const QStringList& sessions, int& statements) {
  QHash<QString, QString> holders;
  for (qsizetype at = 0; at < sessions.size(); at += sessionsAtOnce) {
    const QStringList part = sessions.mid(at, sessionsAtOnce);
    const QString marks = QStringList(part.size(), QStringLiteral("?")).join(QLatin1Char(','));
    ++statements;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT s.id, s.user_id FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id "
                                                          "WHERE s.id IN (%1)").arg(marks),
                                           QVariantList(part.begin(), part.end())))
      holders.insert(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("user_id")).toString());
  }
  return holders;
}

struct TSyncStreams::TStream {
  std::unique_ptr<TStreamSocket> socket;
  QTimer sessionDeadline;
  QString userId;
  QString sessionId;
  qint64 expiresAt = 0;  // of its access token, in seconds since the epoch
  bool sessionChecked = false;
  qint64 checkpoint = 0;
  bool announcedComplete = false;
  bool reading = false;    // its own read runs or waits beside the event loop
  bool following = false;  // caught up: it gets the changes read for all
  bool waiting = false;    // caught up while a read for the followers, not of its user, ran: it follows after it
  bool heldBack = false;   // the client has not read enough of what was sent: the next batch waits
  // Set once the stream is gone: its read still waiting for a thread is passed over.
  std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
};

struct TSyncStreams::TOwnRead {
  qint64 from = 0;
  QString userId;
  QString sessionId;
  bool checkSession = false;
  bool sessionHolds = true;
  TBatch batch;
  int statements = 0;
};

struct TSyncStreams::TRound {
  bool read = false;
  qint64 from = 0;
  QSet<QString> readers;
  QStringList sessions;
  QHash<QString, QString> holders;
  TTail tail;
  int checkStatements = 0;
  int readStatements = 0;
};

TSyncStreams::TSyncStreams(TBackend& backend, TClientBuffers& buffers, QObject* parent)
    : QObject(parent), m_backend(backend), m_buffers(buffers) {
  connect(&m_backend, &TBackend::tableChanged, this, [this] { wantRound(true, false); });
  connect(&m_backend, &TBackend::changesNumbered, this, [this] { wantRound(true, false); });
  connect(&m_backend, &TBackend::sessionsEnded, this, [this] { wantRound(false, true); });
  // Writers that announce nothing (account removal, staff tools) reach the streams within a second, and so does
  // the end of a session on another process.
  m_poll.setInterval(1000);
  connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
  m_poll.start();
  m_ping.setInterval(int(std::max<qint64>(1, m_backend.settings().idleSeconds / 2) * 1000));
  connect(&m_ping, &QTimer::timeout, this, [this] {
    for (const auto& [socket, stream] : m_streams)
      if (stream->socket->state() == QAbstractSocket::ConnectedState) stream->socket->ping();
  });
  m_ping.start();
}

TSyncStreams::~TSyncStreams() {
  for (const auto& [socket, stream] : m_streams) stream->gone->store(true);
}

void TSyncStreams::accept(std::unique_ptr<TStreamSocket> socket) {
  auto stream = std::make_unique<TStream>();
  bool ok = true;
  stream->checkpoint = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("after")).toLongLong(&ok);
  if (!ok || stream->checkpoint < 0) stream->checkpoint = 0;
  stream->socket = std::move(socket);
  TStreamSocket* raw = stream->socket.get();
  TStream* s = stream.get();
  // The session comes in the first message, never in the address.
  connect(raw, &TStreamSocket::textMessageReceived, this, [this, s](const QString& message) { signIn(*s, message); });
  connect(raw, &TStreamSocket::bytesWritten, this, [this, s] {
    if (s->heldBack && !TClientBuffers::holdsBack(s->socket->bytesToWrite())) {
      s->heldBack = false;
      readOwn(*s);
    }
  });
  // Removal waits for the event loop: a close inside a loop over the streams must not change the list.
  connect(raw, &TStreamSocket::disconnected, this, [this, raw] { remove(raw); }, Qt::QueuedConnection);
  s->sessionDeadline.setSingleShot(true);
  connect(&s->sessionDeadline, &QTimer::timeout, raw, [this, s] {
    if (s->userId.isEmpty()) close(*s, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("A session is required"));
  });
  s->sessionDeadline.start(int(m_backend.settings().streamSessionSeconds * 1000));
  m_streams.emplace(raw, std::move(stream));
}

void TSyncStreams::signIn(TStream& stream, const QString& message) {
  if (!stream.userId.isEmpty()) return;
  const QString token = QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("access_token")).toString();
  QString why = QStringLiteral("A session is required");
  // The token alone here; whether its session holds is looked up with the first read, beside the event loop.
  const std::optional<TCaller> caller =
      token.isEmpty() ? std::nullopt : m_backend.tokenCallerOf(m_backend.settings().anonKey.toLatin1(), "Bearer " + token.toLatin1(), &why);
  if (!caller || !caller->isUser()) return close(stream, QWebSocketProtocol::CloseCodePolicyViolated, why);
  // One account's streams are bounded: each one's reads and batches are work of the server's.
  if (m_byUser.count(caller->userId) >= m_backend.settings().syncStreamsPerAccount) {
    return close(stream, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many sync streams for this account"));
  }
  const auto claims = TCrypto::verifyJwt(token, m_backend.settings().jwtSecret, QDateTime::currentSecsSinceEpoch());
  stream.expiresAt = claims ? qint64(claims->value(QStringLiteral("exp")).toDouble()) : 0;
  // Its place moves to its account's share: a crowd of anonymous sockets never keeps it out.
  if (!m_buffers.nameAccount(stream.socket.get(), caller->userId))
    return close(stream, QWebSocketProtocol::CloseCode(1013), QStringLiteral("The server is busy; try again later"));
  stream.userId = caller->userId;
  stream.sessionId = caller->sessionId;
  m_byUser.insert(stream.userId, &stream);
  m_users.insert(stream.userId);
  readOwn(stream);
}

void TSyncStreams::readOwn(TStream& stream) {
  if (stream.reading || stream.following || stream.socket->state() != QAbstractSocket::ConnectedState) return;
  stream.heldBack = TClientBuffers::holdsBack(stream.socket->bytesToWrite());
  if (stream.heldBack) return;
  stream.reading = true;
  auto read = std::make_shared<TOwnRead>();
  read->from = stream.checkpoint;
  read->userId = stream.userId;
  read->sessionId = stream.sessionId;
  read->checkSession = !stream.sessionChecked;
  QPointer<TSyncStreams> self(this);
  TStream* s = &stream;
  m_backend.runBeside(stream.userId, true, [read, gone = stream.gone](TDatabase& db) {
    if (gone->load()) return;
    if (read->checkSession) {
      ++read->statements;
      read->sessionHolds = db.scalar(QStringLiteral("SELECT 1 FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id "
                                                    "WHERE s.id = ? AND u.id = ?"),
                                     {read->sessionId, read->userId})
                               .isValid();
      if (!read->sessionHolds) return;
    }
    read->batch = readerBatch(db, read->from, read->userId, read->statements);
  }, [self, s, gone = stream.gone, read](std::exception_ptr failure) {
    if (!self || gone->load()) return;
    s->reading = false;
    bool database = false;
    if (self->survived(failure, QStringLiteral("A sync stream's read"), &database)) return self->ownReadDone(*s, *read);
    // A session not looked up yet is not refused: the client comes back once the database is there again. Later
    // the poll tries again while the database is away; anything else is no state to go on from.
    if (database && read->checkSession)
      self->close(*s, QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("The database is not reachable; try again shortly"));
    else if (!database)
      self->close(*s, QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("The stream failed; try again shortly"));
  });
}

void TSyncStreams::ownReadDone(TStream& stream, const TOwnRead& read) {
  logRead(QStringLiteral("catching up"), read.statements, read.batch.count);
  if (!read.sessionHolds) return close(stream, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session not found"));
  stream.sessionChecked = true;
  if (!read.batch.changes.isEmpty() || (read.batch.complete && !stream.announcedComplete))
    send(stream, read.batch.changes, read.batch.checkpoint, read.batch.complete);
  stream.checkpoint = read.batch.checkpoint;
  if (stream.heldBack) return;  // its bytes written resume it
  if (!read.batch.complete) return readOwn(stream);
  follow(stream);
}

void TSyncStreams::follow(TStream& stream) {
  const bool reading = m_roundRunning && m_roundReads;
  // The read for the followers under way passes over the rows of users it was not started for.
  if (reading && !m_roundReaders.contains(stream.userId)) {
    stream.waiting = true;
    m_waiting.insert(&stream);
    return;
  }
  // With nobody following, and no read for followers under way, the followed end is where this one stands.
  const bool first = m_following.isEmpty();
  if (first && !reading) m_followedEnd = stream.checkpoint;
  // Changes read for the followers may have passed it meanwhile: it reads on by itself.
  if (stream.checkpoint < m_followedEnd) return readOwn(stream);
  stream.following = true;
  m_following.insert(&stream);
  // Changes announced before it followed were read for nobody.
  if (first) wantRound(true, false);
}

void TSyncStreams::unfollow(TStream& stream) {
  if (!stream.following) return;
  stream.following = false;
  stream.checkpoint = std::max(stream.checkpoint, m_followedEnd);
  m_following.remove(&stream);
}

void TSyncStreams::wantRound(bool read, bool check) {
  m_readWanted = m_readWanted || read;
  m_checkWanted = m_checkWanted || check;
  startRound();
}

void TSyncStreams::startRound() {
  if (m_roundRunning) return;
  auto round = std::make_shared<TRound>();
  round->read = m_readWanted && !m_following.isEmpty();
  round->from = m_followedEnd;
  // Every user with a stream here, not only those following: one about to follow finds its rows read.
  if (round->read) round->readers = m_users;
  if (m_checkWanted) {
    QSet<QString> sessions;
    for (const TStream* stream : std::as_const(m_byUser))
      if (stream->sessionChecked) sessions.insert(stream->sessionId);
    round->sessions = sessions.values();
  }
  m_readWanted = false;
  m_checkWanted = false;
  if (!round->read && round->sessions.isEmpty()) return;
  m_roundRunning = true;
  m_roundReads = round->read;
  m_roundReaders = round->readers;
  QPointer<TSyncStreams> self(this);
  m_backend.runBeside(followersAccount, true, [round](TDatabase& db) {
    if (!round->sessions.isEmpty()) round->holders = sessionHolders(db, round->sessions, round->checkStatements);
    if (round->read) round->tail = followedTail(db, round->from, round->readers, round->readStatements);
  }, [self, round](std::exception_ptr failure) {
    if (!self) return;
    self->m_roundRunning = false;
    self->m_roundReads = false;
    self->m_roundReaders.clear();
    // Failed: the poll starts the next one.
    const bool done = self->survived(failure, QStringLiteral("The sync streams' read"));
    if (done) self->roundDone(*round);
    self->followWaiting();
    if (done) self->startRound();
  });
}

void TSyncStreams::followWaiting() {
  const QList<TStream*> waiting = m_waiting.values();
  m_waiting.clear();
  for (TStream* stream : waiting) {
    stream->waiting = false;
    follow(*stream);
  }
}

void TSyncStreams::roundDone(const TRound& round) {
  if (!round.sessions.isEmpty()) {
    logRead(QStringLiteral("%1 sessions").arg(round.sessions.size()), round.checkStatements, 0);
    const QSet<QString> looked(round.sessions.begin(), round.sessions.end());
    QList<TStream*> ended;
    for (TStream* stream : std::as_const(m_byUser))
      if (stream->sessionChecked && looked.contains(stream->sessionId) && round.holders.value(stream->sessionId) != stream->userId) ended.append(stream);
    for (TStream* stream : ended) close(*stream, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session ended"));
  }
  if (round.read) {
    logRead(QStringLiteral("following, %1 streams").arg(m_following.size()), round.readStatements, int(round.tail.changes.size()));
    handOut(round);
    if (!round.tail.complete) m_readWanted = true;
  }
}

void TSyncStreams::handOut(const TRound& round) {
  const TTail& tail = round.tail;
  // Only the streams of the changes' owners hear of them, unless a shared row changed.
  QHash<QString, QList<qsizetype>> byOwner;
  bool shared = false;
  for (qsizetype i = 0; i < tail.changes.size(); ++i) {
    if (tail.changes[i].owner.isEmpty()) shared = true;
    else byOwner[tail.changes[i].owner].append(i);
  }
  QList<TStream*> readers;
  if (shared) {
    readers = m_following.values();
  } else {
    for (auto it = byOwner.cbegin(); it != byOwner.cend(); ++it)
      for (auto s = m_byUser.constFind(it.key()); s != m_byUser.cend() && s.key() == it.key(); ++s)
        if (s.value()->following) readers.append(s.value());
  }
  for (TStream* stream : readers) {
    QByteArray changes;
    const auto add = [&](const TFollowedChange& change) {
      if (change.seq <= stream->checkpoint) return;  // it read that far by itself
      changes += (changes.isEmpty() ? "" : ",") +
                 (change.table->readerView ? changeJson(*change.table, change.id, change.row ? &*change.row : nullptr, stream->userId)
                                           : change.json);
    };
    if (shared) {
      for (const TFollowedChange& change : tail.changes)
        if (change.owner.isEmpty() || change.owner == stream->userId) add(change);
    } else {
      for (qsizetype i : byOwner.value(stream->userId)) add(tail.changes[i]);
    }
    if (!changes.isEmpty()) send(*stream, changes, tail.reached, tail.complete);
    stream->checkpoint = std::max(stream->checkpoint, tail.reached);
    // A client that reads too slowly falls behind: it catches up by itself once it has read what it has.
    if (stream->heldBack) unfollow(*stream);
  }
  m_followedEnd = tail.reached;
}

void TSyncStreams::poll() {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  QList<TStream*> expired;
  for (const auto& [socket, stream] : m_streams) {
    if (stream->userId.isEmpty()) continue;
    if (stream->expiresAt > 0 && stream->expiresAt <= now) expired.append(stream.get());
    // A read that failed (the database away) goes again.
    else if (!stream->following && !stream->reading && !stream->heldBack && !stream->waiting) readOwn(*stream);
  }
  for (TStream* stream : expired) close(*stream, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session ended"));
  wantRound(true, true);
}

void TSyncStreams::send(TStream& stream, const QByteArray& changes, qint64 checkpoint, bool complete) {
  if (stream.socket->state() != QAbstractSocket::ConnectedState) return;
  stream.socket->sendTextMessage(QString::fromUtf8("{\"changes\":[" + changes + "],\"checkpoint\":" + QByteArray::number(checkpoint) +
                                                   ",\"complete\":" + (complete ? "true" : "false") + '}'));
  if (complete) stream.announcedComplete = true;
  m_buffers.wrote(stream.socket.get());
  stream.heldBack = TClientBuffers::holdsBack(stream.socket->bytesToWrite());
}

void TSyncStreams::closeAll() {
  // Closing may call back into this object: to streams gathered first.
  std::vector<TStream*> open;
  for (const auto& [socket, stream] : m_streams) open.push_back(stream.get());
  for (TStream* stream : open) close(*stream, QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("The server is stopping"));
}

void TSyncStreams::close(TStream& stream, int code, const QString& reason) {
  unfollow(stream);
  stream.waiting = false;
  m_waiting.remove(&stream);
  stream.socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

bool TSyncStreams::survived(std::exception_ptr failure, const QString& what, bool* database) {
  if (!failure) {
    if (m_databaseAway) {
      m_databaseAway = false;
      logLine(QStringLiteral("Sync streams: the database is back"));
    }
    return true;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const TDatabaseError& error) {
    if (database) *database = true;
    databaseAway(error);
  } catch (const std::exception& error) {
    logLine(QStringLiteral("%1 failed: %2").arg(what, QString::fromUtf8(error.what())));
  } catch (...) {
    logLine(QStringLiteral("%1 failed").arg(what));
  }
  return false;
}

void TSyncStreams::databaseAway(const TDatabaseError& error) {
  if (m_databaseAway) return;
  m_databaseAway = true;
  logLine(QStringLiteral("Sync streams wait for the database: %1").arg(QString::fromUtf8(error.what())));
}

void TSyncStreams::logRead(const QString& what, int statements, int changes) {
  if (m_backend.logsStreamReadsForTests())
    logLine(QStringLiteral("Sync stream read (%1): %2 statements, %3 changes").arg(what).arg(statements).arg(changes));
}

void TSyncStreams::remove(TStreamSocket* socket) {
  const auto it = m_streams.find(socket);
  if (it == m_streams.end()) return;
  TStream& stream = *it->second;
  stream.gone->store(true);
  unfollow(stream);
  m_waiting.remove(&stream);
  if (!stream.userId.isEmpty() && m_byUser.remove(stream.userId, &stream) && !m_byUser.contains(stream.userId)) m_users.remove(stream.userId);
  // Signals it still sends before it is deleted find nobody here.
  QObject::disconnect(socket, nullptr, this, nullptr);
  stream.socket.release()->deleteLater();
  m_streams.erase(it);
}
