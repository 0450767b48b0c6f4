// The stand-in backend: authentication under /auth/v1, tables under /rest/v1, server functions under
// /functions/v1, public storage under /storage/v1/object/public and the web pages of chart share links under
// /share, over one SQLite database.
#pragma once

#include "database.h"
#include "database_workers.h"
#include "gazetteer.h"
#include "http.h"
#include "outbox.h"
#include "request_limits.h"
#include "server_settings.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <exception>
#include <optional>
#include <utility>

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
  // Runs as one transaction under the caller's rights (see TBackend::asCaller).
  std::function<TReply(TFunctionCall&)> run;
  // Instead of run: answers through done, possibly later (after work off the event loop). Its database work
  // takes the caller's rights itself, step by step.
  std::function<void(TFunctionCall&, TReplyDone done)> runLater = {};
  // The account functions are the sign-in service's own: they work on the accounts, not on a caller's rows.
  bool serviceRights = false;
  // A pure read: a repeated call changes nothing, so no answer is kept for its retries.
  bool readsOnly = false;
  // A pure read of run, under the caller's rights, that may read many rows: it runs on a database thread as the
  // caller's work (run uses db() alone).
  bool beside = false;
};

class TBackend : public QObject {
  Q_OBJECT
 public:
  // Most rows one write of the table interface may insert, change or delete (a PATCH or DELETE counts the rows
  // its filter matches). The program's uploads carry runs of new or deleted rows up to this many, staff
  // screens one record; a write's checks and change-log entries run while the process takes no other request.
  static constexpr int maxRowsPerWrite = 100;
  // Most rows one read of the table interface answers, and the most characters its answered values hold past the
  // first row (the sizes of the storage allowance): more rows come with the next read, from the offset the answer's
  // Content-Range ends at.
  static constexpr int maxRowsPerAnswer = 1000;
  static constexpr qint64 maxAnswerChars = 4 * 1024 * 1024;
  // How long a statement on the event loop of a serving process waits for a lock before the request answers 503
  // with Retry-After: meanwhile every other request waits too. On PostgreSQL a row's lock, which a transaction
  // anywhere may hold; the work that meets such locks in normal use (table requests, sign-ins, refreshes) waits on
  // the database threads instead. On SQLite the database's one write lock, which this process's own database
  // threads hold for a moment at a time: a transaction there waits once (servingSqliteAttempts), as running it
  // again only waits for the same lock again.
  static constexpr int servingLockWaitMs = 20;
  static constexpr int servingSqliteAttempts = 1;
  // The same on a database thread: the process's own writers take turns at SQLite's one write lock, and a wait
  // there holds up no other request (as long as a PostgreSQL statement waits for a lock).
  static constexpr int besideLockWaitMs = 2000;
  // Longest text a caller may store in one field (characters).
  static constexpr qsizetype maxTextChars = 64 * 1024;
  // Longest e-mail address; fields are checked against their limits before any other work on them.
  static constexpr qsizetype maxEmailChars = 254;
  // Deepest nesting of arrays and objects in a JSON body; the program's own deepest (the chart it sends the
  // assistant) is five.
  static constexpr int maxJsonDepth = 64;

  // database: a PostgreSQL URL, or empty for the SQLite file in the data folder.
  TBackend(const QString& dataDir, TServerSettings settings, const QString& gazetteerPath, const QString& database = {},
           QObject* parent = nullptr);

  // Answers the request through done: at once, or later when a password is hashed or checked.
  void handle(const TRequest& request, TReplyDone done);

  const TServerSettings& settings() const { return m_settings; }
  // The database of the thread that asks: on a thread beside the event loop running a request's work, that
  // thread's own connection.
  TDatabase& db() { return t_beside && t_beside->backend == this ? *t_beside->db : m_db; }
  // Threads beside the event loop that run the table interface's reads and writes and accounts' deletions, and
  // how many of them one account's work takes at most at a time (the others' requests find one free), its reads
  // fewer (each holds its answer's rows).
  static constexpr int databaseThreads = 8;
  static constexpr int databaseThreadsPerAccount = 2;
  static constexpr int databaseReadsPerAccount = 1;
  TOutbox& outbox() { return m_outbox; }

