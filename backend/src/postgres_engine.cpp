#include "postgres_engine.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <vector>

namespace {

// Type ids of the built-in types the server reads back (pg_type.oid).
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// A statement of a transaction's set-up, prepared once per connection under its own name: parsed and planned
// there once, not with every request.
struct TSetupStatement {
  const char* name;
  const char* sql;
  QList<QByteArray> params;
};
using TSetup = QList<TSetupStatement>;

const TSetupStatement kBegin{"s_begin", "BEGIN", {}};

// The change log's numbering (see numberEntries), on a connection of its own with settings of its own.
// The entries still to number are found through an index whose entries mostly point at rows numbered since
// (numbering moves them out of it, and only a vacuum removes the entries): a bitmap scan visits every such row again
// on each numbering, while a plain index scan marks their entries dead as it passes them, so that the next numbering
// skips them. Each entry found is then reached by its key: without statistics (a young change log, until its first
// analyze) the planner read the whole log for them, every numbering. A numbering after a long outage has much to
// number, and it waits its turn behind other processes' own: no time limit, it runs beside the event loop. (Options
// given with the connection: no statement to wait for before the first numbering.)
constexpr char kNumberingOptions[] =
    " -c enable_bitmapscan=off -c enable_seqscan=off -c enable_hashjoin=off -c enable_mergejoin=off -c statement_timeout=0 -c lock_timeout=0";
constexpr char kNumberLock[] = "SELECT pg_advisory_xact_lock(7305820413)";
// An entry a writer holds is being replaced by it; its new entry is numbered after that commit.
constexpr char kNumbering[] =
    "WITH numbered AS (UPDATE sync_log SET seq = nextval('sync_log_numbers') WHERE (table_name, row_id) IN "
    "(SELECT table_name, row_id FROM sync_log WHERE seq IS NULL FOR UPDATE SKIP LOCKED) RETURNING table_name, owner, writer) "
    "SELECT count(pg_notify('meridova_changes', table_name || ' ' || COALESCE(owner, '') || ' ' || COALESCE(writer::text, ''))) "
    "AS notices FROM (SELECT DISTINCT table_name, owner, writer FROM numbered) AS changed";

// The statements a pipeline names: each key with the place of its naming in the pipeline.
using TPrepared = QList<std::pair<QByteArray, int>>;

// A statement to send, with what answers for its failure.
struct TStatement {
  QString sql;
  QVariantList params;
  TDatabaseEngine::TFailureMap onFailure;
};

struct Result {
  PGresult* res = nullptr;
  ~Result() { PQclear(res); }
};

// A statement run whole, waiting for its answer: never on the serving event loop (checkNoDatabaseWaitHere).
PGresult* execWaiting(PGconn* conn, const QByteArray& sql, const QString& use) {
  checkNoDatabaseWaitHere("PQexec", use);
  return PQexec(conn, sql.constData());
}

// SQLite's result codes for the failures callers tell apart, from PostgreSQL's SQLSTATE.
std::pair<int, int> sqliteCodes(const QByteArray& state) {
  if (state == "23505") return {19, 2067};  // unique
  if (state == "23503") return {19, 787};   // foreign key
  if (state == "23502") return {19, 1299};  // not null
  if (state == "23514") return {19, 275};   // check
  if (state.startsWith("23")) return {19, 19};
  if (state == "40001" || state == "40P01") return {5, 5};  // busy
  if (state == "42501") return {23, 23};  // refused by a row-level security policy or a grant
  if (state == "MR401") return {TDatabase::kSessionEnded & 0xff, TDatabase::kSessionEnded};  // meridova_session_ended
  return {1, 1};
}

class TPostgresEngine final : public TDatabaseEngine {
 public:
  explicit TPostgresEngine(const QString& url) : m_url(url.toUtf8()), m_options(sessionOptions(m_url, kLockTimeoutMs)) { m_conn = connect(); }
  ~TPostgresEngine() override {
    m_thread.check("closing the connections");
    m_notifier.reset();
    m_numberNotifier.reset();
    if (m_listener) PQfinish(m_listener);
    // A numbering under way is committed or rolled back by the database alone; its entries wait for the next one.
    if (m_numberer) PQfinish(m_numberer);
    // A commit already sent is made by the database whether or not its answer is read.
    m_committing.clear();
    m_waiting.clear();
    m_pipelines.clear();
    for (PGconn* conn : std::as_const(m_idle)) PQfinish(conn);
    PQfinish(m_conn);
  }

  void watchChanges(QObject* context, std::function<void(const QString&)> onChange, std::function<void()> onNumbered) override {
    m_thread.check("watching changes");
    m_onChange = std::move(onChange);
    m_onNumbered = std::move(onNumbered);
    m_context = context;
    // Numbering follows each commit in the same turn of the event loop; the poll numbers what others left
    // (writes of a process that ended before numbering them, or of one that numbers nothing, such as an import).
    m_numberSoon.setSingleShot(true);
    QObject::connect(&m_numberSoon, &QTimer::timeout, context, [this] { numberEntries(); });
    m_numberPoll.setInterval(kNumberPollMs);
    QObject::connect(&m_numberPoll, &QTimer::timeout, context, [this] { numberEntries(); });
    m_numberPoll.start();
    numberSoon();
    m_reconnect.setSingleShot(true);
    QObject::connect(&m_reconnect, &QTimer::timeout, context, [this] { reconnectListener(); });
    // An attempt that hangs (an address that never answers) is given up and made again.
    m_attempt.setSingleShot(true);
    QObject::connect(&m_attempt, &QTimer::timeout, context, [this] { listenerLost(); });
    m_numberAttempt.setSingleShot(true);
    QObject::connect(&m_numberAttempt, &QTimer::timeout, context, [this] { numbererLost(); });
    // A connection of its own waits for the notices; the main one stays free for requests. The first one is
    // made before the server takes requests, so that no write after its start goes unheard.
    m_listener = connect();
    Result r{execWaiting(m_listener, "LISTEN meridova_changes", QStringLiteral("LISTEN meridova_changes"))};
    if (PQresultStatus(r.res) != PGRES_COMMAND_OK) throw TDatabaseError(QStringLiteral("LISTEN failed"), 1, 1);
    m_listening = true;
    awaitNotices();
  }

  // The connections made from now on wait so long for a lock; the open one, idle as it is when the server
  // starts, is told so (and again whenever it is made anew), the spare ones go.
  void setLockWait(int milliseconds) override {
    m_thread.check("the lock wait");
    if (milliseconds == m_lockWaitMs) return;
    m_lockWaitMs = milliseconds;
    m_options = sessionOptions(m_url, milliseconds);
    for (PGconn* conn : std::exchange(m_idle, {})) finish(conn);
    applyLockWait(m_conn);
  }

