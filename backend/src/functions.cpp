// /functions/v1/<name>: the server functions, with replay of a repeated idempotency key.
#include "backend.h"
#include "crypto.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>

void registerAccountFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerServiceFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerStaffFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerChatFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerShareFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);

namespace {

// Replies are kept for a day: longer than any client retries a call.
constexpr qint64 replyKeepSeconds = 24 * 3600;
// A key claimed this long ago without an answer was left by a process that ended while its call ran (no call takes
// so long): a retry runs the call.
constexpr qint64 abandonedClaimSeconds = 10 * 60;
// A retry key is a token the size of a UUID's text, which is what the program sends.
constexpr qsizetype maxIdempotencyKeyChars = 36;

bool isIdempotencyKeyToken(const QByteArray& key) {
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  });
}

QByteArray replyContext(const QString& scope, const QString& key) {
  return (QStringLiteral("function-reply|") + scope + QLatin1Char('|') + key).toUtf8();
}

}  // namespace

void TBackend::registerFunctions() {
  registerAccountFunctions(*this, m_functions);
  registerServiceFunctions(*this, m_functions);
  registerStaffFunctions(*this, m_functions);
  registerChatFunctions(*this, m_functions);
  registerShareFunctions(*this, m_functions);
  // Pure reads: a repeated call answers as the first did and changes nothing, so nothing is kept for its retries.
  for (const char* name : {"utils-get-data-from-url", "get_public_event_date_range", "encryption-get-key", "share-open",
                           "chat-generate-title", "admin-list-users", "admin-list-user-horoscopes", "admin-list-user-roles",
                           "remote-messages-target-users"}) {
    m_functions.at(QString::fromLatin1(name)).readsOnly = true;
  }
  // The staff lists read every account.
  for (const char* name : {"admin-list-users", "admin-list-user-horoscopes", "admin-list-user-roles", "remote-messages-target-users"}) {
    m_functions.at(QString::fromLatin1(name)).beside = true;
  }
  // Replies kept in the clear by older versions are dropped; a retry then runs the call again.
  for (const auto& r : m_db.query(QStringLiteral("SELECT scope, key, body FROM function_replies WHERE status <> 0"))) {
    const QString scope = r.value(QStringLiteral("scope")).toString();
    const QString key = r.value(QStringLiteral("key")).toString();
    if (!TCrypto::open(r.value(QStringLiteral("body")).toByteArray(), m_settings.keyWrappingKey, replyContext(scope, key))) {
      m_db.query(QStringLiteral("DELETE FROM function_replies WHERE scope = ? AND key = ?"), {scope, key});
    }
  }
}

// A call on its way through the dispatcher. Its retries (the same key, scope and caller) wait for it while it runs
// here; its key is claimed in the database meanwhile (a row without an answer), so that a retry reaching another
// process runs nothing either.
struct TFunctionRun : std::enable_shared_from_this<TFunctionRun> {
  TRequest request;
  QString name;
  const TFunctionDef* def = nullptr;  // none: no such function
  TCaller caller;
  QJsonObject body;
  QString language;
  QString account;  // whose share of the database threads its steps take
  QString what;     // as the log names it
  bool keeps = false;
  QString scope;
  QString key;
  QByteArray context;  // its kept answer is sealed to it
  qint64 attempt = 0;  // its mark under the limit of kept answers
  bool claimed = false;
  bool later = false;  // answers through runLater
  std::shared_ptr<bool> reached = std::make_shared<bool>(false);
  QList<TReplyDone> waiting;  // retries of it, answered with its answer
  std::optional<TReply> answer;  // once known: a retry here gets it at once
  bool keeping = false;          // its answer is being kept (or its claim given up) beside the event loop
  bool unkept = false;           // that failed: retries here still get its answer, for as long as a claim holds
  std::optional<TReply> keptWith;  // its answer as kept with the work of its last step, once that is committed
  QString id() const { return scope + QLatin1Char('\n') + key; }
};

