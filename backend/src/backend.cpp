#include "backend.h"

#include "client_buffers.h"
#include "crypto.h"
#include "sync_stream.h"
#include "table_registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <QUuid>

QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

TReply authError(int status, const QString& code, const QString& message) {
  return TReply::json(QJsonObject{{QStringLiteral("code"), status},
                                  {QStringLiteral("error_code"), code},
                                  {QStringLiteral("msg"), message}},
                      status);
}

TReply restError(int status, const QString& code, const QString& message, const QString& details) {
  return TReply::json(QJsonObject{{QStringLiteral("code"), code},
                                  {QStringLiteral("message"), message},
                                  {QStringLiteral("details"), details.isEmpty() ? QJsonValue() : QJsonValue(details)},
                                  {QStringLiteral("hint"), QJsonValue()}},
                      status);
}

TReply functionError(int status, const QString& message) {
  return TReply::json(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), message}}, status);
}

namespace {

// Addresses stored with a quoted local part get the key their mailbox now has, unless another account holds it.
void rekeyQuotedAddresses(TDatabase& db) {
  for (const auto& row : db.query(QStringLiteral("SELECT id, email, email_key FROM auth_users WHERE email LIKE '%\"%'"))) {
    const QString key = TBackend::emailKey(row.value(QStringLiteral("email")).toString());
    if (key == row.value(QStringLiteral("email_key")).toString()) continue;
    db.query(QStringLiteral("UPDATE auth_users SET email_key = ? WHERE id = ? AND NOT EXISTS (SELECT 1 FROM auth_users WHERE email_key = ?)"),
             {key, row.value(QStringLiteral("id")), key});
  }
}

}  // namespace

TBackend::TBackend(const QString& dataDir, TServerSettings settings, const QString& gazetteerPath, const QString& database,
                   QObject* parent)
    : QObject(parent),
      m_dataDir(dataDir),
      m_settings(std::move(settings)),
      m_db(database.isEmpty() ? QDir(dataDir).filePath(QStringLiteral("backend.db")) : database),
      m_outbox(QDir(dataDir).filePath(QStringLiteral("outbox"))),
      m_gazetteer(gazetteerPath),
      m_requestLimits(m_settings.jwtSecret),
      m_signUpLimit{TRequestLimits::signUpPerClient.scope, TRequestLimits::signUpPerClient.milliseconds, int(m_settings.signUpsPerClientHour)},
      m_shareLimit{TRequestLimits::sharesPerClient.scope, TRequestLimits::sharesPerClient.milliseconds, int(m_settings.sharesPerClientHour)},
      m_mailLimit{TRequestLimits::mailsPerAddress.scope, TRequestLimits::mailsPerAddress.milliseconds, int(m_settings.mailsPerAddressHour)},
      m_replyLimit{TRequestLimits::functionRepliesPerClient.scope, TRequestLimits::functionRepliesPerClient.milliseconds,
                   int(m_settings.functionRepliesPerClientHour)} {
  QDir().mkpath(QDir(dataDir).filePath(QStringLiteral("storage")));
  createSchema();
  rekeyQuotedAddresses(m_db);
  // Other processes over the same database announce their writes through it (sendNotices: a listener's failure
  // must not escape into the event loop).
  m_db.watchChanges(this, [this](const QString& payload) {
    // Notices were lost while the database was out of reach. Every table is announced to every owner: each
    // notice socket then makes its client read again what it may read, and each sync stream looks for changes
    // after its own checkpoint, so nobody learns of another user's rows, yet no lost change stays unseen.
    if (payload.isEmpty()) {
      QList<std::pair<QString, QSet<QString>>> all;
      for (const auto& table : tableRegistry()) all.append({table.name, {everyOwner}});
      return sendNotices(all);
    }
    const QString table = payload.section(QLatin1Char(' '), 0, 0);
    const QString owner = payload.section(QLatin1Char(' '), 1);
    sendNotices({{table, owner.isEmpty() ? QSet<QString>{} : QSet<QString>{owner}}});
  }, [this] { emit changesNumbered(); });
  registerFunctions();
  // Password hashing is slow by design: it runs beside the event loop, never on it, as many at once as their
  // memory allows on any machine.
  m_passwordPool.setMaxThreadCount(TCrypto::maxHashesAtOnce);
  m_passwordPool.start([] { TCrypto::unknownUserHash(); });
  m_workers = std::make_unique<TDatabaseWorkers>(
      database.isEmpty() ? QDir(dataDir).filePath(QStringLiteral("backend.db")) : database, databaseThreads, databaseThreadsPerAccount,
      databaseReadsPerAccount, databaseLargeReadsAtOnce, [](TDatabase& db) {
        db.waitWhereRun();
        db.setLockWait(besideLockWaitMs);
      });
}

