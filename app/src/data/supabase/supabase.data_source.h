// The application's client of the backend: authentication and session, rows of the backend's tables, and
// the server functions through one calling convention (time-out, three attempts on transient failures,
// English error texts). The account's requests, the assistant and the feedback are TBackendFunctions.
#pragma once

#include "data/database/account.data_source.h"
#include "data/database/sql.data_source.h"
#include "data/supabase/supabase.auth.h"
#include "data/supabase/supabase.client.h"

#include <QMap>
#include <QUrl>
#include <memory>

class TAppSettingsRepository;
class TConnection;

// What sign-in, sign-up and sign-out need of the user's keyring.
class TUserKeyring {
 public:
  virtual ~TUserKeyring() = default;
  virtual QFuture<void> fetchAndCacheKey() = 0;
  virtual void clear() = 0;
};

class TSupabaseDataSource : public QObject, public TSessionDataSource {
  Q_OBJECT
 public:
  TSupabaseDataSource(std::shared_ptr<TAppSettingsRepository> settings, std::shared_ptr<TConnection> connection);
  ~TSupabaseDataSource() override;

  // Set once right after construction: the keyring is built with this client.
  void setUserEncryptionKeyRepository(std::shared_ptr<TUserKeyring> keyring) { m_keyring = std::move(keyring); }

  // Connects to the backend (the build-time address and public key unless given) and restores a stored session.
  QFuture<void> initialize(const QUrl& url = {}, const QString& anonKey = {}, std::shared_ptr<TSessionStore> sessionStore = {});
  // Whether initialize has made the client; before that client() must not be called.
  bool isInitialized() const { return m_client != nullptr; }
  TSupabaseClient& client() { return *m_client; }
  TSupabaseAuth& auth() { return m_client->auth(); }

  // Session and account
  bool isSignedIn() const override;
  QString getUserId() const override;
  std::unique_ptr<TUserWatch> userStream() override;
  QFuture<TUser> signIn(const QString& email, const QString& password) override;
  QFuture<TUser> signUp(const QString& email, const QString& password, bool newsletterConsent) override;
  QFuture<void> completeSignup(const QString& token) override;
  QFuture<void> signOut() override;
  QFuture<void> refreshSession() override;

  // Rows of the backend's tables
  QFuture<QList<TRow>> getRows(const QString& table, const QString& order = QStringLiteral("created_at"), bool ascending = true);
  QFuture<TRow> getRow(const QString& table, const QString& id);
  QFuture<TRow> createRow(const QString& table, const TRow& row);
  // Filters on the condition's first pair only.
  QFuture<std::optional<TRow>> updateRow(const TRow& values, const QString& table, const TCondition& condition);
  QFuture<void> deleteRow(const QString& table, const QString& id);
  QFuture<void> deleteAllRows(const QString& table);
  // The table's rows now and after every change; a condition is refused ("where is not implemented").
  std::unique_ptr<TRowsWatch> watchTable(const QString& table, const TWatchOptions& options = {});
  QFuture<void> upsertRow(const TRow& row, const QString& table, const TCondition& condition);
  QFuture<QList<TRow>> execute(const QString& sql, const QVariantList& parameters = {});

  // Server functions
  static constexpr int defaultTimeoutMs = 60000;
  QFuture<TFunctionResponse> callEdgeFunction(const QString& label, const QString& functionName,
                                              const std::optional<QJsonObject>& body = std::nullopt,
                                              const QMap<QString, QString>& headers = {}, int timeoutMs = defaultTimeoutMs);
  static bool isTransientEdgeFunctionError(const std::exception_ptr& error);
  QFuture<QJsonValue> invokeFunction(const QString& functionName, const std::optional<QJsonObject>& body = std::nullopt);
  QFuture<QJsonObject> createChartShare(const QJsonObject& body);
  // The app link ("meridova://share?…") of the chart behind a web share link's id.
  QFuture<QString> openChartShare(const QString& shareId);
  QFuture<QJsonObject> getDataFromUrl(const QString& baseUrl, const QMap<QString, QString>& headers,
                                      const std::optional<QString>& method = std::nullopt,
                                      const std::optional<QJsonObject>& params = std::nullopt,
                                      const std::optional<QJsonObject>& requestBody = std::nullopt);

  // The language code sent with sign-up and the function calls.
  QString languageCode() const;
  // The first retry waits this long, the second twice as long (2 s by default; tests shorten it).
  void setRetryBaseDelayMs(int milliseconds) { m_retryBaseDelayMs = milliseconds; }
  // The session's bearer header; none without a session.
  QMap<QString, QString> sessionAuthorization() const;
  // A server function whose answer carries nothing but success.
  QFuture<void> callForNothing(const QString& label, const QString& name, QJsonObject body, bool authorized);

 private:
  QFuture<void> prefetchKeyring(const QString& warning);

  std::shared_ptr<TAppSettingsRepository> m_settings;
  std::shared_ptr<TConnection> m_connection;
  std::shared_ptr<TUserKeyring> m_keyring;
  std::unique_ptr<TSupabaseClient> m_client;
  int m_retryBaseDelayMs = 2000;
};

// The application's user for a session's user: the e-mail serves as name; no session gives the empty user.
TUser toUser(const std::optional<TSession>& session);
