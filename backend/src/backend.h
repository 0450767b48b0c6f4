// The stand-in backend: authentication under /auth/v1, tables under /rest/v1, server functions under
// /functions/v1 and public storage under /storage/v1/object/public, over one SQLite database.
#pragma once

#include "database.h"
#include "gazetteer.h"
#include "http.h"
#include "outbox.h"
#include "server_settings.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct TTableDef;

// Who calls: a signed-in user (access token) or an anonymous client (the public key only).
struct TCaller {
  QString userId;
  QString email;
  QString sessionId;
  bool isUser() const { return !userId.isEmpty(); }
};

// A server function: body in, JSON answer out. Functions that need a user say so; the dispatcher checks.
struct TFunctionCall {
  const TRequest& request;
  TCaller caller;
  QJsonObject body;
  QString language;  // "de" or "en", from the body
};

struct TFunctionDef {
  bool requiresUser = false;
  std::function<TReply(TFunctionCall&)> run;
};

class TBackend : public QObject {
  Q_OBJECT
 public:
  TBackend(const QString& dataDir, TServerSettings settings, const QString& gazetteerPath, QObject* parent = nullptr);

  TReply handle(const TRequest& request);

  const TServerSettings& settings() const { return m_settings; }
  TDatabase& db() { return m_db; }
  TOutbox& outbox() { return m_outbox; }

  // The caller of a request with a valid public key; none (and the reason) when the key or token is invalid.
  std::optional<TCaller> callerOf(const QByteArray& apiKey, const QByteArray& authorization, QString* reason = nullptr);
  bool isStaff(const QString& userId);
  // Gives a user a role ("admin", "tester", "owner"); false when no account has that e-mail.
  bool grantRole(const QString& email, const QString& role);

 signals:
  // A row of the table was written or deleted; owners lists the user ids whose rows changed (empty: shared rows).
  void tableChanged(const QString& table, const QSet<QString>& owners);

 private:
  void createSchema();
  TReply route(const TRequest& request);

  // /auth/v1
  TReply handleAuth(const TRequest& request, const QString& endpoint);
  TReply signUp(const QJsonObject& body);
  TReply passwordGrant(const QJsonObject& body);
  TReply refreshGrant(const QJsonObject& body);
  TReply verifyOtp(const QJsonObject& body);
  TReply logout(const TRequest& request);
  TReply currentUser(const TRequest& request);

 public:
  // Shared by the authentication endpoints and the account functions.
  QJsonObject userJson(const QString& userId);
  QJsonObject newSession(const QString& userId);
  QJsonObject sessionJson(const QString& userId, const QString& sessionId, const QString& refreshToken);
  QString issueLinkToken(const QString& userId, const QString& kind, const QString& payload, qint64 seconds);
  // Consumes a link token of the kind; returns user id and payload, or none when unknown, used or expired.
  std::optional<std::pair<QString, QString>> consumeLinkToken(const QString& token, const QString& kind);
  QString link(const QString& route, const QString& token) const;
  void deleteUser(const QString& userId);
  static bool isValidEmail(const QString& email);

 private:
  // /rest/v1
  TReply handleRest(const TRequest& request, const QString& tableName);

  // /functions/v1
  void registerFunctions();
  TReply handleFunction(const TRequest& request, const QString& name);
  std::map<QString, TFunctionDef> m_functions;

  // /storage/v1/object/public
  TReply handleStorage(const TRequest& request, const QString& objectPath);

  QString m_dataDir;
  TServerSettings m_settings;
  TDatabase m_db;
  TOutbox m_outbox;
  TGazetteer m_gazetteer;
  friend void registerAccountFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
  friend void registerServiceFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);

 public:
  const TGazetteer& gazetteer() const { return m_gazetteer; }
};

// Error answers in the form each interface uses.
TReply authError(int status, const QString& code, const QString& message);
TReply restError(int status, const QString& code, const QString& message, const QString& details = {});
TReply functionError(int status, const QString& message);
QString nowIso();
// A stored row as the REST interface answers it (booleans, numbers and JSON columns decoded).
QJsonObject restRowJson(const TTableDef& table, const QVariantMap& row);
