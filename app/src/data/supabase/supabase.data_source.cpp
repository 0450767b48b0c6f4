/*
 * Offers accounts, table rows, live watches and server functions on top of one TSupabaseClient.
 * initialize() creates that client and has to come first, because the other calls use it without a
 * check. Work runs as chains of futures tied to this object: a request, a conversion of its
 * answer, then a translation of failures into errors meant for the user. Row reads and writes go
 * through rest() or restAll(), while most server functions go through callEdgeFunction(), which
 * adds retries. The two watch classes turn backend notices and authentication events into signals.
 */
#include "data/supabase/supabase.data_source.h"

#include "core/config/backend_address.h"
#include "core/errors/failure.h"
#include "core/errors/network.exceptions.h"
#include "core/errors/supabase.exceptions.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/errors/supabase_auth_error.h"
#include "core/utils/async.h"
#include "data/connection/connection.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QTimer>
#include <QUuid>
#include <QWebSocket>

namespace {

TLogChannel& log() { return logger().data(); }

QString textOf(const std::exception_ptr& error) { return errorText(error); }

// A value that is not an object, such as the null of an empty answer, gives an empty row.
TRow toRow(const QJsonValue& value) { return value.toObject().toVariantMap(); }

// Sign-in and sign-up failures as the user sees them.
[[noreturn]] void rethrowAuthFailure(const std::exception_ptr& error, const char* fallback) {
  // Rethrown so that the catch clauses can sort the error by type; every path out of here throws.
  try {
    std::rethrow_exception(error);
  } catch (const TAuthException& e) {
    // A code selects the specific user error. An authentication failure without a code is reduced
    // to the caller's fallback text.
    if (!e.code().isEmpty()) throw TSupabaseAuthError::fromCode(e.code());
    throw std::runtime_error(fallback);
  } catch (...) {
    // Other failures, such as a timeout or a lost connection, are logged and passed on with their
    // type unchanged.
    log().e(QStringLiteral("Unexpected error: ") + textOf(error));
    throw;
  }
}

// Table failures carry the backend's message as a user text.
[[noreturn]] void rethrowTableFailure(const std::exception_ptr& error) {
  // Exceptions of other types have no handler here and leave the function as they came.
  try {
    std::rethrow_exception(error);
  } catch (const TPostgrestException& e) {
    throw TSupabaseAuthError::fromException(e);
  }
}

// The backend has no function of that name: it answers 404, or names the code "NOT_FOUND".
bool isMissingFunction(const std::exception_ptr& error) {
  // The kind is checked first, so that a status or code counts only when the backend really
  // refused the call.
  const TFailure failure = classifyFailure(error);
  return failure.kind == TFailureKind::refused && (failure.status == 404 || failure.code == QLatin1String("NOT_FOUND"));
}

// Replaces retired language codes by their current ones, for example "iw" by "he"; a code outside
// the table comes back unchanged.
QString deprecatedLanguageReplaced(const QString& code) {
  static const QMap<QString, QString> replacements{{QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
                                                   {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
                                                   {QStringLiteral("mo"), QStringLiteral("ro")}};
  return replacements.value(code, code);
}

// The table's rows, fetched on subscription and again on every change notice of the backend.
class TBackendRowsWatch : public TRowsWatch {
 public:
  // The source is kept by reference and used at each fetch, so it has to outlive the watch.
  TBackendRowsWatch(TSupabaseDataSource& source, QString table, QString order, bool ascending)
      : m_source(source), m_table(std::move(table)), m_order(std::move(order)), m_ascending(ascending) {
    // The watch is the socket's parent, so the socket closes with it and needs no delete of its
    // own.
    m_socket = m_source.client().openChangeNotices(m_table, this);
    // The first rows come once the notices run ("subscribed"), so no change falls between the two.
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString&) { fetch(); });
    // QWebSocket::error names both a getter and a signal; the overload picks the signal.
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this] { emit failed(m_socket->errorString()); });
  }

 private:
  // Reads the whole table again, whatever the notice said, since its text is ignored. Listeners
  // therefore get a full replacement for their rows, not a difference.
  void fetch() {
    // The callback takes the future itself rather than its rows, so it also runs on a failure,
    // which result() then throws.
    continueWhileAlive(m_source.getRows(m_table, m_order, m_ascending), this, [this](QFuture<QList<TRow>> done) {
      QList<TRow> rows;
      try {
        rows = done.result();
      } catch (const std::exception& e) {
        // A failed read is reported but does not end the watch: the next notice fetches again.
        emit failed(QString::fromUtf8(e.what()));
        return;
      }
      emit rowsChanged(rows);
    });
  }

  TSupabaseDataSource& m_source;
  QString m_table;
  QString m_order;
  bool m_ascending;
  QWebSocket* m_socket = nullptr;
};