thread_local TBackend::TBesideWork* TBackend::t_beside = nullptr;

namespace {

// Whom the work of requests on the database threads is counted for: no client address.
const TMemoryHolder& databaseWorkHolder() {
  static const TMemoryHolder holder{QStringLiteral("database threads"), {}};
  return holder;
}

// An answer this large has its memory given back to the system once it is gone (the allocator keeps what large
// answers freed otherwise).
constexpr qsizetype besideTrimAfterBytes = 1024 * 1024;

}  // namespace

void TBackend::answerBeside(const QString& account, const QString& what, const TReplyDone& done, std::function<TReply()> f,
                            const TReply& tooMany, bool writes, qint64 mostAnswerChars) {
  // Counted before any work: a flood of one account waits nowhere, it is refused.
  if (m_workers->inFlight(account) >= m_settings.requestsInFlightPerAccount) return done(tooMany);
  auto work = std::make_shared<TBesideWork>();
  // A large body to write is large work, and so is a read of an account whose reads have lately answered much
  // (or that has not read yet), whatever the account's work has taken so far.
  const bool large = writes ? m_handledHold && m_handledHold->bytes() > TClientBuffers::smallAnswerBytes : readsLarge(account, mostAnswerChars);
  const qint64 working = large ? workingBytes(account, writes) : 0;
  m_workers->run(account, !writes, [this, work, f = std::move(f), what, writes, working, hold = m_handledHold](TDatabase& db) {
    // The server's, not its client's: counted whatever room there is (the request is under way, and what it holds
    // keeps others' from growing), but no share of the client's, whose next request would find none for work that
    // large requests at once bound.
    std::optional<TMemoryHold> held;
    if (hold) held.emplace(hold->budget(), databaseWorkHolder(), TMemoryBudget::TKind::request).grow(working, true);
    work->backend = this;
    work->db = &db;
    t_beside = work.get();
    answerFailures([&](TReply reply) {
      work->notices.clear();  // nothing of it was committed
      work->endedSessions.clear();
      work->reply = std::move(reply);
    }, [&] { work->reply = f(); }, what);
    t_beside = nullptr;
    held.reset();
    work->connectionId = db.connectionId();
    // A read's answer counts against the memory budget before it leaves its thread; without room it is dropped
    // and the read answers "503" (a write's, made after its commit, and a small one count whatever room there is).
    if (hold && !hold->grow(work->reply.body.size(), writes || work->reply.body.size() <= TClientBuffers::smallAnswerBytes)) {
      work->reply = TReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("The server is busy; try again shortly")}}, 503).retryAfter(1);
      hold->grow(work->reply.body.size(), true);
    }
  }, [this, work, done, writes, what, account](std::exception_ptr failure) {
    if (failure) return answerFailures(done, [&] { std::rethrow_exception(failure); }, what);
    if (!writes) noteReadAnswer(account, work->reply.body.size());
    if (writes) {
      // The change log's entries it wrote get their numbers, and its notices, heard back from the database,
      // are known as this process's own.
      m_db.countAsOwn(work->connectionId);
      m_db.numberSoon();
    }
    sendNotices(work->notices);
    for (const QString& userId : std::as_const(work->endedSessions)) emit sessionsEnded(userId);
    if (work->reply.body.size() >= besideTrimAfterBytes) giveBackMemoryLater();
    done(work->reply);
  }, large);
}