namespace {

// A retry's answer: the first attempt's, marked as a replay.
TReply replayed(TReply reply) {
  reply.headers.append(qMakePair(QByteArray("Idempotent-Replayed"), QByteArray("true")));
  return reply;
}

// Whether the answer is kept for the call's retries: a call that went through, or that reached the service behind it
// (the language model answering 502 included). A refused one changed nothing, and its retry may run again; so may
// one that met a server fault before it reached anything.
bool keptForRetries(const TReply& reply, bool reached) { return reached || (reply.status >= 200 && reply.status < 300) || reply.status == 502; }

// Its answer went with the work of its last step (TBackend::lastStep), as it is answered: nothing is left to keep or
// to give up. One that differs (the call failed after that commit) is kept or given up as usual.
void functionSettleKeptWithWork(TFunctionRun& run, const TReply& reply) {
  if (run.keptWith && run.keptWith->status == reply.status && run.keptWith->contentType == reply.contentType && run.keptWith->body == reply.body)
    run.claimed = false;
}

void functionLogUnkept(const TFunctionRun& run, const std::exception& error) {
  logLine(QStringLiteral("Request %1 left its retry key claimed: %2").arg(run.what, QString::fromUtf8(error.what()).section(QLatin1Char('\n'), 0, 0)));
}

}  // namespace

void TBackend::handleFunction(const TRequest& request, const QString& name, const TReplyDone& done) {
  if (request.method != QLatin1String("POST")) return done(functionError(405, QStringLiteral("Method not allowed")));
  // Checked before anything else: a key is stored with the answer.
  const QByteArray key = request.header("idempotency-key").trimmed();
  if (key.size() > maxIdempotencyKeyChars || !isIdempotencyKeyToken(key)) {
    return done(functionError(400, QStringLiteral("The Idempotency-Key must be a token of at most %1 letters, digits, "
                                                  "'-', '_' or '.'").arg(maxIdempotencyKeyChars)));
  }
  // The key and the token here; whether a user's session holds is looked up beside the event loop.
  QString reason;
  const auto caller = tokenCallerOf(request.header("apikey"), request.header("authorization"), &reason);
  if (!caller) return done(functionError(401, reason));
  const auto it = m_functions.find(name);
  const TReply notFound = TReply::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("NOT_FOUND")},
                                                   {QStringLiteral("message"), QStringLiteral("Requested function was not found")}},
                                       404);
  if (it == m_functions.end() && !caller->isUser()) return done(notFound);
  if (it != m_functions.end() && it->second.requiresUser && !caller->isUser()) return done(functionError(401, QStringLiteral("Not signed in")));
  QJsonObject body;
  if (it != m_functions.end() && !request.body.trimmed().isEmpty()) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      return done(functionError(400, QStringLiteral("The request body must be a JSON object")));
    }
    body = document.object();
  }
  const auto run = functionRun(request, name, it == m_functions.end() ? nullptr : &it->second, *caller, body);
  if (!run->def) {
    // Its caller's session first, as for any other call.
    return answerBeside(run->account, run->what, done, [this, run, notFound] {
      if (!callerOf(run->request.header("apikey"), run->request.header("authorization"))) {
        throw TReplyError{functionError(401, QStringLiteral("Session not found"))};
      }
      return notFound;
    }, functionsUnderWay(), false);
  }
  startFunction(run, done);
}