  // The caller of a request with a valid public key; none (and the reason) when the key or token is invalid.
  // With staff given, it also tells whether the caller is staff (in the same round trip to the database).
  std::optional<TCaller> callerOf(const QByteArray& apiKey, const QByteArray& authorization, QString* reason = nullptr,
                                  bool* staff = nullptr);
  // As callerOf, from the key and token alone: whether a user's session still holds is left to the database
  // (asCallerAnswering with sessionUnchecked).
  std::optional<TCaller> tokenCallerOf(const QByteArray& apiKey, const QByteArray& authorization, QString* reason = nullptr);
  bool isStaff(const QString& userId);
  // Gives a user a role ("admin", "tester", "owner"); false when no account has that e-mail.
  bool grantRole(const QString& email, const QString& role);
  // Adds the rows of the events generator's SQL script to the public events; a row already there for the same
  // event (its moment within two minutes) takes the script's moment. Answers how many rows were added or moved.
  int importPublicEvents(const QString& script);
  // Among the owners of tableChanged: rows of anyone may have changed (never a user id).
  static inline const QString everyOwner = QStringLiteral("*");

 signals:
  // A row of the table was written or deleted; owners lists the user ids whose rows changed (empty: shared rows).
  void tableChanged(const QString& table, const QSet<QString>& owners);
  // This process gave the change log's newest entries their numbers (PostgreSQL): the sync streams may send them.
  void changesNumbered();
  // Sessions of the user were ended (signed out, password changed, account deleted).
  void sessionsEnded(const QString& userId);

 private:
  struct TUserDeletion;
  void deleteUserSlices(const std::shared_ptr<TUserDeletion>& deletion);
  // The account's last rows and the account, in one transaction; answers the tables whose rows went.
  QSet<QString> deleteUser(TDatabase& db, const QString& userId, const QSet<QString>& changedBefore);
  // What a request's work on a thread beside the event loop keeps: the thread's database, the notices its
  // transaction announced, the answer made from a read with its commit.
  struct TBesideWork {
    TBackend* backend = nullptr;
    TDatabase* db = nullptr;
    QList<std::pair<QString, QSet<QString>>> notices;
    std::function<TReply(const QList<QVariantMap>&)> answer;
    TReply reply;
    int connectionId = 0;
  };
  static thread_local TBesideWork* t_beside;
  void createSchema();
  void applyMigrations();
  void route(const TRequest& request, const TReplyDone& done);

  // /auth/v1
  void handleAuth(const TRequest& request, const QString& endpoint, const TReplyDone& done);
  void signUp(const QJsonObject& body, const QString& client, const TReplyDone& done);
  void finishSignUp(const QString& email, const QString& passwordHash, const QJsonObject& metadata, const QString& challenge,
                    const TReplyDone& done);
  // The id of the account of the address; empty when there is none.
  QString signedUpAs(const QString& email);
  void passwordGrant(const QJsonObject& body, const QString& client, const TReplyDone& done);
  // A sign-in's counted attempts (0: none) and the account it names, read on a database thread.
  struct TSignIn {
    qint64 attempt = 0;
    qint64 accountAttempt = 0;
    bool slowed = false;
    bool counted = false;  // its attempts counted and its account looked up
    QString userId;
    QString hash;
  };
  TReply countSignIn(TSignIn& signIn, const QString& key, const QString& client);
  void checkSignIn(const std::shared_ptr<TSignIn>& signIn, const QString& password, const TReplyDone& answer, const QString& client);
  // The attempts no longer count: on db, or later on a database thread under the share.
  void dropAttempts(TDatabase& db, const TSignIn& signIn);
  void dropAttemptsLater(const QString& share, const TSignIn& signIn);
  void refreshGrant(const QJsonObject& body, const QString& client, const TReplyDone& done);
  TReply verifyOtp(const QJsonObject& body);
  TReply logout(const TRequest& request);
  TReply currentUser(const TRequest& request);