// The current user at once, then each user of an authentication event that differs in id or e-mail.
class TBackendUserWatch : public TUserWatch {
 public:
  // The current user is recorded at once, so that later events are compared with what the listener
  // is going to be told.
  explicit TBackendUserWatch(TSupabaseAuth& auth) : m_last(toUser(auth.currentSession())) {
    // Delayed to the event loop, because nobody can be connected to userChanged while the
    // constructor still runs.
    QTimer::singleShot(0, this, [this] { emit userChanged(m_last); });
    connect(&auth, &TSupabaseAuth::authStateChanged, this, [this](const TAuthState& state) {
      const TUser user = toUser(state.session);
      // A token refresh usually brings the same id and e-mail address and is dropped here. A
      // sign-out gives an empty user, which differs from a signed-in one and is reported.
      if (user.id == m_last.id && user.email == m_last.email) return;
      m_last = user;
      emit userChanged(user);
    });
  }

 private:
  TUser m_last;
};

}  // namespace

// No session gives an empty user, which callers recognise by its empty id. The e-mail address
// fills two fields, as the session holds no separate name for the user.
TUser toUser(const std::optional<TSession>& session) {
  if (!session) return {};
  return {session->user.id, session->user.email, session->user.email};
}

TSupabaseDataSource::TSupabaseDataSource(std::shared_ptr<TAppSettingsRepository> settings, std::shared_ptr<TConnection> connection)
    : m_settings(std::move(settings)), m_connection(std::move(connection)) {}

TSupabaseDataSource::~TSupabaseDataSource() = default;

// An empty url or key falls back to the configured backend, each on its own. The future belongs to
// the restoring of the stored session; until that is done, isSignedIn() may still answer false.
QFuture<void> TSupabaseDataSource::initialize(const QUrl& url, const QString& anonKey, std::shared_ptr<TSessionStore> sessionStore) {
  // A second call replaces the client, and with it the session object that earlier watches were
  // connected to.
  m_client = std::make_unique<TSupabaseClient>(url.isEmpty() ? backendUrl() : url,
                                               anonKey.isEmpty() ? backendAnonKey() : anonKey,
                                               std::move(sessionStore));
  return m_client->auth().initialize();
}

// Without settings the language is "en". The code is sent with sign-ups, so a retired one is
// replaced first.
QString TSupabaseDataSource::languageCode() const {
  return deprecatedLanguageReplaced(m_settings ? m_settings->getLocale().languageCode : QStringLiteral("en"));
}

// A session without an access token does not count as signed in, although getUserId() would still
// return its user's id.
bool TSupabaseDataSource::isSignedIn() const {
  const auto& session = m_client->auth().currentSession();
  return session && !session->accessToken.isEmpty();
}

QString TSupabaseDataSource::getUserId() const {
  const auto& session = m_client->auth().currentSession();
  return session ? session->user.id : QString();
}

std::unique_ptr<TUserWatch> TSupabaseDataSource::userStream() { return std::make_unique<TBackendUserWatch>(auth()); }