std::shared_ptr<TFunctionRun> TBackend::functionRun(const TRequest& request, const QString& name, const TFunctionDef* def,
                                                    const TCaller& caller, const QJsonObject& body) {
  auto run = std::make_shared<TFunctionRun>();
  run->request = request;
  run->name = name;
  run->def = def;
  run->caller = caller;
  run->body = body;
  run->language = body.value(QStringLiteral("language")).toString().startsWith(QLatin1String("de")) ? QStringLiteral("de") : QStringLiteral("en");
  run->account = shareOf(caller, request);
  run->what = QStringLiteral("POST /functions/v1/") + name;
  // A retried call carries the key of its first attempt and gets the first answer, so a call whose answer was lost
  // on the way is not done twice. Keys are scoped to the function and the caller; an anonymous caller is known by
  // the body it sent, which another caller does not have. A pure read keeps nothing: its retry may as well run again.
  const QByteArray key = request.header("idempotency-key").trimmed();
  run->keeps = def && !key.isEmpty() && !def->readsOnly;
  run->scope = name + QLatin1Char('|') +
               (caller.isUser() ? caller.userId : QStringLiteral("anon:") + TCrypto::tokenHash(QString::fromUtf8(request.body)));
  run->key = QString::fromLatin1(key);
  // Answers may carry secrets (keys, sign-in tokens): they are kept sealed, bound to their scope and key.
  run->context = replyContext(run->scope, run->key);
  return run;
}

void TBackend::startFunction(const std::shared_ptr<TFunctionRun>& run, const TReplyDone& done) {
  if (run->keeps) {
    if (const auto first = m_keptCalls.value(run->id()); first && first != run) return waitForFirstAttempt(run, first, done);
    m_keptCalls.insert(run->id(), run);
  }
  answerBeside(run->account, run->what, [this, run, done](TReply reply) { functionStepped(run, reply, done); },
               [this, run] { return functionStep(*run); }, functionsUnderWay(), !run->def->readsOnly);
}

void TBackend::waitForFirstAttempt(const std::shared_ptr<TFunctionRun>& run, const std::shared_ptr<TFunctionRun>& first,
                                   const TReplyDone& done) {
  logLine(QStringLiteral("Request %1 waits for its first attempt, still under way").arg(run->what));
  // Its own session holds, or it hears nothing of the first attempt.
  auto checked = std::make_shared<bool>(false);
  answerBeside(run->account, run->what, [this, run, first, checked, done](TReply reply) {
    if (!*checked) return done(reply);
    if (m_keptCalls.value(run->id()) == first) {
      if (first->answer) return done(replayed(*first->answer));
      return first->waiting.append(done);
    }
    startFunction(run, done);  // it has ended meanwhile: its answer is kept, or its retry may run
  }, [this, run, checked] {
    if (run->caller.isUser() && !callerOf(run->request.header("apikey"), run->request.header("authorization")))
      throw TReplyError{functionError(401, QStringLiteral("Session not found"))};
    *checked = true;
    return TReply{};
  }, functionsUnderWay(), false);
}

TReply TBackend::functionStep(TFunctionRun& run) {
  // A signed-out session ends its tokens at once, not only at their expiry.
  if (run.caller.isUser()) {
    const auto looked = callerOf(run.request.header("apikey"), run.request.header("authorization"));
    if (!looked) throw TReplyError{functionError(401, QStringLiteral("Session not found"))};
    run.caller = *looked;
  }
  if (run.keeps)
    if (std::optional<TReply> answered = claimReply(run)) return *answered;
  if (run.def->runLater) {
    run.later = true;
    return {};
  }
  // Its answer kept, or its claim given up, where its own transaction did not take that along; a failure of that
  // leaves the claim until it counts as abandoned.
  const auto keep = [&](const TReply& reply) {
    functionSettleKeptWithWork(run, reply);
    if (!run.claimed) return;
    try {
      keepOrRelease(db(), run, reply);
    } catch (const std::exception& error) {
      run.unkept = keptForRetries(reply, *run.reached);  // its retries here get its answer meanwhile
      functionLogUnkept(run, error);
    }
  };
  TReply reply;
  try {
    reply = runFunction(run);
  } catch (const TReplyError& error) {
    reply = error.reply;
  } catch (...) {
    keep({500, {}, {}, {}});
    throw;
  }
  keep(reply);
  return reply;
}

