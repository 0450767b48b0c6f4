// /auth/v1: sign-up, password and refresh grants, one-time token verification, sign-out, the current user.
#include "backend.h"
#include "crypto.h"
#include "table_registry.h"

#include <QDateTime>
#include <QUuid>

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::optional<QJsonObject> jsonBody(const TRequest& request) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

QString mailText(const QString& language, const char* en, const char* de) {
  return language == QLatin1String("de") ? QString::fromUtf8(de) : QString::fromUtf8(en);
}

}  // namespace

TReply TBackend::handleAuth(const TRequest& request, const QString& endpoint) {
  QString reason;
  if (!callerOf(request.header("apikey"), {}, &reason)) return authError(401, QStringLiteral("no_authorization"), reason);
  const bool post = request.method == QLatin1String("POST");
  if (endpoint == QLatin1String("logout") && post) return logout(request);
  if (endpoint == QLatin1String("user") && request.method == QLatin1String("GET")) return currentUser(request);
  if (!post) return authError(405, QStringLiteral("validation_failed"), QStringLiteral("Method not allowed"));
  const auto body = jsonBody(request);
  if (!body) return authError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
  if (endpoint == QLatin1String("signup")) return signUp(*body);
  if (endpoint == QLatin1String("verify")) return verifyOtp(*body);
  if (endpoint == QLatin1String("token")) {
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password")) return passwordGrant(*body);
    if (grant == QLatin1String("refresh_token")) return refreshGrant(*body);
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported grant_type"));
  }
  return authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

QJsonObject TBackend::userJson(const QString& userId) {
  const auto rows = m_db.query(QStringLiteral("SELECT * FROM auth_users WHERE id = ?"), {userId});
  if (rows.isEmpty()) return {};
  const QVariantMap& u = rows.first();
  const auto textOrNull = [&u](const char* name) {
    const QVariant v = u.value(QLatin1String(name));
    return v.isNull() ? QJsonValue() : QJsonValue(v.toString());
  };
  return {{QStringLiteral("id"), userId},
          {QStringLiteral("aud"), QStringLiteral("authenticated")},
          {QStringLiteral("role"), QStringLiteral("authenticated")},
          {QStringLiteral("email"), u.value(QStringLiteral("email")).toString()},
          {QStringLiteral("email_confirmed_at"), textOrNull("email_confirmed_at")},
          {QStringLiteral("confirmed_at"), textOrNull("email_confirmed_at")},
          {QStringLiteral("last_sign_in_at"), textOrNull("last_sign_in_at")},
          {QStringLiteral("app_metadata"),
           QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                       {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
          {QStringLiteral("user_metadata"),
           QJsonDocument::fromJson(u.value(QStringLiteral("user_metadata")).toByteArray()).object()},
          {QStringLiteral("created_at"), u.value(QStringLiteral("created_at")).toString()},
          {QStringLiteral("updated_at"), u.value(QStringLiteral("updated_at")).toString()}};
}

QJsonObject TBackend::sessionJson(const QString& userId, const QString& sessionId, const QString& refreshToken) {
  const qint64 issuedAt = QDateTime::currentSecsSinceEpoch();
  const qint64 expiresAt = issuedAt + m_settings.accessTokenSeconds;
  const QJsonObject user = userJson(userId);
  const QString accessToken = TCrypto::signJwt({{QStringLiteral("sub"), userId},
                                                {QStringLiteral("email"), user.value(QStringLiteral("email"))},
                                                {QStringLiteral("role"), QStringLiteral("authenticated")},
                                                {QStringLiteral("aud"), QStringLiteral("authenticated")},
                                                {QStringLiteral("session_id"), sessionId},
                                                {QStringLiteral("iat"), issuedAt},
                                                {QStringLiteral("exp"), expiresAt}},
                                               m_settings.jwtSecret);
  return {{QStringLiteral("access_token"), accessToken},
          {QStringLiteral("token_type"), QStringLiteral("bearer")},
          {QStringLiteral("expires_in"), m_settings.accessTokenSeconds},
          {QStringLiteral("expires_at"), expiresAt},
          {QStringLiteral("refresh_token"), refreshToken},
          {QStringLiteral("user"), user}};
}

QJsonObject TBackend::newSession(const QString& userId) {
  const QString sessionId = newId();
  const QString refreshToken = TCrypto::randomToken(24);
  const QString now = nowIso();
  m_db.transaction([&] {
    m_db.query(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"), {sessionId, userId, now});
    m_db.query(QStringLiteral("INSERT INTO auth_refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)"),
               {TCrypto::tokenHash(refreshToken), sessionId, now});
    m_db.query(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"), {now, userId});
  });
  return sessionJson(userId, sessionId, refreshToken);
}

QString TBackend::issueLinkToken(const QString& userId, const QString& kind, const QString& payload, qint64 seconds) {
  const QString token = TCrypto::randomToken(32);
  m_db.query(QStringLiteral("DELETE FROM auth_link_tokens WHERE expires_at < ?"), {QDateTime::currentSecsSinceEpoch()});
  m_db.query(QStringLiteral("INSERT INTO auth_link_tokens (token_hash, user_id, kind, payload, expires_at) VALUES (?, ?, ?, ?, ?)"),
             {TCrypto::tokenHash(token), userId, kind, payload, QDateTime::currentSecsSinceEpoch() + seconds});
  return token;
}

std::optional<std::pair<QString, QString>> TBackend::consumeLinkToken(const QString& token, const QString& kind) {
  if (token.isEmpty()) return std::nullopt;
  return m_db.transaction([&]() -> std::optional<std::pair<QString, QString>> {
    const QString hash = TCrypto::tokenHash(token);
    const auto rows = m_db.query(
        QStringLiteral("SELECT user_id, payload, expires_at FROM auth_link_tokens WHERE token_hash = ? AND kind = ?"), {hash, kind});
    if (rows.isEmpty()) return std::nullopt;
    m_db.query(QStringLiteral("DELETE FROM auth_link_tokens WHERE token_hash = ?"), {hash});
    if (rows.first().value(QStringLiteral("expires_at")).toLongLong() < QDateTime::currentSecsSinceEpoch()) return std::nullopt;
    return std::make_pair(rows.first().value(QStringLiteral("user_id")).toString(),
                          rows.first().value(QStringLiteral("payload")).toString());
  });
}

TReply TBackend::signUp(const QJsonObject& body) {
  const QString email = body.value(QStringLiteral("email")).toString().trimmed();
  const QString password = body.value(QStringLiteral("password")).toString();
  if (!isValidEmail(email)) {
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
  }
  if (password.size() < 6) {
    return authError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters."));
  }
  const QJsonObject metadata = body.value(QStringLiteral("data")).toObject();
  const QString metadataText = QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
  const auto existing = m_db.query(QStringLiteral("SELECT id, email_confirmed_at FROM auth_users WHERE email = ?"), {email});
  QString userId;
  const QString now = nowIso();
  if (!existing.isEmpty()) {
    if (!existing.first().value(QStringLiteral("email_confirmed_at")).isNull()) {
      return authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
    }
    // An unconfirmed sign-up may be repeated: the latest one gets a fresh link.
    userId = existing.first().value(QStringLiteral("id")).toString();
    m_db.query(QStringLiteral("UPDATE auth_users SET password_hash = ?, user_metadata = ?, updated_at = ? WHERE id = ?"),
               {TCrypto::hashPassword(password), metadataText, now, userId});
  } else {
    userId = newId();
    m_db.query(QStringLiteral("INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at, updated_at) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {userId, email, TCrypto::hashPassword(password), metadataText, now, now});
  }
  if (!m_settings.confirmEmail) {
    m_db.query(QStringLiteral("UPDATE auth_users SET email_confirmed_at = ? WHERE id = ?"), {now, userId});
    return TReply::json(newSession(userId));
  }
  m_db.query(QStringLiteral("DELETE FROM auth_link_tokens WHERE user_id = ? AND kind = 'signup'"), {userId});
  const QString token = issueLinkToken(userId, QStringLiteral("signup"), {}, m_settings.linkTokenSeconds);
  const QString language = metadata.value(QStringLiteral("language")).toString().startsWith(QLatin1String("de"))
                               ? QStringLiteral("de")
                               : QStringLiteral("en");
  const QString url = link(QStringLiteral("verify-signup"), token);
  m_outbox.write({QStringLiteral("signup"), email,
                  mailText(language, "Confirm your sign-up", "Bestätige deine Registrierung"),
                  mailText(language, "Follow this link to confirm your e-mail address:\n",
                           "Folge diesem Link, um deine E-Mail-Adresse zu bestätigen:\n") + url,
                  url, language, {}, {}, {}});
  QJsonObject user = userJson(userId);
  user.insert(QStringLiteral("confirmation_sent_at"), now);
  return TReply::json(user);
}

TReply TBackend::passwordGrant(const QJsonObject& body) {
  const QString email = body.value(QStringLiteral("email")).toString().trimmed();
  const QString password = body.value(QStringLiteral("password")).toString();
  const auto rows = m_db.query(QStringLiteral("SELECT id, password_hash, email_confirmed_at FROM auth_users WHERE email = ?"), {email});
  if (rows.isEmpty() || !TCrypto::verifyPassword(password, rows.first().value(QStringLiteral("password_hash")).toString())) {
    return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
  }
  if (rows.first().value(QStringLiteral("email_confirmed_at")).isNull()) {
    return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
  }
  return TReply::json(newSession(rows.first().value(QStringLiteral("id")).toString()));
}

TReply TBackend::refreshGrant(const QJsonObject& body) {
  const QString token = body.value(QStringLiteral("refresh_token")).toString();
  const QString hash = TCrypto::tokenHash(token);
  return m_db.transaction([&]() -> TReply {
    const auto rows = m_db.query(QStringLiteral("SELECT t.session_id, t.revoked, s.user_id FROM auth_refresh_tokens t "
                                                "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?"),
                                 {hash});
    if (token.isEmpty() || rows.isEmpty()) {
      return authError(400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    const QString sessionId = rows.first().value(QStringLiteral("session_id")).toString();
    if (rows.first().value(QStringLiteral("revoked")).toInt() != 0) {
      // A used refresh token shows up again: somebody holds a copy, so the whole session ends.
      m_db.query(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {sessionId});
      return authError(400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    const QString userId = rows.first().value(QStringLiteral("user_id")).toString();
    const QString next = TCrypto::randomToken(24);
    m_db.query(QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE token_hash = ?"), {hash});
    m_db.query(QStringLiteral("INSERT INTO auth_refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)"),
               {TCrypto::tokenHash(next), sessionId, nowIso()});
    return TReply::json(sessionJson(userId, sessionId, next));
  });
}

TReply TBackend::verifyOtp(const QJsonObject& body) {
  const QString type = body.value(QStringLiteral("type")).toString();
  if (type != QLatin1String("magiclink") && type != QLatin1String("email")) {
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported verification type"));
  }
  const auto consumed = consumeLinkToken(body.value(QStringLiteral("token_hash")).toString(), QStringLiteral("magiclink"));
  if (!consumed) return authError(403, QStringLiteral("otp_expired"), QStringLiteral("Email link is invalid or has expired"));
  return TReply::json(newSession(consumed->first));
}

TReply TBackend::logout(const TRequest& request) {
  QString reason;
  const auto caller = callerOf(request.header("apikey"), request.header("authorization"), &reason);
  if (!caller || !caller->isUser()) {
    return authError(401, caller ? QStringLiteral("no_authorization") : QStringLiteral("bad_jwt"),
                     caller ? QStringLiteral("This endpoint requires a valid Bearer token") : reason);
  }
  const QString scope = request.queryValue(QStringLiteral("scope"));
  if (scope == QLatin1String("others")) {
    m_db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?"), {caller->userId, caller->sessionId});
  } else if (scope == QLatin1String("local")) {
    m_db.query(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {caller->sessionId});
  } else {
    m_db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ?"), {caller->userId});
  }
  return TReply::empty(204);
}

TReply TBackend::currentUser(const TRequest& request) {
  QString reason;
  const auto caller = callerOf(request.header("apikey"), request.header("authorization"), &reason);
  if (!caller || !caller->isUser()) {
    return authError(401, caller ? QStringLiteral("no_authorization") : QStringLiteral("bad_jwt"),
                     caller ? QStringLiteral("This endpoint requires a valid Bearer token") : reason);
  }
  return TReply::json(userJson(caller->userId));
}

void TBackend::deleteUser(const QString& userId) {
  QSet<QString> changed;
  m_db.transaction([&] {
    for (const auto& table : tableRegistry()) {
      if (table.access == TTableAccess::parentOwner) {
        const TTableDef* parent = findTable(table.parentTable);
        m_db.query(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" IN (SELECT id FROM \"%3\" WHERE \"%4\" = ?)")
                       .arg(table.name, table.parentKey, parent->name, parent->ownerColumn),
                   {userId});
        if (m_db.changes() > 0) changed.insert(table.name);
      }
    }
    for (const auto& table : tableRegistry()) {
      if (!table.ownerColumn.isEmpty()) {
        m_db.query(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(table.name, table.ownerColumn), {userId});
        if (m_db.changes() > 0) changed.insert(table.name);
      }
    }
    m_db.query(QStringLiteral("DELETE FROM function_replies WHERE scope LIKE ?"), {QStringLiteral("%|") + userId});
    m_db.query(QStringLiteral("DELETE FROM auth_users WHERE id = ?"), {userId});
  });
  for (const auto& table : changed) emit tableChanged(table, {userId});
}