// Fetches the encryption key ahead of its first use. This is a convenience: the returned future
// succeeds even when the fetch fails, so a sign-in is not undone by it.
QFuture<void> TSupabaseDataSource::prefetchKeyring(const QString& warning) {
  if (!m_keyring) return readyFuture();
  QFuture<void> fetch;
  // fetchAndCacheKey() may throw before it returns a future, or the future may fail later. The
  // catch handles the first case and onFailed() the second, with the same warning.
  try {
    fetch = m_keyring->fetchAndCacheKey();
  } catch (...) {
    log().w(warning + textOf(std::current_exception()));
    return readyFuture();
  }
  return fetch.onFailed([warning] { log().w(warning + textOf(std::current_exception())); });
}

QFuture<TUser> TSupabaseDataSource::signIn(const QString& email, const QString& password) {
  auto step = continueWhileAlive(onFailure(continueWhileAlive(auth()
      .signInWithPassword(email, password), this, [](const TAuthResponse& response) {
        // Signing in needs both parts. This error passes through the failure handler below, which
        // logs it and keeps its text.
        if (!response.user || !response.session) throw std::runtime_error("User login failed");
        return toUser(response.session);
      }),
      [] () -> TUser { rethrowAuthFailure(std::current_exception(), "User login failed"); }), this, [this](const TUser& user) {
        // The prefetch stands outside the failure handler, so its problems are not taken for a
        // failed login. The user is handed out once the prefetch has ended, well or not.
        return prefetchKeyring(QStringLiteral("Encryption key prefetch after sign-in: ")).then([user] { return user; });
      });
  // The last step returns a future itself; unwrap() turns the nested future into a plain one that
  // also carries failures.
  return step.unwrap();
}

QFuture<TUser> TSupabaseDataSource::signUp(const QString& email, const QString& password, bool newsletterConsent) {
  // Stored with the new account as its user metadata.
  const QJsonObject metadata{{QStringLiteral("language"), languageCode()}, {QStringLiteral("newsletter_consent"), newsletterConsent}};
  auto step = continueWhileAlive(onFailure(continueWhileAlive(auth()
                  .signUp(email, password, metadata), this, [](const TAuthResponse& response) {
                    // Unlike a sign-in, a user without a session is accepted here: the account
                    // exists but awaits confirmation.
                    if (!response.user) throw std::runtime_error("User registration failed");
                    return response;
                  }),
                  []() -> TAuthResponse { rethrowAuthFailure(std::current_exception(), "User registration failed"); }), this, [this](const TAuthResponse& response) {
                    // The empty user tells the caller that nobody is signed in yet. No key is
                    // fetched, as there is no session to fetch it with.
                    if (!response.session) {
                      log().i(QStringLiteral("Sign-up waits for the confirmation of the e-mail address"));
                      return readyFuture(TUser{});
                    }
                    const TUser user = toUser(response.session);
                    return prefetchKeyring(QStringLiteral("Encryption key prefetch after register: ")).then([user] { return user; });
                  });
  return step.unwrap();
}

// Sign-out succeeds for the caller even if the backend refuses it: the failure is logged and
// swallowed, and the steps after it still run.
QFuture<void> TSupabaseDataSource::signOut() {
  return continueWhileAlive(auth()
      .signOut()
      .onFailed([] {
        const std::exception_ptr error = std::current_exception();
        try {
          // The type decides just the log level: a warning for an authentication failure, an error
          // for the rest.
          std::rethrow_exception(error);
        } catch (const TAuthException&) {
          log().w(QStringLiteral("Supabase auth.signOut failed: ") + textOf(error));
        } catch (...) {
          log().e(QStringLiteral("Unexpected sign-out error: ") + textOf(error));
        }
      }), this, [this] {
        // Runs after failures too, so the cached keys do not outlast the session on this device.
        if (m_keyring) m_keyring->clear();
      });
}