  QList<QVariantMap> query(const QString& sql, const QVariantList& params) override {
    m_thread.check(sql);
    // A read that ends its transaction takes the commit along: nothing to wait for on disk.
    const bool commits =
        std::exchange(m_commitWithNext, false) && (!m_setup.isEmpty() || PQtransactionStatus(m_conn) != PQTRANS_IDLE);
    m_unsent.append({sql, params, {}});
    Result r{sendUnsent(commits)};
    const char* touched = PQcmdTuples(r.res);
    m_changes = touched && *touched ? std::atoi(touched) : 0;
    if (m_changes > 0 && !commits && PQtransactionStatus(m_conn) == PQTRANS_IDLE) numberSoon();  // a write outside a transaction
    return rowsOf(r.res);
  }

  void queryLater(const QString& sql, const QVariantList& params, const TFailureMap& onFailure) override {
    m_thread.check(sql);
    m_unsent.append({sql, params, onFailure});
  }

  bool readWithCommit(const QString& sql, const QVariantList& params) override {
    m_thread.check(sql);
    m_unsent.append({sql, params, {}});
    return true;
  }

  // A transaction that goes whole, commit included, on a spare connection, answered on the event loop.
  struct TWaiting {
    TSetup setup;
    QList<TStatement> statements;  // the last one's rows are answered
    QPointer<QObject> context;
    TRowsDone done;
    bool writes = false;
    QString user;  // whose writes go in the order they came
  };

  // On conn, or on a spare connection when none is given.
  bool startPipeline(const TWaiting& work, PGconn* conn = nullptr) {
    if (!conn) conn = takeSpare();
    if (!conn) return false;
    const TSent sent = send(conn, work.statements, work.setup, true);
    if (!sent.ok) {
      finish(conn);
      return false;
    }
    auto pending = std::make_unique<TPipeline>();
    TPipeline* p = pending.get();
    p->conn = conn;
    p->statements = work.statements;
    p->sent = sent;
    p->done = work.done;
    p->writes = work.writes;
    p->user = work.user;
    p->notifier = std::make_unique<QSocketNotifier>(PQsocket(conn), QSocketNotifier::Read);
    QObject::connect(p->notifier.get(), &QSocketNotifier::activated, work.context, [this, p] { pipelineAnswered(p); });
    m_pipelines.push_back(std::move(pending));
    return true;
  }

  size_t underWay(bool writes) const {
    return size_t(std::count_if(m_pipelines.begin(), m_pipelines.end(), [writes](const auto& p) { return p->writes == writes; }));
  }

  // The waiting transactions that may go now, in the order they came: a write waits while a write of the same
  // caller is under way or waits before it, so that one caller's writes apply in the order received.
  void startWaiting() {
    QSet<QString> held;
    QList<TWaiting> unsent;
    for (const auto& p : m_pipelines)
      if (p->writes && !p->user.isEmpty()) held.insert(p->user);
    for (qsizetype i = 0; i < m_waiting.size();) {
      const TWaiting& next = m_waiting[i];
      if (!next.context) {
        m_waiting.removeAt(i);
        continue;
      }
      const bool ordered = next.writes && !next.user.isEmpty();
      if (underWay(next.writes) >= (next.writes ? kMaxCommitting : kMaxReading) || (ordered && held.contains(next.user))) {
        if (ordered) held.insert(next.user);
        ++i;
        continue;
      }
      TWaiting work = m_waiting.takeAt(i);
      if (ordered) held.insert(work.user);
      if (!startPipeline(work)) unsent.append(std::move(work));
    }
    // One that cannot start finds the database out of reach; answered once the list is left alone.
    for (const TWaiting& work : std::as_const(unsent))
      work.done({}, std::make_exception_ptr(TDatabaseUnavailable(work.statements.last().sql + QStringLiteral(": no connection to send on"), 14, 14)));
  }

  void exec(const QString& sql) override {
    m_thread.check(sql);
    QByteArray text = sql.toUtf8();
    if (!m_unsent.isEmpty()) {
      if (text == "ROLLBACK") m_unsent.clear();
      // The writes not sent yet go first; with the commit in the same round trip.
      else if (text == "COMMIT") return commitUnsent();
      else Result{sendUnsent(false)};
    }
    reviveIfLost();
    const bool ending = text == "COMMIT" || text == "ROLLBACK";
    // A commit stands for a transaction that ran nothing: its session check goes first.
    if (text == "COMMIT") sendChecks();
    if (!m_setup.isEmpty()) {
      m_checkUnsent = false;
      // Nothing was sent: nothing to end.
      if (ending) return m_setup.clear();
      text.prepend(setupText(std::exchange(m_setup, {})) + "; ");
    }
    // A read that took the commit along left nothing to end (the database would log a warning for each).
    if (ending && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
      m_changes = 0;
      return;
    }
    Result r{execWaiting(m_conn, text, sql)};
    check(r.res, sql);
    m_changes = 0;
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE) numberSoon();
  }

  int changes() const override { return m_changes; }
  // The start of a transaction, and the caller's ids and role, go with its first statement: round trips less.
  void begin() override {
    m_thread.check("BEGIN");
    m_setup = {kBegin};
    m_checkUnsent = false;
    m_unsent.clear();
    m_user.clear();
  }

  void commitWithNextStatement() override { m_commitWithNext = true; }

  void sendChecks() override {
    m_thread.check("the session check");
    if (!m_unsent.isEmpty()) {
      Result{sendUnsent(false)};
      return;
    }
    if (!std::exchange(m_checkUnsent, false)) return;
    reviveIfLost();
    Result r{execWaiting(m_conn, setupText(std::exchange(m_setup, {})), QStringLiteral("the session check"))};
    check(r.res, QStringLiteral("the session check"));
  }

  void actAs(const QString& userId, const QString& sharedId, const std::optional<QString>& sessionId) override {
    m_thread.check("the caller's role");
    m_user = userId;
    m_setup += actAsStatements(userId, sharedId, sessionId);
    m_checkUnsent = m_checkUnsent || sessionId.has_value();
  }