TReply TBackend::runFunction(TFunctionRun& run) {
  TFunctionCall call{run.request, run.caller, run.body, run.language, run.reached, run.shared_from_this()};
  // The account functions are the sign-in service's own work, with the server's rights.
  if (run.def->serviceRights) return run.def->run(call);
  // A pure read of many rows: a read-only transaction.
  if (run.def->beside) {
    return db().transaction([&] {
      db().actAs(call.caller.userId, QString());
      return run.def->run(call);
    }, true);
  }
  // Its answer is kept with its work, in its transaction: a process that ends after the commit leaves no call done
  // with its answer unknown, for a retry to run it again once its claim has lapsed.
  bool stored = false;
  TReply reply = asCaller(call.caller, [&] {
    TReply reply = run.def->run(call);
    stored = run.claimed;
    if (stored) db().asServer([&] { storeAnswer(db(), run, reply); });
    return reply;
  });
  if (stored) run.claimed = false;
  return reply;
}

TReply TBackend::lastStep(TDatabase& db, const std::shared_ptr<TFunctionRun>& call, const std::function<TReply()>& work) {
  Q_ASSERT(!db.inTransaction());  // its commit is the one that completes the work
  if (!call || !call->claimed) return db.transaction(work);
  TReply reply = db.transaction([&] {
    TReply reply = work();
    db.asServer([&] { storeAnswer(db, *call, reply); });
    return reply;
  });
  call->keptWith = reply;
  return reply;
}

std::optional<TReply> TBackend::claimReply(TFunctionRun& run) {
  TDatabase& db = this->db();
  const QString client = run.caller.isUser() ? run.caller.userId : QStringLiteral("client:") + run.request.peer;
  return db.transaction([&]() -> std::optional<TReply> {
    run.claimed = false;  // a transaction run again starts afresh
    run.attempt = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    db.query(QStringLiteral("INSERT INTO function_replies (scope, key, status, content_type, body, created_at) VALUES (?, ?, 0, '', ?, ?) "
                            "ON CONFLICT (scope, key) DO NOTHING"),
             {run.scope, run.key, QByteArray(""), now});
    if (db.changes() == 0) {
      const auto rows = db.query(QStringLiteral("SELECT status, content_type, body, created_at FROM function_replies WHERE scope = ? AND key = ?%1")
                                     .arg(db.isPostgres() ? QStringLiteral(" FOR UPDATE") : QString()),
                                 {run.scope, run.key});
      if (!rows.isEmpty()) {
        const QVariantMap& r = rows.first();
        if (r.value(QStringLiteral("status")).toInt() != 0) {
          if (const auto opened = TCrypto::open(r.value(QStringLiteral("body")).toByteArray(), m_settings.keyWrappingKey, run.context))
            return replayed({r.value(QStringLiteral("status")).toInt(), *opened, r.value(QStringLiteral("content_type")).toByteArray(), {}});
        } else if (r.value(QStringLiteral("created_at")).toLongLong() > now - abandonedClaimSeconds) {
          // Its first attempt runs in another process (one here would have been waited for).
          return functionError(409, QStringLiteral("This call is still under way; try again shortly")).retryAfter(1);
        }
      }
      // A claim left by a process that ended while it ran, or an answer this server cannot open: the call runs.
      db.query(QStringLiteral("UPDATE function_replies SET status = 0, content_type = '', body = ?, created_at = ? WHERE scope = ? AND key = ?"),
               {QByteArray(""), now, run.scope, run.key});
    }
    // What one client has kept at a time is limited; the call counts once its answer is kept.
    if (const qint64 wait = m_requestLimits.take(db, {{&m_replyLimit, client}}, &run.attempt)) {
      throw TReplyError{functionError(429, QStringLiteral("Too many calls; please try again later")).retryAfter(wait)};
    }
    run.claimed = true;
    return std::nullopt;
  });
}