QFuture<void> TSupabaseDataSource::refreshSession() {
  auto step = continueWhileAlive(m_connection->hasInternetAccess(), this, [this](bool online) {
    // Offline counts as success and leaves the session as it is; a refresh attempt could not reach
    // the backend.
    if (!online) return readyFuture();
    return auth().refreshSession().then([](const TAuthResponse&) {}).onFailed([] {
      log().e(QStringLiteral("Error refreshing Supabase session: ") + textOf(std::current_exception()));
      // Rethrown after logging, so that the caller learns of the failure, unlike in signOut().
      std::rethrow_exception(std::current_exception());
    });
  });
  return step.unwrap();
}

// Rows

QFuture<QList<TRow>> TSupabaseDataSource::getRows(const QString& table, const QString& order, bool ascending) {
  TRestRequest request;
  request.table = table;
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
  // Column and direction form one item: "created_at" descending becomes "created_at.desc". As an
  // order is now given, restAll() does not add its own by id.
  request.query.addQueryItem(QStringLiteral("order"), order + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")));
  // restAll() is used because one answer may hold fewer rows than the table.
  return continueWhileAlive(m_client->restAll(request), this, [](const QJsonArray& rows) {
    QList<TRow> out;
    for (const auto& row : rows) out.append(toRow(row));
    return out;
  });
}

QFuture<TRow> TSupabaseDataSource::getRow(const QString& table, const QString& id) {
  TRestRequest request;
  request.table = table;
  // Asks for an object instead of an array. toRow() relies on this, since it would turn an array
  // into an empty row.
  request.single = true;
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
  request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + id);
  return onFailure(continueWhileAlive(m_client->rest(request), this, [](const QJsonValue& row) { return toRow(row); }),
                   []() -> TRow { rethrowTableFailure(std::current_exception()); });
}

QFuture<TRow> TSupabaseDataSource::createRow(const QString& table, const TRow& row) {
  TRestRequest request;
  request.method = "POST";
  request.table = table;
  request.single = true;
  // Makes the backend answer with the stored row, including values it filled in itself, so that no
  // second read is needed.
  request.prefer = {QStringLiteral("return=representation")};
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
  request.body = QJsonObject::fromVariantMap(row);
  return onFailure(continueWhileAlive(m_client->rest(request), this, [](const QJsonValue& row) { return toRow(row); }),
                   []() -> TRow { rethrowTableFailure(std::current_exception()); });
}

QFuture<std::optional<TRow>> TSupabaseDataSource::updateRow(const TRow& values, const QString& table, const TCondition& condition) {
  // A PATCH without a filter would address the whole table, so an empty condition is turned down
  // before a request is made. The refusal comes through the future, like the other failures of
  // this method.
  if (condition.isEmpty()) {
    return failedFuture<std::optional<TRow>>(std::invalid_argument("updateRow needs a condition"));
  }
  TRestRequest request;
  request.method = "PATCH";
  request.table = table;
  request.single = true;
  request.prefer = {QStringLiteral("return=representation")};
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
  // Builds an equality filter: the column "id" with the value "7" becomes id=eq.7.
  request.query.addQueryItem(condition.first().first, QStringLiteral("eq.") + condition.first().second.toString());
  request.body = QJsonObject::fromVariantMap(values);
  return onFailure(continueWhileAlive(m_client->rest(request), this, [](const QJsonValue& row) { return std::optional<TRow>(toRow(row)); }),
                   []() -> std::optional<TRow> { rethrowTableFailure(std::current_exception()); });
}

QFuture<void> TSupabaseDataSource::deleteRow(const QString& table, const QString& id) {
  TRestRequest request;
  request.method = "DELETE";
  request.table = table;
  request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + id);
  // No representation is requested, so the answer's value is dropped and success alone is
  // reported.
  return m_client->rest(request).then([](const QJsonValue&) {}).onFailed([] { rethrowTableFailure(std::current_exception()); });
}

// The request has no filter and therefore addresses the table as a whole, limited by what the
// backend lets this caller delete.
QFuture<void> TSupabaseDataSource::deleteAllRows(const QString& table) {
  TRestRequest request;
  request.method = "DELETE";
  request.table = table;
  return m_client->rest(request).then([](const QJsonValue&) {}).onFailed([] { rethrowTableFailure(std::current_exception()); });
}

