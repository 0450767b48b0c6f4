// /auth/v1: sign-up, password and refresh grants, one-time token verification, sign-out, the current user.
#include "backend.h"
#include "crypto.h"
#include "table_registry.h"

#include <QDateTime>
#include <QTimer>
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

TReply limitedReply(qint64 wait, const QString& code, const QString& message) {
  return authError(429, code, message).retryAfter(wait);
}

// An account's (or a client's) requests wait beside the event loop in its share of the database threads, as its
// table requests do; past its bound of them under way, it is refused at once.
TReply tooManyUnderWay() {
  return authError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Too many requests under way; try again shortly")).retryAfter(1);
}

}  // namespace

void TBackend::handleAuth(const TRequest& request, const QString& endpoint, const TReplyDone& done) {
  QString reason;
  if (!tokenCallerOf(request.header("apikey"), {}, &reason)) return done(authError(401, QStringLiteral("no_authorization"), reason));
  const bool post = request.method == QLatin1String("POST");
  if (endpoint == QLatin1String("logout") && post) return logout(request, done);
  if (endpoint == QLatin1String("user") && request.method == QLatin1String("GET")) {
    const auto token = tokenCallerOf(request.header("apikey"), request.header("authorization"));
    return answerBeside(token ? shareOf(*token, request) : QStringLiteral("client ") + request.peer, QStringLiteral("GET /auth/v1/user"), done,
                        [this, request] { return currentUser(request); }, tooManyUnderWay(), false);
  }
  if (!post) return done(authError(405, QStringLiteral("validation_failed"), QStringLiteral("Method not allowed")));
  const auto body = jsonBody(request);
  if (!body) return done(authError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON")));
  if (endpoint == QLatin1String("signup")) return signUp(*body, request.peer, done);
  if (endpoint == QLatin1String("verify")) {
    return answerBeside(QStringLiteral("client ") + request.peer, QStringLiteral("POST /auth/v1/verify"), done,
                        [this, body = *body] { return verifyOtp(body); }, tooManyUnderWay(), true);
  }
  if (endpoint == QLatin1String("token")) {
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password")) return passwordGrant(*body, request.peer, done);
    if (grant == QLatin1String("refresh_token")) return refreshGrant(*body, request.peer, done);
    return done(authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported grant_type")));
  }
  done(authError(404, QStringLiteral("not_found"), QStringLiteral("Not found")));
}

QJsonObject TBackend::userJson(const QString& userId) {
  const auto rows = db().query(QStringLiteral("SELECT * FROM auth_users WHERE id = ?"), {userId});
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
  TDatabase& db = this->db();
  db.transaction([&] {
    db.query(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"), {sessionId, userId, now});
    db.query(QStringLiteral("INSERT INTO auth_refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)"),
             {TCrypto::tokenHash(refreshToken), sessionId, now});
    db.query(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"), {now, userId});
  });
  return sessionJson(userId, sessionId, refreshToken);
}

QString TBackend::issueLinkToken(const QString& userId, const QString& kind, const QString& payload, qint64 seconds) {
  const QString token = TCrypto::randomToken(32);
  TDatabase& db = this->db();
  db.transaction([&] {
    db.query(QStringLiteral("DELETE FROM auth_link_tokens WHERE expires_at < ?"), {QDateTime::currentSecsSinceEpoch()});
    db.query(QStringLiteral("INSERT INTO auth_link_tokens (token_hash, user_id, kind, payload, expires_at) VALUES (?, ?, ?, ?, ?)"),
             {TCrypto::tokenHash(token), userId, kind, payload, QDateTime::currentSecsSinceEpoch() + seconds});
  });
  return token;
}

std::optional<std::pair<QString, QString>> TBackend::consumeLinkToken(const QString& token, const QString& kind) {
  if (token.isEmpty()) return std::nullopt;
  TDatabase& db = this->db();
  return db.transaction([&]() -> std::optional<std::pair<QString, QString>> {
    const QString hash = TCrypto::tokenHash(token);
    const auto rows = db.query(
        QStringLiteral("SELECT user_id, payload, expires_at FROM auth_link_tokens WHERE token_hash = ? AND kind = ?"), {hash, kind});
    if (rows.isEmpty()) return std::nullopt;
    db.query(QStringLiteral("DELETE FROM auth_link_tokens WHERE token_hash = ?"), {hash});
    if (rows.first().value(QStringLiteral("expires_at")).toLongLong() < QDateTime::currentSecsSinceEpoch()) return std::nullopt;
    return std::make_pair(rows.first().value(QStringLiteral("user_id")).toString(),
                          rows.first().value(QStringLiteral("payload")).toString());
  });
}


void TBackend::signUp(const QJsonObject& body, const QString& client, const TReplyDone& done) {
  const QString email = body.value(QStringLiteral("email")).toString().trimmed();
  const QString password = body.value(QStringLiteral("password")).toString();
  if (!isValidEmail(email)) {
    return done(authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format")));
  }
  if (password.size() < 6) {
    return done(authError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters.")));
  }
  if (password.size() > maxTextChars) {
    return done(authError(422, QStringLiteral("weak_password"), QStringLiteral("Password is too long.")));
  }
  const QJsonObject metadata = body.value(QStringLiteral("data")).toObject();
  if (QJsonDocument(metadata).toJson(QJsonDocument::Compact).size() > maxTextChars) {
    return done(authError(400, QStringLiteral("validation_failed"), QStringLiteral("User metadata is too large")));
  }
  // The device that makes a sign-up keeps a code verifier and sends its hash: only that device completes it,
  // so a sign-up by somebody else never opens the account to them, whichever mail its owner follows.
  const QString challenge = body.value(QStringLiteral("code_challenge")).toString();
  if (m_settings.confirmEmail && (challenge.size() < 43 || challenge.size() > 128)) {
    return done(authError(400, QStringLiteral("validation_failed"), QStringLiteral("A code challenge is required")));
  }
  // Its counts beside the event loop under the client's share; then the hashing; then its rows, beside again.
  const QString share = QStringLiteral("client ") + client;
  auto counted = std::make_shared<bool>(false);
  answerBeside(share, QStringLiteral("POST /auth/v1/signup"), [this, counted, share, email, password, metadata, challenge, client, done](TReply refused) {
    if (!*counted) return done(refused);
    // Every sign-up costs one hashing, whether or not the address has an account.
    hashPassword(password, [this, share, email, metadata, challenge, done](const QString& hash) {
      answerBeside(share, QStringLiteral("POST /auth/v1/signup"), done,
                   [this, email, hash, metadata, challenge] { return finishSignUp(email, hash, metadata, challenge); }, tooManyUnderWay(), true);
    }, done, client);
  }, [this, counted, client, email] {
    if (const qint64 wait = takeLimit(m_signUpLimit, client)) {
      return limitedReply(wait, QStringLiteral("over_request_rate_limit"), QStringLiteral("Too many sign-ups; try again later"));
    }
    // Every sign-up with confirmation writes one mail, to a new address or to an account's owner alike.
    if (m_settings.confirmEmail && !takeMailAllowance(email)) {
      return limitedReply(TRequestLimits::mailsPerAddress.milliseconds / 1000, QStringLiteral("over_email_send_rate_limit"),
                          QStringLiteral("Too many emails sent. Please wait before trying again."));
    }
    *counted = true;
    return TReply{};
  }, tooManyUnderWay(), true);
}

TReply TBackend::finishSignUp(const QString& email, const QString& passwordHash, const QJsonObject& metadata, const QString& challenge) {
  const QString metadataText = QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
  const QString language = metadata.value(QStringLiteral("language")).toString().startsWith(QLatin1String("de"))
                               ? QStringLiteral("de")
                               : QStringLiteral("en");
  TDatabase& db = this->db();
  // The mail goes once the sign-up is stored.
  std::optional<TMail> mail;
  TReply reply = db.transaction([&]() -> TReply {
    mail.reset();  // a transaction run again starts afresh
    const auto existing =
        db.query(QStringLiteral("SELECT id, email, email_confirmed_at FROM auth_users WHERE email_key = ?"), {emailKey(email)});
    const bool confirmed = !existing.isEmpty() && !existing.first().value(QStringLiteral("email_confirmed_at")).isNull();
    const QString now = nowIso();
    if (!m_settings.confirmEmail) return signUpAtOnce(email, passwordHash, metadataText, existing);
    if (confirmed) {
      // The owner hears of the attempt; the caller gets the answer of any pending sign-up.
      const QString owner = existing.first().value(QStringLiteral("email")).toString();
      mail = TMail{QStringLiteral("account_exists"), owner,
                   mailText(language, "Sign-up with your e-mail address", "Registrierung mit deiner E-Mail-Adresse"),
                   mailText(language,
                            "Somebody tried to sign up with your e-mail address, which already has an account. If it was you, "
                            "sign in or reset your password. Otherwise you can ignore this mail.",
                            "Jemand hat versucht, sich mit deiner E-Mail-Adresse zu registrieren, zu der es schon ein Konto gibt. "
                            "Warst du es, melde dich an oder setze dein Passwort zurück. Sonst kannst du diese E-Mail ignorieren."),
                   {}, language, {}, {}, {}};
      return TReply::json(pendingSignUpJson(email, metadata));
    }
    QString userId;
    if (existing.isEmpty()) {
      db.query(QStringLiteral("INSERT INTO auth_users (id, email, email_key, password_hash, user_metadata, created_at, updated_at) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
               {newId(), email, emailKey(email), passwordHash, metadataText, now, now});
      // Whichever process made the account (another may have at the same moment), this sign-up's link is for it.
      userId = signedUpAs(email);
      if (userId.isEmpty()) throw std::runtime_error("a new account was not found after its sign-up");
    } else {
      userId = existing.first().value(QStringLiteral("id")).toString();
    }
    // Each link carries the password of the sign-up that sent it and its code challenge; following one on the
    // device that made it activates that password and discards the other pending sign-ups.
    const QString payload = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("password_hash"), passwordHash},
                                                                        {QStringLiteral("user_metadata"), metadata},
                                                                        {QStringLiteral("code_challenge"), challenge}})
                                                  .toJson(QJsonDocument::Compact));
    const QString token = issueLinkToken(userId, QStringLiteral("signup"), payload, m_settings.linkTokenSeconds);
    const QString url = link(QStringLiteral("verify-signup"), token);
    mail = TMail{QStringLiteral("signup"), email,
                 mailText(language, "Confirm your sign-up", "Bestätige deine Registrierung"),
                 mailText(language, "Follow this link to confirm your e-mail address:\n",
                          "Folge diesem Link, um deine E-Mail-Adresse zu bestätigen:\n") + url,
                 url, language, {}, {}, {}};
    return TReply::json(pendingSignUpJson(email, metadata));
  });
  if (mail) m_outbox.write(*mail);
  return reply;
}

TReply TBackend::signUpAtOnce(const QString& email, const QString& passwordHash, const QString& metadataText,
                              const QList<QVariantMap>& existing) {
  // Without confirmation mails the answer is a session, so an existing account cannot be hidden.
  const TReply alreadyRegistered = authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
  if (!existing.isEmpty() && !existing.first().value(QStringLiteral("email_confirmed_at")).isNull()) return alreadyRegistered;
  const bool isNew = existing.isEmpty();
  const QString userId = isNew ? newId() : existing.first().value(QStringLiteral("id")).toString();
  const QString now = nowIso();
  db().query(QStringLiteral("INSERT INTO auth_users (id, email, email_key, password_hash, user_metadata, email_confirmed_at, created_at, "
                            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT %1")
                 .arg(isNew ? QStringLiteral("DO NOTHING")
                            : QStringLiteral("(id) DO UPDATE SET password_hash = excluded.password_hash, user_metadata = "
                                             "excluded.user_metadata, email_confirmed_at = excluded.email_confirmed_at, "
                                             "updated_at = excluded.updated_at")),
             {userId, email, emailKey(email), passwordHash, metadataText, now, now, now});
  // Another process made the address's account in the meantime: this sign-up came second.
  if (isNew && signedUpAs(email) != userId) return alreadyRegistered;
  return TReply::json(newSession(userId));
}

QString TBackend::signedUpAs(const QString& email) {
  return db().scalar(QStringLiteral("SELECT id FROM auth_users WHERE email_key = ?"), {emailKey(email)}).toString();
}

QJsonObject TBackend::pendingSignUpJson(const QString& email, const QJsonObject& metadata) const {
  // The same answer for a new address, a pending one and one with an account: the id is derived from
  // the address with the server's secret, so it stays the same for an address and names no account.
  const QByteArray digest = TCrypto::keyedHash(m_settings.jwtSecret, "pending-signup|" + emailKey(email).toUtf8());
  const QString id = QUuid::fromRfc4122(digest.left(16)).toString(QUuid::WithoutBraces);
  const QString now = nowIso();
  return {{QStringLiteral("id"), id},
          {QStringLiteral("aud"), QStringLiteral("authenticated")},
          {QStringLiteral("role"), QStringLiteral("authenticated")},
          {QStringLiteral("email"), email},
          {QStringLiteral("email_confirmed_at"), QJsonValue()},
          {QStringLiteral("confirmed_at"), QJsonValue()},
          {QStringLiteral("last_sign_in_at"), QJsonValue()},
          {QStringLiteral("app_metadata"),
           QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                       {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
          {QStringLiteral("user_metadata"), metadata},
          {QStringLiteral("identities"), QJsonArray{}},
          {QStringLiteral("created_at"), now},
          {QStringLiteral("updated_at"), now},
          {QStringLiteral("confirmation_sent_at"), now}};
}

void TBackend::passwordGrant(const QJsonObject& body, const QString& client, const TReplyDone& done) {
  const QString email = body.value(QStringLiteral("email")).toString().trimmed();
  const QString password = body.value(QStringLiteral("password")).toString();
  // Limits first: no work is spent on a text no account can have.
  if (email.size() > maxEmailChars || password.size() > maxTextChars) {
    return done(authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")));
  }
  const QString key = emailKey(email);
  // Every statement of a sign-in runs on a database thread: its counts of attempts, first under the client's
  // share (nothing else is known of the caller yet), meet the locks of other processes' counts and sign-ins.
  auto signIn = std::make_shared<TSignIn>();
  const QString clientShare = QStringLiteral("client ") + client;
  // A refusal for load (the password pool full, the account's share of the database threads full) is no failed
  // attempt.
  const TReplyDone answer = [this, signIn, clientShare, done](TReply reply) {
    if (reply.status == 503 || reply.status == 429) dropAttemptsLater(clientShare, *signIn);
    done(std::move(reply));
  };
  answerBeside(clientShare, QStringLiteral("POST /auth/v1/token"), [this, signIn, password, client, answer](TReply reply) {
    if (!signIn->counted) return answer(std::move(reply));
    const auto check = [this, signIn, password, answer, client] { checkSignIn(signIn, password, answer, client); };
    if (!signIn->slowed) return check();
    QTimer::singleShot(int(TRequestLimits::signInDelaySeconds * 1000), this, [check, answer] { answerFailures(answer, check); });
  }, [this, signIn, key, client] { return countSignIn(*signIn, key, client); }, tooManyUnderWay(), true);
}

TReply TBackend::countSignIn(TSignIn& signIn, const QString& key, const QString& client) {
  TDatabase& db = this->db();
  // Guesses are refused per account from one client (so a stranger's guesses never lock the owner out) and per
  // client; an account guessed at from everywhere only answers more slowly.
  const qint64 wait = m_requestLimits.take(db, {{&TRequestLimits::signInPerAccountAndClient, key + QLatin1Char('|') + client},
                                                {&TRequestLimits::signInPerClient, client}},
                                           &signIn.attempt);
  if (wait > 0) {
    return limitedReply(wait, QStringLiteral("over_request_rate_limit"), QStringLiteral("Too many sign-in attempts; try again later"));
  }
  signIn.slowed = m_requestLimits.take(db, {{&TRequestLimits::signInPerAccount, key}}, &signIn.accountAttempt) > 0;
  const auto rows = db.query(QStringLiteral("SELECT id, password_hash FROM auth_users WHERE email_key = ?"), {key});
  signIn.userId = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("id")).toString();
  signIn.hash = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("password_hash")).toString();
  signIn.counted = true;
  return {};
}

void TBackend::checkSignIn(const std::shared_ptr<TSignIn>& signIn, const QString& password, const TReplyDone& answer, const QString& client) {
  verifyPassword(password, signIn->hash, [this, signIn, answer](bool ok) {
    if (!ok) return answer(authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")));
    // The attempt's marks go and the session's rows are written under the account's share: they wait for its
    // locks (another sign-in, a change of its password) while the event loop goes on.
    answerBeside(signIn->userId, QStringLiteral("POST /auth/v1/token"), answer, [this, signIn] {
      dropAttempts(db(), *signIn);
      const QString userId = signIn->userId;
      const auto user = db().query(QStringLiteral("SELECT email_confirmed_at FROM auth_users WHERE id = ?"), {userId});
      if (user.isEmpty()) return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
      if (user.first().value(QStringLiteral("email_confirmed_at")).isNull()) return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
      return TReply::json(newSession(userId));
    }, tooManyUnderWay(), true);
  }, answer, client);
}

void TBackend::dropAttempts(TDatabase& db, const TSignIn& signIn) {
  if (signIn.attempt) m_requestLimits.drop(db, signIn.attempt);
  if (signIn.accountAttempt) m_requestLimits.drop(db, signIn.accountAttempt);
}

void TBackend::dropAttemptsLater(const QString& share, const TSignIn& signIn) {
  if (!signIn.attempt && !signIn.accountAttempt) return;
  runBeside(share, false, [this, signIn](TDatabase& db) { dropAttempts(db, signIn); }, [](std::exception_ptr failure) {
    // Left counted, the attempt ends with its window.
    if (failure) answerFailures([](const TReply&) {}, [&] { std::rethrow_exception(failure); }, QStringLiteral("dropping a sign-in's attempt"));
  });
}

void TBackend::refreshGrant(const QJsonObject& body, const QString& client, const TReplyDone& done) {
  const QString token = body.value(QStringLiteral("refresh_token")).toString();
  if (token.isEmpty()) {
    return done(authError(400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found")));
  }
  const QString hash = TCrypto::tokenHash(token);
  // On a database thread, as the client's work: the token's row may be locked by another refresh of it. A session
  // ended there is announced on the event loop.
  auto ended = std::make_shared<QString>();
  answerBeside(QStringLiteral("client ") + client, QStringLiteral("POST /auth/v1/token"), [this, ended, done](TReply reply) {
    if (reply.status == 400 && !ended->isEmpty()) emit sessionsEnded(*ended);
    done(std::move(reply));
  }, [this, hash, ended] {
    TDatabase& db = this->db();
    return db.transaction([&]() -> TReply {
      ended->clear();  // a transaction run again starts afresh
      // Grants of one token take turns at its row (one that waited reads it as the other left it), and its session
      // stays until the grant is done: none ends it meanwhile under a new token.
      const QString held = db.isPostgres() ? QStringLiteral(" FOR UPDATE OF t FOR KEY SHARE OF s") : QString();
      const auto rows = db.query(QStringLiteral("SELECT t.session_id, t.revoked, s.user_id FROM auth_refresh_tokens t "
                                                "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?%1").arg(held),
                                 {hash});
      if (rows.isEmpty()) {
        return authError(400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
      }
      const QString sessionId = rows.first().value(QStringLiteral("session_id")).toString();
      const QString userId = rows.first().value(QStringLiteral("user_id")).toString();
      // When the token was used (seconds since the epoch; older versions wrote 1), 0 while it is unused.
      const qint64 revoked = rows.first().value(QStringLiteral("revoked")).toLongLong();
      const qint64 now = QDateTime::currentSecsSinceEpoch();
      if (revoked != 0 && now - revoked >= m_settings.refreshTokenReuseSeconds) {
        // A used refresh token shows up again: somebody holds a copy, so the whole session ends.
        db.query(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {sessionId});
        *ended = userId;
        return authError(400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: Already Used"));
      }
      // Used again within the reuse window (two refreshes of one client crossed, or its answer was lost), it gets
      // another token of the session, as the hosted service does.
      if (revoked == 0) db.query(QStringLiteral("UPDATE auth_refresh_tokens SET revoked = ? WHERE token_hash = ?"), {now, hash});
      const QString next = TCrypto::randomToken(24);
      db.query(QStringLiteral("INSERT INTO auth_refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)"),
               {TCrypto::tokenHash(next), sessionId, nowIso()});
      return TReply::json(sessionJson(userId, sessionId, next));
    });
  }, tooManyUnderWay(), true);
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

void TBackend::logout(const TRequest& request, const TReplyDone& done) {
  QString reason;
  const auto token = tokenCallerOf(request.header("apikey"), request.header("authorization"), &reason);
  const auto refused = [&reason](bool known) {
    return authError(401, known ? QStringLiteral("no_authorization") : QStringLiteral("bad_jwt"),
                     known ? QStringLiteral("This endpoint requires a valid Bearer token") : reason);
  };
  if (!token || !token->isUser()) return done(refused(token.has_value()));
  // The session's look-up and its end, beside the event loop under the account's share.
  answerBeside(token->userId, QStringLiteral("POST /auth/v1/logout"), done, [this, request] {
    QString reason;
    const auto caller = callerOf(request.header("apikey"), request.header("authorization"), &reason);
    if (!caller) {
      return authError(401, QStringLiteral("bad_jwt"), reason);
    }
    const QString scope = request.queryValue(QStringLiteral("scope"));
    TDatabase& db = this->db();
    db.transaction([&] {
      if (scope == QLatin1String("others")) {
        db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?"), {caller->userId, caller->sessionId});
      } else if (scope == QLatin1String("local")) {
        db.query(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {caller->sessionId});
      } else {
        db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ?"), {caller->userId});
      }
    });
    endSessions(caller->userId);
    return TReply::empty(204);
  }, tooManyUnderWay(), true);
}

TReply TBackend::currentUser(const TRequest& request) {
  QString reason;
  const auto caller = callerOf(request.header("apikey"), request.header("authorization"), &reason);
  if (!caller) {
    // A token that is still good but names a deleted account says so: its devices then remove the account's data.
    const QByteArray authorization = request.header("authorization");
    const bool keyed = QString::fromLatin1(request.header("apikey")) == m_settings.anonKey;
    const auto claims = keyed && authorization.startsWith("Bearer ")
                            ? TCrypto::verifyJwt(QString::fromLatin1(authorization.mid(7)).trimmed(), m_settings.jwtSecret,
                                                 QDateTime::currentSecsSinceEpoch())
                            : std::nullopt;
    if (claims && !db().scalar(QStringLiteral("SELECT 1 FROM auth_users WHERE id = ?"), {claims->value(QStringLiteral("sub"))}).isValid())
      return authError(403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
  }
  if (!caller || !caller->isUser()) {
    return authError(401, caller ? QStringLiteral("no_authorization") : QStringLiteral("bad_jwt"),
                     caller ? QStringLiteral("This endpoint requires a valid Bearer token") : reason);
  }
  return TReply::json(userJson(caller->userId));
}

struct TBackend::TUserDeletion {
  QString userId;
  QList<std::pair<QString, QString>> slices;  // table and statement, children before their parents
  qsizetype next = 0;
  int slicesDone = 0;
  QSet<QString> changed;
  std::shared_ptr<TFunctionRun> call;
  TReply answer;
  TReplyDone done;
};

void TBackend::deleteUserLater(const QString& userId, const std::shared_ptr<TFunctionRun>& call, const TReply& answer, const TReplyDone& done) {
  auto deletion = std::make_shared<TUserDeletion>();
  deletion->userId = userId;
  deletion->call = call;
  deletion->answer = answer;
  deletion->done = done;
  const QString limit = QString::number(deleteSliceRows);
  for (const auto& table : tableRegistry()) {
    if (table.access != TTableAccess::parentOwner) continue;
    const TTableDef* parent = findTable(table.parentTable);
    deletion->slices.append(
        {table.name, QStringLiteral("DELETE FROM \"%1\" WHERE id IN (SELECT id FROM \"%1\" WHERE \"%2\" IN "
                                    "(SELECT id FROM \"%3\" WHERE \"%4\" = ?) LIMIT %5)")
                         .arg(table.name, table.parentKey, parent->name, parent->ownerColumn, limit)});
  }
  for (const auto& table : tableRegistry()) {
    if (table.ownerColumn.isEmpty()) continue;
    deletion->slices.append({table.name, QStringLiteral("DELETE FROM \"%1\" WHERE id IN (SELECT id FROM \"%1\" WHERE \"%2\" = ? LIMIT %3)")
                                             .arg(table.name, table.ownerColumn, limit)});
  }
  deleteUserSlices(deletion);
}

void TBackend::deleteUserSlices(const std::shared_ptr<TUserDeletion>& deletion) {
  if (deletion->slicesDone > 0 && m_deletionHeld && m_deletionHeld()) {
    QTimer::singleShot(20, this, [this, deletion] { deleteUserSlices(deletion); });
    return;
  }
  // On a database thread, the slices up to the next full one, or, none left, the rest with the account. The
  // deletion's fields are left alone meanwhile; what a turn did comes back in its own.
  struct Turn {
    qsizetype next = 0;
    int slicesDone = 0;
    QSet<QString> changed;
    bool finished = false;
    int connectionId = 0;
  };
  auto turn = std::make_shared<Turn>(Turn{deletion->next, deletion->slicesDone, deletion->changed});
  m_workers->run(deletion->userId, false, [this, deletion, turn](TDatabase& db) {
    turn->connectionId = db.connectionId();
    while (turn->next < deletion->slices.size()) {
      const auto& [table, statement] = deletion->slices[turn->next];
      const qint64 deleted = db.transaction([&] {
        db.query(statement, {deletion->userId});
        return qint64(db.changes());
      });
      ++turn->slicesDone;
      if (deleted > 0) turn->changed.insert(table);
      // More of this table: the next slice in a turn of its own.
      if (deleted >= deleteSliceRows) return;
      ++turn->next;
    }
    // The call's answer goes with the account.
    QSet<QString> changed;
    lastStep(db, deletion->call, [&] {
      changed = deleteUser(db, deletion->userId, turn->changed);
      return deletion->answer;
    });
    turn->changed = changed;
    turn->finished = true;
  }, [this, deletion, turn](std::exception_ptr failure) {
    m_db.countAsOwn(turn->connectionId);
    m_db.numberSoon();
    if (failure) return answerFailures(deletion->done, [&] { std::rethrow_exception(failure); });
    deletion->next = turn->next;
    deletion->slicesDone = turn->slicesDone;
    deletion->changed = turn->changed;
    if (!turn->finished) return deleteUserSlices(deletion);
    for (const auto& table : std::as_const(turn->changed)) announce(table, {deletion->userId});
    emit sessionsEnded(deletion->userId);
    deletion->done(deletion->answer);
  });
}

QSet<QString> TBackend::deleteUser(TDatabase& db, const QString& userId, const QSet<QString>& changedBefore) {
  QSet<QString> changed;
  db.transaction([&] {
    changed = changedBefore;  // a transaction run again starts afresh
    // Rows written since the slices went (few) go here with the account.
    for (const auto& table : tableRegistry()) {
      if (table.access == TTableAccess::parentOwner) {
        const TTableDef* parent = findTable(table.parentTable);
        db.query(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" IN (SELECT id FROM \"%3\" WHERE \"%4\" = ?)")
                       .arg(table.name, table.parentKey, parent->name, parent->ownerColumn),
                   {userId});
        if (db.changes() > 0) changed.insert(table.name);
      }
    }
    for (const auto& table : tableRegistry()) {
      if (!table.ownerColumn.isEmpty()) {
        db.query(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(table.name, table.ownerColumn), {userId});
        if (db.changes() > 0) changed.insert(table.name);
      }
    }
    db.query(QStringLiteral("DELETE FROM function_replies WHERE scope LIKE ?"), {QStringLiteral("%|") + userId});
    db.query(QStringLiteral("DELETE FROM auth_users WHERE id = ?"), {userId});
  });
  return changed;
}