bool TBackend::readsLarge(const QString& account, qint64 mostAnswerChars) const {
  if (mostAnswerChars >= 0 && mostAnswerChars <= smallReadChars) return false;
  const std::optional<qint64> lately = m_readAnswerBytes.value(account);
  return !lately || *lately > TClientBuffers::smallAnswerBytes;
}

qint64 TBackend::workingBytes(const QString& account, bool writes) const {
  if (writes) return m_handledHold ? writeWorkFactor * m_handledHold->bytes() : 0;
  // An answer's characters are bytes or more; a read not seen before may make the largest.
  return readWorkFactor * m_readAnswerBytes.value(account).value_or(maxAnswerChars);
}

void TBackend::noteReadAnswer(const QString& account, qint64 bytes) {
  m_readAnswerBytes.set(account, std::max(bytes, m_readAnswerBytes.value(account).value_or(0) / 4));
}

namespace {

// Moments stored before they were kept in one form (another client's local time or offset) take it, so that
// filters and orders compare instants; the change log takes the rows again, so that devices get the form too.
// Texts that are no moment stay as they are. Once for a database (its user_version marks it), as PostgreSQL's
// migrations do: the server writes every moment in the one form since.
void canonicalizeStoredTimes(TDatabase& db) {
  constexpr int timesAsMomentsVersion = 1;
  if (db.query(QStringLiteral("PRAGMA user_version")).value(0).value(QStringLiteral("user_version")).toInt() >= timesAsMomentsVersion) return;
  static const QString canonical =
      QStringLiteral("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z");
  db.transaction([&] {
    for (const auto& table : tableRegistry()) {
      for (const auto& column : table.columns) {
        if (column.type != TColumnType::timestamp) continue;
        const QString name = QLatin1Char('"') + column.name + QLatin1Char('"');
        const auto rows = db.query(QStringLiteral("SELECT id, %1 AS stored FROM \"%2\" WHERE %1 NOT GLOB ?").arg(name, table.name), {canonical});
        for (const auto& row : rows) {
          const QString stored = row.value(QStringLiteral("stored")).toString();
          const QString moment = canonicalTimestamp(stored);
          if (moment != stored)
            db.query(QStringLiteral("UPDATE \"%1\" SET %2 = ? WHERE id = ?").arg(table.name, name), {moment, row.value(QStringLiteral("id"))});
        }
      }
    }
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(timesAsMomentsVersion));
  });
}

}  // namespace