std::unique_ptr<TRowsWatch> TSupabaseDataSource::watchTable(const QString& table, const TWatchOptions& options) {
  // Thrown directly, before a watch or a socket exists, so a caller has to expect it from the call
  // itself and not from the failed signal.
  if (!options.where.isEmpty()) throw TNotImplemented("where is not implemented");
  if (!options.columns.isEmpty()) throw TNotImplemented("columns is not implemented");
  // Without an order the rows go by "created_at", so such a table needs that column.
  return std::make_unique<TBackendRowsWatch>(*this, table, options.orderBy.isEmpty() ? QStringLiteral("created_at") : options.orderBy,
                                             options.ascending);
}

QFuture<void> TSupabaseDataSource::upsertRow(const TRow&, const QString&, const TCondition&) {
  // Reported through the future, so callers handle it like a failed request.
  return failedFuture<void>(TUnsupportedOperation(
      "TSupabaseDataSource does not support upsertRow(). Use table-specific APIs or a local SQL-capable datasource (e.g. PowerSync)."));
}

QFuture<QList<TRow>> TSupabaseDataSource::execute(const QString&, const QVariantList&) {
  return failedFuture<QList<TRow>>(TUnsupportedOperation(
      "TSupabaseDataSource does not support raw SQL execution. Use table-based operations or a local SQL-capable datasource (e.g. "
      "PowerSync)."));
}

// Server functions

bool TSupabaseDataSource::isTransientEdgeFunctionError(const std::exception_ptr& error) {
  // Worth a retry: a lost connection or a status from 500 to 599. A 503 is tried again; a 404 or
  // 422 would be refused the same way and is not.
  const TFailure failure = classifyFailure(error);
  return failure.isConnectivity() || (failure.kind == TFailureKind::refused && failure.status >= 500 && failure.status <= 599);
}

