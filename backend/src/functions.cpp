// /functions/v1/<name>: the server functions, with replay of a repeated idempotency key.
#include "backend.h"
#include "crypto.h"

#include <QDateTime>
#include <QUrl>

void registerAccountFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerServiceFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerStaffFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerChatFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
void registerShareFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);

namespace {

// Replies are kept for a day: longer than any client retries a call.
constexpr qint64 replyKeepSeconds = 24 * 3600;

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
  // anonymous caller is known by the body it sent, which another caller does not have.
  const QString key = QString::fromLatin1(request.header("idempotency-key")).trimmed();
  const QString scope = name + QLatin1Char('|') +
                        (caller->isUser() ? caller->userId : QStringLiteral("anon:") + TCrypto::tokenHash(QString::fromUtf8(request.body)));
  // Answers may carry secrets (keys, sign-in tokens): they are kept sealed, bound to their scope and key.
  const QByteArray context = replyContext(scope, key);
  if (!key.isEmpty()) {
    const auto rows = m_db.query(QStringLiteral("SELECT status, content_type, body FROM function_replies WHERE scope = ? AND key = ?"),
                                 {scope, key});
    if (!rows.isEmpty()) {
      const QVariantMap& r = rows.first();
      if (const auto opened = TCrypto::open(r.value(QStringLiteral("body")).toByteArray(), m_settings.keyWrappingKey, context)) {
        TReply replay{r.value(QStringLiteral("status")).toInt(), *opened, r.value(QStringLiteral("content_type")).toByteArray(), {}};
        replay.headers.append(qMakePair(QByteArray("Idempotent-Replayed"), QByteArray("true")));
        return done(replay);
      }
    }
  }
  const QString language = body.value(QStringLiteral("language")).toString().startsWith(QLatin1String("de"))
                               ? QStringLiteral("de")
                               : QStringLiteral("en");
  TFunctionCall call{request, *caller, body, language};
  const TReplyDone finish = [this, key, scope, context, done](TReply reply) {
    // Server faults are not kept: a retry may succeed. A 502 is kept: the function reached the service behind
    // it (the language model), and a retry must not ask it again.
    if (!key.isEmpty() && (reply.status < 500 || reply.status == 502)) {
      const qint64 now = QDateTime::currentSecsSinceEpoch();
      m_db.query(QStringLiteral("DELETE FROM function_replies WHERE created_at < ?"), {now - replyKeepSeconds});
      m_db.query(QStringLiteral("INSERT INTO function_replies (scope, key, status, content_type, body, created_at) "
                                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (scope, key) DO UPDATE SET status = excluded.status, "
                                "content_type = excluded.content_type, body = excluded.body, created_at = excluded.created_at"),
                 {scope, key, reply.status, QString::fromLatin1(reply.contentType),
                  TCrypto::seal(reply.body, m_settings.keyWrappingKey, context), now});
    }
    done(reply);
  };
  try {
    if (it->second.runLater) {
      it->second.runLater(call, finish);
    } else if (it->second.serviceRights) {
      finish(it->second.run(call));
    } else {
      finish(asCaller(call.caller, [&] { return it->second.run(call); }));
    }
  } catch (const TReplyError& error) {
    finish(error.reply);
  }
}