void TBackend::createSchema() {
  if (m_db.isPostgres()) return applyMigrations();
  m_db.exec(QStringLiteral(R"(
    CREATE TABLE IF NOT EXISTS auth_users (
      id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,
      email_confirmed_at TEXT, user_metadata TEXT NOT NULL DEFAULT '{}', last_sign_in_at TEXT,
      created_at TEXT NOT NULL, updated_at TEXT NOT NULL, email_key TEXT);
    CREATE TABLE IF NOT EXISTS auth_sessions (
      id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE, created_at TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS auth_refresh_tokens (
      token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
      revoked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS auth_link_tokens (
      token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
      kind TEXT NOT NULL, payload TEXT NOT NULL DEFAULT '', expires_at INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS user_keys (
      user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE, version INTEGER NOT NULL,
      sealed_key BLOB NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (user_id, version));
    CREATE TABLE IF NOT EXISTS function_replies (
      scope TEXT NOT NULL, key TEXT NOT NULL, status INTEGER NOT NULL, content_type TEXT NOT NULL,
      body BLOB NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (scope, key));
    CREATE TABLE IF NOT EXISTS request_marks (
      scope TEXT NOT NULL, key TEXT NOT NULL, at INTEGER NOT NULL, attempt INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS request_marks_by_key ON request_marks (scope, key, at);
    CREATE INDEX IF NOT EXISTS request_marks_by_attempt ON request_marks (attempt);
    CREATE TABLE IF NOT EXISTS account_storage (
      user_id TEXT PRIMARY KEY REFERENCES auth_users(id) ON DELETE CASCADE, bytes INTEGER NOT NULL,
      counted_at INTEGER NOT NULL);
  )"));
  // Addresses are compared case-folded; databases from before get the folded form of their addresses.
  if (!m_db.scalar(QStringLiteral("SELECT 1 FROM pragma_table_info('auth_users') WHERE name = 'email_key'")).isValid()) {
    m_db.exec(QStringLiteral("ALTER TABLE auth_users ADD COLUMN email_key TEXT"));
  }
  for (const auto& row : m_db.query(QStringLiteral("SELECT id, email FROM auth_users WHERE email_key IS NULL"))) {
    m_db.query(QStringLiteral("UPDATE auth_users SET email_key = ? WHERE id = ?"),
               {emailKey(row.value(QStringLiteral("email")).toString()), row.value(QStringLiteral("id"))});
  }
  m_db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS auth_users_email_key ON auth_users (email_key)"));
  for (const auto& table : tableRegistry()) {
    QStringList columns{QStringLiteral("id TEXT PRIMARY KEY")};
    for (const auto& c : table.columns) {
      const char* type = c.type == TColumnType::integer || c.type == TColumnType::boolean ? "INTEGER"
                         : c.type == TColumnType::real                                    ? "REAL"
                                                                                          : "TEXT";
      columns.append(QStringLiteral("\"%1\" %2").arg(c.name, QLatin1String(type)));
    }
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)").arg(table.name, columns.join(QStringLiteral(", "))));
    // Columns added to an entry later join an existing database.
    const auto existing = m_db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table.name});
    QSet<QString> present;
    for (const auto& row : existing) present.insert(row.value(QStringLiteral("name")).toString());
    for (const auto& c : table.columns) {
      if (!present.contains(c.name)) {
        m_db.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\"").arg(table.name, c.name));
      }
    }
    if (!table.ownerColumn.isEmpty()) {
      m_db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_owner\" ON \"%1\" (\"%2\")").arg(table.name, table.ownerColumn));
    }
    for (const auto& unique : table.uniqueColumns) {
      m_db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS \"%1_%2_key\" ON \"%1\" (\"%2\")").arg(table.name, unique));
    }
    for (qsizetype i = 0; i < table.uniqueIndexes.size(); ++i) {
      m_db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS \"%1_unique_%2\" ON \"%1\" (%3)")
                    .arg(table.name, QString::number(i + 1), table.uniqueIndexes[i]));
    }
  }
  createSyncLog(m_db);
  canonicalizeStoredTimes(m_db);
  // Rows left behind by a parent deleted without them (older versions) belong to nobody.
  for (const auto& table : tableRegistry()) {
    if (table.access != TTableAccess::parentOwner) continue;
    m_db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" IS NULL OR \"%2\" NOT IN (SELECT id FROM \"%3\")")
                  .arg(table.name, table.parentKey, table.parentTable));
  }
}

namespace {

// A request as the log names it: a share link's id stays out, as it opens the chart to whoever has it.
QString loggedRequest(const TRequest& request) {
  static const QString sharePrefix = QStringLiteral("/share/");
  const QString path = request.path.startsWith(sharePrefix) ? sharePrefix + QStringLiteral("…") : request.path;
  return request.method + QLatin1Char(' ') + path;
}

// A failure as the log keeps it: its statement and the database's first line, without what the database quotes
// of the values (PostgreSQL's detail, on the lines after, names the address of a duplicate sign-up, a row's
// values; a text it could not read ends the first line in quotes).
QString loggedFailure(const std::exception& error) {
  QString text = QString::fromUtf8(error.what());
  if (const qsizetype end = text.indexOf(QLatin1Char('\n')); end >= 0) text.truncate(end);
  static const QRegularExpression quotedValue(QStringLiteral(":\\s*\"[^\"]*\"?$"));
  return text.remove(quotedValue);
}

}  // namespace

