// The account functions behind the e-mail links: sign-up confirmation, password reset, e-mail change
// and account deletion. Every link goes to the outbox.
#include "backend.h"
#include "crypto.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

QString text(const QString& language, const char* en, const char* de) {
  return language == QLatin1String("de") ? QString::fromUtf8(de) : QString::fromUtf8(en);
}

TReply success(QJsonObject extra = {}) {
  extra.insert(QStringLiteral("success"), true);
  return TReply::json(extra);
}

QString stringField(const TFunctionCall& call, const char* name) { return call.body.value(QLatin1String(name)).toString(); }

void sendLinkMail(TBackend& backend, const TFunctionCall& call, const QString& kind, const QString& to, const QString& route,
                  const QString& token, const QString& subject, const QString& intro) {
  const QString url = backend.link(route, token);
  backend.outbox().write({kind, to, subject, intro + url, url, call.language, {}, {}, {}});
}

// Every mail to an address counts against its allowance, whoever names the address.
TReply tooManyMails() { return functionError(429, QStringLiteral("Too many emails sent. Please wait before trying again.")); }

QString emailOf(TBackend& backend, const QString& userId) {
  return backend.db().scalar(QStringLiteral("SELECT email FROM auth_users WHERE id = ?"), {userId}).toString();
}

constexpr qint64 signInTokenSeconds = 600;

// A link of the kind for the caller, mailed to the caller's address: the address's allowance is counted and the link
// issued in the call's last step, which keeps its answer; the mail goes once that is committed.
TReply mailCallersLink(TBackend& backend, const TFunctionCall& call, const QString& kind, const QString& route, qint64 seconds,
                       const QString& subject, const QString& intro) {
  QString token;
  const TReply answer = backend.lastStep(backend.db(), call.run, [&] {
    token.clear();  // a transaction run again starts afresh
    if (!backend.takeMailAllowance(call.caller.email)) return tooManyMails();
    token = backend.issueLinkToken(call.caller.userId, kind, {}, seconds);
    return success();
  });
  if (!token.isEmpty()) sendLinkMail(backend, call, kind, call.caller.email, route, token, subject, intro);
  return answer;
}

}  // namespace

void registerAccountFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions) {
  TBackend* b = &backend;
  const qint64 linkSeconds = backend.settings().linkTokenSeconds;

  functions[QStringLiteral("account-complete-signup")] = {false, [b](TFunctionCall& call) {
    // Only the device that made the sign-up holds its code verifier. A link followed elsewhere (its owner
    // following a stranger's sign-up of the address) stays unused and activates nothing.
    const QString token = stringField(call, "token");
    const QVariant kept = b->db().scalar(QStringLiteral("SELECT payload FROM auth_link_tokens WHERE token_hash = ? AND kind = 'signup'"),
                                         {TCrypto::tokenHash(token)});
    if (kept.isValid()) {
      const QString challenge = QJsonDocument::fromJson(kept.toString().toUtf8()).object().value(QStringLiteral("code_challenge")).toString();
      const QByteArray verified = QCryptographicHash::hash(stringField(call, "code_verifier").toUtf8(), QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
      if (challenge.isEmpty() || stringField(call, "code_verifier").isEmpty() || verified != challenge.toLatin1()) {
        return functionError(400, QStringLiteral("Invalid code verification. Please try signing in again."));
      }
    }
    const auto consumed = b->consumeLinkToken(token, QStringLiteral("signup"));
    if (!consumed) return functionError(400, QStringLiteral("Invalid or expired signup verification token."));
    call.reachedService();  // the link is used up
    // The link activates the password of the sign-up that sent it; the other pending sign-ups and any
    // session of the account end.
    const QJsonObject pending = QJsonDocument::fromJson(consumed->second.toUtf8()).object();
    const QString hash = pending.value(QStringLiteral("password_hash")).toString();
    const TReply answer = b->lastStep(b->db(), call.run, [&] {
      if (!hash.isEmpty()) {
        b->db().query(QStringLiteral("UPDATE auth_users SET password_hash = ?, user_metadata = ? WHERE id = ?"),
                      {hash, QString::fromUtf8(QJsonDocument(pending.value(QStringLiteral("user_metadata")).toObject())
                                                   .toJson(QJsonDocument::Compact)),
                       consumed->first});
      }
      b->db().query(QStringLiteral("UPDATE auth_users SET email_confirmed_at = COALESCE(email_confirmed_at, ?), updated_at = ? "
                                   "WHERE id = ?"),
                    {nowIso(), nowIso(), consumed->first});
      b->db().query(QStringLiteral("DELETE FROM auth_link_tokens WHERE user_id = ? AND kind = 'signup'"), {consumed->first});
      const QString kept = call.caller.userId == consumed->first ? call.caller.sessionId : QString();
      b->db().query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id IS DISTINCT FROM ?"), {consumed->first, kept});
      return success({{QStringLiteral("signInToken"), b->issueLinkToken(consumed->first, QStringLiteral("magiclink"), {}, signInTokenSeconds)}});
    });
    b->endSessions(consumed->first);
    return answer;
  }};

  functions[QStringLiteral("account-request-password-reset")] = {false, [b, linkSeconds](TFunctionCall& call) {
    const QString email = stringField(call, "email").trimmed();
    if (!TBackend::isValidEmail(email)) return functionError(400, QStringLiteral("A valid email address is required"));
    QString token, to;
    const TReply answer = b->lastStep(b->db(), call.run, [&] {
      token.clear();  // a transaction run again starts afresh
      // Counted whether or not the address has an account, so the refusal tells nothing about it either.
      if (!b->takeMailAllowance(email)) return tooManyMails();
      const QVariant userId = b->db().scalar(QStringLiteral("SELECT id FROM auth_users WHERE email_key = ?"), {TBackend::emailKey(email)});
      // The answer is the same whether or not the address has an account.
      if (userId.isValid()) {
        token = b->issueLinkToken(userId.toString(), QStringLiteral("recovery"), {}, linkSeconds);
        to = emailOf(*b, userId.toString());
      }
      return success();
    });
    if (!token.isEmpty()) {
      sendLinkMail(*b, call, QStringLiteral("recovery"), to, QStringLiteral("password-reset"), token,
                   text(call.language, "Reset your password", "Setze dein Passwort zurück"),
                   text(call.language, "Follow this link to choose a new password:\n",
                        "Folge diesem Link, um ein neues Passwort zu wählen:\n"));
    }
    return answer;
  }};

  functions[QStringLiteral("account-complete-password-reset")] = {false, {}, [b](TFunctionCall& call, TReplyDone done) {
    const QString password = stringField(call, "newPassword");
    if (password.size() < 6) return done(functionError(400, QStringLiteral("Password should be at least 6 characters.")));
    if (password.size() > TBackend::maxTextChars) return done(functionError(400, QStringLiteral("Password is too long.")));
    // The link is used beside the event loop; then the password is hashed, then stored there too.
    const QString share = TBackend::shareOf(call.caller, call.request);
    const auto consumed = std::make_shared<std::optional<std::pair<QString, QString>>>();
    b->answerBeside(share, QStringLiteral("account-complete-password-reset"), [b, call, share, consumed, password, done](TReply refused) {
      if (!*consumed) return done(refused);
      call.reachedService();  // the link is used up
      const QString userId = (*consumed)->first;
      // The session of the one following the link (signed in as that user) goes on; every other one ends.
      const QString keptSession = call.caller.userId == userId ? call.caller.sessionId : QString();
      b->hashPassword(password, [b, run = call.run, share, userId, keptSession, done](const QString& hash) {
        b->answerBeside(share, QStringLiteral("account-complete-password-reset"), done, [b, run, userId, keptSession, hash] {
          const TReply answer = b->lastStep(b->db(), run, [&] {
            // Following the mailed link also proves the address.
            b->db().query(QStringLiteral("UPDATE auth_users SET password_hash = ?, email_confirmed_at = COALESCE(email_confirmed_at, ?), "
                                         "updated_at = ? WHERE id = ?"),
                          {hash, nowIso(), nowIso(), userId});
            // Whoever held a session with the old password holds none now.
            b->db().query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id IS DISTINCT FROM ?"), {userId, keptSession});
            return success();
          });
          b->endSessions(userId);
          return answer;
        }, TBackend::functionsUnderWay(), true);
      }, done);
    }, [b, token = stringField(call, "token"), consumed] {
      *consumed = b->consumeLinkToken(token, QStringLiteral("recovery"));
      return *consumed ? TReply{} : functionError(400, QStringLiteral("Invalid or expired password reset link."));
    }, TBackend::functionsUnderWay(), true);
  }};

  functions[QStringLiteral("account-request-email-change")] = {true, [b, linkSeconds](TFunctionCall& call) {
    return mailCallersLink(*b, call, QStringLiteral("email_change_request"), QStringLiteral("email-change"), linkSeconds,
                           text(call.language, "Change your e-mail address", "Ändere deine E-Mail-Adresse"),
                           text(call.language, "Follow this link to enter your new e-mail address:\n",
                                "Folge diesem Link, um deine neue E-Mail-Adresse einzugeben:\n"));
  }};

  functions[QStringLiteral("account-verify-email-change")] = {false, [b, linkSeconds](TFunctionCall& call) {
    const QString newEmail = stringField(call, "newEmail").trimmed();
    if (!TBackend::isValidEmail(newEmail)) return functionError(400, QStringLiteral("A valid email address is required"));
    if (b->db().scalar(QStringLiteral("SELECT 1 FROM auth_users WHERE email_key = ?"), {TBackend::emailKey(newEmail)}).isValid()) {
      return functionError(400, QStringLiteral("This email address is already in use."));
    }
    // The new address's allowance is spent only with a link that holds, so nobody without one uses it up, and
    // before the link is used, so a refusal leaves it for later.
    const QString link = stringField(call, "token");
    const QVariant expires = b->db().scalar(
        QStringLiteral("SELECT expires_at FROM auth_link_tokens WHERE token_hash = ? AND kind = 'email_change_request'"),
        {TCrypto::tokenHash(link)});
    const QString invalid = QStringLiteral("Invalid or expired email change link.");
    if (link.isEmpty() || !expires.isValid() || expires.toLongLong() < QDateTime::currentSecsSinceEpoch()) return functionError(400, invalid);
    if (!b->takeMailAllowance(newEmail)) return tooManyMails();
    const auto consumed = b->consumeLinkToken(link, QStringLiteral("email_change_request"));
    if (!consumed) return functionError(400, invalid);
    call.reachedService();  // the link is used up
    QString token;
    const TReply answer = b->lastStep(b->db(), call.run, [&] {
      token = b->issueLinkToken(consumed->first, QStringLiteral("email_change"), newEmail, linkSeconds);
      return success();
    });
    sendLinkMail(*b, call, QStringLiteral("email_change"), newEmail, QStringLiteral("complete-email-change"), token,
                 text(call.language, "Confirm your new e-mail address", "Bestätige deine neue E-Mail-Adresse"),
                 text(call.language, "Follow this link to complete the change of your e-mail address:\n",
                      "Folge diesem Link, um die Änderung deiner E-Mail-Adresse abzuschließen:\n"));
    return answer;
  }};

  functions[QStringLiteral("account-complete-email-change")] = {false, [b](TFunctionCall& call) {
    const auto consumed = b->consumeLinkToken(stringField(call, "token"), QStringLiteral("email_change"));
    if (!consumed) return functionError(400, QStringLiteral("Invalid or expired email change token."));
    call.reachedService();  // the link is used up
    const QString& newEmail = consumed->second;
    return b->lastStep(b->db(), call.run, [&] {
      if (b->db().scalar(QStringLiteral("SELECT 1 FROM auth_users WHERE email_key = ? AND id <> ?"),
                         {TBackend::emailKey(newEmail), consumed->first}).isValid()) {
        return functionError(400, QStringLiteral("This email address is already in use."));
      }
      b->db().query(QStringLiteral("UPDATE auth_users SET email = ?, email_key = ?, email_confirmed_at = ?, updated_at = ? WHERE id = ?"),
                    {newEmail, TBackend::emailKey(newEmail), nowIso(), nowIso(), consumed->first});
      return success();
    });
  }};

  functions[QStringLiteral("account-request-account-deletion")] = {true, [b, linkSeconds](TFunctionCall& call) {
    return mailCallersLink(*b, call, QStringLiteral("deletion"), QStringLiteral("verify-delete-account"), linkSeconds,
                           text(call.language, "Confirm the deletion of your account", "Bestätige die Löschung deines Kontos"),
                           text(call.language, "Follow this link to delete your account and all its data:\n",
                                "Folge diesem Link, um dein Konto und alle seine Daten zu löschen:\n"));
  }};

  functions[QStringLiteral("account-complete-account-deletion")] = {false, {}, [b](TFunctionCall& call, TReplyDone done) {
    const auto consumed = std::make_shared<std::optional<std::pair<QString, QString>>>();
    b->answerBeside(TBackend::shareOf(call.caller, call.request), QStringLiteral("account-complete-account-deletion"),
                    [b, call, consumed, done](TReply refused) {
      if (!*consumed) return done(refused);
      call.reachedService();  // the link is used up
      b->deleteUserLater((*consumed)->first, call.run, success(), done);
    }, [b, token = stringField(call, "token"), consumed] {
      *consumed = b->consumeLinkToken(token, QStringLiteral("deletion"));
      return *consumed ? TReply{} : functionError(400, QStringLiteral("Invalid or expired account deletion token."));
    }, TBackend::functionsUnderWay(), true);
  }};

  for (auto& [name, function] : functions) {
    if (name.startsWith(QLatin1String("account-"))) function.serviceRights = true;
  }
}