// Calls a server function and settles one promise, with up to two retries after transient
// failures. A 200 whose object does not say success is a failure as well. The errors thrown while
// checking the answer land in the same handler as those of the request.
QFuture<TFunctionResponse> TSupabaseDataSource::callEdgeFunction(const QString& label, const QString& functionName,
                                                                 const std::optional<QJsonObject>& body,
                                                                 const QMap<QString, QString>& headers, int timeoutMs) {
  // The attempts are numbered 0, 1 and 2.
  constexpr int attempts = 3;
  auto promise = std::make_shared<QPromise<TFunctionResponse>>();
  promise->start();
  QMap<QString, QString> sent = headers;
  // One key for every attempt: the backend answers a repeated call with its first answer, so a retry of a
  // call whose answer was lost does not do it twice.
  sent.insert(QStringLiteral("Idempotency-Key"), QUuid::createUuid().toString(QUuid::WithoutBraces));
  // The pending attempt (its reply's continuation or its retry's timer) is the only owner of the attempts and
  // the promise: a call that nobody can answer any more (its data source or client went) ends cancelled and
  // leaves nothing behind.
  auto attempt = std::make_shared<std::function<void(int)>>();
  // The function captures itself weakly, as a strong reference would form a cycle that keeps it
  // and the promise alive for good. The lock below succeeds because whoever runs an attempt holds
  // a strong reference meanwhile.
  std::weak_ptr<std::function<void(int)>> again = attempt;
  *attempt = [this, promise, again, label, functionName, body, sent, timeoutMs](int number) {
    continueWhileAlive(m_client->invoke(functionName, body, sent, timeoutMs), this, [=, this, self = again.lock()](QFuture<TFunctionResponse> done) {
      try {
        // result() throws the request's exception, which brings it to the handler below.
        const TFunctionResponse response = done.result();
        const QJsonObject object = response.data.toObject();
        if (response.status == 200) {
          // An object has to carry "success": true; {"success": false, "error": "x"} fails with
          // the text "x". Text and arrays have no such field and pass as they are.
          if (response.data.isObject() && object.value(QStringLiteral("success")) != QJsonValue(true)) {
            const QJsonValue error = object.value(QStringLiteral("error"));
            throw std::runtime_error((error.isString() ? error.toString() : label + QStringLiteral(" service failed")).toStdString());
          }
        } else if (response.data.isObject()) {
          // invoke() has already failed statuses outside 200..299, so this branch sees 201 to 299.
          // They are treated as failures here, with the object's error text if it has one.
          const QJsonValue error = object.value(QStringLiteral("error"));
          throw std::runtime_error((error.isString() ? error.toString() : QStringLiteral("Unknown error")).toStdString());
        } else {
          throw std::runtime_error((label + QStringLiteral(" service failed with status: ") + QString::number(response.status)).toStdString());
        }
        promise->addResult(response);
        promise->finish();
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString text = textOf(error);
        // Asked before the transient check, so a missing function is reported at once, in words
        // for the user, and the name goes to the log.
        if (isMissingFunction(error)) {
          log().e(QStringLiteral("Edge function not found: ") + functionName);
          promise->setException(std::make_exception_ptr(std::runtime_error(
              (label + QStringLiteral(" service is not available. Please try again later or contact support.")).toStdString())));
          promise->finish();
        } else if (isTransientEdgeFunctionError(error) && number < attempts - 1) {
          // The wait doubles: with a base of 500 ms it is 500 ms after attempt 0 and 1000 ms after
          // attempt 1. Attempt 2 does not come here, as its failure is final.
          const int delay = m_retryBaseDelayMs * (1 << number);
          log().w(QStringLiteral("Transient error calling %1 (attempt %2/%3), retrying in %4s: %5")
                      .arg(functionName)
                      .arg(number + 1)
                      .arg(attempts - 1)
                      .arg(delay / 1000)
                      .arg(text));
          // A child of the data source: a retry still waiting goes with it, and the call with the retry.
          auto* retry = new QTimer(this);
          retry->setSingleShot(true);
          retry->setTimerType(Qt::PreciseTimer);
          // While the timer waits, this lambda's self is what keeps the attempts and the promise
          // alive.
          connect(retry, &QTimer::timeout, retry, [retry, self, number] {
            // deleteLater() and not delete, because the timer is still emitting and owns the
            // lambda that runs here.
            retry->deleteLater();
            (*self)(number + 1);
          });
          retry->start(delay);
        } else {
          log().e(QStringLiteral("Error calling edge function ") + functionName + QStringLiteral(": ") + text);
          // The original exception is passed on, so callers can still sort it by type.
          promise->setException(error);
          promise->finish();
        }
      }
    });
  };
  (*attempt)(0);
  return promise->future();
}

// Without a session the map is empty and invoke() uses its own default header. The token is read
// when the map is made, so the retries of a call repeat the same one.
QMap<QString, QString> TSupabaseDataSource::sessionAuthorization() const {
  const auto& session = m_client->auth().currentSession();
  if (!session) return {};
  return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + session->accessToken}};
}

QFuture<void> TSupabaseDataSource::callForNothing(const QString& label, const QString& name, QJsonObject body, bool authorized) {
  // Leaving authorized false adds no header here, but invoke() still sends its default
  // Authorization.
  return callEdgeFunction(label, name, body, authorized ? sessionAuthorization() : QMap<QString, QString>{})
      .then([](const TFunctionResponse&) {});
}

QFuture<QJsonValue> TSupabaseDataSource::invokeFunction(const QString& functionName, const std::optional<QJsonObject>& body) {
  // The function's name doubles as the label in error texts. The caller gets the decoded data
  // without the status.
  return callEdgeFunction(functionName, functionName, body).then([](const TFunctionResponse& r) { return r.data; });
}