 public:
  // Shared by the authentication endpoints and the account functions; with db() (on a database thread, its own).
  QJsonObject userJson(const QString& userId);
  QJsonObject newSession(const QString& userId);
  QJsonObject pendingSignUpJson(const QString& email, const QJsonObject& metadata) const;
  QJsonObject sessionJson(const QString& userId, const QString& sessionId, const QString& refreshToken);
  QString issueLinkToken(const QString& userId, const QString& kind, const QString& payload, qint64 seconds);
  // Consumes a link token of the kind; returns user id and payload, or none when unknown, used or expired.
  std::optional<std::pair<QString, QString>> consumeLinkToken(const QString& token, const QString& kind);
  QString link(const QString& route, const QString& token) const;
  // Deletes an account with all its rows, then runs done (with the failure, if any) on the event loop. A large
  // account's rows go a slice at a time, each slice a transaction of its own with the event loop free between
  // them, so that nobody else waits for the deletion; what is left and the account go in one transaction.
  void deleteUserLater(const QString& userId, std::function<void(std::exception_ptr)> done);
  static constexpr int deleteSliceRows = 500;
  static bool isValidEmail(const QString& email);
  // The form addresses are compared in: one account per mailbox, whatever the case or the quotes of its local part.
  static QString emailKey(const QString& email);
  // Hashes a password on the worker pool; then runs on the event loop. A failure answers through done. client: the
  // client address an anonymous request came from, which may hold only its share of the pool.
  void hashPassword(const QString& password, std::function<void(const QString& hash)> then, const TReplyDone& done,
                    const QString& client = {});
  // Checks a password on the worker pool; an empty hash costs the same time and fails.
  void verifyPassword(const QString& password, const QString& hash, std::function<void(bool ok)> then, const TReplyDone& done,
                      const QString& client = {});
  // Runs work on the password pool, then its result on the event loop; a failure answers through done. A full
  // pool answers 503 (a refusal for load, never a failed attempt).
  void offload(std::function<QVariant()> work, std::function<void(const QVariant&)> then, const TReplyDone& done,
               const QString& client = {});
  // Counts one use under the limit for the key; the seconds until it may be used again when it is used up (0: it
  // may, and this use counts).
  qint64 takeLimit(const TRequestLimit& limit, const QString& key) { return m_requestLimits.take({{&limit, key}}); }
  // Counts one mail to the address; false when the address had its hour's mails.
  bool takeMailAllowance(const QString& address) { return takeLimit(m_mailLimit, emailKey(address)) == 0; }
  const TRequestLimit& shareLimit() const { return m_shareLimit; }
  // Runs f as one transaction with the caller's rights: on PostgreSQL under the callers' role with the caller's
  // id, so the row policies hold whatever f asks for. All or nothing; notices announced in it go out once it is
  // committed. Work that needs the server's own rights names them with db().asServer. sharedId: the id a read
  // by link names (configurations and themes are readable by it).
  template <class F>
  auto asCaller(const TCaller& caller, F&& f, const QString& sharedId = {}) {
    if (m_callerDepth > 0) return f();
    struct Scope {
      TBackend& b;
      const int failures = std::uncaught_exceptions();
      explicit Scope(TBackend& b) : b(b) { ++b.m_callerDepth; }
      ~Scope() {
        b.m_callerDepth = 0;
        const auto notices = std::exchange(b.m_pendingNotices, {});
        if (std::uncaught_exceptions() > failures) return;  // rolled back: nothing to announce
        b.sendNotices(notices);
      }
    } scope(*this);
    return m_db.transaction([&] {
      m_pendingNotices.clear();  // a transaction run again starts afresh
      m_db.actAs(caller.userId, sharedId);
      return f();
    });
  }
  // As asCaller, for work that answers through done: the answer f gives, and the notices, go out once the
  // commit is durable. Meanwhile the process takes other requests (PostgreSQL): it waits neither for a write's
  // flush to disk nor for the answer to a commit, nor, when f only writes (TDatabase::queryLater), for its
  // statements. sessionUnchecked: the caller comes from tokenCallerOf, and the transaction fails with
  // TDatabase::kSessionEnded before any of f's statements runs when the session has ended. onDatabaseError turns a
  // database failure into the answer (it throws), whether it comes at once (thrown from here) or with the commit.
  // f may run again, after this returned (the database gave it up for another writer's sake): it holds copies.
  template <class F>
  void asCallerAnswering(const TCaller& caller, F f, const TReplyDone& done, const QString& sharedId, bool sessionUnchecked,
                         const TDatabaseEngine::TFailureMap& onDatabaseError, int attempt = 1) {
    if (m_callerDepth > 0) return done(f());
    struct Outcome {
      TReply reply;
      std::function<TReply(const QList<QVariantMap>&)> answer;  // of answerFromRead
      QList<std::pair<QString, QSet<QString>>> notices;
      bool returned = false;
      bool committedAtOnce = false;
      QList<QVariantMap> rows;
      std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    const auto answerDatabaseErrors = [onDatabaseError](const std::function<void()>& g) {
      try {
        g();
      } catch (const TDatabaseError& error) {
        onDatabaseError(error);
        throw;
      }
    };
    const auto finish = [this, outcome, done, answerDatabaseErrors](const QList<QVariantMap>& rows, std::exception_ptr failure) {
      if (failure) return answerFailures(done, [&] { answerDatabaseErrors([&] { std::rethrow_exception(failure); }); });
      sendNotices(outcome->notices);
      if (!outcome->answer) return done(outcome->reply);
      answerFailures(done, [&] { done(outcome->answer(rows)); });
    };
    {
      struct Scope {
        TBackend& b;
        explicit Scope(TBackend& b) : b(b) { ++b.m_callerDepth; }
        ~Scope() {
          b.m_callerDepth = 0;
          b.m_pendingNotices.clear();
          b.m_pendingAnswer = nullptr;
        }
      } scope(*this);
      m_db.transactionCommittedLater(
          [&] {
            m_pendingNotices.clear();  // a transaction run again starts afresh
            m_pendingAnswer = nullptr;
            m_db.actAs(caller.userId, sharedId,
                       sessionUnchecked && caller.isUser() ? std::optional(caller.sessionId) : std::nullopt);
            outcome->reply = f();
            outcome->answer = std::exchange(m_pendingAnswer, nullptr);
            outcome->notices = std::exchange(m_pendingNotices, {});
          },
          this, [=, this](const QList<QVariantMap>& rows, std::exception_ptr failure) {
            if (!outcome->returned) {
              outcome->committedAtOnce = true;
              outcome->rows = rows;
              outcome->failure = failure;
              return;
            }
            // Given up after it was sent whole: it runs again, as a transaction run at once would.
            if (attempt < db().transactionAttempts() && isBusy(failure)) {
              return answerFailures(done, [&] {
                answerDatabaseErrors([&] { asCallerAnswering(caller, f, done, sharedId, sessionUnchecked, onDatabaseError, attempt + 1); });
              });
            }
            finish(rows, failure);
          });
    }
    // A commit made at once is answered here, outside the transaction and the caller's scope.
    outcome->returned = true;
    if (outcome->committedAtOnce) finish(outcome->rows, outcome->failure);
  }
  // Inside asCallerAnswering: the answer is made from the rows of the transaction's last statement, this read, once
  // the commit is durable (instead of f's answer). On PostgreSQL the read goes with the commit and the writes not
  // sent yet, in one round trip the event loop does not wait for.
  void answerFromRead(const QString& sql, const QVariantList& params, std::function<TReply(const QList<QVariantMap>&)> answer) {
    db().readWithCommit(sql, params);
    (t_beside && t_beside->backend == this ? t_beside->answer : m_pendingAnswer) = std::move(answer);
  }
  static bool isBusy(std::exception_ptr failure) {
    if (!failure) return false;
    try {
      std::rethrow_exception(failure);
    } catch (const TDatabaseError& error) {
      return error.code() == TDatabase::kBusy;
    } catch (...) {
      return false;
    }
  }
  // Runs a request's database work, f, on a thread beside the event loop, with db() that thread's database; f's
  // answer, or the refusal or failure it throws, answers through done on the event loop, after the notices it
  // announced. An account (a user id, or a client address) with requestsInFlightPerAccount requests queued or
  // running there is refused at once with tooMany. `writes`: f may commit changes (else it only reads).
  void answerBeside(const QString& account, const QString& what, const TReplyDone& done, std::function<TReply()> f,
                    const TReply& tooMany, bool writes);
  // tableChanged now, or once the caller's transaction running now is committed.
  void announce(const QString& table, const QSet<QString>& owners);
  bool skipsOwnerCheck() const { return m_skipOwnerCheck; }
  // Runs f; a refusal or failure it throws answers through done.
  static void answerFailures(const TReplyDone& done, const std::function<void()>& f, const QString& what = {});
  // A database that is busy or out of time: "503" with the message and Retry-After, the failure in the log.
  static void answerLater(const TReplyDone& done, const QString& what, const TDatabaseError& error, const QString& message);

 private:
  // /rest/v1
  void handleRest(const TRequest& request, const QString& tableName, const TReplyDone& done);
  // The read a GET asks for, and how its rows are answered (with copies only: it may run after the request is gone).
  struct TRestRead {
    QString sql;
    QVariantList params;
    std::function<TReply(const QList<QVariantMap>& rows)> answer;
  };
  // Writes, or (reading) fills read instead of reading.
  TReply restRows(const TRequest& request, const TTableDef& table, const TCaller& caller, bool staff, TRestRead* read = nullptr);

  // Inside a write's transaction: the account's stored characters (storedChars) grow by delta. Refused with 413,
  // before anything is written, when that passes the allowance.
  void chargeStorage(const QString& userId, qint64 delta);
  qint64 countStorage(const QString& userId);
  // Once large answers pause, the allocator gives its free memory back to the system beside the event loop; one such
  // turn at a time.
  void giveBackMemoryLater();

  // /functions/v1
  void registerFunctions();
  void handleFunction(const TRequest& request, const QString& name, const TReplyDone& done);
  std::map<QString, TFunctionDef> m_functions;

  // /storage/v1/object/public
  TReply handleStorage(const TRequest& request, const QString& objectPath);

  QString m_dataDir;
  TServerSettings m_settings;
  TDatabase m_db;
  TOutbox m_outbox;
  TGazetteer m_gazetteer;
  TRequestLimits m_requestLimits;  // failed sign-ins and feedback, counted in the database
  // The limits whose counts are settings.
  const TRequestLimit m_signUpLimit;
  const TRequestLimit m_shareLimit;
  const TRequestLimit m_mailLimit;
  const TRequestLimit m_replyLimit;
  bool m_skipOwnerCheck = false;  // only through a test build's switch
  std::function<bool()> m_deletionHeld;  // likewise
  std::function<bool()> m_tableWorkHeld;  // likewise
  bool m_logStreamReads = false;  // likewise
  int m_callerDepth = 0;
  std::shared_ptr<TMemoryHold> m_handledHold;  // of the request being routed now (see handle)
  QList<std::pair<QString, QSet<QString>>> m_pendingNotices;
  std::function<TReply(const QList<QVariantMap>&)> m_pendingAnswer;  // of answerFromRead, in the transaction running now
  void sendNotices(const QList<std::pair<QString, QSet<QString>>>& notices) noexcept;
  friend void registerAccountFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);
  friend void registerServiceFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions);

 public:
  const TGazetteer& gazetteer() const { return m_gazetteer; }
  // Starts loading the place list beside the event loop (see TGazetteer::startLoading).
  void startPlaceList(std::function<bool()> held = {}) { m_gazetteer.startLoading(std::move(held)); }
  // Runs f on the event loop once the place list is there: at once when it is, else when it has loaded, so a
  // lookup never holds the loop while the list loads.
  void whenPlacesReady(std::function<void()> f);
  // Test builds only: the table interface leaves out its owner condition, so that a test can show the
  // database's row policies refusing other users' rows by themselves.
  void skipOwnerCheckForTests() { m_skipOwnerCheck = true; }
  // Test builds: an account's deletion waits after its first slice while held() says so.
  void holdAccountDeletionForTests(std::function<bool()> held) { m_deletionHeld = std::move(held); }
  // Serving: the database threads open their connections ahead of the first requests.
  void openDatabaseThreads() { m_workers->openAhead(); }
  // Database work that answers no request (the sync streams'), on the database threads under the account's share
  // (see TDatabaseWorkers::run).
  void runBeside(const QString& account, bool reads, TDatabaseWorkers::TWork work, std::function<void(std::exception_ptr)> then) {
    m_workers->run(account, reads, std::move(work), std::move(then));
  }
  // Test builds: the sync streams log each read of theirs with the statements it took.
  void logStreamReadsForTests() { m_logStreamReads = true; }
  bool logsStreamReadsForTests() const { return m_logStreamReads; }
  // Test builds: a table request with the header X-Test-Hold waits on its database thread while held() says so.
  void holdTableWorkForTests(std::function<bool()> held) { m_tableWorkHeld = std::move(held); }
  // Counts a feedback of the caller; false when the day's allowance is used up.
  bool takeFeedbackAllowance(const QString& caller);

 private:
  static constexpr int maxPasswordWork = 64;  // hashings queued or running
  static constexpr int maxPasswordWorkPerClient = 8;  // of them for one anonymous client address
  int m_passwordWork = 0;
  QHash<QString, int> m_passwordWorkPerClient;
  QThreadPool m_passwordPool;  // its running work ends before the rest goes
  std::unique_ptr<TDatabaseWorkers> m_workers;  // last, likewise
};

// Error answers in the form each interface uses.
TReply authError(int status, const QString& code, const QString& message);
TReply restError(int status, const QString& code, const QString& message, const QString& details = {});
TReply functionError(int status, const QString& message);
// The web page of a chart's share link (/share/<id>), open to anyone with the link.
TReply sharePage(TBackend& backend, const QString& id);
// The app link ("meridova://share?…") of a share, for the program handed the share's web address.
TReply shareAppLink(TBackend& backend, const QString& id);
QString nowIso();
// Writes one line to the server's log (standard error), control characters as blanks and a longer text cut in
// its middle to maxLogLineChars: requests and the SQL they led to never flood the log.
void logLine(const QString& text);
constexpr qsizetype maxLogLineChars = 2000;
// A stored row as the REST interface answers it (booleans, numbers and JSON columns decoded).
QJsonObject restRowJson(const TTableDef& table, const QVariantMap& row);
