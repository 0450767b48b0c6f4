// /functions/v1/<name>: the server functions, with replay of a repeated idempotency key.
#include "backend.h"
#include "crypto.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

void registerAccountFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerServiceFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerStaffFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerChatFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerShareFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);

namespace {

// Replies are kept for a day: longer than any client retries a call.
constexpr qint64 replyKeepSeconds = 24 * 3600;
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
  for (const auto& r : m_db.query(QStringLiteral("SELECT scope, key, body FROM function_replies"))) {
    const QString scope = r.value(QStringLiteral("scope")).toString();
    const QString key = r.value(QStringLiteral("key")).toString();
    if (!TCrypto::open(r.value(QStringLiteral("body")).toByteArray(), m_settings.keyWrappingKey, replyContext(scope, key))) {
      m_db.query(QStringLiteral("DELETE FROM function_replies WHERE scope = ? AND key = ?"), {scope, key});
    }
  }
}

void TBackend::handleFunction(const TRequest& request, const QString& name, const TReplyDone& done) {
  if (request.method != QLatin1String("POST")) return done(functionError(405, QStringLiteral("Method not allowed")));
  // Checked before anything else: a key is stored with the answer.
  const QByteArray key = request.header("idempotency-key").trimmed();
  if (key.size() > maxIdempotencyKeyChars || !isIdempotencyKeyToken(key)) {
    return done(functionError(400, QStringLiteral("The Idempotency-Key must be a token of at most %1 letters, digits, "
                                                  "'-', '_' or '.'").arg(maxIdempotencyKeyChars)));
  }
  QString reason;
  const auto caller = callerOf(request.header("apikey"), request.header("authorization"), &reason);
  if (!caller) return done(functionError(401, reason));
  const auto it = m_functions.find(name);
  if (it == m_functions.end()) {
    return done(TReply::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("NOT_FOUND")},
                                         {QStringLiteral("message"), QStringLiteral("Requested function was not found")}},
                             404));
  }
  if (it->second.requiresUser && !caller->isUser()) return done(functionError(401, QStringLiteral("Not signed in")));
  QJsonObject body;
  if (!request.body.trimmed().isEmpty()) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      return done(functionError(400, QStringLiteral("The request body must be a JSON object")));
    }
    body = document.object();
  }

  // A retried call carries the key of its first attempt and gets the first answer, so a call whose
  // answer was lost on the way is not done twice. Keys are scoped to the function and the caller; an
  // anonymous caller is known by the body it sent, which another caller does not have. A pure read keeps
  // nothing: its retry may as well run again.
  const bool keeps = !key.isEmpty() && !it->second.readsOnly;
  const QString scope = name + QLatin1Char('|') +
                        (caller->isUser() ? caller->userId : QStringLiteral("anon:") + TCrypto::tokenHash(QString::fromUtf8(request.body)));
  // Answers may carry secrets (keys, sign-in tokens): they are kept sealed, bound to their scope and key.
  const QByteArray context = replyContext(scope, QString::fromLatin1(key));
  qint64 attempt = 0;
  if (keeps) {
    const auto rows = m_db.query(QStringLiteral("SELECT status, content_type, body FROM function_replies WHERE scope = ? AND key = ?"),
                                 {scope, QString::fromLatin1(key)});
    if (!rows.isEmpty()) {
      const QVariantMap& r = rows.first();
      if (const auto opened = TCrypto::open(r.value(QStringLiteral("body")).toByteArray(), m_settings.keyWrappingKey, context)) {
        TReply replay{r.value(QStringLiteral("status")).toInt(), *opened, r.value(QStringLiteral("content_type")).toByteArray(), {}};
        replay.headers.append(qMakePair(QByteArray("Idempotent-Replayed"), QByteArray("true")));
        return done(replay);
      }
    }
    // What one client has kept at a time is limited; the call counts once its answer is kept.
    const QString client = caller->isUser() ? caller->userId : QStringLiteral("client:") + request.peer;
    if (const qint64 wait = m_requestLimits.take({{&m_replyLimit, client}}, &attempt)) {
      return done(functionError(429, QStringLiteral("Too many calls; please try again later")).retryAfter(wait));
    }
  }
  const QString language = body.value(QStringLiteral("language")).toString().startsWith(QLatin1String("de"))
                               ? QStringLiteral("de")
                               : QStringLiteral("en");
  TFunctionCall call{request, *caller, body, language};
  const TReplyDone finish = [this, keeps, key, scope, context, attempt, done](TReply reply) {
    // Only the answer of a call that went through is kept: a refused one changed nothing, and its retry may run
    // again; so may one that met a server fault. A 502 is kept: the function reached the service behind it (the
    // language model), and a retry must not ask it again.
    if (keeps && ((reply.status >= 200 && reply.status < 300) || reply.status == 502)) {
      const qint64 now = QDateTime::currentSecsSinceEpoch();
      m_db.query(QStringLiteral("DELETE FROM function_replies WHERE created_at < ?"), {now - replyKeepSeconds});
      m_db.query(QStringLiteral("INSERT INTO function_replies (scope, key, status, content_type, body, created_at) "
                                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (scope, key) DO UPDATE SET status = excluded.status, "
                                "content_type = excluded.content_type, body = excluded.body, created_at = excluded.created_at"),
                 {scope, QString::fromLatin1(key), reply.status, QString::fromLatin1(reply.contentType),
                  TCrypto::seal(reply.body, m_settings.keyWrappingKey, context), now});
    } else if (keeps) {
      m_requestLimits.drop(attempt);
    }
    done(reply);
  };
  try {
    if (it->second.beside) {
      answerBeside(caller->userId, QStringLiteral("POST /functions/v1/") + name, finish,
                   [this, run = it->second.run, request, caller = *caller, body, language] {
                     TFunctionCall call{request, caller, body, language};
                     return db().transaction([&] {
                       db().actAs(caller.userId, QString());
                       return run(call);
                     }, true);
                   },
                   functionError(429, QStringLiteral("Too many requests under way; try again shortly")).retryAfter(1), false);
    } else if (it->second.runLater) {
      it->second.runLater(call, finish);
    } else if (it->second.serviceRights) {
      finish(it->second.run(call));
    } else {
      finish(asCaller(call.caller, [&] { return it->second.run(call); }));
    }
  } catch (const TReplyError& error) {
    finish(error.reply);
  } catch (...) {
    if (keeps) m_requestLimits.drop(attempt);
    throw;
  }
}