void TBackend::handle(const TRequest& request, TReplyDone done) {
  // Work handed to the database threads while it is routed counts its answer against the request's hold.
  m_handledHold = request.hold;
  answerFailures(done, [&] { route(request, done); }, loggedRequest(request));
  m_handledHold = nullptr;
}

void TBackend::answerFailures(const TReplyDone& done, const std::function<void()>& f, const QString& what) {
  try {
    f();
  } catch (const TReplyError& error) {
    done(error.reply);
  } catch (const TDatabaseTimeout& error) {
    answerLater(done, what, error, QStringLiteral("The database took too long to answer; try again shortly"));
  } catch (const TDatabaseUnavailable& error) {
    answerLater(done, what, error, QStringLiteral("The database is not reachable; try again shortly"));
  } catch (const TDatabaseError& error) {
    // Given up for other writers' sake after every attempt: the request itself is fine, later it goes through.
    if (error.code() == TDatabase::kBusy) return answerLater(done, what, error, QStringLiteral("The database is busy; try again shortly"));
    logLine(QStringLiteral("Request %1 failed: %2").arg(what.isEmpty() ? QStringLiteral("(continued)") : what, loggedFailure(error)));
    done(TReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Internal server error")}}, 500));
  } catch (const std::exception& error) {
    logLine(QStringLiteral("Request %1 failed: %2").arg(what.isEmpty() ? QStringLiteral("(continued)") : what, loggedFailure(error)));
    done(TReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Internal server error")}}, 500));
  }
}

void TBackend::answerLater(const TReplyDone& done, const QString& what, const TDatabaseError& error, const QString& message) {
  logLine(QStringLiteral("Request %1 answered \"%2\": %3").arg(what.isEmpty() ? QStringLiteral("(continued)") : what, message, loggedFailure(error)));
  done(TReply::json(QJsonObject{{QStringLiteral("message"), message}}, 503).retryAfter(1));
}

void TBackend::offload(std::function<QVariant()> work, std::function<void(const QVariant&)> then, const TReplyDone& done,
                       const QString& client) {
  // Queued by client and taken in turns, a client address holding only its share of the places: another client's
  // sign-in waits behind no flood's queue, and a full queue makes room for it from the client holding the most.
  const QString key = client.isEmpty() ? QStringLiteral(" work %1").arg(++m_passwordWorkKeys) : client;
  const auto refuse = [done] {
    done(authError(503, QStringLiteral("over_request_rate_limit"), QStringLiteral("The server is busy; try again shortly")).retryAfter(1));
  };
  const bool queued = m_passwordQueue.add(key, {[this, key, work = std::move(work), then = std::move(then), done] {
    startPasswordWork(key, work, then, done);
  }, refuse});
  if (!queued) refuse();
}

void TBackend::startPasswordWork(const QString& key, const std::function<QVariant()>& work, const std::function<void(const QVariant&)>& then,
                                 const TReplyDone& done) {
  m_passwordPool.start([this, key, work, then, done] {
    QVariant result;
    try {
      result = work();
    } catch (const std::exception&) {
    }
    QMetaObject::invokeMethod(this, [this, key, result, then, done] {
      m_passwordQueue.finished(key);
      answerFailures(done, [&] {
        if (!result.isValid()) throw std::runtime_error("password hashing failed");
        then(result);
      });
    }, Qt::QueuedConnection);
  });
}

void TBackend::hashPassword(const QString& password, std::function<void(const QString&)> then, const TReplyDone& done,
                            const QString& client) {
  offload([password] { return QVariant(TCrypto::hashPassword(password)); },
          [then = std::move(then)](const QVariant& hash) { then(hash.toString()); }, done, client);
}

void TBackend::verifyPassword(const QString& password, const QString& hash, std::function<void(bool)> then, const TReplyDone& done,
                              const QString& client) {
  offload([password, hash] {
    // An unknown account costs the same check, so the time taken tells nothing about the address.
    if (hash.isEmpty()) {
      TCrypto::verifyPassword(password, TCrypto::unknownUserHash());
      return QVariant(false);
    }
    return QVariant(TCrypto::verifyPassword(password, hash));
  }, [then = std::move(then)](const QVariant& ok) { then(ok.toBool()); }, done, client);
}

void TBackend::announce(const QString& table, const QSet<QString>& owners) {
  if (t_beside && t_beside->backend == this) {
    t_beside->notices.append({table, owners});
  } else if (m_callerDepth > 0) {
    m_pendingNotices.append({table, owners});
  } else {
    emit tableChanged(table, owners);
  }
}

void TBackend::endSessions(const QString& userId) {
  if (t_beside && t_beside->backend == this) t_beside->endedSessions.append(userId);
  else emit sessionsEnded(userId);
}

TReply TBackend::functionsUnderWay() {
  return functionError(429, QStringLiteral("Too many requests under way; try again shortly")).retryAfter(1);
}

void TBackend::sendNotices(const QList<std::pair<QString, QSet<QString>>>& notices) noexcept {
  for (const auto& [table, owners] : notices) {
    try {
      emit tableChanged(table, owners);
    } catch (const std::exception& error) {
      // The write is committed; a listener's failure must not undo the answer.
      logLine(QStringLiteral("A change notice of %1 failed: %2").arg(table, loggedFailure(error)));
    }
  }
}

bool TBackend::takeFeedbackAllowance(const QString& caller) {
  return m_requestLimits.take(db(), {{&TRequestLimits::feedbackPerCaller, caller}}) == 0;
}

namespace {

// A NUL character in a body, raw or as the JSON escape \u0000 (not itself escaped): PostgreSQL cannot store it
// and SQLite would, so both refuse it. One pass over the bytes.
bool containsNul(const QByteArray& body) {
  if (body.contains('\0')) return true;
  for (qsizetype at = body.indexOf("u0000"); at >= 0; at = body.indexOf("u0000", at + 1)) {
    qsizetype backslashes = 0;
    for (qsizetype i = at - 1; i >= 0 && body[i] == '\\'; --i) ++backslashes;
    if (backslashes % 2 == 1) return true;
  }
  return false;
}

// Whether arrays and objects nest deeper than the limit, brackets in strings not counted. One pass over the
// bytes, before the body is parsed.
bool jsonNestedDeeperThan(const QByteArray& body, int limit) {
  int depth = 0;
  bool inString = false;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

void logLine(const QString& text) {
  QString line = text.size() <= maxLogLineChars
                     ? text
                     : text.left(maxLogLineChars / 2) + QStringLiteral(" … (%1 characters left out) … ").arg(text.size() - maxLogLineChars) +
                           text.right(maxLogLineChars / 2);
  for (QChar& c : line) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
  }
  QTextStream(stderr) << line << '\n';
}

void TBackend::route(const TRequest& request, const TReplyDone& done) {
  static const QRegularExpression authPath(QStringLiteral("^/auth/v1/([a-z_]+)/?$"));
  static const QRegularExpression restPath(QStringLiteral("^/rest/v1/([A-Za-z0-9_]+)/?$"));
  static const QRegularExpression functionPath(QStringLiteral("^/functions/v1/([A-Za-z0-9_-]+)/?$"));
  static const QString storagePrefix = QStringLiteral("/storage/v1/object/public/");
  if (request.path.startsWith(storagePrefix)) return done(handleStorage(request, request.path.mid(storagePrefix.size())));
  if (m_reportsOnRequest >= 0 && request.path == QLatin1String("/test/report")) {
    QTextStream(stderr) << "backend/src/backend.cpp:1:1: runtime error: report " << ++m_reportsOnRequest
                        << " printed on request (test build)\n";
    return done(TReply::empty());
  }
  static const QString sharePrefix = QStringLiteral("/share/");
  if (request.path.startsWith(sharePrefix) && (request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD"))) {
    return answerBeside(QStringLiteral("client ") + request.peer, loggedRequest(request), done,
                        [this, id = request.path.mid(sharePrefix.size())] { return sharePage(*this, id); },
                        TReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Too many requests under way; try again shortly")}}, 429)
                            .retryAfter(1),
                        false);
  }
  // A body refused before any work on it, in the form of its interface.
  const auto refuseBody = [&](const QString& restCode, const QString& message) {
    if (request.path.startsWith(QLatin1String("/auth/"))) return done(authError(400, QStringLiteral("validation_failed"), message));
    if (request.path.startsWith(QLatin1String("/rest/"))) return done(restError(400, restCode, message));
    done(functionError(400, message));
  };
  if (containsNul(request.body)) return refuseBody(QStringLiteral("22021"), QStringLiteral("Texts must not contain a NUL character"));
  if (jsonNestedDeeperThan(request.body, maxJsonDepth)) {
    return refuseBody(QStringLiteral("PGRST102"),
                      QStringLiteral("JSON nested too deeply (at most %1 levels of arrays and objects)").arg(maxJsonDepth));
  }
  if (auto m = authPath.match(request.path); m.hasMatch()) return handleAuth(request, m.captured(1), done);
  if (auto m = restPath.match(request.path); m.hasMatch()) return handleRest(request, m.captured(1), done);
  if (auto m = functionPath.match(request.path); m.hasMatch()) return handleFunction(request, m.captured(1), done);
  done(TReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("no route matched with those values")}}, 404));
}

std::optional<TCaller> TBackend::callerOf(const QByteArray& apiKey, const QByteArray& authorization, QString* reason,
                                          bool* staff) {
  if (staff) *staff = false;
  std::optional<TCaller> caller = tokenCallerOf(apiKey, authorization, reason);
  if (!caller || !caller->isUser()) return caller;
  return sessionCaller(db(), *caller, reason, staff);
}

std::optional<TCaller> TBackend::sessionCaller(TDatabase& db, TCaller caller, QString* reason, bool* staff) {
  if (staff) *staff = false;
  // A signed-out session ends its tokens at once, not only at their expiry.
  const auto rows =
      staff ? db.query(QStringLiteral("SELECT u.email, EXISTS (SELECT 1 FROM user_roles r WHERE r.user_id = u.id AND r.role IN "
                                      "('admin', 'owner')) AS staff FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id "
                                      "WHERE s.id = ? AND u.id = ?"),
                       {caller.sessionId, caller.userId})
            : db.query(QStringLiteral("SELECT u.email FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id "
                                      "WHERE s.id = ? AND u.id = ?"),
                       {caller.sessionId, caller.userId});
  if (rows.isEmpty()) {
    if (reason) *reason = QStringLiteral("Session not found");
    return std::nullopt;
  }
  caller.email = rows.first().value(QStringLiteral("email")).toString();
  if (staff) *staff = rows.first().value(QStringLiteral("staff")).toBool();
  return caller;
}

std::optional<TCaller> TBackend::tokenCallerOf(const QByteArray& apiKey, const QByteArray& authorization, QString* reason) {
  const auto refuse = [reason](const QString& why) -> std::optional<TCaller> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (apiKey.isEmpty() || QString::fromLatin1(apiKey) != m_settings.anonKey) return refuse(QStringLiteral("Invalid API key"));
  if (authorization.isEmpty()) return TCaller{};
  if (!authorization.startsWith("Bearer ")) return refuse(QStringLiteral("Invalid authorization header"));
  const QString token = QString::fromLatin1(authorization.mid(7)).trimmed();
  if (token == m_settings.anonKey) return TCaller{};
  const auto claims = TCrypto::verifyJwt(token, m_settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
  if (!claims || claims->value(QStringLiteral("role")).toString() != QLatin1String("authenticated")) {
    return refuse(QStringLiteral("invalid JWT: unable to parse or verify signature, token is expired or invalid"));
  }
  TCaller caller;
  caller.userId = claims->value(QStringLiteral("sub")).toString();
  caller.sessionId = claims->value(QStringLiteral("session_id")).toString();
  // A user's token names its user: without one it is nobody's session.
  if (!caller.isUser()) return refuse(QStringLiteral("Session not found"));
  return caller;
}

bool TBackend::isStaff(const QString& userId) {
  if (userId.isEmpty()) return false;
  return db().scalar(QStringLiteral("SELECT 1 FROM user_roles WHERE user_id = ? AND role IN ('admin', 'owner') LIMIT 1"),
                     {userId}).isValid();
}

bool TBackend::grantRole(const QString& email, const QString& role) {
  const QVariant userId = m_db.scalar(QStringLiteral("SELECT id FROM auth_users WHERE email_key = ?"), {emailKey(email)});
  if (!userId.isValid()) return false;
  m_db.query(QStringLiteral("INSERT INTO user_roles (id, user_id, role, created_at) VALUES (?, ?, ?, ?)"),
             {QUuid::createUuid().toString(QUuid::WithoutBraces), userId, role, nowIso()});
  emit tableChanged(QStringLiteral("user_roles"), {userId.toString()});
  return true;
}

void TBackend::whenPlacesReady(std::function<void()> f) {
  m_gazetteer.startLoading();  // nothing when the start did
  m_gazetteer.whenLoaded(this, std::move(f));
}

bool TBackend::isValidEmail(const QString& email) {
  // The domain's labels are not empty: "example.com." names the same mailbox as "example.com" (and was sent nothing).
  static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s.]+(\.[^@\s.]+)+$)"));
  // The length first: nothing else looks at a longer text.
  if (email.size() > maxEmailChars) return false;
  const bool control = std::any_of(email.begin(), email.end(), [](QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
  });
  return !control && pattern.match(email).hasMatch();
}