  // The commit goes out on this connection, with the writes not sent yet, and is answered on the event loop; the
  // next statements take a spare connection. With too many commits under way, or no spare connection to be had, it
  // commits at once.
  void commitLater(QObject* context, TRowsDone committed) override {
    m_thread.check("COMMIT");
    // Nothing of the transaction went out yet, only writes wait: it goes whole in one round trip.
    if (!m_unsent.isEmpty() && !m_setup.isEmpty()) {
      m_checkUnsent = false;
      m_waiting.append({std::exchange(m_setup, {}), std::exchange(m_unsent, {}), context, std::move(committed), true, m_user});
      return startWaiting();
    }
    // Its first statements were answered; its writes go with the commit on this connection, answered on the event
    // loop, so that a write waiting for a lock held elsewhere holds up nobody else.
    if (!m_unsent.isEmpty()) {
      PGconn* spare = underWay(true) < kMaxCommitting ? takeSpare() : nullptr;
      if (spare) {
        PGconn* conn = std::exchange(m_conn, spare);
        if (!startPipeline({{}, std::exchange(m_unsent, {}), context, committed, true, m_user}, conn))
          return committed({}, std::make_exception_ptr(TDatabaseUnavailable(QStringLiteral("COMMIT: the connection was lost"), 14, 14)));
        return;
      }
      Result r{sendUnsent(true)};
      m_changes = 0;
      numberSoon();
      return committed(rowsOf(r.res), nullptr);
    }
    sendChecks();
    if (!m_setup.isEmpty()) {
      m_setup.clear();  // nothing was sent: nothing to commit
      return committed({}, nullptr);
    }
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE) return committed({}, nullptr);  // committed with its last read
    PGconn* spare = m_committing.size() < kMaxCommitting ? takeSpare() : nullptr;
    if (!spare) {
      exec(QStringLiteral("COMMIT"));
      return committed({}, nullptr);
    }
    if (!PQsendQuery(m_conn, "COMMIT")) {
      m_idle.append(spare);
      check(nullptr, QStringLiteral("COMMIT"));  // throws: the connection's failure
    }
    auto pending = std::make_unique<TCommitting>();
    TCommitting* c = pending.get();
    c->conn = std::exchange(m_conn, spare);
    c->committed = std::move(committed);
    c->notifier = std::make_unique<QSocketNotifier>(PQsocket(c->conn), QSocketNotifier::Read);
    QObject::connect(c->notifier.get(), &QSocketNotifier::activated, context, [this, c] { commitAnswered(c); });
    m_committing.push_back(std::move(pending));
  }

 private:
  // Every statement of a request has a time limit, and so has its wait for a lock: a statement that waits on the
  // event loop holds up every other request (a serving process gives its loop a far shorter wait, setLockWait),
  // and one waiting elsewhere holds its connection and its client. The
  // statements of the program's requests take milliseconds (one write touches at most TBackend::maxRowsPerWrite
  // rows) and wait for locks held as briefly; what runs longer by design (migrations, the change log's numbering,
  // an account's deletion) lifts the limit for itself. Options the address names itself come after these, so an
  // administrator's choice holds.
  static QByteArray sessionOptions(const QByteArray& url, int lockWaitMs) {
    QByteArray options = QByteArrayLiteral("-c statement_timeout=") + QByteArray::number(kStatementTimeoutMs) +
                         QByteArrayLiteral(" -c lock_timeout=") + QByteArray::number(lockWaitMs);
    char* error = nullptr;
    if (PQconninfoOption* parsed = PQconninfoParse(url.constData(), &error)) {
      for (const PQconninfoOption* option = parsed; option->keyword; ++option)
        if (qstrcmp(option->keyword, "options") == 0 && option->val && *option->val) options += ' ' + QByteArray(option->val);
      PQconninfoFree(parsed);
    }
    PQfreemem(error);
    return options;
  }

  // The session's settings go with the connection's parameters, so that a reset connection has them again.
  PGconn* start(bool wait) const { return start(wait, m_url, m_options); }
  // A connection made waiting gives up after kConnectTimeout (an address that takes connections and never
  // answers them); one made beside the event loop after kAttemptMs. The address may name a limit of its own.
  PGconn* start(bool wait, const QByteArray& url, const QByteArray& options) const {
    static const char* const keywords[] = {"connect_timeout", "dbname", "client_encoding", "options", nullptr};
    const char* const values[] = {kConnectTimeout, url.constData(), "UTF8", options.constData(), nullptr};
    PGconn* conn = wait ? PQconnectdbParams(keywords, values, 1) : PQconnectStartParams(keywords, values, 1);
    // Notices ("relation already exists, skipping", the end of a connection an administrator ended) are no
    // news for the server's log.
    if (conn) PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
  }

  PGconn* connect() const {
    checkNoDatabaseWaitHere("PQconnectdbParams", QStringLiteral("a new connection"));
    PGconn* conn = start(true);
    if (PQstatus(conn) != CONNECTION_OK) {
      const QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
      PQfinish(conn);
      // The address may carry a password: only the failure is told.
      throw TDatabaseUnavailable(QStringLiteral("Cannot connect to the PostgreSQL database: %1").arg(message), 14, 14);
    }
    return conn;
  }

  // A connection that ended while idle (the database restarted, an administrator ended the session) has its
  // last words and the closed socket waiting: found before a statement is sent, it is reset and the statement
  // runs on the new connection instead of failing. (Inside a transaction a lost connection fails the statement:
  // the transaction is gone with it.)
  void reviveIfLost() {
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
      for (int reads = 0; reads < 4; ++reads) {
        pollfd socket{PQsocket(m_conn), POLLIN, 0};
        if (poll(&socket, 1, 0) <= 0) break;
        if (!PQconsumeInput(m_conn)) break;
      }
    }
    if (PQstatus(m_conn) == CONNECTION_BAD) reset(m_conn);
  }

  // The ids and the role; the role is switched by set_config as SET LOCAL ROLE would (same membership check, same
  // end with the transaction), in the statement that sets the ids: one statement less. With a session, its check
  // goes first in the same statement (the subquery runs before the row it gives is read): when it fails, the
  // pipeline runs nothing after it, and the role is still the server's while it runs. The check is part of the
  // statement, not a function's own query: a function is called only to fail. (Its value is read, so that the
  // planner cannot leave the check out.)
  static TSetup actAsStatements(const QString& userId, const QString& sharedId, const std::optional<QString>& sessionId) {
    static constexpr char kSetCaller[] =
        "SELECT set_config('meridova.user_id', $1, true), set_config('meridova.shared_id', $2, true), "
        "set_config('role', 'meridova_caller', true)";
    static const QByteArray kCheckThenSetCaller =
        QByteArray(kSetCaller) +
        ", checked.session FROM (SELECT CASE WHEN EXISTS (SELECT 1 FROM auth_sessions WHERE id = $3 AND user_id = $1) THEN NULL "
        "ELSE meridova_session_ended() END AS session OFFSET 0) AS checked";
    if (!sessionId) return {{"s_caller", kSetCaller, {userId.toUtf8(), sharedId.toUtf8()}}};
    return {{"s_session_caller", kCheckThenSetCaller.constData(), {userId.toUtf8(), sharedId.toUtf8(), sessionId->toUtf8()}}};
  }

  // The set-up as one text, its values quoted in place, for the statements sent as text.
  QByteArray setupText(const TSetup& setup) const {
    QStringList statements;
    for (const TSetupStatement& statement : setup) {
      // One pass: a value is never read again for a "$".
      const QString sql = QString::fromUtf8(statement.sql);
      QString text;
      for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql[i] == u'$' && i + 1 < sql.size() && sql[i + 1].isDigit()) {
          const qsizetype number = sql[++i].digitValue();
          text += literal(QString::fromUtf8(statement.params.at(number - 1)));
        } else {
          text += sql[i];
        }
      }
      statements.append(text);
    }
    return statements.join(QStringLiteral("; ")).toUtf8();
  }

  struct TSent {
    bool ok = false;
    bool pipelined = false;
    TPrepared preparedKeys;  // of the statements named with it
    QList<int> starts;       // the place of each statement's first answer in the pipeline
  };

  // A statement's values as libpq takes them, and its name on the connection (empty: sent unnamed).
  struct TBound {
    QByteArray text;  // numbered
    QList<QByteArray> storage;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
    QByteArray key;
    QByteArray name;
    bool toPrepare = false;
  };

  TBound bind(QHash<QByteArray, QByteArray>& named, const TStatement& statement) {
    // The numbered text of each statement, whichever connection runs it.
    auto cached = m_statements.constFind(statement.sql);
    if (cached == m_statements.constEnd()) {
      if (m_statements.size() > 2000) m_statements.clear();
      cached = m_statements.insert(statement.sql, numberedParameters(statement.sql));
    }
    TBound b;
    b.text = *cached;
    const int n = int(statement.params.size());
    b.storage.resize(n);
    b.values.assign(size_t(n), nullptr);
    b.lengths.assign(size_t(n), 0);
    b.formats.assign(size_t(n), 0);
    b.types.assign(size_t(n), 0);  // 0: the server infers the type from where the value goes
    for (int i = 0; i < n; ++i) {
      const QVariant& v = statement.params[i];
      if (v.isNull() || !v.isValid()) continue;
      switch (v.typeId()) {
        case QMetaType::Bool:
          b.storage[i] = v.toBool() ? "1" : "0";
          break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
          b.storage[i] = QByteArray::number(v.toLongLong());
          break;
        case QMetaType::Double:
          b.storage[i] = QByteArray::number(v.toDouble(), 'g', 17);
          break;
        case QMetaType::QByteArray:
          b.storage[i] = v.toByteArray();
          b.formats[size_t(i)] = 1;
          b.types[size_t(i)] = kByteaOid;
          break;
        default:
          b.storage[i] = v.toString().toUtf8();
      }
      b.values[size_t(i)] = b.storage[i].constData();
      b.lengths[size_t(i)] = int(b.storage[i].size());
    }
    // Each statement is parsed and planned once per connection: a named statement, by its text and the types
    // its binary values take. Past the limit, statements run unnamed.
    b.key = *cached;
    for (const Oid type : b.types) b.key.append('\0').append(QByteArray::number(type));
    if (const auto name = named.constFind(b.key); name != named.constEnd()) {
      b.name = *name;
    } else if (named.size() < kMaxPrepared) {
      b.name = "m" + QByteArray::number(++m_preparedCount);
      b.toPrepare = true;
      named.insert(b.key, b.name);
    }
    return b;
  }

  // Sends the statements on conn, after the setup statements and (commits) before a commit, in one pipeline.
  TSent send(PGconn* conn, const QList<TStatement>& statements, const TSetup& setup, bool commits) {
    m_thread.check(statements.isEmpty() ? QStringLiteral("COMMIT") : statements.last().sql);
    QHash<QByteArray, QByteArray>& named = m_prepared[conn];
    std::vector<TBound> bound;
    bound.reserve(size_t(statements.size()));
    for (const TStatement& statement : statements) bound.push_back(bind(named, statement));
    TSent out;
    out.pipelined = !setup.isEmpty() || commits || bound.size() > 1 || bound.front().toPrepare;
    if (out.pipelined && !PQenterPipelineMode(conn)) {
      for (const TBound& b : bound)
        if (b.toPrepare) named.remove(b.key);
      out.pipelined = false;
      return out;
    }
    // Each statement goes only after all that comes before it (its transaction, the caller's role) went out.
    bool ok = true;
    int place = 0;
    for (const TSetupStatement& statement : setup) {
      const QByteArray setupKey = QByteArrayLiteral("\x01") + statement.name;
      if (!named.contains(setupKey)) {
        named.insert(setupKey, statement.name);
        out.preparedKeys.append({setupKey, place++});
        ok = ok && PQsendPrepare(conn, statement.name, statement.sql, 0, nullptr);
      }
      ++place;
      const int count = int(statement.params.size());
      std::vector<const char*> setupValues;
      for (const QByteArray& value : statement.params) setupValues.push_back(value.constData());
      ok = ok && PQsendQueryPrepared(conn, statement.name, count, setupValues.data(), nullptr, nullptr, 0);
    }
    for (const TBound& b : bound) {
      out.starts.append(place);
      const int n = int(b.values.size());
      if (b.toPrepare) {
        out.preparedKeys.append({b.key, place++});
        ok = ok && PQsendPrepare(conn, b.name.constData(), b.text.constData(), n, b.types.data());
      }
      ++place;
      ok = ok && (!b.name.isEmpty()
                      ? PQsendQueryPrepared(conn, b.name.constData(), n, b.values.data(), b.lengths.data(), b.formats.data(), 0)
                      : PQsendQueryParams(conn, b.text.constData(), n, b.types.data(), b.values.data(), b.lengths.data(), b.formats.data(), 0));
    }
    if (commits) ok = ok && PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (out.pipelined) ok = PQpipelineSync(conn) && ok;
    if (!ok) {
      for (const auto& prepared : std::as_const(out.preparedKeys)) named.remove(prepared.first);
      out.preparedKeys.clear();
    }
    out.ok = ok;
    return out;
  }

  // The statement whose answers hold the pipeline's first failure (at place firstBad); none for one of the setup.
  static const TStatement* failedStatement(const TSent& sent, const QList<TStatement>& statements, int firstBad) {
    if (firstBad < 0) return &statements.last();  // the connection ended the pipeline
    const TStatement* failed = nullptr;
    for (qsizetype i = 0; i < sent.starts.size() && sent.starts[i] <= firstBad; ++i) failed = &statements[i];
    return failed;
  }

  // A statement's failure as its caller answers it.
  static std::exception_ptr answered(std::exception_ptr failure, const TStatement* statement) {
    if (!statement || !statement->onFailure) return failure;
    try {
      std::rethrow_exception(failure);
    } catch (const TDatabaseError& error) {
      try {
        statement->onFailure(error);
      } catch (...) {
        return std::current_exception();
      }
    }
    return failure;
  }

  // Sends the statements not sent yet (the transaction's start and set-up, writes, the statement asked for) on the
  // main connection in one round trip, with the commit when commits; the last one's answer. A failure throws, as
  // the failed statement's onFailure makes it.
  PGresult* sendUnsent(bool commits) {
    reviveIfLost();
    m_checkUnsent = false;
    const QList<TStatement> statements = std::exchange(m_unsent, {});
    const TSent sent = send(m_conn, statements, std::exchange(m_setup, {}), commits);
    if (!sent.ok) {
      if (sent.pipelined) Result{takeResults(sent, statements, false)};
      check(nullptr, statements.last().sql);  // throws: the connection's failure
    }
    return takeResults(sent, statements, commits);
  }

  // The writes not sent yet and the commit, in one round trip.
  void commitUnsent() {
    Result{sendUnsent(true)};
    m_changes = 0;
    numberSoon();
  }

  static QList<QVariantMap> rowsOf(PGresult* res) {
    QList<QVariantMap> rows;
    const int columns = PQnfields(res);
    const int count = PQntuples(res);
    rows.reserve(count);
    QList<QString> names;
    for (int c = 0; c < columns; ++c) names.append(QString::fromUtf8(PQfname(res, c)));
    for (int row = 0; row < count; ++row) {
      QVariantMap out;
      for (int c = 0; c < columns; ++c) out.insert(names[c], value(res, row, c));
      rows.append(std::move(out));
    }
    return rows;
  }

  // The answers of one pipeline as they come: the first failure, and the statement's answer (the last, or with a
  // commit after it the one before).
  struct TAnswers {
    PGresult* last = nullptr;
    PGresult* before = nullptr;
    PGresult* failed = nullptr;
    int taken = 0;
    int firstBad = -1;  // the place of the first answer that failed or was skipped; -1: none
    ~TAnswers() {
      PQclear(last);
      PQclear(before);
      PQclear(failed);
    }
    // False at the pipeline's end.
    bool take(PGresult* res) {
      const ExecStatusType status = PQresultStatus(res);
      if (status == PGRES_PIPELINE_SYNC) {
        PQclear(res);
        return false;
      }
      const int place = taken++;
      if (firstBad < 0 && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) firstBad = place;
      if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY &&
          status != PGRES_PIPELINE_ABORTED) {
        failed = res;
        return true;
      }
      PQclear(before);
      before = std::exchange(last, res);
      return true;
    }
    PGresult* takeStatement(bool endsWithCommit) { return std::exchange(endsWithCommit ? before : last, nullptr); }
  };

  // A connection whose answer the event loop waits for.
  struct TConnectionAtWork {
    PGconn* conn = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    ~TConnectionAtWork() {
      if (notifier) {
        notifier->setEnabled(false);
        // It may be the one whose signal runs now.
        notifier.release()->deleteLater();
      }
      if (conn) PQfinish(conn);
    }
  };

  struct TPipeline : TConnectionAtWork {
    QList<TStatement> statements;
    TSent sent;
    TRowsDone done;
    TAnswers answers;
    bool writes = false;
    QString user;
  };

  void pipelineAnswered(TPipeline* p) {
    m_thread.check("a pipeline's answer");
    bool ended = false;
    if (PQconsumeInput(p->conn)) {
      int nothing = 0;
      while (!ended && !PQisBusy(p->conn)) {
        PGresult* res = PQgetResult(p->conn);
        if (!res) {
          // The end of one statement's answers; twice in a row: the rest is still on its way.
          if (++nothing > 1 || PQstatus(p->conn) == CONNECTION_BAD) break;
          continue;
        }
        nothing = 0;
        ended = !p->answers.take(res);
      }
      if (!ended && PQstatus(p->conn) != CONNECTION_BAD) return;  // the rest comes with the next read
    }
    const auto at = std::find_if(m_pipelines.begin(), m_pipelines.end(), [p](const auto& q) { return q.get() == p; });
    std::unique_ptr<TPipeline> done = std::move(*at);
    m_pipelines.erase(at);
    std::exception_ptr failure;
    QList<QVariantMap> rows;
    if (!ended || p->answers.failed || PQstatus(p->conn) == CONNECTION_BAD) {
      forgetPrepared(p->conn, p->sent.preparedKeys, ended ? p->answers.firstBad : 0);
      const TStatement* failed = ended ? failedStatement(p->sent, p->statements, p->answers.firstBad) : nullptr;
      const QString& sql = (failed ? failed : &p->statements.last())->sql;
      failure = failureOf(ended ? p->answers.failed : nullptr, p->conn, sql);
      if (!failure) failure = std::make_exception_ptr(TDatabaseUnavailable(sql + QStringLiteral(": the connection was lost"), 14, 14));
      failure = answered(failure, failed);
    } else {
      Result statement{p->answers.takeStatement(true)};
      rows = rowsOf(statement.res);
    }
    if (ended) PQexitPipelineMode(p->conn);
    if (ended && PQstatus(p->conn) == CONNECTION_OK && PQtransactionStatus(p->conn) == PQTRANS_IDLE) {
      m_idle.append(std::exchange(done->conn, nullptr));
    } else if (ended && PQstatus(p->conn) == CONNECTION_OK && PQtransactionStatus(p->conn) == PQTRANS_INERROR) {
      // A failed transaction is left to end.
      Result end{execWaiting(p->conn, "ROLLBACK", QStringLiteral("ROLLBACK"))};
      if (PQtransactionStatus(p->conn) == PQTRANS_IDLE) m_idle.append(std::exchange(done->conn, nullptr));
      else finish(std::exchange(done->conn, nullptr));
    } else {
      finish(std::exchange(done->conn, nullptr));
    }
    const TRowsDone answer = std::move(done->done);
    if (done->writes && !failure) numberSoon();
    done.reset();
    startWaiting();
    answer(rows, failure);
  }

  // In a pipeline that failed, the namings from its first failure on did not take place: they are made again when
  // next sent. (Those before it stand: naming them again would fail.)
  void forgetPrepared(PGconn* conn, const TPrepared& keys, int firstBad) {
    if (keys.isEmpty()) return;
    QHash<QByteArray, QByteArray>& named = m_prepared[conn];
    for (const auto& [key, place] : keys)
      if (place >= firstBad) named.remove(key);
  }

  // A new session: the named statements of the old one are gone, and its settings are those it was first made
  // with.
  void reset(PGconn* conn) {
    m_prepared.remove(conn);
    checkNoDatabaseWaitHere("PQreset", QStringLiteral("a lost connection made anew"));
    PQreset(conn);
    applyLockWait(conn);
  }

  void applyLockWait(PGconn* conn) {
    if (m_lockWaitMs == kLockTimeoutMs || PQstatus(conn) != CONNECTION_OK) return;
    Result r{execWaiting(conn, "SET lock_timeout = " + QByteArray::number(m_lockWaitMs), QStringLiteral("the lock wait"))};
  }

  void finish(PGconn* conn) {
    m_prepared.remove(conn);
    PQfinish(conn);
  }

  // Notices, and after a reconnection the answer to LISTEN, arrive on the listening connection's socket.
  void awaitNotices() {
    dropNotifier(m_notifier);
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_listener), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_context, [this] { readNotices(); });
  }

  void readNotices() {
    m_thread.check("reading change notices");
    if (!PQconsumeInput(m_listener) || PQstatus(m_listener) == CONNECTION_BAD) return listenerLost();
    while (!PQisBusy(m_listener)) {
      Result r{PQgetResult(m_listener)};
      if (!r.res) break;
      if (PQresultStatus(r.res) != PGRES_COMMAND_OK) return listenerLost();
      listening();
    }
    while (PGnotify* notice = PQnotifies(m_listener)) {
      // "table owner writer": the writer is the session that wrote the change, whoever numbered it. This
      // process's own writes are announced by itself already.
      const QString payload = QString::fromUtf8(notice->extra);
      PQfreemem(notice);
      bool named = false;
      const int writer = payload.section(QLatin1Char(' '), 2, 2).toInt(&named);
      if (!named || !isOwn(writer)) m_onChange(payload.section(QLatin1Char(' '), 0, 1));
    }
  }

  // LISTEN answered on a new connection: what other processes wrote while nobody listened was never heard, so
  // the listener hears once that anything may have changed (an empty payload).
  void listening() {
    m_listening = true;
    m_attempt.stop();
    m_delay = kFirstDelayMs;
    qInfo("PostgreSQL change notices are back");
    m_onChange(QString());
  }

  // The connection is gone (the database restarted, the session was ended): a new one is made on the event
  // loop after a short wait, longer after each failed attempt. Meanwhile the sync streams' poll still finds
  // the changes, only later.
  void listenerLost() {
    dropNotifier(m_notifier);
    m_attempt.stop();
    if (m_listening) qWarning("PostgreSQL change notices lost their connection: %s", PQerrorMessage(m_listener));
    m_listening = false;
    if (m_reconnect.isActive()) return;
    m_reconnect.start(m_delay);
    m_delay = std::min(m_delay * 2, kLastDelayMs);
  }

  // The notifier may be the one whose signal runs now: it goes when the event loop is back.
  static void dropNotifier(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
  }

  void reconnectListener() {
    dropNotifier(m_notifier);
    if (m_listener) PQfinish(m_listener);
    m_listener = start(false);
    if (!m_listener || PQstatus(m_listener) == CONNECTION_BAD) return listenerLost();
    m_attempt.start(kAttemptMs);
    connectStep(m_listener, m_notifier, PGRES_POLLING_WRITING, [this](bool made) {
      if (!made || !PQsendQuery(m_listener, "LISTEN meridova_changes")) return listenerLost();
      awaitNotices();
    });
  }

  // Connects without blocking the event loop: libpq's steps run as conn's socket becomes ready, the notifier watching
  // it meanwhile; then made(true), or made(false) when the attempt failed.
  void connectStep(PGconn* conn, std::unique_ptr<QSocketNotifier>& notifier, PostgresPollingStatusType status,
                   const std::function<void(bool)>& made) {
    // The socket may change between steps (another address of the host).
    dropNotifier(notifier);
    if (status == PGRES_POLLING_FAILED || status == PGRES_POLLING_OK) return made(status == PGRES_POLLING_OK);
    notifier = std::make_unique<QSocketNotifier>(PQsocket(conn), status == PGRES_POLLING_READING ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, m_context,
                     [this, conn, &notifier, made] { connectStep(conn, notifier, PQconnectPoll(conn), made); });
  }

  // The answer to the last statement sent; a failure throws, in a pipeline its first one (a statement to name
  // that failed is not kept: its key is forgotten).
  PGresult* takeResults(const TSent& sent, const QList<TStatement>& statements, bool endsWithCommit) {
    checkNoDatabaseWaitHere("PQgetResult", statements.last().sql);
    if (!sent.pipelined) {
      PGresult* first = PQgetResult(m_conn);
      while (PGresult* more = PQgetResult(m_conn)) PQclear(more);
      if (const std::exception_ptr failure = failureOf(first, m_conn, statements.last().sql)) {
        PQclear(first);
        if (PQstatus(m_conn) == CONNECTION_BAD) reset(m_conn);
        std::rethrow_exception(answered(failure, &statements.last()));
      }
      return first;
    }
    TAnswers answers;
    for (;;) {
      PGresult* res = PQgetResult(m_conn);
      if (!res) {
        if (PQstatus(m_conn) == CONNECTION_BAD) break;
        continue;  // the end of one statement's answers
      }
      if (!answers.take(res)) break;
    }
    PQexitPipelineMode(m_conn);
    if (answers.failed || PQstatus(m_conn) == CONNECTION_BAD) {
      forgetPrepared(m_conn, sent.preparedKeys, answers.firstBad);
      const TStatement* failed = failedStatement(sent, statements, answers.firstBad);
      const std::exception_ptr failure = failureOf(answers.failed, m_conn, (failed ? failed : &statements.last())->sql);
      if (PQstatus(m_conn) == CONNECTION_BAD) reset(m_conn);
      std::rethrow_exception(answered(failure, failed));
    }
    return answers.takeStatement(endsWithCommit);
  }

  struct TCommitting : TConnectionAtWork {
    TRowsDone committed;
    std::exception_ptr failure;
  };

  void commitAnswered(TCommitting* c) {
    m_thread.check("a commit's answer");
    if (!PQconsumeInput(c->conn)) {
      c->failure = std::make_exception_ptr(TDatabaseUnavailable(
          QStringLiteral("COMMIT: ") + QString::fromUtf8(PQerrorMessage(c->conn)).trimmed(), 14, 14));
    } else {
      for (;;) {
        if (PQisBusy(c->conn)) return;  // the rest comes with the next read
        Result r{PQgetResult(c->conn)};
        if (!r.res) break;
        if (!c->failure) c->failure = failureOf(r.res, c->conn, QStringLiteral("COMMIT"));
      }
    }
    const auto at = std::find_if(m_committing.begin(), m_committing.end(), [c](const auto& p) { return p.get() == c; });
    std::unique_ptr<TCommitting> done = std::move(*at);
    m_committing.erase(at);
    if (PQstatus(done->conn) == CONNECTION_OK && PQtransactionStatus(done->conn) == PQTRANS_IDLE) {
      m_idle.append(std::exchange(done->conn, nullptr));
    } else {
      finish(std::exchange(done->conn, nullptr));
    }
    const auto committed = std::move(done->committed);
    const std::exception_ptr failure = done->failure;
    done.reset();
    if (!failure) numberSoon();
    committed({}, failure);
  }

  int connectionId() const override { return PQbackendPID(m_conn); }
  void countAsOwn(int connectionId) override { m_ownElsewhere.insert(connectionId); }

  void numberOnForTests(const QString& url) override { m_numberUrl = url.toUtf8(); }

  void numberSoon() override {
    m_thread.check("numbering the change log");
    if (m_context && !m_numberSoon.isActive()) m_numberSoon.start(0);
  }

  // One numbering at a time per process, on a connection of its own that the event loop hears; commits that
  // come meanwhile have their entries numbered by the next one, together.
  void numberEntries() {
    m_thread.check("numbering the change log");
    // A numbering under way, or its connection being made.
    if (m_numberNotifier) {
      m_numberAgain = true;
      return;
    }
    if (m_numberer && PQstatus(m_numberer) != CONNECTION_OK) PQfinish(std::exchange(m_numberer, nullptr));
    if (!m_numberer) return openNumberer();
    // The lock makes numberings take turns until they commit, so numbers are handed out in commit order: a
    // reader that saw number n has seen every number below it, whichever process wrote or numbered them. The
    // lock and the numbering are one transaction (the pipeline's), each statement with a snapshot of its own, so
    // the numbering sees every entry committed before the lock was granted. A new connection has the two
    // statements named first, in the same round trip.
    const auto name = [this] {
      return m_numberNamed || (PQsendPrepare(m_numberer, "n_lock", kNumberLock, 0, nullptr) &&
                               PQsendPrepare(m_numberer, "n_number", kNumbering, 0, nullptr));
    };
    if (!PQenterPipelineMode(m_numberer) || !name() || !PQsendQueryPrepared(m_numberer, "n_lock", 0, nullptr, nullptr, nullptr, 0) ||
        !PQsendQueryPrepared(m_numberer, "n_number", 0, nullptr, nullptr, nullptr, 0) || !PQpipelineSync(m_numberer)) {
      PQfinish(std::exchange(m_numberer, nullptr));
      return;
    }
    m_numberFound = false;
    m_numberFailed = false;
    m_numberNotifier = std::make_unique<QSocketNotifier>(PQsocket(m_numberer), QSocketNotifier::Read);
    QObject::connect(m_numberNotifier.get(), &QSocketNotifier::activated, m_context, [this] { numberingAnswered(); });
  }

  // The numbering's connection is made as the listener's is, beside the event loop, which waits for no step of it
  // (a database that takes connections and never answers holds up nobody); the numbering follows once it is made.
  void openNumberer() {
    m_numberer = start(false, m_numberUrl.isEmpty() ? m_url : m_numberUrl, m_options + kNumberingOptions);
    m_numberNamed = false;
    if (!m_numberer || PQstatus(m_numberer) == CONNECTION_BAD) return numbererLost();
    m_numberAttempt.start(kAttemptMs);
    connectStep(m_numberer, m_numberNotifier, PGRES_POLLING_WRITING, [this](bool made) {
      m_numberAttempt.stop();
      if (!made) return numbererLost();
      m_numberAgain = false;
      numberEntries();
    });
  }

  // Its connection failed, or was given up: the poll makes another one.
  void numbererLost() {
    dropNotifier(m_numberNotifier);
    m_numberAttempt.stop();
    if (m_numberer) PQfinish(std::exchange(m_numberer, nullptr));
    m_numberAgain = false;
  }

  void numberingAnswered() {
    bool ended = false;
    if (PQconsumeInput(m_numberer)) {
      int nothing = 0;
      while (!ended && !PQisBusy(m_numberer)) {
        Result r{PQgetResult(m_numberer)};
        if (!r.res) {
          // The end of one statement's answers; twice in a row: the rest is still on its way.
          if (++nothing > 1 || PQstatus(m_numberer) == CONNECTION_BAD) break;
          continue;
        }
        nothing = 0;
        const ExecStatusType status = PQresultStatus(r.res);
        ended = status == PGRES_PIPELINE_SYNC;
        m_numberFailed = m_numberFailed || status == PGRES_FATAL_ERROR || status == PGRES_PIPELINE_ABORTED;
        if (status == PGRES_TUPLES_OK && PQntuples(r.res) == 1 && PQfnumber(r.res, "notices") == 0)
          m_numberFound = std::atoll(PQgetvalue(r.res, 0, 0)) > 0;
      }
      if (!ended && PQstatus(m_numberer) != CONNECTION_BAD) return;  // the rest comes with the next read
    }
    dropNotifier(m_numberNotifier);
    // Where the statements' naming failed, the connection goes: the next one names them afresh.
    if (!ended || !PQexitPipelineMode(m_numberer) || PQstatus(m_numberer) != CONNECTION_OK || (m_numberFailed && !m_numberNamed)) {
      PQfinish(std::exchange(m_numberer, nullptr));
    } else if (!m_numberFailed) {
      m_numberNamed = true;
    }
    if (std::exchange(m_numberAgain, false)) numberSoon();
    // A failed numbering (its commit included) is rolled back as a whole; its entries wait for the next one.
    if (ended && m_numberFound && !m_numberFailed && m_onNumbered) m_onNumbered();
  }

  // An idle connection of the pool, or a new one; none when the database cannot be reached.
  PGconn* takeSpare() {
    while (!m_idle.isEmpty()) {
      PGconn* conn = m_idle.takeLast();
      if (PQstatus(conn) == CONNECTION_OK) return conn;
      finish(conn);
    }
    try {
      return connect();
    } catch (const TDatabaseUnavailable&) {
      return nullptr;
    }
  }

  bool isOwn(int pid) const {
    if (pid == PQbackendPID(m_conn) || m_ownElsewhere.contains(pid)) return true;
    if (m_numberer && pid == PQbackendPID(m_numberer)) return true;
    for (PGconn* conn : m_idle)
      if (pid == PQbackendPID(conn)) return true;
    for (const auto& c : m_committing)
      if (pid == PQbackendPID(c->conn)) return true;
    for (const auto& p : m_pipelines)
      if (pid == PQbackendPID(p->conn)) return true;
    return false;
  }

  QString literal(const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    char* quoted = PQescapeLiteral(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!quoted) throw TDatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(), 1, 1);
    const QString out = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return out;
  }

  static QVariant value(PGresult* res, int row, int column) {
    if (PQgetisnull(res, row, column)) return QVariant();
    const char* text = PQgetvalue(res, row, column);
    const int size = PQgetlength(res, row, column);
    switch (PQftype(res, column)) {
      case kBoolOid:
        return qint64(text[0] == 't' ? 1 : 0);
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid:
      case kOidOid:
        return QByteArray(text, size).toLongLong();
      case kFloat4Oid:
      case kFloat8Oid:
      case kNumericOid:
        return QByteArray(text, size).toDouble();
      case kByteaOid: {
        size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
      }
      default:
        return QString::fromUtf8(text, size);
    }
  }

  void check(PGresult* res, const QString& sql) {
    if (const std::exception_ptr failure = failureOf(res, m_conn, sql)) {
      // A lost connection comes back for the next statement; this one fails, as one to try again.
      if (PQstatus(m_conn) == CONNECTION_BAD) reset(m_conn);
      std::rethrow_exception(failure);
    }
  }

  // The failure a statement's result tells; none when it succeeded.
  static std::exception_ptr failureOf(PGresult* res, PGconn* conn, const QString& sql) {
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return nullptr;
    const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    const QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    // The connection was lost, the server shuts down or starts up: nothing about the statement itself.
    if (PQstatus(conn) == CONNECTION_BAD || state.startsWith("57P") || state.startsWith("08"))
      return std::make_exception_ptr(TDatabaseUnavailable(sql + QStringLiteral(": ") + message, 14, 14));
    // Out of time: the statement's data is not at fault, the request may be tried again.
    if (state == "57014" || state == "55P03") return std::make_exception_ptr(TDatabaseTimeout(sql + QStringLiteral(": ") + message, 14, 14));
    const auto [code, extended] = sqliteCodes(state);
    return std::make_exception_ptr(TDatabaseError(sql + QStringLiteral(": ") + message, code, extended));
  }

  static constexpr int kFirstDelayMs = 100;
  static constexpr size_t kMaxCommitting = 24;
  static constexpr size_t kMaxReading = 16;
  static constexpr qsizetype kMaxPrepared = 1000;
  static constexpr int kLastDelayMs = 5000;
  static constexpr int kAttemptMs = 10000;
  static constexpr const char* kConnectTimeout = "10";  // seconds
  static constexpr int kNumberPollMs = 1000;
  static constexpr int kStatementTimeoutMs = 10000;
  static constexpr int kLockTimeoutMs = 2000;

  QByteArray m_url;
  int m_lockWaitMs = kLockTimeoutMs;
  QByteArray m_options;
  TConnectionThread m_thread;  // of every connection here
  PGconn* m_conn = nullptr;
  PGconn* m_listener = nullptr;
  QObject* m_context = nullptr;
  std::function<void(const QString&)> m_onChange;
  std::unique_ptr<QSocketNotifier> m_notifier;
  QTimer m_reconnect;
  QTimer m_attempt;
  bool m_listening = false;
  int m_delay = kFirstDelayMs;
  int m_changes = 0;
  TSetup m_setup;  // statements without answers that go with the next one
  bool m_checkUnsent = false;  // m_setup holds a session check
  bool m_commitWithNext = false;
  QHash<QString, QByteArray> m_statements;
  QHash<PGconn*, QHash<QByteArray, QByteArray>> m_prepared;  // per connection: statement and types, its name
  quint64 m_preparedCount = 0;
  QSet<int> m_ownElsewhere;  // the connections of this process's threads beside the event loop
  QList<PGconn*> m_idle;  // spare connections, for the next statements while a commit is answered
  std::vector<std::unique_ptr<TCommitting>> m_committing;
  std::vector<std::unique_ptr<TPipeline>> m_pipelines;  // transactions under way on connections of their own
  QList<TWaiting> m_waiting;                             // transactions waiting for their turn
  QList<TStatement> m_unsent;  // statements that go with the next one sent
  QString m_user;              // whose transaction runs on the main connection
  std::function<void()> m_onNumbered;
  PGconn* m_numberer = nullptr;                       // numbers the change log's entries
  QByteArray m_numberUrl;                             // where the numbering connects, when not to m_url (tests)
  std::unique_ptr<QSocketNotifier> m_numberNotifier;  // while a numbering, or its connection's making, is under way
  bool m_numberAgain = false;
  bool m_numberNamed = false;   // its connection has the numbering's statements named
  QTimer m_numberAttempt;       // while its connection is made
  bool m_numberFound = false;   // the numbering under way numbered entries
  bool m_numberFailed = false;  // one of its statements or its commit failed
  QTimer m_numberSoon;
  QTimer m_numberPoll;
};

}  // namespace

std::unique_ptr<TDatabaseEngine> openPostgresEngine(const QString& url) { return std::make_unique<TPostgresEngine>(url); }

QByteArray numberedParameters(const QString& sql) {
  const QByteArray in = sql.toUtf8();
  QByteArray out;
  out.reserve(in.size() + 16);
  int number = 0;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\'' || c == '"') {
      // A quoted text or name, its doubled quotes included.
      const qsizetype end = in.indexOf(c, i + 1);
      const qsizetype stop = end < 0 ? in.size() - 1 : end;
      out.append(in.mid(i, stop - i + 1));
      i = stop;
    } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
      const qsizetype end = in.indexOf('\n', i);
      const qsizetype stop = end < 0 ? in.size() - 1 : end;
      out.append(in.mid(i, stop - i + 1));
      i = stop;
    } else if (c == '?') {
      out.append('$').append(QByteArray::number(++number));
    } else {
      out.append(c);
    }
  }
  return out;
}
