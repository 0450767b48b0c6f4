// The stand-in backend: authentication under /auth/v1, tables under /rest/v1, server functions under
// /functions/v1, public storage under /storage/v1/object/public and the web pages of chart share links under
// /share, over one SQLite database.
#pragma once

#include "crypto.h"
#include "database.h"
#include "database_workers.h"
#include "gazetteer.h"
#include "http.h"
#include "outbox.h"
#include "password_queue.h"
#include "recent_values.h"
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
// A server function's call on its way through the dispatcher (backend/src/functions.cpp).
struct TFunctionRun;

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
  // Set once the call has reached what lies behind it (a service outside, a change it cannot take back): from then
  // on its outcome, whatever it is, answers its retries (see TFunctionDef::runLater).
  std::shared_ptr<bool> reached = std::make_shared<bool>(false);
  void reachedService() const { *reached = true; }
  // The dispatcher's own: where the call's answer is kept for its retries (TBackend::lastStep).
  std::shared_ptr<TFunctionRun> run;
};

struct TFunctionDef {
  bool requiresUser = false;
  // Runs as one transaction under the caller's rights (see TBackend::asCaller).
  std::function<TReply(TFunctionCall&)> run;
  // Instead of run: answers through done, possibly later (after work off the event loop). Its database work runs
  // beside the event loop step by step (TBackend::answerBeside), each step taking the caller's rights itself, the
  // last one through TBackend::lastStep. It calls reachedService once a step has changed what a retry must not
  // change again.
  std::function<void(TFunctionCall&, TReplyDone done)> runLater = {};
  // The account functions are the sign-in service's own: they work on the accounts, not on a caller's rows. Their
  // work may span several transactions, the last one through TBackend::lastStep.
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
  // A serving process's event loop runs no statement (serve). One left there in a build without assertions waits
  // this long for a lock before its request answers 503 with Retry-After, as every other request waits with it; on
  // SQLite a transaction there makes one attempt (running it again only waits for the same lock again).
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
  // What a request holds on its thread beyond its body and answer (a read its rows while it makes its answer, a
  // write the rows it makes of its body) counts against the memory budget while it runs, as the server's own and
  // in no client's share: a read that may answer much readWorkFactor times the answer it is expected to make (the
  // most one answers, unless the account's reads have lately answered less), a write of a large body
  // writeWorkFactor times its body. Such reads run this many at a time, so that what they hold stays within the
  // budget.
  static constexpr int databaseLargeReadsAtOnce = 2;
  static constexpr qint64 readWorkFactor = 3;
  static constexpr qint64 writeWorkFactor = 2;
  TOutbox& outbox() { return m_outbox; }