QString TBackend::emailKey(const QString& email) {
  // A local part in quotes names the mailbox of its text: "mailer"@example.com is mailer@example.com. Quotes go,
  // a backslash keeps the character it quotes.
  const QString trimmed = email.trimmed();
  const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
  QString local;
  bool quoted = false;
  for (qsizetype i = 0; i < std::max<qsizetype>(at, 0); ++i) {
    const QChar c = trimmed[i];
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (quoted && c == QLatin1Char('\\') && i + 1 < at) {
      local.append(trimmed[++i]);
    } else {
      local.append(c);
    }
  }
  const QString canonical = at < 0 ? trimmed : local + trimmed.mid(at);
  return canonical.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString TBackend::link(const QString& route, const QString& token) const {
  return m_settings.linkBase + route + QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

TReply TBackend::handleStorage(const TRequest& request, const QString& objectPath) {
  if (request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD")) {
    return TReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Method not allowed")}}, 405);
  }
  const QString root = QDir(QDir(m_dataDir).filePath(QStringLiteral("storage"))).canonicalPath();
  const QStringList parts = objectPath.split(QLatin1Char('/'));
  const bool unsafe = parts.size() < 2 || std::any_of(parts.begin(), parts.end(), [](const QString& p) {
                        return p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..");
                      });
  const QString file = QFileInfo(QDir(root).filePath(objectPath)).canonicalFilePath();
  if (unsafe || file.isEmpty() || !file.startsWith(root + QLatin1Char('/')) || !QFileInfo(file).isFile()) {
    return TReply::json(QJsonObject{{QStringLiteral("statusCode"), QStringLiteral("404")},
                                    {QStringLiteral("error"), QStringLiteral("not_found")},
                                    {QStringLiteral("message"), QStringLiteral("Object not found")}},
                        404);
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("storage object cannot be read");
  TReply reply{200, f.readAll(), QMimeDatabase().mimeTypeForFile(file).name().toLatin1(), {}};
  return reply;
}