// Runs three steps in order: load the stored verifier, let the server function complete the
// account, then sign in with the one-time token from its answer. Each needs the result of the one
// before.
QFuture<void> TSupabaseDataSource::completeSignup(const QString& token) {
  // The sign-up completes with the code verifier this device made it with.
  auto called = continueWhileAlive(auth().signUpVerifier(), this, [this, token](const QString& verifier) {
    return callEdgeFunction(QStringLiteral("Signup"), QStringLiteral("account-complete-signup"),
                            QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("code_verifier"), verifier},
                                        {QStringLiteral("language"), languageCode()}});
  });
  auto step = continueWhileAlive(called.unwrap(), this, [this](const TFunctionResponse& response) {
                    const QString signInToken = response.data.toObject().value(QStringLiteral("signInToken")).toString();
                    return auth().verifyOtp(signInToken, QStringLiteral("magiclink")).then([](const TAuthResponse&) {});
                  });
  // Catches failures of all the steps. Those from verifyOtp() with a code become user errors;
  // those of the server function keep their own text.
  return step.unwrap().onFailed([] { rethrowAuthFailure(std::current_exception(), "User login failed"); });
}

QFuture<QJsonObject> TSupabaseDataSource::createChartShare(const QJsonObject& body) {
  // The timeout of 120000 ms, two minutes, holds for one attempt, not for the call with its
  // retries.
  return callEdgeFunction(QStringLiteral("Chart Share"), QStringLiteral("share-create"), body, sessionAuthorization(), 120000)
      .then([](const TFunctionResponse& r) { return r.data.toObject(); });
}

QFuture<QString> TSupabaseDataSource::openChartShare(const QString& shareId) {
  return callEdgeFunction(QStringLiteral("Chart Share"), QStringLiteral("share-open"),
                          QJsonObject{{QStringLiteral("id"), shareId}}, sessionAuthorization())
      .then([](const TFunctionResponse& r) {
        const QString link = r.data.toObject().value(QStringLiteral("appLink")).toString();
        // An answer without a link is of no use to the caller and becomes a failure.
        if (link.isEmpty()) throw std::runtime_error("No appLink in response");
        return link;
      });
}

// Has the backend fetch a foreign address and returns the JSON object it got. It uses invoke()
// directly, so a failure is not retried and no idempotency key is sent.
QFuture<QJsonObject> TSupabaseDataSource::getDataFromUrl(const QString& baseUrl, const QMap<QString, QString>& headers,
                                                         const std::optional<QString>& method, const std::optional<QJsonObject>& params,
                                                         const std::optional<QJsonObject>& requestBody) {
  QJsonObject headerObject;
  for (auto it = headers.begin(); it != headers.end(); ++it) headerObject.insert(it.key(), it.value());
  QJsonObject body{{QStringLiteral("baseURL"), baseUrl}, {QStringLiteral("headers"), headerObject}};
  // Optional parts are left out when absent, not sent as null.
  if (params) body.insert(QStringLiteral("params"), *params);
  if (method) body.insert(QStringLiteral("method"), *method);
  if (requestBody) body.insert(QStringLiteral("body"), *requestBody);
  return onFailure(continueWhileAlive(m_client->invoke(QStringLiteral("utils-get-data-from-url"), body), this, [](const TFunctionResponse& response) {
              const QJsonObject object = response.data.toObject();
              // An answer may wrap its content: {"success": true, "data": {"a": 1}} gives {"a":
              // 1}. An object without that wrapping is returned whole, and "data" that is a list
              // or text is an error.
              if (response.data.isObject() && object.value(QStringLiteral("success")) == QJsonValue(true) &&
                  !object.value(QStringLiteral("data")).isNull() && !object.value(QStringLiteral("data")).isUndefined()) {
                if (!object.value(QStringLiteral("data")).isObject()) throw std::runtime_error("the proxy's data is not an object");
                return object.value(QStringLiteral("data")).toObject();
              }
              if (!response.data.isObject()) throw std::runtime_error("the proxy's answer is not an object");
              return object;
            }),
      []() -> QJsonObject {
        // Failures of the request and of the checks above leave here as one runtime_error with a
        // common prefix; status and type survive only as far as the text names them.
        throw std::runtime_error(("Failed to fetch data: " + textOf(std::current_exception())).toStdString());
      });
}