  // The caller of a request with a valid public key; none (and the reason) when the key or token is invalid or
  // the session has ended. With staff given, it also tells whether the caller is staff (in the same round trip to
  // the database). A user's session is looked up on db(): beside the event loop.
  std::optional<TCaller> callerOf(const QByteArray& apiKey, const QByteArray& authorization, QString* reason = nullptr,
                                  bool* staff = nullptr);
  // The session's part of callerOf, on db (any thread's): the caller of a token, with its e-mail address, while its
  // session holds.
  std::optional<TCaller> sessionCaller(TDatabase& db, TCaller caller, QString* reason = nullptr, bool* staff = nullptr);
  // As callerOf, from the key and token alone, with no statement: whether a user's session still holds is left to
  // the database (sessionCaller, or the transaction's session check, TDatabase::actAs).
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
    QStringList endedSessions;  // users whose sessions it ended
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
  TReply finishSignUp(const QString& email, const QString& passwordHash, const QJsonObject& metadata, const QString& challenge);
  // Without confirmation mails: the account at once, answered with a session (existing: the address's account).
  TReply signUpAtOnce(const QString& email, const QString& passwordHash, const QString& metadataText, const QList<QVariantMap>& existing);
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
  void logout(const TRequest& request, const TReplyDone& done);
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
  // Deletes an account with all its rows for a server function's call, then answers it through done on the event
  // loop: with answer, or with the failure. A large account's rows go a slice at a time, each slice a transaction of
  // its own with the event loop free between them, so that nobody else waits for the deletion; what is left and the
  // account go in one transaction, the call's last step (lastStep).
  void deleteUserLater(const QString& userId, const std::shared_ptr<TFunctionRun>& call, const TReply& answer, const TReplyDone& done);
  static constexpr int deleteSliceRows = 500;
  // The last step of a server function's call whose work spans several transactions: work as one transaction on db
  // (a database thread's, outside any transaction), with the call's answer kept for its retries (or its claim given
  // up) in that same transaction with the server's rights, so that the commit that completes the work carries the
  // answer. What work returns is what the call answers. A refusal or failure it throws undoes it and is kept apart,
  // as one before any work. Without a claimed key (call none), just the transaction.
  TReply lastStep(TDatabase& db, const std::shared_ptr<TFunctionRun>& call, const std::function<TReply()>& work);
  static bool isValidEmail(const QString& email);
  // The form addresses are compared in: one account per mailbox, whatever the case or the quotes of its local part.
  static QString emailKey(const QString& email);
  // Hashes a password on the worker pool; then runs on the event loop. A failure answers through done. client: the
  // client address an anonymous request came from, whose work waits in the pool's queue under that address, in
  // turns with other clients' and only its share of the places; without one, the work waits under a key of its own.
  void hashPassword(const QString& password, std::function<void(const QString& hash)> then, const TReplyDone& done,
                    const QString& client = {});
  // Checks a password on the worker pool; an empty hash costs the same time and fails.
  void verifyPassword(const QString& password, const QString& hash, std::function<void(bool ok)> then, const TReplyDone& done,
                      const QString& client = {});
  // Runs work on the password pool, then its result on the event loop; a failure answers through done. Work that
  // finds no place in the pool's queue, or whose place goes to another client's, answers 503 (a refusal for load,
  // never a failed attempt).
  void offload(std::function<QVariant()> work, std::function<void(const QVariant&)> then, const TReplyDone& done,
               const QString& client = {});
  // Counts one use under the limit for the key; the seconds until it may be used again when it is used up (0: it
  // may, and this use counts).
  qint64 takeLimit(const TRequestLimit& limit, const QString& key) { return m_requestLimits.take(db(), {{&limit, key}}); }
  // Counts one mail to the address; false when the address had its hour's mails.
  bool takeMailAllowance(const QString& address) { return takeLimit(m_mailLimit, emailKey(address)) == 0; }
  const TRequestLimit& shareLimit() const { return m_shareLimit; }
  // Runs f as one transaction with the caller's rights: on PostgreSQL under the callers' role with the caller's
  // id, so the row policies hold whatever f asks for. All or nothing; notices announced in it go out once it is
  // committed (beside the event loop: once the work is done). Work that needs the server's own rights names them
  // with db().asServer. sharedId: the id a read by link names (configurations and themes are readable by it).
  template <class F>
  auto asCaller(const TCaller& caller, F&& f, const QString& sharedId = {}) {
    if (t_beside && t_beside->backend == this) {
      TDatabase& db = *t_beside->db;
      if (db.inTransaction()) return f();
      return db.transaction([&] {
        db.actAs(caller.userId, sharedId);
        return f();
      });
    }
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
  // Inside the table interface's write beside the event loop: the answer is made from the rows of the
  // transaction's last statement, this read, once the transaction is committed (instead of the write's answer).
  void answerFromRead(const QString& sql, const QVariantList& params, std::function<TReply(const QList<QVariantMap>&)> answer) {
    db().readWithCommit(sql, params);
    t_beside->answer = std::move(answer);
  }
  // Runs a request's database work, f, on a thread beside the event loop, with db() that thread's database; f's
  // answer, or the refusal or failure it throws, answers through done on the event loop, after the notices it
  // announced. An account (a user id, or a client address) with requestsInFlightPerAccount requests queued or
  // running there is refused at once with tooMany. `writes`: f may commit changes (else it only reads).
  // mostAnswerChars: for a read, the most characters its answer can hold, as its request bounds it (a few rows of
  // a few columns); unknown when negative, and then its account's reads lately tell.
  void answerBeside(const QString& account, const QString& what, const TReplyDone& done, std::function<TReply()> f,
                    const TReply& tooMany, bool writes, qint64 mostAnswerChars = -1);
  // A read whose answer can hold no more than this many characters is never large work.
  static constexpr qint64 smallReadChars = 1024 * 1024;
  // tableChanged now, or once the caller's transaction running now is committed.
  void announce(const QString& table, const QSet<QString>& owners);
  // sessionsEnded now, or once the work beside the event loop running now is done.
  void endSessions(const QString& userId);
  // Whose share of the database threads a request takes: its signed-in user's, else its client address's.
  static QString shareOf(const TCaller& caller, const TRequest& request) {
    return caller.isUser() ? caller.userId : QStringLiteral("client ") + request.peer;
  }
  // The answer to a step of a server function whose account has its share of requests under way.
  static TReply functionsUnderWay();
  // Serving begins: from now on the event loop runs no statement (TDatabase::closeToStatements).
  void serve() { m_db.closeToStatements(); }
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
    std::function<TReply(QList<QVariantMap> rows)> answer;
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
  // A call on its way (TFunctionRun), from its caller's session check to its answer; one whose answer is kept for
  // retries holds its key (claimed in the database) meanwhile.
  std::shared_ptr<TFunctionRun> functionRun(const TRequest& request, const QString& name, const TFunctionDef* def, const TCaller& caller,
                                            const QJsonObject& body);
  void startFunction(const std::shared_ptr<TFunctionRun>& run, const TReplyDone& done);
  TReply functionStep(TFunctionRun& run);
  TReply runFunction(TFunctionRun& run);
  void functionStepped(const std::shared_ptr<TFunctionRun>& run, const TReply& reply, const TReplyDone& done);
  void waitForFirstAttempt(const std::shared_ptr<TFunctionRun>& run, const std::shared_ptr<TFunctionRun>& first, const TReplyDone& done);
  std::optional<TReply> claimReply(TFunctionRun& run);
  // The answer kept for the call's retries, or its claim given up: in the transaction under way on db
  // (storeAnswer: the call's own, or its last step's), or apart from its work in one of its own (keepOrRelease).
  void storeAnswer(TDatabase& db, TFunctionRun& run, const TReply& reply);
  void keepOrRelease(TDatabase& db, TFunctionRun& run, const TReply& reply);
  void finishKeptCall(const std::shared_ptr<TFunctionRun>& run, const TReply& reply, const TReplyDone& done);
  void answerKeptCall(const std::shared_ptr<TFunctionRun>& run, const TReply& reply, const TReplyDone& done);
  void forgetKeptCall(const std::shared_ptr<TFunctionRun>& run);
  // The calls with an answer to keep running in this process, by scope and key: a retry waits for its first attempt.
  QHash<QString, std::shared_ptr<TFunctionRun>> m_keptCalls;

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
  std::function<bool()> m_answerStoreHeld;  // likewise
  bool m_answerStoreFails = false;          // likewise
  int m_reportsOnRequest = -1;              // likewise: the reports printed so far, -1 when none may be
  int m_callerDepth = 0;
  std::shared_ptr<TMemoryHold> m_handledHold;  // of the request being routed now (see handle)
  // The size of the answers an account's reads have lately made (a large one at once, each smaller one brings it down
  // to a quarter); an account not here reads large.
  TRecentValues m_readAnswerBytes{16384};
  bool readsLarge(const QString& account, qint64 mostAnswerChars) const;
  // What a request's work holds on its thread beyond its body and answer (see readWorkFactor).
  qint64 workingBytes(const QString& account, bool writes) const;
  void noteReadAnswer(const QString& account, qint64 bytes);
  QList<std::pair<QString, QSet<QString>>> m_pendingNotices;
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
  // Test builds: the sync streams log each read of theirs, and the change-notice sockets each check of their
  // sessions, with the statements it took.
  void logStreamReadsForTests() { m_logStreamReads = true; }
  bool logsStreamReadsForTests() const { return m_logStreamReads; }
  // Test builds: a table request with the header X-Test-Hold waits on its database thread while held() says so.
  void holdTableWorkForTests(std::function<bool()> held) { m_tableWorkHeld = std::move(held); }
  // Test builds: a server function's answer stored apart from its call's work waits first while held() says so;
  // storing an answer fails (with its work, that work too).
  void holdAnswerStoreForTests(std::function<bool()> held) { m_answerStoreHeld = std::move(held); }
  void failAnswerStoreForTests() { m_answerStoreFails = true; }
  // Test builds: a request of /test/report prints a numbered report line as a sanitizer would, while serving.
  void printReportsOnRequestForTests() { m_reportsOnRequest = 0; }
  // Counts a feedback of the caller; false when the day's allowance is used up.
  bool takeFeedbackAllowance(const QString& caller);

 private:
  static constexpr int maxPasswordWork = 64;  // hashings queued or running
  static constexpr int maxPasswordWorkPerClient = 8;  // of them for one anonymous client address
  void startPasswordWork(const QString& key, const std::function<QVariant()>& work, const std::function<void(const QVariant&)>& then,
                         const TReplyDone& done);
  // What waits for the pool, by client; dropped unrun at the end.
  TPasswordQueue m_passwordQueue{maxPasswordWork, maxPasswordWorkPerClient, TCrypto::maxHashesAtOnce};
  qint64 m_passwordWorkKeys = 0;  // keys of work without a client address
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