void TBackend::storeAnswer(TDatabase& db, TFunctionRun& run, const TReply& reply) {
  const bool keep = keptForRetries(reply, *run.reached);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  if (keep && m_answerStoreFails) throw TDatabaseUnavailable(QStringLiteral("The answer's store failed (test switch)"), 14, 14);
  if (keep) {
    db.query(QStringLiteral("DELETE FROM function_replies WHERE created_at < ?"), {now - replyKeepSeconds});
    db.query(QStringLiteral("UPDATE function_replies SET status = ?, content_type = ?, body = ?, created_at = ? WHERE scope = ? AND key = ?"),
             {reply.status, QString::fromLatin1(reply.contentType), TCrypto::seal(reply.body, m_settings.keyWrappingKey, run.context), now,
              run.scope, run.key});
  } else {
    // An answer kept with the call's last step goes too when the call answered otherwise after all.
    db.query(QStringLiteral("DELETE FROM function_replies WHERE scope = ? AND key = ?%1").arg(run.keptWith ? QString() : QStringLiteral(" AND status = 0")),
             {run.scope, run.key});
    if (run.attempt) m_requestLimits.drop(db, run.attempt);
  }
}

void TBackend::keepOrRelease(TDatabase& db, TFunctionRun& run, const TReply& reply) {
  while (m_answerStoreHeld && m_answerStoreHeld()) QThread::msleep(5);
  db.transaction([&] { storeAnswer(db, run, reply); });
  run.claimed = false;
}

void TBackend::functionStepped(const std::shared_ptr<TFunctionRun>& run, const TReply& reply, const TReplyDone& done) {
  if (!run->later) return answerKeptCall(run, reply, done);
  run->later = false;
  const TReplyDone finish = [this, run, done](TReply reply) { finishKeptCall(run, reply, done); };
  TFunctionCall call{run->request, run->caller, run->body, run->language, run->reached, run};
  answerFailures(finish, [&] { run->def->runLater(call, finish); }, run->what);
}

void TBackend::finishKeptCall(const std::shared_ptr<TFunctionRun>& run, const TReply& reply, const TReplyDone& done) {
  functionSettleKeptWithWork(*run, reply);
  if (!run->claimed) return answerKeptCall(run, reply, done);
  // Answered at once; a retry meanwhile gets the same answer here.
  run->keeping = true;
  answerKeptCall(run, reply, done);
  runBeside(run->account, false, [this, run, reply](TDatabase& db) { keepOrRelease(db, *run, reply); },
            [this, run, reply](std::exception_ptr failure) {
              run->keeping = false;
              if (failure) {
                run->unkept = keptForRetries(reply, *run->reached);
                try {
                  std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                  functionLogUnkept(*run, error);
                }
              }
              forgetKeptCall(run);
            });
}

void TBackend::answerKeptCall(const std::shared_ptr<TFunctionRun>& run, const TReply& reply, const TReplyDone& done) {
  run->answer = reply;
  for (const TReplyDone& waiting : std::exchange(run->waiting, {})) waiting(replayed(reply));
  if (!run->keeping) forgetKeptCall(run);
  done(reply);
}

void TBackend::forgetKeptCall(const std::shared_ptr<TFunctionRun>& run) {
  if (!run->keeps || m_keptCalls.value(run->id()) != run) return;
  if (!run->unkept) {
    m_keptCalls.remove(run->id());
    return;
  }
  // Its claim in the database stays until it counts as abandoned: its retries here get its answer until then. What
  // they need stays meanwhile, nothing of the request (a body up to the largest a request may have).
  auto kept = std::make_shared<TFunctionRun>();
  kept->keeps = true;
  kept->scope = run->scope;
  kept->key = run->key;
  kept->answer = run->answer;
  kept->unkept = true;
  m_keptCalls.insert(kept->id(), kept);
  QTimer::singleShot(std::chrono::seconds(abandonedClaimSeconds), this, [this, kept] {
    if (m_keptCalls.value(kept->id()) == kept) m_keptCalls.remove(kept->id());
  });
}
